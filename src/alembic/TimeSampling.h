#pragma once
// Time samplings: where the samples of a property lie in time. Uniform (one
// start time and an interval), cyclic (several times per cycle, repeated each
// cycle) and acyclic (every sample time stored). Index 0 of every archive is
// the identity sampling: one sample per second from time 0.

#include "alembic/Util.h"

namespace Alembic {
namespace AbcCoreAbstract {

using Util::chrono_t;
using Util::index_t;

class TimeSamplingType
{
public:
    enum AcyclicFlag { kAcyclic };

    // Uniform sampling, one second per sample.
    TimeSamplingType() = default;
    // Uniform sampling; throws when the time per cycle is not a finite
    // positive number.
    explicit TimeSamplingType(chrono_t timePerCycle);
    // Cyclic sampling with the given number of samples per cycle (uniform
    // when it is 1); throws on a zero count or an invalid time per cycle.
    TimeSamplingType(uint32_t numSamplesPerCycle, chrono_t timePerCycle);
    explicit TimeSamplingType(AcyclicFlag);

    bool isUniform() const { return m_numSamplesPerCycle == 1; }
    bool isCyclic() const { return m_numSamplesPerCycle > 1 && !m_acyclic; }
    bool isAcyclic() const { return m_acyclic; }
    // 0 for acyclic sampling.
    uint32_t getNumSamplesPerCycle() const { return m_acyclic ? 0 : m_numSamplesPerCycle; }
    chrono_t getTimePerCycle() const { return m_timePerCycle; }
    // The time per cycle that marks acyclic sampling in files.
    static chrono_t AcyclicTimePerCycle();

    bool operator==(const TimeSamplingType& o) const;
    bool operator!=(const TimeSamplingType& o) const { return !(*this == o); }

private:
    uint32_t m_numSamplesPerCycle = 1;
    chrono_t m_timePerCycle = 1.0;
    bool m_acyclic = false;
};

class TimeSampling
{
public:
    // The identity sampling.
    TimeSampling();
    // Uniform sampling starting at startTime.
    TimeSampling(chrono_t timePerCycle, chrono_t startTime);
    // Any kind: uniform takes one time, cyclic as many as samples per cycle,
    // acyclic at least one. Times must be finite and strictly increasing, and
    // a cycle must hold its times; otherwise an Exception is thrown.
    TimeSampling(const TimeSamplingType& type, const std::vector<chrono_t>& storedTimes);

    const TimeSamplingType& getTimeSamplingType() const { return m_type; }
    size_t getNumStoredTimes() const { return m_times.size(); }
    const std::vector<chrono_t>& getStoredTimes() const { return m_times; }

    chrono_t getSampleTime(index_t index) const;
    // Largest index whose time is at or below `time` (1e-5 tolerance), among
    // numSamples samples; with its time. Index 0, time 0 when there are none.
    std::pair<index_t, chrono_t> getFloorIndex(chrono_t time, index_t numSamples) const;
    // Smallest index whose time is at or above `time`.
    std::pair<index_t, chrono_t> getCeilIndex(chrono_t time, index_t numSamples) const;
    // The closer of floor and the following index, the floor winning ties.
    std::pair<index_t, chrono_t> getNearIndex(chrono_t time, index_t numSamples) const;

    bool operator==(const TimeSampling& o) const { return m_type == o.m_type && m_times == o.m_times; }
    bool operator!=(const TimeSampling& o) const { return !(*this == o); }

private:
    index_t floorIndex(chrono_t time, index_t numSamples) const;

    TimeSamplingType m_type;
    std::vector<chrono_t> m_times;
};

using TimeSamplingPtr = std::shared_ptr<TimeSampling>;

}  // namespace AbcCoreAbstract
}  // namespace Alembic
