// Re-evaluating per-vertex values of strands for a new vertex layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <Imath/ImathVec.h>

#include "geometry/zkCurve.h"
#include "geometry/zkStrandResample.h"

using Imath::V3f;
using ZK::StrandInterpolation;
using ZK::StrandSpans;

namespace
{

// Places each root at the sum of the counts before it, so counts {3, 0, 2} give roots {0, 3, 3}.
// An empty strand shares its root with the strand after it.
StrandSpans backToBack(std::vector<int> const& counts)
{
    StrandSpans spans;
    spans.counts = counts;
    int root = 0;
    for (int n : counts)
    {
        spans.roots.push_back(root);
        // A negative count stays in counts as given but takes up no room, so the roots never step
        // backwards.
        root += std::max(n, 0);
    }
    return spans;
}

bool finite(V3f const& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

// One strand per case, resampled from its points to `to` vertices.
struct ResampleCase
{
    char const* name;
    std::vector<V3f> points;
    int to;
    std::vector<V3f> expected;  // empty: only checked to be finite
};

TEST(StrandResample, DegenerateStrandsGiveFiniteValues)
{
    V3f const a(1.0f, 2.0f, 3.0f);
    V3f const b(1.0f, 2.0f, 5.0f);
    ResampleCase const cases[] = {
        {"one vertex to three", {a}, 3, {a, a, a}},
        {"one vertex to one", {a}, 1, {a}},
        {"zero length", {a, a, a, a}, 5, {a, a, a, a, a}},
        {"coincident in the middle", {a, b, b, b, a}, 9, {}},
        {"coincident at the tip", {a, b, b}, 4, {a, {}, b, b}},
        {"two to one takes the root", {a, b}, 1, {a}},
        {"to its own count", {a, b, a, b}, 4, {a, b, a, b}},
    };
    // Both rules must give the same listed values: each of them lies on an old vertex or between
    // two equal ones, where the choice of rule makes no difference.
    for (auto interpolation : {StrandInterpolation::MonotoneCubic, StrandInterpolation::Linear})
        for (ResampleCase const& c : cases)
        {
            // Starts empty, so the size check below also shows that the call sizes its output.
            std::vector<V3f> result;
            ZK::resampleStrandValues(c.points, backToBack({int(c.points.size())}), backToBack({c.to}),
                                     std::size_t(c.to), interpolation, result);
            ASSERT_EQ(result.size(), std::size_t(c.to)) << c.name;
            for (std::size_t k = 0; k < result.size(); ++k)
            {
                EXPECT_TRUE(finite(result[k])) << c.name << " " << k;
                // In that case the second of four vertices falls at 1/3, between a at 0 and b at
                // 0.5, where the two rules may differ. The {} in its place is no expected value,
                // so only finiteness is checked there.
                if (!c.expected.empty() && (k != 1 || std::string(c.name) != "coincident at the tip"))
                {
                    EXPECT_EQ(result[k], c.expected[k]) << c.name << " " << k;
                }
            }
        }
}

TEST(StrandResample, LinearAndMonotoneBetweenTheOldVertices)
{
    std::vector<float> const values = {0.0f, 1.0f, 1.0f, 4.0f};
    std::vector<float> linear, cubic;
    ZK::resampleStrandValues(values, backToBack({4}), backToBack({7}), 7, StrandInterpolation::Linear, linear);
    ZK::resampleStrandValues(values, backToBack({4}), backToBack({7}), 7, StrandInterpolation::MonotoneCubic, cubic);
    // New vertices lie at k / 6 and old ones at j / 3, so even k meet an old vertex and odd k fall
    // midway. For k = 5 that is halfway from 1 to 4, which is 2.5.
    std::vector<float> const halfway = {0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 2.5f, 4.0f};
    for (std::size_t k = 0; k < 7; ++k)
        EXPECT_NEAR(linear[k], halfway[k], 1e-5f) << k;
    // The cubic keeps the old values at the old vertices and does not leave
    // the range of the two it runs between: the flat middle stays flat.
    EXPECT_FLOAT_EQ(cubic[0], 0.0f);
    EXPECT_FLOAT_EQ(cubic[2], 1.0f);
    EXPECT_FLOAT_EQ(cubic[4], 1.0f);
    EXPECT_FLOAT_EQ(cubic[6], 4.0f);
    EXPECT_FLOAT_EQ(cubic[3], 1.0f);
    // Between unequal neighbours only bounds are checked, since the exact value depends on the
    // slopes the cubic takes at the old vertices.
    EXPECT_GT(cubic[1], 0.0f);
    EXPECT_LE(cubic[1], 1.0f);
    EXPECT_GE(cubic[5], 1.0f);
    EXPECT_LT(cubic[5], 4.0f);
}

TEST(StrandResample, StrandsKeepToTheirOwnVertices)
{
    // Three strands: 3 vertices, none, 2 vertices; the empty one and one
    // that lies outside the values get nothing from the others.
    std::vector<float> const values = {1.0f, 1.0f, 1.0f, 7.0f, 7.0f};
    StrandSpans from = backToBack({3, 0, 2});
    StrandSpans const to = backToBack({2, 3, 4});
    std::vector<float> result;
    ZK::resampleStrandValues(values, from, to, 9, StrandInterpolation::MonotoneCubic, result);
    // The new strands fill slots 0-1, 2-4 and 5-8. The middle one has no old vertices to read, so
    // its three slots hold 0.
    EXPECT_EQ(result, (std::vector<float>{1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 7.0f, 7.0f, 7.0f, 7.0f}));

    // Two vertices from root 4 need indices 4 and 5, but the last value is at 4. The whole strand
    // then becomes 0, including the vertex that could still be read.
    from.roots[2] = 4;  // runs past the end of the values
    ZK::resampleStrandValues(values, from, to, 9, StrandInterpolation::Linear, result);
    EXPECT_EQ(result, (std::vector<float>{1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}));

    std::vector<int> const ids = {10, 11, 12, 20, 21};
    std::vector<int> picked;
    ZK::pickStrandValues(ids, backToBack({3, 0, 2}), backToBack({5, 1, 3}), 9, picked);
    // Ids are picked, not blended. Going from 3 to 5 vertices gives positions 0, 0.5, 1, 1.5 and
    // 2, and a tie goes to the higher index: 10, 11, 11, 12, 12.
    EXPECT_EQ(picked, (std::vector<int>{10, 11, 11, 12, 12, 0, 20, 21, 21}));

    std::vector<float> u;
    ZK::strandParameters(backToBack({3, 1, 0, 2}), 6, u);
    // Each vertex gets j / (count - 1). A lone vertex, where that would be 0 / 0, gets 0, and an
    // empty strand adds no entry.
    EXPECT_EQ(u, (std::vector<float>{0.0f, 0.5f, 1.0f, 0.0f, 0.0f, 1.0f}));
}

// The resampling gives what a new Curve given CVs at -0.001, 0, j / (m - 1)
// and 1.001 gives, bit for bit, for either rule.
TEST(StrandResample, MatchesTheCurveRules)
{
    std::uint32_t state = 12345u;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly, so the quotient lies in [0, 1) and the result in
        // [-2, 2).
        return static_cast<float>(state >> 8) / static_cast<float>(1u << 24) * 4.0f - 2.0f;
    };
    for (auto interpolation : {StrandInterpolation::MonotoneCubic, StrandInterpolation::Linear})
        for (int m = 1; m <= 12; ++m)
            for (int n : {1, 2, 5, 11, 21, 25})
            {
                std::vector<V3f> points;
                for (int j = 0; j < m; ++j)
                    points.emplace_back(next(), next(), j % 3 == 0 ? 1.0f : next());
                std::vector<V3f> result;
                ZK::resampleStrandValues(points, backToBack({m}), backToBack({n}), std::size_t(n), interpolation,
                                         result);
                using Ramp = ZK::Curve<V3f>;
                Ramp::InterpType const type =
                    interpolation == StrandInterpolation::Linear ? Ramp::Linear : Ramp::Monotone;
                Ramp curve;
                // Repeating the end values just outside 0 and 1 keeps every sampled t strictly
                // inside the curve's range.
                curve.addPoint(-0.001f, points[0], type);
                curve.addPoint(0.0f, points[0], type);
                // Starting at 1 avoids dividing by m - 1 = 0 for a single point; that curve holds
                // the same value at -0.001, 0 and 1.001.
                for (int j = 1; j < m; ++j)
                    curve.addPoint(float(j) / float(m - 1), points[std::size_t(j)], type);
                curve.addPoint(1.001f, points.back(), type);
                curve.preparePoints();
                for (int k = 0; k < n; ++k)
                {
                    float const t = n > 1 ? float(k) / float(n - 1) : 0.0f;
                    EXPECT_EQ(result[std::size_t(k)], curve.getValue(t)) << m << " to " << n << " at " << k;
                }
            }
}
