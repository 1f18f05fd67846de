#pragma once

#include <cstddef>
#include <vector>

#include <Imath/ImathVec.h>

namespace ZK
{

// Thins out a set of overlapping disks. Disk i, centred at centres[i] with
// radius radii[i], adds to every other centre it covers a weight falling from
// 1 at its own centre to 0 at its rim (1 - d^2 / r^2). Then the most covered
// disk is removed, one at a time, taking back exactly what it added, until no
// remaining disk is covered by more than limit.
//
// Answers the indices of the remaining disks in the order they hold in the
// max-heap of scores that drives the removal (the order the clumps built
// from them are numbered in). radii holds one radius per centre.
std::vector<std::size_t> thinOverlappingDisks(std::vector<Imath::V3f> const& centres,
                                              std::vector<float> const& radii, float limit);

} // namespace ZK
