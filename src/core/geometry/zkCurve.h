#pragma once

#include <Imath/ImathVec.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZK
{

namespace CurveDetail
{
// Component access shared by the scalar and the vector curve.
template <typename T>
struct Components;

template <>
struct Components<float>
{
    static constexpr int count = 1;
    static double get(float v, int) { return v; }
    static void set(float& v, int, double x) { v = static_cast<float>(x); }
};

template <>
struct Components<Imath::Vec3<float>>
{
    static constexpr int count = 3;
    static double get(Imath::Vec3<float> const& v, int i) { return v[i]; }
    static void set(Imath::Vec3<float>& v, int i, double x) { v[i] = static_cast<float>(x); }
};
} // namespace CurveDetail

// A piecewise ramp over one float parameter, built from control vertices (CVs)
// that each carry a value and the interpolation type of the segment starting
// at them. The first and the last CV of the sorted list are guards whose
// value, slope and type preparePoints fills in; a new curve holds guards at
// -FLT_MAX and +FLT_MAX. Callers that want tighter guards call empty() and add
// their own first and last CVs.
//
// Build it (addPoint, then preparePoints) before sharing it: a prepared curve
// is only read by getValue and getLowerBoundCV, so any number of threads may
// evaluate it at once.
template <typename T>
class Curve
{
    using C = CurveDetail::Components<T>;

public:
    enum InterpType : std::int32_t
    {
        None = 0,     // step: the value of this CV up to the next one
        Linear = 1,   // straight line between the two values
        Smooth = 2,   // cubic ease with zero slope at both ends
        Spline = 3,   // cubic Hermite with central-difference slopes
        Monotone = 4  // as Spline, slopes limited so that the segment does not overshoot
    };

    struct CV
    {
        CV() = default;
        CV(float p, T const& v, InterpType type) : parameter(p), value(v), slope(T(0.0f)), interp(type) {}

        float parameter = 0.0f;
        T value = T(0.0f);
        T slope = T(0.0f); // d value / d parameter, set by preparePoints
        InterpType interp = None;
    };

    Curve() { addGuards(); }

    explicit Curve(std::size_t n)
    {
        m_cvs.reserve(n + 2);
        addGuards();
    }

    // Appends a CV; order, type and duplicates are not checked.
    void addPoint(float parameter, T const& value, InterpType type)
    {
        m_cvs.emplace_back(parameter, value, type);
        m_prepared = false;
    }

    // Sorts the CVs, fills the guards and computes the slopes. Must follow the
    // last addPoint and precede any evaluation.
    void preparePoints()
    {
        m_prepared = true;
        // CVs without a usable parameter (NaN) have no place on the curve:
        // they go first, where the sort still sees a strict weak ordering,
        // and every later step, the guards included, works on the CVs after
        // them, as if they had not been added.
        std::sort(m_cvs.begin(), m_cvs.end(), [](CV const& a, CV const& b) {
            return cvLessThan(a, b) || (std::isnan(a.parameter) && !std::isnan(b.parameter));
        });
        m_first = 0;
        while (m_first < m_cvs.size() && std::isnan(m_cvs[m_first].parameter))
            ++m_first;

        std::size_t const end = m_cvs.size();
        std::size_t const n = end - m_first;
        if (n < 2)
        {
            for (CV& cv : m_cvs)
                cv.slope = T(0.0f);
            return;
        }
        if (n == 2)
        {
            for (std::size_t i = m_first; i < end; ++i)
            {
                m_cvs[i].parameter = 0.0f;
                m_cvs[i].value = T(0.0f);
                m_cvs[i].slope = T(0.0f);
            }
            m_cvs[m_first].interp = None;
            return;
        }

        CV& first = m_cvs[m_first];
        CV& last = m_cvs.back();
        first.value = m_cvs[m_first + 1].value;
        last.value = m_cvs[end - 2].value;
        first.slope = T(0.0f);
        last.slope = T(0.0f);
        first.interp = None;
        last.interp = None;

        for (std::size_t i = m_first + 1; i + 1 < end; ++i)
        {
            CV const& prev = m_cvs[i - 1];
            CV const& next = m_cvs[i + 1];
            double const span = double(next.parameter) - double(prev.parameter);
            for (int c = 0; c < C::count; ++c)
                C::set(m_cvs[i].slope, c, (comp(next.value, c) - comp(prev.value, c)) / span);
        }

        for (std::size_t i = m_first; i + 1 < end; ++i)
        {
            if (m_cvs[i].interp != Monotone)
                continue;
            CV& a = m_cvs[i];
            CV& b = m_cvs[i + 1];
            double const d = double(b.parameter) - double(a.parameter);
            if (d == 0.0)
            {
                a.slope = T(0.0f);
                b.slope = T(0.0f);
                continue;
            }
            T secant(0.0f);
            for (int c = 0; c < C::count; ++c)
                C::set(secant, c, (comp(b.value, c) - comp(a.value, c)) / d);
            clampCurveSegment(secant, a.slope, b.slope);
        }
    }

    // The curve's value at t.
    T getValue(float t) const
    {
        std::size_t const n = m_cvs.size() - std::min(m_first, m_cvs.size());
        if (n == 0)
            return T(0.0f);
        if (n == 1)
            return m_cvs[m_first].value;
        return valueInSegment(segmentEnd(t), t);
    }

    // A copy of the CV at which t's segment starts; the start guard is never
    // returned (its segment answers with the CV after it).
    CV getLowerBoundCV(float t) const
    {
        std::size_t const n = m_cvs.size() - std::min(m_first, m_cvs.size());
        if (n == 0)
            return CV();
        if (n == 1)
            return m_cvs[m_first];
        std::size_t const j = segmentEnd(t);
        return j - 1 == m_first ? m_cvs[m_first + 1] : m_cvs[j - 1];
    }

    // Removes every CV, the guards included. The caller adds its own guards.
    void empty()
    {
        m_cvs.clear();
        m_first = 0;
        m_prepared = false;
    }

    std::size_t count() const { return m_cvs.size(); }

    // The CVs, sorted and complete once the curve is prepared.
    std::vector<CV> const& cvs() const { return m_cvs; }

    static bool interpTypeValid(InterpType type) { return type >= None && type <= Monotone; }

    static bool cvLessThan(CV const& a, CV const& b) { return a.parameter < b.parameter; }

    static double comp(T const& value, int i) { return C::get(value, i); }

    // Limits the two end slopes of a monotone segment, per component, to
    // between 0 and 3 times the segment's secant slope; a zero secant flattens
    // both.
    static void clampCurveSegment(T const& secant, T& slope0, T& slope1)
    {
        for (int c = 0; c < C::count; ++c)
        {
            double const m = comp(secant, c);
            if (m == 0.0)
            {
                C::set(slope0, c, 0.0);
                C::set(slope1, c, 0.0);
                continue;
            }
            C::set(slope0, c, m * std::clamp(comp(slope0, c) / m, 0.0, 3.0));
            C::set(slope1, c, m * std::clamp(comp(slope1, c) / m, 0.0, 3.0));
        }
    }

private:
    // The value at t of the segment that CV j (1 .. count - 1) ends.
    T valueInSegment(std::size_t j, float t) const
    {
        std::size_t const n = m_cvs.size();
        CV const& lo = m_cvs[j - 1];
        CV const& hi = m_cvs[j];
        if (!interpTypeValid(lo.interp))
            return T(0.0f);
        if (lo.interp == None)
            return lo.value;

        double const d = double(hi.parameter) - double(lo.parameter);
        // A segment of no width, or one that runs into the +FLT_MAX end guard
        // (which carries this CV's value), holds its start value.
        if (d == 0.0 || (j == n - 1 && hi.parameter == FLT_MAX))
            return lo.value;

        double const x = double(t) - double(lo.parameter);
        double const h = x / d;
        T result(0.0f);
        for (int c = 0; c < C::count; ++c)
        {
            double const y0 = comp(lo.value, c);
            double const y1 = comp(hi.value, c);
            double v;
            switch (lo.interp)
            {
            case Linear:
                v = y0 + h * (y1 - y0);
                break;
            case Smooth:
                v = y0 * (h - 1.0) * (h - 1.0) * (1.0 + 2.0 * h) + y1 * h * h * (3.0 - 2.0 * h);
                break;
            default: // Spline, Monotone
            {
                double const s0 = comp(lo.slope, c);
                double const s1 = comp(hi.slope, c);
                v = y0 + x * ((y1 - y0) * (3.0 * d - 2.0 * x) * x + ((s0 + s1) * x - s0 * d) * (x - d) * d) /
                             (d * d * d);
                break;
            }
            }
            C::set(result, c, v);
        }
        return result;
    }

    void addGuards()
    {
        m_cvs.emplace_back(-FLT_MAX, T(0.0f), None);
        m_cvs.emplace_back(FLT_MAX, T(0.0f), None);
    }

    // Index of the CV that ends t's segment (at least the one after the start
    // guard, at most the end guard): the first CV whose parameter is greater
    // than t, clamped to the curve's CVs.
    std::size_t segmentEnd(float t) const
    {
        auto it = std::upper_bound(m_cvs.begin() + std::ptrdiff_t(m_first), m_cvs.end(), t,
                                   [](float value, CV const& cv) { return value < cv.parameter; });
        std::size_t j = static_cast<std::size_t>(it - m_cvs.begin());
        return std::clamp<std::size_t>(j, m_first + 1, m_cvs.size() - 1);
    }

    std::vector<CV> m_cvs;
    std::size_t m_first = 0; // CVs before it have no usable parameter
    bool m_prepared = false;
};

} // namespace ZK
