// Marks what the library exports. Everything else inside libzkQuorExternal is
// hidden, so programs see only the Quor::V1 interface.
#pragma once

#if defined(__GNUC__)
#define QUOR_V1_API __attribute__((visibility("default")))
#else
#define QUOR_V1_API
#endif
