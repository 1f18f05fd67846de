// What the RIB-writing stand-in of the RenderMan interface offers beyond the
// interface itself: writing into a stream the caller owns (benchmarks and
// tests write RIB into memory), and the count of requests it refused.
#pragma once

#include <cstdint>
#include <ostream>

namespace RiRib
{

// Like RiBegin, but the RIB goes to `out`, which must outlive the matching RiEnd.
void beginStream(std::ostream& out);

// Requests refused since the last RiBegin (a parameter that is not declared,
// a primitive with impossible counts); each was reported on standard error.
int errorCount();

// Requests written since the last RiBegin, the RIB header's two lines
// included.
std::int64_t requestCount();

} // namespace RiRib
