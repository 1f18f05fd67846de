#pragma once

#include <memory>

namespace ZK
{
class GeoContainer;
class GeoObject;
} // namespace ZK

// Host layout of fibres for renderers that draw strands as cubic curves:
// copies of each strand's first and last vertex at its ends (end knots) and,
// for attributes hosts interpolate per segment (detail type Varying), one
// value per segment boundary instead of one per vertex.
//
// Everything reformatted is marked with kReformattedFlag in its flags word,
// so a data block can go through the finishing pass more than once without
// being padded or resampled twice.
//
// A strand with no vertices gets no end knots and keeps the count 0; varying
// resampling gives a strand of d padded vertices max(d - 2, 0) values, so the
// per-strand layout of every reformatted array stays consistent with the
// counts.
class zkQuorEndKnots
{
public:
    // Flags bit of an attribute (or of "numVertices") already reformatted for a host.
    static constexpr int kReformattedFlag = 16;

    // Reformats the per-vertex attributes of one fibres object: every int,
    // float, vector, colour or matrix attribute of detail type Vertex or
    // Varying that is not yet flagged and holds exactly one value per vertex
    // gets additionalEndKnots copies of each strand's first and last value;
    // then, when varyingInterpolation is 1, each Varying attribute is
    // resampled to two values fewer per strand. Selected attributes are
    // flagged. The strand counts are not changed here (see updateStrandCounts).
    // A negative end-knot count is read as 0. Work is spread over attributes
    // and, within each, over strands. Returns false (with an error line) when
    // "numVertices" is missing or holds a negative count; nothing is changed then.
    static bool reformatAttributes(std::shared_ptr<ZK::GeoObject> const& fibres, int additionalEndKnots,
                                   int varyingInterpolation);

    // Raises every non-empty strand's count by 2 * additionalEndKnots, rewrites
    // "rootID" (when present) as the running total of the new counts and flags
    // "numVertices". A flagged "numVertices" and an end-knot count of 0 or
    // less leave the object as it is. Returns false (with an error line) when
    // "numVertices" is missing or holds a negative count.
    static bool updateStrandCounts(std::shared_ptr<ZK::GeoObject> const& fibres, int additionalEndKnots);

    // updateStrandCounts for every fibres object of the block.
    static void updateStrandCounts(ZK::GeoContainer const& block, int additionalEndKnots);
};
