/*
 * Exports marked symbols even when a library hides others by default.
 */
#pragma once

#define MTOA_API __attribute__((visibility("default")))
