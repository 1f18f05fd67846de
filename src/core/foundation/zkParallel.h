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
//
// What such a loop reads must be whole too: a plain loop before it may have
// been cut short, and a count it left too small sizes a list the whole loop
// then writes past. Passes that work out a structure together (counts, then
// the writes they place) run whole together, or all of them plain.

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

// Runs body on the calling thread, with every parallel algorithm it starts,
// however deep, in a context of its own: for a pass whose parallel loops
// build several structures the caller keeps, and which must agree with each
// other (counts and the lists they size).
template <typename Body>
void runWhole(Body const& body)
{
    tbb::task_group_context whole(tbb::task_group_context::isolated);
    tbb::parallel_for(
        tbb::blocked_range<int>(0, 1), [&](tbb::blocked_range<int> const&) { body(); }, tbb::simple_partitioner(),
        whole);
}

} // namespace ZK
