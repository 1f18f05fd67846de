/*
 * Exercises the strand queries and edits of ZK::GeoFibresFn on an object whose points lie in flat
 * arrays, cut into strands by "numVertices" and optionally "rootID". The fixture builds three
 * small strands anew for each test; a test then replaces or removes attributes, takes a function
 * object from fn() and compares its answers with values worked out by hand or from a ZK::Curve.
 * The function object and the test share one GeoObject, so edits made through either are seen by
 * the other. Later tests cover concurrent use, time-sampled positions and layouts that do not fit
 * the arrays.
 */
#include "geometry/zkGeoFibresFn.h"
#include "geometry/zkAttribute.h"
#include "geometry/zkGeoObject.h"
#include "mesh_fixtures.h"

#include <gtest/gtest.h>

#include <tbb/parallel_for.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{

using V3 = Imath::V3f;
using namespace ZK::AttributeTypes;

void expectNear(V3 const& actual, V3 const& expected, float eps = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

using meshfixture::setValues;

// Reads at the attribute's own current time and needs an attribute of that name and type to exist.
// The result is a reference, so tests that need the old values after an edit copy them first.
template <typename T>
std::vector<T> const& valuesOf(ZK::GeoObject const& object, std::string const& name)
{
    auto attribute = object.getAttributeAs<T>(name);
    return attribute->readable(attribute->time());
}

// Three strands with "strandu" at i / (n - 1):
//   0: (0,0,0) (1,0,0) (2,0,0)           straight, unit segments, length 2
//   1: (0,1,0) (0,1,3)                   length 3
//   2: (5,0,0) (5,1,0) (5,2,0) (6,2,0)   bent, unit segments, length 3
class Fibres : public ::testing::Test
{
protected:
    void SetUp() override
    {
        object = std::make_shared<ZK::GeoObject>("fibres", ZK::GeometryType::Fibres);
        // The counts add up to the 9 points below, and the strands start at points 0, 3 and 5.
        // Tests that change the counts but want a valid layout have to keep that sum.
        setValues<int>(*object, "numVertices", Uniform, {3, 2, 4});
        setValues<V3>(*object, "P", Vertex,
                      {V3(0, 0, 0), V3(1, 0, 0), V3(2, 0, 0), V3(0, 1, 0), V3(0, 1, 3), V3(5, 0, 0), V3(5, 1, 0),
                       V3(5, 2, 0), V3(6, 2, 0)});
        setValues<float>(*object, "strandu", Vertex, {0, 0.5f, 1, 0, 1, 0, 1.0f / 3, 2.0f / 3, 1});
        setValues<float>(*object, "length", Uniform, {2, 3, 3});
        setValues<float>(*object, "id", Uniform, {10.7f, -3.5f, 12});
    }

    // The fixture stores no "N", and validate() still accepts the layout.
    ZK::GeoFibresFn fn() const { return ZK::GeoFibresFn(object, "P", "N"); }
    std::vector<V3> const& P() const { return valuesOf<V3>(*object, "P"); }

    std::shared_ptr<ZK::GeoObject> object;
};

TEST_F(Fibres, StrandLayout)
{
    ZK::GeoFibresFn const f = fn();
    EXPECT_TRUE(f.validate());
    EXPECT_EQ(f.numberOfStrands(), 3);
    EXPECT_EQ(f.strandVertexCount(2), 4);
    // Strand 3 is one past the end and counts as having no vertices.
    EXPECT_EQ(f.strandVertexCount(3), 0);
    // Float ids are cut towards zero: 10.7 becomes 10 and -3.5 becomes -3, not -4.
    EXPECT_EQ(f.strandId(0), 10);
    EXPECT_EQ(f.strandId(1), -3);
    EXPECT_EQ(f.strandId(2), 12);
    EXPECT_EQ(f.strandVertexPosition(2, 3), V3(6, 2, 0));
    EXPECT_EQ(f.strandVertexPosition(1, 0), V3(0, 1, 0));

    // Ids stored as ints are read as they are; without ids the index stands in.
    setValues<int>(*object, "id", Uniform, {7, 8, 9});
    // The same function object has to see the replaced attribute, so ids must not be remembered
    // from the earlier calls.
    EXPECT_EQ(f.strandId(1), 8);
    object->removeAttribute("id");
    EXPECT_EQ(f.strandId(2), 2);
}

TEST_F(Fibres, RootIndices)
{
    struct Case
    {
        char const* name;
        std::vector<int> rootIDs; // empty: no "rootID"
        std::uint64_t roots[4];   // strands 0..2 and one beyond
    } const cases[] = {
        {"running sums", {}, {0, 3, 5, 0}},
        {"from rootID", {6, 0, 2}, {6, 0, 2, 0}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cleared first so that the running-sums case has no "rootID"; the name may be absent at
        // this point.
        object->removeAttribute("rootID");
        if (!c.rootIDs.empty())
            setValues<int>(*object, "rootID", Uniform, c.rootIDs);
        ZK::GeoFibresFn const f = fn();
        // Without "rootID" the roots are sums of the counts before them: 0, 3, 3 + 2 = 5. With it
        // the stored values are taken as they are, even out of order. Strand 3 does not exist and
        // gives 0.
        for (std::size_t s = 0; s < 4; ++s)
            EXPECT_EQ(f.getStrandRootIndex(s), c.roots[s]) << "strand " << s;
    }
    object->removeAttribute("numVertices");
    EXPECT_EQ(fn().getStrandRootIndex(1), 0u);
}

TEST_F(Fibres, RootIndicesFollowAChangedLayout)
{
    ZK::GeoFibresFn const f = fn();
    EXPECT_EQ(f.getStrandRootIndex(2), 5u);
    setValues<int>(*object, "numVertices", Uniform, {2, 3, 4});
    // Strand 2 starts at 5 both before (3 + 2) and after (2 + 3), so the strand 1 check below is
    // the one that catches stale sums: its root moves from 3 to 2.
    EXPECT_EQ(f.getStrandRootIndex(2), 5u);
    EXPECT_EQ(f.getStrandRootIndex(1), 2u);
}

TEST(FibresRoots, FirstUseFromManyThreads)
{
    auto object = std::make_shared<ZK::GeoObject>("many", ZK::GeometryType::Fibres);
    std::vector<int> counts(20000);
    // Counts repeat 1 to 7, so every strand has a vertex and every root is different; strand 7,
    // for example, starts at 28.
    for (std::size_t i = 0; i < counts.size(); ++i)
        counts[i] = int(i % 7) + 1;
    setValues<int>(*object, "numVertices", Uniform, counts);
    std::vector<std::uint64_t> expected(counts.size());
    for (std::size_t i = 1; i < counts.size(); ++i)
        expected[i] = expected[i - 1] + std::uint64_t(counts[i - 1]);

    for (int round = 0; round < 10; ++round)
    {
        // A new function object each round puts its first root lookup inside the parallel loop,
        // where several threads can arrive at once. Any root query before the loop would take that
        // away.
        ZK::GeoFibresFn const f(object, "P", "N");
        // The workers only count mismatches, which keeps the expectation on the test's own thread.
        std::atomic<int> wrong{0};
        tbb::parallel_for(std::size_t(0), counts.size(), [&](std::size_t s) {
            if (f.getStrandRootIndex(s) != expected[s])
                ++wrong;
        });
        EXPECT_EQ(wrong.load(), 0);
    }
}

TEST_F(Fibres, LengthsAndParameters)
{
    ZK::GeoFibresFn const f = fn();
    EXPECT_FLOAT_EQ(f.computeStrandLength(0, "P"), 2.0f);
    EXPECT_FLOAT_EQ(f.computeStrandLength(2, "P"), 3.0f);
    EXPECT_FLOAT_EQ(f.computeStrandLength(0, "missing"), 0.0f);

    struct Case
    {
        // One struct serves both directions: the first table gives t and expects length, the
        // second gives length and expects t. For strand 0, t = 0.25 is halfway along the first
        // unit segment, so the length is 0.5. Input beyond either end is clamped: t = 7 gives the
        // full length 2, and length 5 gives t = 1.
        int strand;
        float t, length;
    } const atParam[] = {{0, 0.25f, 0.5f}, {0, 1.0f, 2.0f}, {0, 0.0f, 0.0f}, {2, 0.5f, 1.5f}, {1, 0.5f, 1.5f},
                          {0, 7.0f, 2.0f}, {0, -1.0f, 0.0f}};
    for (Case const& c : atParam)
        EXPECT_FLOAT_EQ(f.strandLengthAtParam(c.strand, c.t), c.length) << c.strand << " at " << c.t;

    Case const atLength[] = {{0, 0.75f, 1.5f}, {0, 1.0f, 5.0f}, {0, 0.5f, 1.0f}, {2, 0.5f, 1.5f}, {1, 1.0f / 3, 1.0f}};
    for (Case const& c : atLength)
        EXPECT_FLOAT_EQ(f.strandParamAtLength(c.strand, c.length), c.t) << c.strand << " at length " << c.length;

    // Zeroing all the lengths shows that only the requested strand is written.
    setValues<float>(*object, "length", Uniform, {0, 0, 0});
    f.strandRecomputeLength(2);
    EXPECT_EQ(valuesOf<float>(*object, "length"), (std::vector<float>{0, 0, 3}));
}

// The bent strand's tangent, by hand: at 0.5 the sample is midway between (5,1,0) and (5,2,0),
// with (5,0,0) and (6,2,0) as outer neighbours. The Catmull-Rom derivative there is (-0.25, 2.25,
// 0) / 2 = (-0.125, 1.125, 0).
TEST_F(Fibres, ParameterIndexAndTangent)
{
    ZK::GeoFibresFn const f = fn();
    struct Case
    {
        float t;
        int index;
        // The index names the vertex at the end of the segment, and frac is the way to it from the
        // vertex before. With "strandu" at 0, 0.5 and 1, t = 0.25 gives 1 and 0.5. A t on the
        // inner vertex opens the next segment, hence 2 and 0, while 1 and beyond stay at the end
        // of the last segment.
        float frac;
    } const cases[] = {{0.25f, 1, 0.5f}, {1.0f, 2, 1.0f}, {0.0f, 1, 0.0f}, {0.5f, 2, 0.0f}, {3.0f, 2, 1.0f}};
    for (Case const& c : cases)
    {
        int index = -1;
        float frac = -1;
        f.getParameterIndex(0, c.t, index, frac);
        EXPECT_EQ(index, c.index) << c.t;
        EXPECT_FLOAT_EQ(frac, c.frac) << c.t;
    }

    // Half of the last and of the first segment.
    expectNear(f.strandTangent(0, 1.0f, "P"), V3(0.5f, 0, 0));
    expectNear(f.strandTangent(0, 0.0f, "P"), V3(0.5f, 0, 0));
    // Inside the bent strand's middle segment: the Catmull-Rom derivative.
    expectNear(f.strandTangent(2, 0.5f, "P"), V3(-0.125f, 1.125f, 0));
}

TEST_F(Fibres, ArcLengthCurveOfALaterStrand)
{
    ZK::Curve<V3> curve;
    // A later strand is used because lengths summed over the whole object would put its first CV
    // at 2 + 3 = 5 instead of 0.
    fn().getStrandCurveWithLength(2, curve);
    // CVs sit at the strand's own running arc lengths.
    expectNear(curve.getValue(-0.5f), V3(5, 0, 0));
    expectNear(curve.getValue(0.0f), V3(5, 0, 0));
    expectNear(curve.getValue(1.0f), V3(5, 1, 0));
    expectNear(curve.getValue(2.0f), V3(5, 2, 0));
    expectNear(curve.getValue(3.0f), V3(6, 2, 0));
    // Beyond the tip it runs straight on along the last segment.
    V3 const beyond = curve.getValue(4.5f);
    // At 4.5 only the line and the range are pinned. At 6, which is 3 past the tip, the curve must
    // have gone exactly 3 further: x = 6 + 3 = 9.
    EXPECT_NEAR(beyond.y, 2.0f, 1e-5f);
    EXPECT_NEAR(beyond.z, 0.0f, 1e-5f);
    EXPECT_GT(beyond.x, 6.0f);
    EXPECT_LT(beyond.x, 9.0f);
    expectNear(curve.getValue(6.0f), V3(9, 2, 0));
}

TEST_F(Fibres, AttributeCurveOverStrandu)
{
    // The five points of the first two strands are black, so reading from a wrong root would miss
    // the expected colours.
    setValues<V3>(*object, "Cd", Vertex,
                  {V3(0), V3(0), V3(0), V3(0), V3(0), V3(1, 0, 0), V3(0, 1, 0), V3(0, 0, 1), V3(1, 1, 1)});
    ZK::GeoFibresFn const f = fn();
    ZK::Curve<V3> const byName = f.getStrandAttributeAsCurve<V3>(2, "Cd");
    ZK::Curve<V3> const byPointer = f.getStrandAttributeAsCurve<V3>(2, object->getAttributeAs<V3>("Cd"));
    V3 const expected[] = {V3(1, 0, 0), V3(0, 1, 0), V3(0, 0, 1), V3(1, 1, 1)};
    for (int i = 0; i < 4; ++i)
    {
        expectNear(byName.getValue(float(i) / 3), expected[i]);
        expectNear(byPointer.getValue(float(i) / 3), expected[i]);
    }
    // Both samples lie just outside the 0 to 1 range of "strandu", where the end colours must
    // still hold.
    expectNear(byName.getValue(-0.0005f), V3(1, 0, 0));
    expectNear(byName.getValue(1.0005f), V3(1, 1, 1));
    // An unknown attribute gives a curve without control points.
    EXPECT_EQ(f.getStrandAttributeAsCurve<V3>(2, "nothing").count(), 2u);
}

TEST_F(Fibres, ShortenAlongTheCurve)
{
    ZK::GeoFibresFn const f = fn();
    // The old shape over its arc length, as the strand is re-placed along it.
    ZK::Curve<V3> old;
    // The segments have unit length, so vertex i sits at arc length i. This has to be built before
    // setStrandLength(), which overwrites the positions.
    for (int i = 0; i < 4; ++i)
        old.addPoint(float(i), P()[5 + std::size_t(i)], ZK::Curve<V3>::Monotone);
    old.preparePoints();

    f.setStrandLength(2, 1.5f);
    EXPECT_EQ(P()[5], V3(5, 0, 0));
    // A length of 1.5 over three segments puts the vertices 0.5 apart along the old shape, so
    // vertex 3 lands at the old arc length 1.5.
    for (int i = 1; i < 4; ++i)
        expectNear(P()[5 + std::size_t(i)], old.getValue(0.5f * float(i)));
    EXPECT_FLOAT_EQ(valuesOf<float>(*object, "length")[2], 1.5f);
    // Other strands are untouched.
    EXPECT_EQ(P()[2], V3(2, 0, 0));
    EXPECT_EQ(P()[4], V3(0, 1, 3));

    f.setStrandLength(0, 1.0f);
    expectNear(P()[2], V3(1, 0, 0)); // the new tip is the old middle vertex
}

TEST_F(Fibres, LengthenAlongTheLastSegment)
{
    fn().setStrandLength(2, 6.0f);
    EXPECT_EQ(P()[5], V3(5, 0, 0));
    // A length of 6 over three segments is a spacing of 2, so vertex 1 moves to the old arc length
    // 2, which is the corner at (5,2,0). The last two go to 4 and 6, past the old tip at 3.
    expectNear(P()[6], V3(5, 2, 0));
    // Starts at the old tip's x, so both remaining vertices must lie beyond it and in order.
    float lastX = 6.0f;
    for (std::size_t i = 7; i < 9; ++i)
    {
        EXPECT_NEAR(P()[i].y, 2.0f, 1e-5f);
        EXPECT_NEAR(P()[i].z, 0.0f, 1e-5f);
        EXPECT_GT(P()[i].x, lastX);
        lastX = P()[i].x;
    }
    EXPECT_FLOAT_EQ(valuesOf<float>(*object, "length")[2], 6.0f);
}

TEST_F(Fibres, SingleVertexStrandOnlyChangesItsLength)
{
    // The sum is still 9, so the layout stays valid and strand 1 owns just point 3. With no
    // segment there is nothing to move or divide by: its parameter at a length is 1, its length at
    // a parameter is 0 and its tangent is zero.
    setValues<int>(*object, "numVertices", Uniform, {3, 1, 5});
    ZK::GeoFibresFn const f = fn();
    f.setStrandLength(1, 9.0f);
    EXPECT_EQ(P()[3], V3(0, 1, 0));
    EXPECT_EQ(valuesOf<float>(*object, "length")[1], 9.0f);
    EXPECT_EQ(f.strandParamAtLength(1, 2.0f), 1.0f);
    EXPECT_EQ(f.strandLengthAtParam(1, 0.5f), 0.0f);
    expectNear(f.strandTangent(1, 0.5f, "P"), V3(0));
}

TEST_F(Fibres, TimeSampledPositionsKeepTheirSamples)
{
    // "P" sampled at times 0 and 1, read at 0.5: writes go into the blend
    // and the stored samples stay; reads add no empty samples.
    std::vector<V3> const before = P();
    object->removeAttribute("P");
    auto positions = std::make_shared<ZK::Attribute<V3>>(Vertex, Dynamic);
    object->addAttribute("P", positions);
    positions->writable(0.0f) = before;
    std::vector<V3> later = before;
    for (V3& p : later)
        p.z += 1.0f;
    positions->writable(1.0f) = later;
    positions->setTime(0.5f);
    setValues<V3>(*object, "Cd", Vertex, before);
    auto colours = object->getAttributeAs<V3>("Cd");
    // No sample is stored at time 3, so the curve query has to read there without creating one.
    colours->setTime(3.0f);

    ZK::GeoFibresFn const f = fn();
    f.getStrandAttributeAsCurve<V3>(0, "Cd");
    EXPECT_EQ(colours->numSamples(), 1u);

    f.setStrandLength(0, 1.0f);
    // The edit adds one sample at 0.5 beside those at 0 and 1.
    EXPECT_EQ(positions->numSamples(), 3u);
    EXPECT_EQ(positions->readable(0.0f), before);
    EXPECT_EQ(positions->readable(1.0f), later);
    // The blend lies at z = 0.5, halfway between the two samples, and shortening strand 0 from 2
    // to 1 moves its tip to the old middle vertex.
    expectNear(positions->readable(0.5f)[2], V3(1, 0, 0.5f));

    // At a time after the last sample nothing is stored to write into.
    positions->setTime(4.0f);
    f.setStrandLength(0, 0.5f);
    EXPECT_EQ(positions->numSamples(), 3u);
    EXPECT_EQ(positions->readable(4.0f), later);
}

TEST_F(Fibres, ParallelRescalingMatchesSerial)
{
    // The deep copy keeps the serial edits out of the fixture's object, so both runs start from
    // the same positions.
    auto copy = object->deepCopy();
    ZK::GeoFibresFn const serial(copy, "P", "N");
    for (std::size_t s = 0; s < 3; ++s)
        serial.setStrandLength(s, 1.0f + float(s));
    ZK::GeoFibresFn const f = fn();
    // The strands cover separate points, so the order in which threads finish must not matter and
    // the results are compared exactly.
    tbb::parallel_for(std::size_t(0), std::size_t(3), [&](std::size_t s) { f.setStrandLength(s, 1.0f + float(s)); });
    EXPECT_EQ(P(), valuesOf<V3>(*copy, "P"));
}

TEST_F(Fibres, InconsistentLayoutIsReportedAndNeverReadOutside)
{
    struct Case
    {
        char const* name;
        std::vector<int> counts;
        std::vector<int> rootIDs;
        // The number of "strandu" values to store. badStrand is -1 where the message concerns a
        // whole attribute and not one strand.
        std::size_t strandu;
        char const* message;
        int badStrand;
    } const cases[] = {
        {"counts beyond the points", {3, 2, 5}, {}, 9, "strand 2 (5 vertices from vertex 5) does not fit the 9", 2},
        {"rootID beyond the points", {3, 2, 4}, {0, 8, 5}, 9, "strand 1 (2 vertices from vertex 8)", 1},
        {"negative count", {3, -2, 4}, {}, 9, "strand 1 (-2 vertices", 1},
        {"short rootID", {3, 2, 4}, {0, 3}, 9, "\"rootID\" holds 2 values for 3 strands", -1},
        {"short strandu", {3, 2, 4}, {}, 8, "\"strandu\" holds 8 values for 9 points", -1},
    };
    std::vector<V3> const original = P();
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        setValues<int>(*object, "numVertices", Uniform, c.counts);
        object->removeAttribute("rootID");
        if (!c.rootIDs.empty())
            setValues<int>(*object, "rootID", Uniform, c.rootIDs);
        std::vector<float> u(c.strandu, 0.5f);
        setValues<float>(*object, "strandu", Vertex, u);
        // Restored for every case, because the setStrandLength() calls below move the strands that
        // do fit.
        setValues<V3>(*object, "P", Vertex, original);

        ZK::GeoFibresFn const f = fn();
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(f.validate());
        std::string const log = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.message), std::string::npos) << log;

        // Every query stays inside the arrays, whatever the strand.
        for (int s = -1; s < 4; ++s)
        {
            f.strandVertexPosition(s, 0);
            f.computeStrandLength(s, "P");
            f.strandLengthAtParam(s, 1.0f);
            f.strandParamAtLength(s, 1.0f);
            int index;
            float frac;
            f.getParameterIndex(s, 1.0f, index, frac);
            f.strandTangent(s, 0.5f, "P");
            ZK::Curve<V3> curve;
            f.getStrandCurveWithLength(s, curve);
            f.getStrandAttributeAsCurve<V3>(s, "P");
            // Here -1 wraps to the largest size_t, so the index check has to cope with huge values
            // as well as with 3.
            f.setStrandLength(std::size_t(s), 0.5f);
        }
        // A strand that does not fit answers with zeros. With counts 3, 2 and 5, strand 2 would
        // need points 5 to 9, but the last point is 8.
        if (c.badStrand >= 0)
        {
            EXPECT_EQ(f.strandVertexPosition(c.badStrand, 0), V3(0));
            EXPECT_EQ(f.computeStrandLength(c.badStrand, "P"), 0.0f);
        }
    }
    // The strands that did not fit were left alone.
    setValues<int>(*object, "numVertices", Uniform, {3, 2, 5});
    object->removeAttribute("rootID");
    setValues<V3>(*object, "P", Vertex, original);
    fn().setStrandLength(2, 0.5f);
    EXPECT_EQ(P(), original);
}

} // namespace
