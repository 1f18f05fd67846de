#pragma once

// The renderer interface the Arnold node library is written against: types,
// arrays, nodes and their parameters, universes, metadata and messages.
#include "ai_array.h"
#include "ai_metadata.h"
#include "ai_msg.h"
#include "ai_nodes.h"
#include "ai_types.h"
#include "ai_universe.h"
