#pragma once
// Runs code the way a node runs while another node of the same evaluation
// has failed: inside a parallel loop whose context is already cancelled, so
// every plain parallel loop the code starts skips what it has not begun.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

namespace CancelledEvaluation
{

// Answers whether the evaluation was indeed cancelled around body.
template <typename Body>
bool run(Body const& body)
{
    tbb::task_group_context evaluation;
    tbb::parallel_for(
        tbb::blocked_range<int>(0, 1),
        [&](tbb::blocked_range<int> const&) {
            evaluation.cancel_group_execution();
            body();
        },
        tbb::auto_partitioner(), evaluation);
    return evaluation.is_group_execution_cancelled();
}

} // namespace CancelledEvaluation
