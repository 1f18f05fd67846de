/*
 * Computes sideways offsets for strand segments and puts moved vertices back at given segment
 * lengths, several at a time where it can. offsets() works in blocks and redoes with offsetOf()
 * the entries that a block's mask reports. keepLengths() first runs aligned groups of four equal
 * chains in lock step, then hands the remaining chains to four lanes that refill as chains end.
 * Lengths lie packed chain after chain, count - 1 for each, so a skipped chain must still advance
 * the length pointer. The atomic wideEnabled picks the block width for offsets() only.
 */
#include "nodes/zkQuorScraggleOffsets.h"

#include <algorithm>
#include <atomic>

#include <Imath/ImathQuat.h>

#include "nodes/zkQuorModifierSupport.h"
#include "nodes/zkQuorNodeSupport.h"
#include "nodes/zkQuorVectorLanes.h"

// The four-at-a-time path promises the bits of one at a time: every product
// and sum is rounded on its own.
#pragma GCC optimize("fp-contract=off")

namespace ZK
{
namespace ScraggleOffsets
{
namespace
{

using V3f = Imath::V3f;
using namespace ZK::VectorLanes;

// Turns the noise by the rotation that takes direction onto the segment, then removes the part
// along the segment. For direction (0, 1, 0), segment (2, 0, 0) and noise (0.3, 0.5, 0), the
// turned noise is (0.5, -0.3, 0) and the offset (0, -0.3, 0).
void offsetOf(V3f const& d, V3f const& direction, V3f const& nu, V3f& offset)
{
    float const segment = d.length();
    // Also catches a NaN length. The offset is left unwritten, so a caller must check the
    // segment's length before reading it.
    if (!(segment > 0.0f))
        return;
    V3f const along = d / segment;
    Imath::Quatf turn;
    turn.setRotation(direction, along);
    V3f const R = ZK::rotate(turn, nu);
    offset = R - R.dot(along) * along;
}

// The rest of one chain, from vertex k on, one vertex at a time.
void keepLengthsFrom(V3f* points, Chain const& chain, std::size_t k, float const* lengths)
{
    // Must run from root to tip, since each vertex is placed from a predecessor that is already in
    // its final place. The root itself never moves.
    for (; k < chain.count; ++k)
        ZK::Modifiers::keepSegmentLength(points[chain.root + k - 1], points[chain.root + k], lengths[k - 1]);
}

std::atomic<bool> wideEnabled{wideLanes()};

} // namespace

namespace
{
#include "nodes/zkQuorScraggleOffsetsBlock.inl"
} // namespace

void keepLengthsOneByOne(V3f* points, Chain const* chains, std::size_t count, float const* lengths)
{
    for (std::size_t c = 0; c < count; ++c)
    {
        keepLengthsFrom(points, chains[c], 1, lengths);
        // The count is unsigned, so an empty chain would wrap around without the test.
        lengths += chains[c].count > 0 ? chains[c].count - 1 : 0;
    }
}

namespace
{

// Whether the four chains from `first` on (first a multiple of four) have one
// count, of two vertices or more: they run in lock step.
bool lockStep(Chain const* chains, std::size_t count, std::size_t first)
{
    // Starting only at multiples of four lets both passes of keepLengths() agree on the groups.
    // With 10 chains, groups can start at 0 and 4; one at 8 would run past the end.
    if (first % kLanes != 0 || first + kLanes > count || chains[first].count < 2)
        return false;
    for (std::size_t l = 1; l < kLanes; ++l)
        if (chains[first + l].count != chains[first].count)
            return false;
    return true;
}

// Four chains of one count side by side, each lane's previous vertex kept in
// its register; a lane that goes alone finishes its chain at once.
void keepFourLengths(V3f* points, Chain const* chains, float const* lengths)
{
    std::size_t const n = chains[0].count;
    std::size_t root[kLanes];
    float const* own[kLanes];
    V3f previous[kLanes];
    for (std::size_t l = 0; l < kLanes; ++l)
    {
        root[l] = chains[l].root;
        // Equal counts put the lanes' lengths n - 1 apart: for n = 5 they start at 0, 4, 8 and 12.
        own[l] = lengths + l * (n - 1);
        previous[l] = points[root[l]];
    }
    V4 from = loadFour(previous);
    int gone = 0;
    for (std::size_t k = 1; k < n; ++k)
    {
        V3f moved[kLanes];
        float length[kLanes];
        for (std::size_t l = 0; l < kLanes; ++l)
        {
            moved[l] = points[root[l] + k];
            length[l] = own[l][k - 1];
        }
        I4 alone{};
        V4 const kept = from + normalized(loadFour(moved) - from, alone) * loadFour(length);
        // A lane also leaves the group when its result is not finite, and the one-at-a-time code
        // then decides that vertex.
        alone |= notFinite(kept);
        for (std::size_t l = 0; l < kLanes; ++l)
        {
            // This lane's chain is already finished in memory, and its register no longer matches
            // it, so a store here would spoil the result.
            if (gone & (1 << l))
                continue;
            if (alone[l] != 0)
            {
                // Can resume at k because the lane's vertex k - 1 was stored in the previous step,
                // or is the root.
                keepLengthsFrom(points, chains[l], k, own[l]);
                gone |= 1 << l;
            }
            else
                points[root[l] + k] = V3f(kept.x[l], kept.y[l], kept.z[l]);
        }
        from = kept;
    }
}

} // namespace

// Chains must not share vertices: all lanes load before any of them stores, so a shared vertex
// could come out differently than in keepLengthsOneByOne().
void keepLengths(V3f* points, Chain const* chains, std::size_t count, float const* lengths)
{
    // Four chains of one count run in lock step.
    float const* groupLengths = lengths;
    for (std::size_t first = 0; first < count; first += kLanes)
    {
        std::size_t group = 0;
        // Summed whether or not the group runs here, to keep groupLengths in step. Counts 5, 0, 1
        // and 3 give 4 + 0 + 0 + 2 = 6.
        for (std::size_t c = first; c < std::min(count, first + kLanes); ++c)
            group += chains[c].count > 0 ? chains[c].count - 1 : 0;
        if (lockStep(chains, count, first))
            keepFourLengths(points, chains + first, groupLengths);
        groupLengths += group;
    }
    // The others: each lane runs a chain a vertex a step; a lane whose chain
    // is done (or goes on alone) takes the next one.
    struct Lane
    {
        Chain const* chain = nullptr;   // none once the chains run out
        float const* lengths = nullptr;
        std::size_t k = 0;
    };
    Lane lane[kLanes];
    std::size_t next = 0;
    float const* nextLengths = lengths;
    auto const refill = [&](Lane& l) {
        l.chain = nullptr;
        while (next < count && !l.chain)
        {
            // Steps over a group the first pass has done; moving its vertices again would be
            // wasted work. The test reads only the chains, so it answers the same in both passes.
            if (lockStep(chains, count, next))
            {
                for (std::size_t c = 0; c < kLanes; ++c)
                    nextLengths += chains[next + c].count - 1;
                next += kLanes;
                continue;
            }
            Chain const& c = chains[next++];
            float const* const own = nextLengths;
            nextLengths += c.count > 0 ? c.count - 1 : 0;
            // Chains of fewer than two vertices have nothing to move, so the loop goes on to the
            // next one.
            if (c.count >= 2)
                l = Lane{&c, own, 1};
        }
    };
    int active = 0;
    for (Lane& l : lane)
    {
        refill(l);
        active += l.chain ? 1 : 0;
    }
    // Gives a lane without a chain a unit segment to normalise; its result is dropped below.
    V3f const idle(1.0f, 0.0f, 0.0f);
    while (active > 0)
    {
        V3f previous[kLanes], moved[kLanes];
        float length[kLanes];
        for (int l = 0; l < kLanes; ++l)
        {
            Lane const& a = lane[l];
            if (a.chain)
            {
                // Read from memory in every step, unlike in keepFourLengths(), because a lane may
                // have just switched to another chain.
                std::size_t const v = a.chain->root + a.k;
                previous[l] = points[v - 1];
                moved[l] = points[v];
                length[l] = a.lengths[a.k - 1];
            }
            else
            {
                previous[l] = V3f(0.0f);
                moved[l] = idle;
                length[l] = 1.0f;
            }
        }
        I4 alone{};
        V4 const from = loadFour(previous);
        V4 const kept = from + normalized(loadFour(moved) - from, alone) * loadFour(length);
        alone |= notFinite(kept);
        for (int l = 0; l < kLanes; ++l)
        {
            Lane& a = lane[l];
            if (!a.chain)
                continue;
            if (alone[l] != 0)
                keepLengthsFrom(points, *a.chain, a.k, a.lengths);
            else
            {
                points[a.chain->root + a.k] = V3f(kept.x[l], kept.y[l], kept.z[l]);
                if (++a.k < a.chain->count)
                    continue;
            }
            // Reached when the chain is done, either by its last step or by the one-at-a-time
            // code. The lane stops counting as active only if no chain is left for it.
            refill(a);
            active -= a.chain ? 0 : 1;
        }
    }
}

void offsetsOneByOne(V3f const* segments, V3f const* directions, V3f const* noises, std::size_t count, V3f* offsets)
{
    for (std::size_t j = 0; j < count; ++j)
        offsetOf(segments[j], directions[j], noises[j], offsets[j]);
}

void offsets(V3f const* segments, V3f const* directions, V3f const* noises, std::size_t count, V3f* offsets)
{
    // Read once, so the block width cannot change halfway through a call. Relaxed order is enough
    // because the flag guards no other data.
    bool const wide = wideEnabled.load(std::memory_order_relaxed);
    std::size_t const lanes = wide ? kWideLanes : kLanes;
    for (std::size_t first = 0; first < count; first += lanes)
    {
        int mask = wide ? offsetsSixteen(segments, directions, noises, count, first, offsets)
                        : offsetBlock<kLanes>(segments, directions, noises, count, first, offsets);
        // Each set bit is an entry to redo, and mask &= mask - 1 clears the lowest. A mask of
        // binary 0110 redoes first + 1, then first + 2.
        for (; mask != 0; mask &= mask - 1)
        {
            std::size_t const j = first + static_cast<std::size_t>(__builtin_ctz(mask));
            offsetOf(segments[j], directions[j], noises[j], offsets[j]);
        }
    }
}

// Returns the previous setting so that a caller can restore it. Asking for wide blocks has no
// effect where wideLanes() is false.
bool setWide(bool enabled)
{
    bool const was = wideEnabled.load(std::memory_order_relaxed);
    wideEnabled.store(enabled && wideLanes(), std::memory_order_relaxed);
    return was;
}

} // namespace ScraggleOffsets
} // namespace ZK
