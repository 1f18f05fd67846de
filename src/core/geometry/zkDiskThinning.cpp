/*
 * Scores each disk by how heavily the others cover its centre, then takes disks off the top of a
 * heap until the top score no longer exceeds the limit. The scores sit in one array that the
 * removal loop lowers and the heap reads by reference, so the heap has to be told of changes
 * through lowered(). One k-d tree over all the centres serves both adding the weights and taking
 * them back.
 */
#include "geometry/zkDiskThinning.h"

#include <algorithm>

#include "geometry/zkKDTree.h"

namespace ZK
{

namespace
{

// A max-heap of candidates keyed by score, positions 1 to size, that knows
// where each candidate sits.
class CandidateHeap
{
public:
    // Slot 0 stays unused, so the children of position q are 2q and 2q + 1. The heap keeps a
    // reference to scores, which must outlive it.
    CandidateHeap(std::vector<float> const& scores) : m_scores(scores)
    {
        std::size_t const n = scores.size();
        m_heap.resize(n + 1);
        m_position.resize(n);
        for (std::size_t i = 0; i < n; ++i)
        {
            m_heap[i + 1] = i;
            m_position[i] = i + 1;
        }
        m_size = n;
        // Positions above n / 2 have no children. With n = 5 this sifts 2, then 1; with n below 2
        // it does nothing.
        for (std::size_t q = n / 2; q >= 1; --q)
            siftDown(q);
    }

    std::size_t size() const { return m_size; }
    std::size_t top() const { return m_heap[1]; }
    std::size_t at(std::size_t position) const { return m_heap[position]; }
    float topScore() const { return m_scores[m_heap[1]]; }

    // Moves the top candidate behind the heap and returns it.
    std::size_t pop()
    {
        // The heap must not be empty.
        std::size_t const p = m_heap[1];
        swapEntries(1, m_size);
        --m_size;
        siftDown(1);
        return p;
    }

    // Sifts a candidate whose score fell; removed candidates stay put.
    void lowered(std::size_t candidate)
    {
        std::size_t const q = m_position[candidate];
        if (q <= m_size)
            siftDown(q);
    }

    void siftDown(std::size_t q)
    {
        for (;;)
        {
            std::size_t child = 2 * q;
            if (child > m_size)
                return;
            if (child + 1 <= m_size && m_scores[m_heap[child + 1]] > m_scores[m_heap[child]])
                ++child;
            if (!(m_scores[m_heap[child]] > m_scores[m_heap[q]]))
                return;
            swapEntries(q, child);
            q = child;
        }
    }

private:
    void swapEntries(std::size_t a, std::size_t b)
    {
        std::swap(m_heap[a], m_heap[b]);
        m_position[m_heap[a]] = a;
        m_position[m_heap[b]] = b;
    }

    std::vector<float> const& m_scores;
    std::vector<std::size_t> m_heap;
    std::vector<std::size_t> m_position;
    std::size_t m_size = 0;
};

} // namespace

std::vector<std::size_t> thinOverlappingDisks(std::vector<Imath::V3f> const& centres,
                                              std::vector<float> const& radii, float limit)
{
    std::size_t const n = std::min(centres.size(), radii.size());
    std::vector<Imath::V3f> const points(centres.begin(), centres.begin() + static_cast<std::ptrdiff_t>(n));
    KDTree<float> tree;
    tree.generate(points);

    // Overlap scores: each disk adds its weight to every other centre it covers.
    std::vector<float> score(n, 0.0f);
    std::vector<TDistancedIndex<float>> hits;
    auto const cover = [&](std::size_t i, float sign) {
        hits.clear();
        // hit.distance is squared: with r = 2, a centre 1 away gets 1 - 1 / 4 = 0.75.
        float const r = radii[i];
        tree.radiusQuery(points[i], r, hits);
        for (auto const& hit : hits)
            if (hit.index != i)
                score[hit.index] += sign * (1.0f - hit.distance / (r * r));
    };
    for (std::size_t i = 0; i < n; ++i)
        cover(i, 1.0f);

    // Thinning: removing a disk takes back exactly what it added.
    CandidateHeap heap(score);
    // The size test comes first because topScore reads position 1, which does not exist without
    // disks.
    while (heap.size() > 0 && heap.topScore() > limit)
    {
        std::size_t const p = heap.pop();
        // This refills hits, which the loop below reads. The tree still holds the disks removed
        // earlier, and lowered() ignores those.
        cover(p, -1.0f);
        for (auto const& hit : hits)
            if (hit.index != p)
                heap.lowered(hit.index);
    }

    std::vector<std::size_t> kept(heap.size());
    for (std::size_t c = 0; c < kept.size(); ++c)
        kept[c] = heap.at(c + 1);
    return kept;
}

} // namespace ZK
