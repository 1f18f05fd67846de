#pragma once

#include "ai_types.h"

// A universe owns the nodes made in it and has one render camera.
AI_API AtUniverse* AiUniverse();
AI_API void AiUniverseDestroy(AtUniverse* universe);
AI_API AtNode* AiUniverseGetCamera(AtUniverse const* universe);
