/*
 * Turns sample indices into times and times back into indices, for samplings that repeat and for
 * acyclic lists of times. The constructors refuse bad periods and unordered or non-finite stored
 * times, and the searches rely on that. floorIndex does the actual searching; the floor, ceiling
 * and near lookups turn away an empty sample count first and then pick their answer around the
 * index it returns.
 */
#include "alembic/TimeSampling.h"

#include <cfloat>
#include <cmath>
#include <sstream>

namespace Alembic {
namespace AbcCoreAbstract {
namespace {

// Absolute slack in time units, except that the cyclic search also applies it to a number of
// cycles.
constexpr chrono_t kTolerance = 1e-5;

bool nearlyEqual(chrono_t a, chrono_t b) { return std::abs(a - b) <= kTolerance; }

void checkTimePerCycle(chrono_t t)
{
    // The negated comparison also refuses NaN, which fails every ordering test.
    if (!(t > 0.0) || !std::isfinite(t))
    {
        std::ostringstream s;
        s.precision(17);
        s << "Invalid Time Sampling Type, time per cycle: " << t;
        Util::throwException(s.str());
    }
}

// Whole part of a non-negative ratio, clamped to [0, limit] before any cast.
index_t wholePart(double v, index_t limit)
{
    if (!(v > 0.0))
        return 0;
    // Compared as double first, because casting a value too large for index_t is undefined.
    if (v >= double(limit))
        return limit;
    return index_t(std::floor(v));
}

}  // namespace

TimeSamplingType::TimeSamplingType(chrono_t timePerCycle) : m_timePerCycle(timePerCycle)
{
    checkTimePerCycle(timePerCycle);
}

TimeSamplingType::TimeSamplingType(uint32_t numSamplesPerCycle, chrono_t timePerCycle)
    : m_numSamplesPerCycle(numSamplesPerCycle), m_timePerCycle(timePerCycle)
{
    if (numSamplesPerCycle == 0)
        Util::throwException("Invalid Time Sampling Type: no samples per cycle");
    checkTimePerCycle(timePerCycle);
}

TimeSamplingType::TimeSamplingType(AcyclicFlag)
    : m_numSamplesPerCycle(0), m_timePerCycle(AcyclicTimePerCycle()), m_acyclic(true)
{
}

// A marker rather than a real period: getSampleTime returns for acyclic samplings before it would
// multiply by it.
chrono_t TimeSamplingType::AcyclicTimePerCycle() { return DBL_MAX / 32.0; }

bool TimeSamplingType::operator==(const TimeSamplingType& o) const
{
    return m_acyclic == o.m_acyclic && m_numSamplesPerCycle == o.m_numSamplesPerCycle &&
           m_timePerCycle == o.m_timePerCycle;
}

TimeSampling::TimeSampling() : m_times(1, 0.0) {}

TimeSampling::TimeSampling(chrono_t timePerCycle, chrono_t startTime)
    : m_type(timePerCycle), m_times(1, startTime)
{
    if (!std::isfinite(startTime))
        Util::throwException("Invalid time sampling: start time is not finite");
}

TimeSampling::TimeSampling(const TimeSamplingType& type, const std::vector<chrono_t>& storedTimes)
    : m_type(type), m_times(storedTimes)
{
    if (m_times.empty())
        Util::throwException("Invalid time sampling: no stored times");
    if (!type.isAcyclic() && m_times.size() != type.getNumSamplesPerCycle())
        Util::throwException("Invalid time sampling: " + std::to_string(m_times.size()) +
                             " stored times for " +
                             std::to_string(type.getNumSamplesPerCycle()) + " samples per cycle");
    for (size_t i = 0; i < m_times.size(); ++i)
    {
        if (!std::isfinite(m_times[i]))
            Util::throwException("Invalid time sampling: a stored time is not finite");
        // Equal neighbours are refused too; the bisection in floorIndex depends on this order.
        if (i > 0 && !(m_times[i] > m_times[i - 1]))
            Util::throwException("Invalid time sampling: stored times are not strictly increasing");
    }
    if (type.isCyclic() && m_times.back() - m_times.front() > type.getTimePerCycle())
        Util::throwException("Invalid time sampling: stored times span more than one cycle");
}

// Negative indices act as 0, and an acyclic index past the end gives the last stored time.
// Otherwise whole cycles are added: with times {0, 0.25} and period 1, index 5 gives 0.25 + 2 * 1
// = 2.25.
chrono_t TimeSampling::getSampleTime(index_t index) const
{
    if (index < 0)
        index = 0;
    if (m_type.isAcyclic())
        return m_times[size_t(std::min<index_t>(index, index_t(m_times.size()) - 1))];
    const index_t n = index_t(m_times.size());
    return m_times[size_t(index % n)] + chrono_t(index / n) * m_type.getTimePerCycle();
}

// Needs n of at least 1. Times outside the sampled range clamp to the first or last index.
index_t TimeSampling::floorIndex(chrono_t t, index_t n) const
{
    const index_t last = n - 1;
    if (t <= getSampleTime(0))
        return 0;
    if (t >= getSampleTime(last))
        return last;
    const chrono_t period = m_type.getTimePerCycle();
    if (m_type.isUniform())
    {
        const chrono_t t0 = m_times[0];
        // The division can round to either side of a sample, so both neighbours are checked. With
        // start 0, period 0.1 and t = 0.3 the ratio is just under 3 and i becomes 2, but sample 3
        // lies within the tolerance and is returned.
        index_t i = wholePart((t - t0) / period, last);
        const chrono_t ti = getSampleTime(i);
        if (ti > t && i > 0 && !nearlyEqual(ti, t))
            return i - 1;
        if (i < last && nearlyEqual(getSampleTime(i + 1), t))
            return i + 1;
        return i;
    }
    if (m_type.isCyclic())
    {
        const index_t perCycle = index_t(m_times.size());
        const chrono_t t0 = m_times[0];
        const double c = (t - t0) / period;
        index_t w = wholePart(c, last);
        // A ratio such as 2.999995 is a rounded 3, so the time belongs to the start of the next
        // cycle.
        if (nearlyEqual(c - double(w), 1.0))
            ++w;
        const chrono_t base = chrono_t(w) * period;
        const chrono_t r = t - base;
        index_t j = perCycle - 1;
        // Finds the first stored time not before r, then steps back unless that one is near
        // enough. With times {0, 0.25}, period 1 and t = 2.1: w = 2, r = 0.1, j goes from 1 to 0,
        // and the index is 4.
        for (index_t k = 0; k < perCycle; ++k)
            if (m_times[size_t(k)] >= r)
            {
                j = k;
                break;
            }
        const chrono_t tj = base + m_times[size_t(j)];
        if (!nearlyEqual(tj, t) && j > 0 && t < tj)
            --j;
        return std::min(w * perCycle + j, last);
    }
    // Acyclic: bisect over the samples the property has.
    index_t lo = 0, hi = std::min<index_t>(last, index_t(m_times.size()) - 1);
    // The time at lo stays below t and the time at hi above it, as the early returns have dealt
    // with both ends.
    while (hi - lo > 1)
    {
        const index_t mid = lo + (hi - lo) / 2;
        const chrono_t tm = m_times[size_t(mid)];
        if (tm == t)
            return mid;
        if (tm < t)
            lo = mid;
        else
            hi = mid;
    }
    if (lo + 1 <= last && lo + 1 < index_t(m_times.size()) && nearlyEqual(m_times[size_t(lo + 1)], t))
        return lo + 1;
    return lo;
}

std::pair<index_t, chrono_t> TimeSampling::getFloorIndex(chrono_t t, index_t n) const
{
    if (n <= 0)
        return {0, 0.0};
    const index_t i = floorIndex(t, n);
    return {i, getSampleTime(i)};
}

std::pair<index_t, chrono_t> TimeSampling::getCeilIndex(chrono_t t, index_t n) const
{
    if (n <= 0)
        return {0, 0.0};
    const index_t last = n - 1;
    if (t <= getSampleTime(0))
        return {0, getSampleTime(0)};
    if (t >= getSampleTime(last))
        return {last, getSampleTime(last)};
    const index_t f = floorIndex(t, n);
    // floorIndex may already have moved up to a sample just after t; that one is then the ceiling
    // as well.
    if (f == last || nearlyEqual(getSampleTime(f), t))
        return {f, getSampleTime(f)};
    return {f + 1, getSampleTime(f + 1)};
}

std::pair<index_t, chrono_t> TimeSampling::getNearIndex(chrono_t t, index_t n) const
{
    if (n <= 0)
        return {0, 0.0};
    const index_t f = floorIndex(t, n);
    const chrono_t tf = getSampleTime(f);
    if (f == n - 1)
        return {f, tf};
    const chrono_t tc = getSampleTime(f + 1);
    // The strict comparison gives a tie to the earlier sample.
    if (std::abs(tc - t) < std::abs(t - tf))
        return {f + 1, tc};
    return {f, tf};
}

}  // namespace AbcCoreAbstract
}  // namespace Alembic
