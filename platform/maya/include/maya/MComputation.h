// Brackets a long computation: progress, the wait cursor and the user's
// interrupt request.
//
// In the stand-in, a user who interrupts is played by the environment
// variable QUORHOST_INTERRUPT_AFTER: when it holds a positive number N, the
// N-th poll of isInterruptRequested within one bracket answers true (and
// every later one of that bracket).
#pragma once

class MComputation
{
public:
    MComputation() = default;
    ~MComputation();

    void beginComputation(bool showProgressBar = false, bool isInterruptable = false, bool useWaitCursor = true);
    bool isInterruptRequested();
    void endComputation();

private:
    bool m_running = false;
    bool m_interruptable = false;
    int m_polls = 0;
};
