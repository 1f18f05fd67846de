#pragma once

#include "ai_types.h"

// Metadata of a node type (an empty parameter name: of the node itself) or of
// one of its parameters.
AI_API void AiMetaDataSetBool(AtNodeEntry* entry, AtString param, AtString name, bool value);
AI_API bool AiMetaDataGetBool(AtNodeEntry const* entry, AtString param, AtString name, bool* value);
