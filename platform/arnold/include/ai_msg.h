/*
 * Declares message functions at three severities, whose format attributes let the compiler check
 * arguments against the format string.
 */
#pragma once

#include "ai_types.h"

// The renderer's message channels, printf-style.
AI_API void AiMsgInfo(char const* format, ...) __attribute__((format(printf, 1, 2)));
AI_API void AiMsgWarning(char const* format, ...) __attribute__((format(printf, 1, 2)));
AI_API void AiMsgError(char const* format, ...) __attribute__((format(printf, 1, 2)));
