// Smooth blends each segment toward the mean direction of the neighbouring
// strands at the same arc length, into the strand's work positions.
#include "brush_support.h"

#include <tbb/parallel_for.h>

#include <Imath/ImathMatrixAlgo.h>

#include <cmath>
#include <random>

using namespace brushtest;

namespace
{

zkQuorBrushEvent smoothing(float radius, V3f const& motion = V3f(1, 0, 0))
{
    zkQuorBrushEvent event;
    event.toolMode = 3;
    event.radius = radius;
    event.motion = motion;
    return event;
}

zkQuorBrushCaller callerFor(std::shared_ptr<zkQuorStrandSystem> const& system)
{
    zkQuorBrushCaller caller;
    caller.system = system;
    caller.rootTree = system->getKdTree();
    return caller;
}

} // namespace

TEST(SmoothBrush, BlendsTowardTheNeighboursDirections)
{
    Points const up = line(5);
    Points const sideways = line(5, V3f(0.5f, 0, 0), V3f(1, 0, 0));
    Points const far = line(5, V3f(3, 0, 0), V3f(1, 0, 0));
    V3f const n(0, 1, 0);
    struct Row
    {
        std::string name;
        std::vector<Points> strands;
        std::vector<V3f> normals;
        float strength;
        float radius;
        Points expected;
    };
    // Own root (weight 1, heading up) and a root 0.5 away (weight 1 - 0.25 =
    // 0.75, heading along x): the mean direction is (0.6, 0.8, 0).
    for (Row const& row : std::vector<Row>{
             {"full blend", {up, sideways}, {n, n}, 1.0f, 1.0f, line(5, V3f(0.0f), V3f(0.6f, 0.8f, 0))},
             {"half blend", {up, sideways}, {n, n}, 0.5f, 1.0f, line(5, V3f(0.0f), V3f(0.316228f, 0.948683f, 0))},
             {"only its own root", {up, far}, {n, n}, 1.0f, 1.0f, up},
             {"neighbour facing away", {up, sideways}, {n, V3f(0, -1, 0)}, 1.0f, 1.0f, up},
             {"neighbour at right angles", {up, sideways}, {n, V3f(1, 0, 0)}, 1.0f, 1.0f, up},
             // A neighbour whose normal leans is turned onto this strand's
             // normal first: one standing along its leaning normal counts as
             // standing up.
             {"leaning neighbour", {up, line(5, V3f(0.5f, 0, 0), V3f(0.6f, 0.8f, 0))}, {n, V3f(0.6f, 0.8f, 0)},
              1.0f, 1.0f, up},
             // A neighbour without a length heads along its normal, made a
             // unit vector and turned onto this strand's: with the two
             // neighbours 0.5 away the mean of up, x and up again is
             // (0.75, 1.75, 0); a normal of length 0.5 halves the facing
             // weight, not the tangent: (0.75, 1.375, 0).
             {"one-vertex neighbour", {up, sideways, {V3f(0, 0, 0.5f)}}, {n, n, V3f(0, 0.5f, 0)}, 1.0f, 1.0f,
              line(5, V3f(0.0f), V3f(0.478852f, 0.877896f, 0))},
             {"neighbour of no length", {up, sideways, line(3, V3f(0, 0, 0.5f), V3f(0.0f))}, {n, n, n}, 1.0f, 1.0f,
              line(5, V3f(0.0f), V3f(0.393919f, 0.919145f, 0))},
         })
    {
        SCOPED_TRACE(row.name);
        auto system = systemOf(row.strands, row.normals);
        zkQuorBrushCaller caller = callerFor(system);
        zkQuorStrand& strand = system->strands[0];
        zkQuorBrush::smooth(&strand, smoothing(row.radius), row.strength, &caller);
        expectPoints(strand.scratchPositions, row.expected);
        expectPoints(strand.positions, up, 0.0f); // smooth never moves the strand itself
    }
}

TEST(SmoothBrush, OnlyTheNearestTwentyOneCount)
{
    // Twenty-one close neighbours heading along x (with the strand itself,
    // heading up, the nearest) and ten further ones heading along z: the far
    // ten are beyond the first 21 and add nothing.
    std::vector<Points> strands = {line(4)};
    for (int i = 0; i < 20; ++i)
    {
        float const angle = float(i) * 0.314159f;
        strands.push_back(line(4, V3f(0.1f * std::cos(angle), 0, 0.1f * std::sin(angle)), V3f(1, 0, 0)));
    }
    for (int i = 0; i < 10; ++i)
    {
        float const angle = float(i) * 0.628318f;
        strands.push_back(line(4, V3f(0.5f * std::cos(angle), 0, 0.5f * std::sin(angle)), V3f(0, 0, 1)));
    }
    auto system = systemOf(strands, std::vector<V3f>(strands.size(), V3f(0, 1, 0)));
    zkQuorBrushCaller caller = callerFor(system);
    zkQuorStrand& strand = system->strands[0];
    zkQuorBrush::smooth(&strand, smoothing(1.0f), 1.0f, &caller);
    ASSERT_EQ(strand.scratchPositions.size(), 4u);
    V3f const tip = strand.scratchPositions[3];
    EXPECT_GT(tip.x, 2.0f);
    EXPECT_NEAR(tip.z, 0.0f, 1e-5f);
}

TEST(SmoothBrush, KeepsCountLengthsAndRoot)
{
    Points const wavy = {{0, 0, 0}, {0.3f, 1, 0}, {0, 2, 0.4f}, {-0.2f, 2.8f, 0}, {0, 3.5f, 0.1f}};
    auto system = systemOf({wavy, line(5, V3f(0.3f, 0, 0.2f), V3f(0.2f, 1, 0.1f))}, {V3f(0, 1, 0), V3f(0, 1, 0)});
    zkQuorBrushCaller caller = callerFor(system);
    zkQuorStrand& strand = system->strands[0];
    zkQuorBrush::smooth(&strand, smoothing(1.0f), 0.7f, &caller);
    ASSERT_EQ(strand.scratchPositions.size(), wavy.size());
    EXPECT_EQ(strand.scratchPositions[0], wavy[0]);
    std::vector<float> const before = segmentLengthsOf(wavy);
    std::vector<float> const after = segmentLengthsOf(strand.scratchPositions);
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR(after[i], before[i], 1e-5f);
}

TEST(SmoothBrush, NothingToDoLeavesTheWorkPositions)
{
    auto system = systemOf({line(5), line(5, V3f(0.5f, 0, 0), V3f(1, 0, 0))}, {V3f(0, 1, 0), V3f(0, 1, 0)});
    zkQuorBrushCaller caller = callerFor(system);
    zkQuorStrand& strand = system->strands[0];
    Points const earlier = {{9, 9, 9}};
    for (float strength : {0.0f, -1.0f})
    {
        strand.scratchPositions = earlier;
        zkQuorBrush::smooth(&strand, smoothing(1.0f), strength, &caller);
        EXPECT_EQ(strand.scratchPositions, earlier);
    }
    strand.scratchPositions = earlier;
    zkQuorBrush::smooth(&strand, smoothing(1.0f, V3f(0.0f)), 1.0f, &caller);
    EXPECT_EQ(strand.scratchPositions, earlier);
}

TEST(SmoothBrush, ParallelPassEqualsSerialPass)
{
    // Every strand reads its neighbours while they are smoothed too: the
    // work positions of a parallel pass are those of a serial one.
    std::vector<Points> strands;
    std::vector<V3f> normals;
    for (int j = 0; j < 12; ++j)
        for (int i = 0; i < 12; ++i)
        {
            float const a = 0.3f * float(i) - 0.2f * float(j);
            strands.push_back(line(6, V3f(0.1f * float(i), 0, 0.1f * float(j)), V3f(std::cos(a), 1.0f, std::sin(a))));
            normals.emplace_back(0.0f, 1.0f, 0.0f);
        }
    auto run = [&](bool parallel) {
        auto system = systemOf(strands, normals);
        zkQuorBrushCaller caller = callerFor(system);
        std::vector<zkQuorStrand>& s = system->strands;
        zkQuorBrushEvent const event = smoothing(0.35f);
        if (parallel)
            tbb::parallel_for(std::size_t(0), s.size(), [&](std::size_t i) { zkQuorBrush::smooth(&s[i], event, 0.8f, &caller); });
        else
            for (zkQuorStrand& strand : s)
                zkQuorBrush::smooth(&strand, event, 0.8f, &caller);
        std::vector<Points> work;
        for (std::size_t i = 0; i < s.size(); ++i)
        {
            EXPECT_EQ(s[i].positions, strands[i]);
            work.push_back(s[i].scratchPositions);
        }
        return work;
    };
    std::vector<Points> const serial = run(false);
    std::vector<Points> const parallel = run(true);
    ASSERT_EQ(serial.size(), parallel.size());
    for (std::size_t i = 0; i < serial.size(); ++i)
        expectPoints(parallel[i], serial[i], 0.0f);
    EXPECT_GT((serial[40].back() - strands[40].back()).length(), 1e-3f);
}

namespace
{

using V3d = Imath::V3d;

// The strand's position curve at t, in double precision and not rounded to
// float: the ramp curve's cubic Hermite on its CVs.
V3d exactCurveValue(zkQuorStrand const& strand, float t)
{
    using CV = ZK::Curve<V3f>::CV;
    std::vector<CV> const& cvs = strand.curve.cvs();
    std::size_t const k = std::size_t(
        std::upper_bound(cvs.begin(), cvs.end(), t, [](float v, CV const& cv) { return v < cv.parameter; }) -
        cvs.begin());
    std::size_t const j = std::clamp<std::size_t>(k, 1, cvs.size() - 1);
    CV const& lo = cvs[j - 1];
    CV const& hi = cvs[j];
    double const d = double(hi.parameter) - double(lo.parameter);
    V3d const y0(lo.value);
    if (lo.interp != ZK::Curve<V3f>::Monotone || d == 0.0)
        return y0;
    double const x = double(t) - double(lo.parameter);
    double const h = x / d;
    return y0 * (2 * h * h * h - 3 * h * h + 1) + V3d(lo.slope) * (d * (h * h * h - 2 * h * h + h)) +
           V3d(hi.value) * (3 * h * h - 2 * h * h * h) + V3d(hi.slope) * (d * (h * h * h - h * h));
}

// Smooth as its steps read, one neighbour tangent at a time: in single
// precision through vinterpolate, or with every step in double precision
// on the neighbours' curves (the chord ends not rounded to float).
std::vector<V3d> smoothStepByStep(zkQuorStrand& strand, zkQuorBrushEvent const& event, float strength,
                                  zkQuorBrushCaller const& caller, bool exact)
{
    std::vector<V3f> const& p = strand.positions;
    float const m = (event.motion * strand.inversePlacement).length() * strength;
    std::vector<ZK::TDistancedIndex<float>> found;
    caller.rootTree->nearestInRadiusQuery(p[0] + strand.staticOffset, event.radius, 21, found);
    std::vector<V3d> work(p.size(), V3d(p[0]));
    for (std::size_t j = 1; j < p.size(); ++j)
    {
        V3d mean(0.0);
        for (ZK::TDistancedIndex<float> const& entry : found)
        {
            zkQuorStrand& other = strand.owner->strands[entry.index];
            float const c = other.surfaceNormal.dot(strand.surfaceNormal);
            if (!(c > 0.0f))
                continue;
            float const weight = c * (1.0f - entry.distance / (event.radius * event.radius));
            Imath::M44f const rotation = Imath::rotationMatrix(other.surfaceNormal, strand.surfaceNormal);
            V3d tangent;
            if (!exact || other.positions.size() < 2 || !(other.length > 0.0f))
                tangent = V3d(other.vinterpolate(strand.arcLengths[j]).normalized());
            else
            {
                float const u = std::clamp(strand.arcLengths[j] / other.length, 0.0f, 1.0f);
                float const b = std::min(u + 0.01f, 1.0f);
                float const a = b == 1.0f ? 0.98f : std::max(b - 0.02f, 0.0f);
                tangent = (exactCurveValue(other, b) - exactCurveValue(other, a)).normalized();
            }
            V3d turned;
            Imath::M44d(rotation).multVecMatrix(tangent, turned);
            if (std::isfinite(turned.x) && std::isfinite(turned.y) && std::isfinite(turned.z))
                mean += turned * double(weight);
        }
        mean.normalize();
        V3d const e = (mean * double(m) + V3d((p[j] - p[j - 1]).normalized()) * (1.0 - double(m))).normalized();
        work[j] = work[j - 1] + e * double(strand.segmentLengths[j]);
    }
    return work;
}

} // namespace

TEST(SmoothBrush, IsAsCloseToExactArithmeticAsTheStepByStepSumOnARandomGroom)
{
    // Strands of 2 to 12 vertices, of random lengths, bends and normals, some
    // with a repeated vertex (a segment of no length). A tangent is the chord
    // of two curve values 2% of the neighbour's length apart, so rounding a
    // value to float turns it by up to the value's last digit over the
    // chord: the step-by-step sum in single precision is already that far
    // from exact arithmetic. Smooth evaluates the curves by their segments'
    // cubics in single precision and must stay as close to it.
    std::mt19937 random(20261218u);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<Points> strands;
    std::vector<V3f> normals;
    for (int s = 0; s < 150; ++s)
    {
        int const count = 2 + int(random() % 11u);
        V3f p(unit(random), 0.0f, unit(random));
        V3f step(0.2f * unit(random), 0.05f + 0.3f * std::fabs(unit(random)), 0.2f * unit(random));
        Points strand;
        for (int i = 0; i < count; ++i)
        {
            strand.push_back(p);
            if (random() % 9u != 0u)
                p += step;
            step += V3f(0.05f * unit(random), 0.02f * unit(random), 0.05f * unit(random));
        }
        strands.push_back(strand);
        normals.push_back(V3f(0.4f * unit(random), 1.0f, 0.4f * unit(random)).normalized() *
                          (random() % 13u == 0u ? -1.0f : 1.0f));
    }
    auto system = systemOf(strands, normals);
    zkQuorBrushCaller caller = callerFor(system);
    int blended = 0;
    double smoothError = 0.0; // the largest distance from exact arithmetic, per vertex along the strand
    double stepError = 0.0;
    for (float strength : {0.3f, 1.0f, 1.7f})
    {
        zkQuorBrushEvent const event = smoothing(0.4f, V3f(0.6f, 0.2f, 0.0f));
        for (std::size_t i = 0; i < system->strands.size(); ++i)
        {
            zkQuorStrand& strand = system->strands[i];
            zkQuorBrush::smooth(&strand, event, strength, &caller);
            std::vector<V3d> const exact = smoothStepByStep(strand, event, strength, caller, true);
            std::vector<V3d> const single = smoothStepByStep(strand, event, strength, caller, false);
            ASSERT_EQ(strand.scratchPositions.size(), exact.size()) << "strand " << i;
            for (std::size_t j = 0; j < exact.size(); ++j)
            {
                double const along = 1.0 + double(j);
                smoothError = std::max(smoothError, (V3d(strand.scratchPositions[j]) - exact[j]).length() / along);
                stepError = std::max(stepError, (single[j] - exact[j]).length() / along);
                blended += strand.scratchPositions[j] != strand.positions[j] ? 1 : 0;
            }
        }
    }
    EXPECT_GT(blended, 1000);
    EXPECT_GT(stepError, 0.0);
    EXPECT_LT(smoothError, 2.0 * stepError) << "step by step " << stepError;
}
