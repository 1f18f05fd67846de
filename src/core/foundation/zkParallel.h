#pragma once

// Parallel loops that build something which must be whole once they return.
//
// An evaluation is cancelled when one of its nodes fails, and a plain
// tbb::parallel_for started inside it then skips every range not yet begun
// and returns as if it had finished. That is right for a node's own output,
// which the cancelled evaluation discards, and wrong for a structure the
// caller goes on using (a hash table it probes, an array of objects it
// dereferences, data a cache keeps for later evaluations): such loops run in
// a context of their own, which no outer cancellation reaches.

#include <cstddef>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

namespace ZK
{

template <typename Range, typename Body>
void parallelForWhole(Range const& range, Body const& body)
{
    tbb::task_group_context whole(tbb::task_group_context::isolated);
    tbb::parallel_for(range, body, tbb::auto_partitioner(), whole);
}

// Over the indices [first, last), one call of body per index.
template <typename Body>
void parallelForWhole(std::size_t first, std::size_t last, Body const& body)
{
    parallelForWhole(tbb::blocked_range<std::size_t>(first, last), [&](tbb::blocked_range<std::size_t> const& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i)
            body(i);
    });
}

} // namespace ZK
