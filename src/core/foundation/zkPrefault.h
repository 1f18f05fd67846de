#pragma once

#include <cstddef>

namespace ZK
{

// Has the system map the whole pages of [data, data + bytes), freshly
// allocated and not yet written, on several threads at once. Writing a large
// new array for the first time otherwise takes one page fault per page on
// the writing thread; a serial zero fill of a few tens of megabytes then
// costs more in faults than in writing. The contents are not changed. Small
// ranges are left alone, and where the system cannot do it nothing happens.
void prefaultPages(void* data, std::size_t bytes);

// Asks the system to back the whole pages of [data, data + bytes), freshly
// allocated and not yet written, with large pages where it can. A first
// write then takes one fault per large page instead of hundreds, and handing
// the memory back costs as little. Small ranges are left alone, and where the
// system cannot do it nothing happens.
void adviseLargePages(void* data, std::size_t bytes);

} // namespace ZK
