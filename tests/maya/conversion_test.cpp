// Scene conversions checked against hand-built inputs: spline data of the
// host's spline nodes into fibres, and corrective grooms pulling their
// targets.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <maya/MDagPath.h>
#include <maya/MDoubleArray.h>
#include <maya/MFloatArray.h>
#include <maya/MFnDoubleArrayData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MFnVectorArrayData.h>
#include <maya/MVectorArray.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MGlobal.h>
#include <maya/MIntArray.h>
#include <maya/MPointArray.h>
#include <maya/MSelectionList.h>

#include <quorhost/QuorHostControl.h>
#include <quorxgen/XgSplineData.h>

#include "geometry/zkGeoContainer.h"
#include "maya_test_support.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "strands/zkQuorStrandSystem.h"
#include "grooming/zkQuorCorrectiveGrooms.h"
#include "zkQuorMayaContext.h"

namespace
{

using Imath::V3f;
using XGenSplineAPI::XgSplineBatch;

// A batch of strands along +Y from the given roots, n vertices each, one unit apart.
XgSplineBatch batch(std::vector<V3f> const& roots, unsigned int n)
{
    XgSplineBatch out;
    for (std::size_t k = 0; k < roots.size(); ++k)
    {
        // Two entries per strand: the index of its first vertex within the batch, then its vertex
        // count. With n = 3 the second strand gets 3, 3.
        out.primitiveInfos.push_back(static_cast<unsigned int>(k * n));
        out.primitiveInfos.push_back(n);
        for (unsigned int i = 0; i < n; ++i)
        {
            V3f const p = roots[k] + V3f(0.0f, static_cast<float>(i), 0.0f);
            out.positions.insert(out.positions.end(), {p.x, p.y, p.z});
            // Widths grow along the strand, 0.1, 0.2, 0.3, so that a mixed-up vertex order would
            // show.
            out.widths.push_back(0.1f * static_cast<float>(i + 1));
            // Patch UVs and face ids are stored per vertex here, with the same value along a
            // strand; the conversion reduces them to one per strand.
            out.patchUVs.insert(out.patchUVs.end(), {0.25f * static_cast<float>(k), 0.5f});
            out.faceIds.push_back(static_cast<unsigned int>(40 + k));
        }
    }
    return out;
}

template <typename T>
std::vector<T> values(ZK::GeoObject const& object, std::string const& name)
{
    // A missing attribute records a failure and gives an empty vector. EXPECT is used because a
    // fatal ASSERT cannot stand in a function that returns a value.
    auto const attribute = object.getAttributeAs<T>(name);
    EXPECT_NE(attribute, nullptr) << name;
    return attribute ? attribute->readable(attribute->time()) : std::vector<T>();
}

// Each test starts from a new scene with one node in it. The spline data is handed to the
// conversion as a string, so a plain transform can stand for the spline node.
class SplineConversion : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QuorHost::setEcho(false);
        QuorHost::newScene();
        QuorHost::clearDisplay();
        // Two namespaces in front of the name, of which the converted object must keep nothing but
        // "splines".
        MGlobal::executeCommand("createNode transform -n \"groom:hair:splines\"");
        MSelectionList list;
        list.add("groom:hair:splines");
        list.getDependNode(0, m_node);
    }

    // Fetched again for each test, since the node belongs to the scene that SetUp has just made.
    MObject m_node;
};

TEST_F(SplineConversion, BatchesFollowOneAnotherWithTheirStrandAttributes)
{
    // Three strands of 3 vertices and two of 2, which makes 9 + 4 = 13 points over five strands.
    std::string data = XGenSplineAPI::encodeSplineData(
        {batch({V3f(0), V3f(1, 0, 0), V3f(2, 0, 0)}, 3), batch({V3f(5, 0, 0), V3f(6, 0, 0)}, 2)});
    std::shared_ptr<ZK::GeoObject> const object = zkQuorMayaContext::retrieveXGenSplines(m_node, data, nullptr);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->getName(), "splines");
    EXPECT_EQ(object->getGeometryType(), ZK::GeometryType::Fibres);
    EXPECT_EQ(values<int>(*object, "numVertices"), (std::vector<int>{3, 3, 3, 2, 2}));
    EXPECT_EQ(values<float>(*object, "id"), (std::vector<float>{0, 1, 2, 3, 4}));
    // Despite its name, rootID is the index of a strand's first point, and it runs on across
    // batches: the second batch starts at 9, and its next strand at 9 + 2 = 11.
    EXPECT_EQ(values<int>(*object, "rootID"), (std::vector<int>{0, 3, 6, 9, 11}));
    EXPECT_EQ(values<V3f>(*object, "P").size(), 13u);
    EXPECT_EQ(values<V3f>(*object, "P")[9], V3f(5, 0, 0));
    // Pundef and N hold one entry per strand and not per point; entry 4 is the root of the last
    // strand.
    EXPECT_EQ(values<V3f>(*object, "Pundef")[4], V3f(6, 0, 0));
    EXPECT_EQ(values<V3f>(*object, "N")[1], V3f(0, 1, 0));
    EXPECT_EQ(values<V3f>(*object, "Nundef")[3], V3f(0, 1, 0));
    // Vertices are one unit apart, so three of them span 2 and two of them span 1.
    EXPECT_EQ(values<float>(*object, "length"), (std::vector<float>{2, 2, 2, 1, 1}));
    std::vector<float> const strandu = values<float>(*object, "strandu");
    // strandu runs from 0 at the root to 1 at the tip by the strand's own vertex count: three
    // vertices give steps of a half, two give just the ends.
    EXPECT_EQ(std::vector<float>(strandu.begin(), strandu.begin() + 3), (std::vector<float>{0.0f, 0.5f, 1.0f}));
    EXPECT_EQ(std::vector<float>(strandu.begin() + 9, strandu.end()), (std::vector<float>{0, 1, 0, 1}));
    EXPECT_FLOAT_EQ(values<float>(*object, "width")[2], 0.3f);
    // The third strand has k = 2, so its u is 0.25 * 2 = 0.5, while v is 0.5 throughout.
    EXPECT_EQ(values<float>(*object, "s")[2], 0.5f);
    EXPECT_EQ(values<float>(*object, "t")[2], 0.5f);
    // Face ids are taken over as stored, so they start at 40 again in the second batch, unlike id
    // and rootID.
    EXPECT_EQ(values<float>(*object, "faceindex"), (std::vector<float>{40, 41, 42, 40, 41}));
    EXPECT_TRUE(object->getAttribute("faceindex")->flags() & ZK::AttributeTypes::Hidden);
    std::vector<float> const rotation = values<float>(*object, "motion_rotation");
    // Nine floats per strand, 5 * 9 = 45. The last nine, from 36 on, are the identity matrix,
    // which together with the zero offsets means no motion.
    ASSERT_EQ(rotation.size(), 45u);
    EXPECT_EQ(std::vector<float>(rotation.begin() + 36, rotation.end()),
              (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(values<V3f>(*object, "motion_offset"), std::vector<V3f>(5, V3f(0)));
}

TEST_F(SplineConversion, ConvertingAgainKeepsOtherTimeSamplesOfPositions)
{
    auto object = std::make_shared<ZK::GeoObject>("splines", ZK::GeometryType::Fibres);
    // The sample time set on the object decides which key of P the next conversion writes, so it
    // has to be set before each call.
    object->setSampleTime(1.0f);
    std::string first = XGenSplineAPI::encodeSplineData({batch({V3f(0)}, 2)});
    ASSERT_NE(zkQuorMayaContext::retrieveXGenSplines(m_node, first, object), nullptr);
    object->setSampleTime(2.0f);
    std::string second = XGenSplineAPI::encodeSplineData({batch({V3f(0, 1, 0)}, 2)});
    ASSERT_NE(zkQuorMayaContext::retrieveXGenSplines(m_node, second, object), nullptr);
    std::vector<float> keys;
    object->getAttributeAs<Imath::V3f>("P")->getSampleTimes(keys);
    EXPECT_EQ(keys, (std::vector<float>{1.0f, 2.0f}));
    // Vertex counts keep one sample however many times are converted. The call refills keys, which
    // still held two entries from the line above.
    object->getAttributeAs<int>("numVertices")->getSampleTimes(keys);
    EXPECT_EQ(keys.size(), 1u);
}

TEST_F(SplineConversion, EmptyDataCoincidingVerticesAndBadStreams)
{
    // A stream that is valid but holds no batches is no error: the object comes back with its
    // attributes present and empty.
    std::string empty = XGenSplineAPI::encodeSplineData({});
    std::shared_ptr<ZK::GeoObject> const none = zkQuorMayaContext::retrieveXGenSplines(m_node, empty, nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(values<int>(*none, "numVertices").empty());
    EXPECT_TRUE(values<V3f>(*none, "P").empty());

    XgSplineBatch flat = batch({V3f(0)}, 2);
    // Both vertices at (1, 1, 1): the strand has no length and no direction, and N must be zero
    // and not the result of a division by zero.
    flat.positions = {1, 1, 1, 1, 1, 1};
    std::string same = XGenSplineAPI::encodeSplineData({flat});
    std::shared_ptr<ZK::GeoObject> const still = zkQuorMayaContext::retrieveXGenSplines(m_node, same, nullptr);
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(values<V3f>(*still, "N")[0], V3f(0));
    EXPECT_EQ(values<float>(*still, "length")[0], 0.0f);

    // The data is readable here, so it is the null node that makes the result null.
    EXPECT_EQ(zkQuorMayaContext::retrieveXGenSplines(MObject(), same, nullptr), nullptr);

    // Empty primitives, the last one's first index at the batch's vertex count: the other strands stay,
    // the empty ones are strands of no vertices.
    XgSplineBatch withEmpty = batch({V3f(0), V3f(1, 0, 0)}, 3);
    // Read as pairs: (0, 3), (3, 0), (3, 3) and (6, 0). First index 6 with count 0 touches no
    // vertex, so it must not count as out of range.
    withEmpty.primitiveInfos = {0, 3, 3, 0, 3, 3, 6, 0};
    std::string emptyOnes = XGenSplineAPI::encodeSplineData({withEmpty});
    std::shared_ptr<ZK::GeoObject> const kept = zkQuorMayaContext::retrieveXGenSplines(m_node, emptyOnes, nullptr);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(values<int>(*kept, "numVertices"), (std::vector<int>{3, 0, 3, 0}));
    // An empty strand takes the index at which the next one would start, so 3 appears twice and
    // the last entry equals the total of six points.
    EXPECT_EQ(values<int>(*kept, "rootID"), (std::vector<int>{0, 3, 3, 6}));
    EXPECT_EQ(values<float>(*kept, "id"), (std::vector<float>{0, 1, 2, 3}));
    EXPECT_EQ(values<float>(*kept, "length"), (std::vector<float>{2, 0, 2, 0}));
    EXPECT_EQ(values<V3f>(*kept, "N")[3], V3f(0));
    EXPECT_EQ(values<V3f>(*kept, "P").size(), 6u);
    // The empty strand between them adds no point, so the second full strand starts right after
    // the first one's three.
    EXPECT_EQ(values<V3f>(*kept, "P")[3], V3f(1, 0, 0));

    std::string const whole = XGenSplineAPI::encodeSplineData({batch({V3f(0), V3f(1, 0, 0)}, 4)});
    XgSplineBatch outside = batch({V3f(0)}, 3);
    outside.primitiveInfos = {1, 3};   // reaches past the batch's three vertices
    std::string const pastTheEnd = XGenSplineAPI::encodeSplineData({outside});
    // A stream cut five bytes before its end, one cut to ten bytes, text that is no stream, an
    // empty string, and a readable stream whose strand goes past its batch.
    for (std::string bad : {whole.substr(0, whole.size() - 5), whole.substr(0, 10), std::string("garbage"),
                            std::string(), pastTheEnd})
    {
        QuorHost::clearDisplay();
        auto object = std::make_shared<ZK::GeoObject>("splines", ZK::GeometryType::Fibres);
        EXPECT_EQ(zkQuorMayaContext::retrieveXGenSplines(m_node, bad, object), nullptr) << bad.size();
        // A stream that fails must leave the given object untouched, including the last one, whose
        // fault lies in its contents and not in its form.
        EXPECT_EQ(object->numAttributes(), 0u);
    }
}

// ---------------------------------------------------------------------------
// Corrective grooms

// A groom of straight strands along +Y from roots on the X axis, as a Strands object.
std::shared_ptr<ZK::GeoObject> groom(std::string const& name, std::vector<float> const& bend, int vertices = 5,
                                     std::vector<float> const& attribute = {})
{
    auto object = std::make_shared<ZK::GeoObject>(name, ZK::GeometryType::Strands);
    std::vector<V3f> P;
    std::vector<int> counts;
    std::vector<V3f> N;
    // bend[k] is the shift in x per vertex, so with 0.5 the tip of a five-vertex strand lies 2 to
    // the side. Bent segments are also longer than 1: the square root of 1.25, about 1.118.
    for (std::size_t k = 0; k < bend.size(); ++k)
    {
        counts.push_back(vertices);
        N.emplace_back(0, 1, 0);
        for (int i = 0; i < vertices; ++i)
            P.emplace_back(static_cast<float>(k) + bend[k] * static_cast<float>(i), static_cast<float>(i), 0.0f);
    }
    // Adds a static attribute with the element type and size of the given vector and fills it at
    // the attribute's own time.
    auto put = [&](auto const& data, std::string const& attributeName, ZK::AttributeTypes::DetailType detail) {
        using T = typename std::decay_t<decltype(data)>::value_type;
        auto a = object->addAttribute<T>(attributeName, detail, static_cast<int>(data.size()), ZK::AttributeTypes::Static);
        a->writable(a->time()) = data;
    };
    put(P, "P", ZK::AttributeTypes::Vertex);
    put(counts, "numVertices", ZK::AttributeTypes::Uniform);
    put(N, "N", ZK::AttributeTypes::Uniform);
    // Left off when no values are given, so that grooms can also be compared by their points
    // alone.
    if (!attribute.empty())
        put(attribute, "clumpWeight", ZK::AttributeTypes::Uniform);
    return object;
}

std::shared_ptr<zkQuorStrandSystem> system(std::shared_ptr<ZK::GeoObject> const& object)
{
    return std::make_shared<zkQuorStrandSystem>(object);
}

std::vector<V3f> positions(ZK::GeoContainer const& container, std::string const& name)
{
    return values<V3f>(*container.getObject(name), "P");
}

// The length of the segment that ends at point i, so i must be at least 1 and not the first point
// of a later strand.
float segment(std::vector<V3f> const& P, std::size_t i) { return (P[i] - P[i - 1]).length(); }

TEST(CorrectiveGrooms, HalfWeightPullsHalfWayAndKeepsSegmentLengths)
{
    ZK::GeoContainer container;
    container.addObject(groom("hair", {0.0f, 0.0f}, 5, {0.0f, 1.0f}));
    std::vector<V3f> const before = positions(container, "hair");
    // Both maps are keyed by the name of the target groom, and entry j of the weights belongs to
    // entry j of the correctives.
    zkQuorCorrectiveGroomMap correctives{{"hair", {system(groom("fix", {0.5f, 0.5f}, 5, {1.0f, 1.0f}))}}};
    zkQuorCorrectiveWeightMap weights{{"hair", {0.5f}}};
    zkQuorApplyCorrectiveGrooms(container, correctives, weights);
    std::vector<V3f> const after = positions(container, "hair");
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[0], before[0]);          // roots never move
    EXPECT_GT(after[4].x, before[4].x + 0.2f);   // tips lean towards the corrective
    // The corrective's own segments measure about 1.118. Plain blending of the points would
    // lengthen the target, so a length of 1 shows that the blend restores it.
    for (std::size_t i = 1; i < 5; ++i)
        EXPECT_NEAR(segment(after, i), 1.0f, 1e-4f) << i;
    std::vector<float> const blended = values<float>(*container.getObject("hair"), "clumpWeight");
    EXPECT_FLOAT_EQ(blended[0], 0.5f);       // half way from 0 to 1
    EXPECT_FLOAT_EQ(blended[1], 1.0f);       // no difference, no change
}

TEST(CorrectiveGrooms, WeightsAboveOneAreNormalisedAndZeroSumsChangeNothing)
{
    // Runs one blend on a fresh single-strand groom with copies of the same corrective, so that
    // two runs differ in nothing but their weights.
    auto run = [](std::vector<float> const& w, std::size_t correctiveCount) {
        ZK::GeoContainer container;
        container.addObject(groom("hair", {0.0f}, 5, {0.0f}));
        zkQuorCorrectiveGroomMap correctives;
        for (std::size_t j = 0; j < correctiveCount; ++j)
            correctives["hair"].push_back(system(groom("fix", {0.5f}, 5, {1.0f})));
        zkQuorCorrectiveWeightMap weights{{"hair", w}};
        zkQuorApplyCorrectiveGrooms(container, correctives, weights);
        return std::make_pair(positions(container, "hair"), values<float>(*container.getObject("hair"), "clumpWeight"));
    };
    auto const one = run({1.0f}, 1);
    auto const two = run({0.6f, 0.6f}, 2);
    // Two of 0.6 sum to 1.2 and are divided by it: the same as one of 1.
    for (std::size_t i = 0; i < one.first.size(); ++i)
        EXPECT_NEAR((one.first[i] - two.first[i]).length(), 0.0f, 1e-4f) << i;
    EXPECT_FLOAT_EQ(two.second[0], 1.0f);
    // With nothing to apply the points must come back bit for bit, so these comparisons are exact
    // and not within a tolerance.
    auto const untouched = run({0.0f}, 1);
    // No corrective and no weight at all: the groom as it was built.
    auto const reference = run({}, 0);
    EXPECT_EQ(untouched.first, reference.first);
    // The weights add up to 0, which must neither be divided by nor leave a trace on the points.
    auto const cancelling = run({0.5f, -0.5f}, 2);
    EXPECT_EQ(cancelling.first, reference.first);
}

TEST(CorrectiveGrooms, MismatchedAndMissingCorrectivesAreSkippedOthersStillApply)
{
    QuorHost::setEcho(false);
    ZK::GeoContainer container;
    container.addObject(groom("hair", {0.0f, 0.0f}));
    std::vector<V3f> const before = positions(container, "hair");
    // "extra" has three strands against the target's two, and the second entry is a null pointer.
    // Neither may stop the call or move a point.
    zkQuorCorrectiveGroomMap correctives{{"hair", {system(groom("extra", {0.5f, 0.5f, 0.5f})), nullptr}}};
    zkQuorCorrectiveWeightMap weights{{"hair", {1.0f, 1.0f}}};
    zkQuorApplyCorrectiveGrooms(container, correctives, weights);
    EXPECT_EQ(positions(container, "hair"), before);

    // The two skipped entries stay in the list, so the new corrective and its weight must both
    // land at index 2 to belong together.
    correctives["hair"].push_back(system(groom("fix", {0.5f, 0.5f})));
    weights["hair"].push_back(1.0f);
    zkQuorApplyCorrectiveGrooms(container, correctives, weights);
    EXPECT_NE(positions(container, "hair"), before);
}

TEST(CorrectiveGrooms, PerStrandFactorsScaleTheirStrands)
{
    ZK::GeoContainer container;
    container.addObject(groom("hair", {0.0f, 0.0f}));
    std::vector<V3f> const before = positions(container, "hair");
    auto fixObject = groom("fix", {0.5f, 0.5f});
    auto factor = fixObject->addAttribute<float>("corrective_weight", ZK::AttributeTypes::Uniform, 2,
                                                 ZK::AttributeTypes::Static);
    // The factor multiplies the weight of the whole groom: 1 * 0 for the first strand and 1 * 1
    // for the second.
    factor->writable(factor->time()) = {0.0f, 1.0f};
    zkQuorCorrectiveGroomMap correctives{{"hair", {system(fixObject)}}};
    zkQuorCorrectiveWeightMap weights{{"hair", {1.0f}}};
    zkQuorApplyCorrectiveGrooms(container, correctives, weights);
    std::vector<V3f> const after = positions(container, "hair");
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_NEAR((after[i] - before[i]).length(), 0.0f, 1e-5f) << i;   // factor 0: the first strand stays
    // Point 9 is the tip of the second strand, where the corrective lies 2 to the side.
    EXPECT_GT(after[9].x, before[9].x + 0.5f);
}

// A corrective groom bound to a surface keeps its strands as points plus the
// offset of their root: where it lies is what the target is pulled to.
TEST(CorrectiveGrooms, ACorrectiveIsComparedWhereItsStrandsLie)
{
    ZK::GeoContainer container;
    container.addObject(groom("hair", {0.0f, 0.5f}));
    std::vector<V3f> const before = positions(container, "hair");
    // Target and corrective have the same bends, so any movement in the result would come from
    // reading the corrective's strands in the wrong place.
    std::shared_ptr<zkQuorStrandSystem> const fix = system(groom("fix", {0.0f, 0.5f}));
    V3f const offset(0.25f, -1.0f, 2.0f);
    // Points are moved back by the offset and the offset is stored beside them, so point plus
    // offset is where the strand was. If the offset were ignored, the target would be pulled
    // towards strands (0.25, -1, 2) off.
    for (zkQuorStrand& strand : fix->strands)
    {
        for (V3f& p : strand.positions)
            p -= offset;
        strand.staticOffset = offset;
        // The points were changed by hand, so the strand has to be marked as not prepared, or a
        // curve made from the old points could still be used.
        strand.curvePrepared = false;
    }
    zkQuorCorrectiveGroomMap correctives{{"hair", {fix}}};
    zkQuorCorrectiveWeightMap weights{{"hair", {1.0f}}};
    zkQuorApplyCorrectiveGrooms(container, correctives, weights);
    std::vector<V3f> const after = positions(container, "hair");
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_NEAR((after[i] - before[i]).length(), 0.0f, 1e-4f) << i;   // the same groom: nothing moves
}

} // namespace

// ---------------------------------------------------------------------------
// Meshes that are hard to convert

namespace
{

class MeshConversion : public PluginInProcess
{
protected:
    // A mesh shape made by the host from points and faces, with one UV per point.
    static MObject mesh(std::vector<Imath::V3f> const& points, std::vector<int> const& counts,
                        std::vector<int> const& connects)
    {
        MPointArray p;
        MFloatArray u;
        MFloatArray v;
        // u is the point's x and v its z, so tests can tell the expected UVs from the points
        // alone.
        for (Imath::V3f const& q : points)
        {
            p.append(MPoint(q.x, q.y, q.z));
            u.append(q.x);
            v.append(q.z);
        }
        MIntArray c;
        MIntArray f;
        for (int n : counts)
            c.append(n);
        for (int i : connects)
            f.append(i);
        MFnMesh fn;
        MStatus status;
        // With no parent given, create makes a transform above the shape and returns that
        // transform, which is why the path is extended to the shape below.
        MObject const transform = fn.create(static_cast<int>(points.size()), static_cast<int>(counts.size()), p, c, f,
                                            u, v, MObject::kNullObj, &status);
        EXPECT_TRUE(status == MStatus::kSuccess) << status.errorString();
        // create takes nothing but the UV values; the face corners refer to them only after this
        // call. One UV per point lets the face lists serve for both.
        fn.assignUVs(c, f);
        MDagPath path;
        MDagPath::getAPathTo(transform, path);
        path.extendToShape();
        return path.node();
    }
};

std::string nameOf(MObject const& node)
{
    return MFnDependencyNode(node).name().str();
}

// Lies in the XZ plane, so the UVs that mesh gives it are (0, 0), (1, 0) and (0, 1).
std::vector<Imath::V3f> const kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};

TEST_F(MeshConversion, SubdivisionHintsResolveToOneLevel)
{
    struct Case
    {
        std::vector<std::string> settings;   // attribute name and value pairs, as "long name value"
        int level;                           // 0: no "subd" attribute
    };
    // The rows show which hint wins. vraySubdivEnable gives level 2 even beside aiSubdivIterations
    // 3, and quorSubdivision goes before both: with 0 iterations it turns subdivision off although
    // vraySubdivEnable is on. aiSubdivType 0 makes its iteration count meaningless.
    Case const cases[] = {
        {{}, 0},
        {{"aiSubdivType 1", "aiSubdivIterations 3"}, 3},
        {{"aiSubdivType 0", "aiSubdivIterations 3"}, 0},
        {{"aiSubdivType 1", "aiSubdivIterations 3", "vraySubdivEnable 1"}, 2},
        {{"rman__torattr___subdivScheme 1"}, 2},
        {{"vraySubdivEnable 1", "quorSubdivision 1", "quorSubdivisionIterations 0"}, 0},
        {{"quorSubdivision 1", "quorSubdivisionIterations 4"}, 4},
    };
    for (Case const& c : cases)
    {
        MObject const shape = mesh(kTriangle, {3}, {0, 1, 2});
        // Creates the quorSubdivision attributes, so the loop below adds nothing but the others;
        // adding an existing one again would fail.
        zkQuorMayaContext::addAttributesToMesh(shape);
        std::string const name = nameOf(shape);
        for (std::string const& setting : c.settings)
        {
            std::string const attribute = setting.substr(0, setting.find(' '));
            if (attribute.rfind("quorSubdivision", 0) != 0)
                run("addAttr -ln " + attribute + " -at long " + name);
            // A setting reads "name value", so appending it to the node name and a dot makes a
            // complete setAttr command.
            run("setAttr " + name + "." + setting);
        }
        std::shared_ptr<ZK::GeoObject> const object = zkQuorMayaContext::retrieveObject(shape, MObject(), nullptr);
        ASSERT_NE(object, nullptr);
        // The level ends up under this name whichever hint it came from.
        auto const level = object->getAttributeAs<int>("quorSubdivisionIterations");
        if (c.level == 0)
        {
            // No subdivision means that both attributes are absent, not present with a value of 0.
            EXPECT_EQ(level, nullptr) << ::testing::PrintToString(c.settings);
            EXPECT_EQ(object->getAttribute("subd"), nullptr);
        }
        else
        {
            ASSERT_NE(level, nullptr) << ::testing::PrintToString(c.settings);
            EXPECT_EQ(level->readable(0.0f).front(), c.level) << ::testing::PrintToString(c.settings);
            EXPECT_EQ(object->getAttributeAs<int>("subd")->readable(0.0f).front(), 1);
        }
    }
}

TEST_F(MeshConversion, ReferencePosesUVsAndNames)
{
    MObject const shape = mesh(kTriangle, {3}, {0, 1, 2});
    // The same triangle one unit higher, so a point taken from the wrong mesh shows in its y.
    MObject const rest = mesh({{0, 1, 0}, {1, 1, 0}, {0, 1, 1}}, {3}, {0, 1, 2});
    MObject const other = mesh({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {4}, {0, 1, 2, 3});

    std::shared_ptr<ZK::GeoObject> const posed = zkQuorMayaContext::retrieveObject(shape, rest, nullptr);
    ASSERT_NE(posed, nullptr);
    // P comes from the shape itself and Pundef from the reference, which has the same vertex
    // count.
    EXPECT_EQ(values<V3f>(*posed, "Pundef")[2], V3f(0, 1, 1));
    EXPECT_EQ(values<V3f>(*posed, "P")[2], V3f(0, 0, 1));
    // x and z of the three points, as the mesh helper sets them.
    EXPECT_EQ(values<float>(*posed, "u"), (std::vector<float>{0, 1, 0}));
    EXPECT_EQ(values<float>(*posed, "v"), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(values<int>(*posed, "vertexId"), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(values<int>(*posed, "numFaceVertices"), std::vector<int>{3});
    EXPECT_EQ(values<V3f>(*posed, "N").size(), 3u);

    // Another vertex count: the mesh is its own rest pose.
    std::shared_ptr<ZK::GeoObject> const unposed = zkQuorMayaContext::retrieveObject(shape, other, nullptr);
    ASSERT_NE(unposed, nullptr);
    EXPECT_EQ(values<V3f>(*unposed, "Pundef"), values<V3f>(*unposed, "P"));
    EXPECT_EQ(values<V3f>(*unposed, "Nundef"), values<V3f>(*unposed, "N"));

    // A reference that is no mesh: an error, and the mesh as its own rest pose.
    run("createNode transform -n notAMesh");
    MSelectionList list;
    list.add("notAMesh");
    MObject transform;
    list.getDependNode(0, transform);
    // Clears earlier messages so that the last error found below belongs to this conversion.
    QuorHost::clearDisplay();
    std::shared_ptr<ZK::GeoObject> const wrong = zkQuorMayaContext::retrieveObject(shape, transform, nullptr);
    ASSERT_NE(wrong, nullptr);
    EXPECT_EQ(values<V3f>(*wrong, "Pundef"), values<V3f>(*wrong, "P"));
    ASSERT_FALSE(QuorHost::displayedErrors().empty());
    EXPECT_NE(QuorHost::displayedErrors().back().find("isn't valid, it should be a mesh"), std::string::npos);

    // A UV set the mesh lacks falls back to the current one without a message.
    zkQuorMayaContext::addAttributesToMesh(shape);
    run("setAttr -type \"string\" " + nameOf(shape) + ".quorUVSetName \"nothing\"");
    QuorHost::clearDisplay();
    // The named set does not exist on this mesh, so u must be the same as in the first conversion.
    std::shared_ptr<ZK::GeoObject> const fallback = zkQuorMayaContext::retrieveObject(shape, MObject(), nullptr);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(values<float>(*fallback, "u"), (std::vector<float>{0, 1, 0}));
    EXPECT_TRUE(QuorHost::displayedErrors().empty());

    // Names lose their namespaces.
    EXPECT_EQ(zkQuorMayaContext::handleObjectNames("a:b:scalp"), MString("scalp"));
    EXPECT_EQ(zkQuorMayaContext::handleObjectNames("scalp"), MString("scalp"));
    EXPECT_EQ(zkQuorMayaContext::handleObjectNames(""), MString(""));
}

// Adds an array attribute holding the data to a node.
void addArrayAttribute(MObject node, char const* name, MFnData::Type type, MObject const& data)
{
    // An ASSERT that fails here leaves this helper and not the test that called it, so the message
    // names the attribute.
    MFnTypedAttribute fn;
    MObject const attribute = fn.create(name, name, type);
    MFnDependencyNode depend(node);
    ASSERT_TRUE(depend.addAttribute(attribute) == MStatus::kSuccess) << name;
    ASSERT_TRUE(depend.findPlug(name, true).setValue(data) == MStatus::kSuccess) << name;
}

TEST_F(MeshConversion, PerVertexUserAttributesOfTheMesh)
{
    MObject const shape = mesh(kTriangle, {3}, {0, 1, 2});
    // One value for each of the triangle's three vertices; the shorter array below cannot be
    // spread over them.
    MDoubleArray three;
    for (double v : {0.5, 1.5, 2.5})
        three.append(v);
    MDoubleArray two;
    two.append(1.0);
    two.append(2.0);
    MVectorArray vectors;
    for (int i = 0; i < 3; ++i)
        vectors.append(MVector(i, 2 * i, 3 * i));
    // The prefix tells the type, F for floats and V for vectors, and the rest is the user's name.
    // The last two double arrays each break one rule: too few values, and no name after the
    // prefix.
    addArrayAttribute(shape, "quorAttributeF_stiffness", MFnData::kDoubleArray, MFnDoubleArrayData().create(three));
    addArrayAttribute(shape, "quorAttributeF_short", MFnData::kDoubleArray, MFnDoubleArrayData().create(two));
    addArrayAttribute(shape, "quorAttributeF", MFnData::kDoubleArray, MFnDoubleArrayData().create(three));
    addArrayAttribute(shape, "quorAttributeV_tint", MFnData::kVectorArray, MFnVectorArrayData().create(vectors));
    std::shared_ptr<ZK::GeoObject> const object = zkQuorMayaContext::retrieveObject(shape, MObject(), nullptr);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(values<float>(*object, "quorAttributeF_stiffness"), (std::vector<float>{0.5f, 1.5f, 2.5f}));
    EXPECT_EQ(values<V3f>(*object, "quorAttributeV_tint")[2], V3f(2, 4, 6));
    EXPECT_EQ(object->getAttribute("quorAttributeF_short"), nullptr) << "one value too few";
    EXPECT_EQ(object->getAttribute("quorAttributeF"), nullptr) << "no name after the prefix";
}

MObject nodeByName(std::string const& name)
{
    MSelectionList list;
    list.add(MString(name.c_str()));
    MObject node;
    list.getDependNode(0, node);
    return node;
}

// The mesh's face sets and colour sets, on a 2 x 2 plane: faces 0 to 3,
// vertex 4 in the middle of all four faces.
TEST_F(MeshConversion, FaceSetsAndColourSetsOfTheMesh)
{
    run("polyPlane -w 2 -h 2 -sx 2 -sy 2 -n plane");
    // The faces are given as 3 and then 1, but are expected back in rising order as {1, 3}. The
    // namespace of the set is dropped as well.
    run("sets -n hair:parting plane.f[3] plane.f[1]");
    // The mesh itself is the member here and no single faces, which stands for its four faces.
    run("sets -fo -n whole plane");
    run("sets -v -n pins plane.vtx[0:2]");
    // Made without the vertex flag, yet its member is a vertex, so what counts is the members and
    // not how the set was made.
    run("sets -n mixed plane.vtx[4]");
    run("sets -em -n layer");
    // Holds a real face but is marked as a layer, and that alone keeps it from becoming a face
    // set.
    run("setAttr layer.isLayer 1");
    run("sets -add layer plane.f[0]");
    run("createNode shadingEngine -n skin");
    // A shading group is a set too, with the whole mesh as its member, and must still be told
    // apart from "whole".
    run("connectAttr planeShape.instObjGroups[0] skin.dagSetMembers[0]");
    run("sets -em -n empty");
    MFnMesh mesh(nodeByName("planeShape"));
    // Colours vertex 4 in face 0 alone, and the next line does so in face 3. Its corners in faces
    // 1 and 2 stay without a colour.
    ASSERT_TRUE(mesh.setFaceVertexColor(MColor(1.0f, 0.0f, 0.0f), 0, 4) == MStatus::kSuccess);
    ASSERT_TRUE(mesh.setFaceVertexColor(MColor(0.0f, 0.0f, 1.0f), 3, 4) == MStatus::kSuccess);
    // Vertex 0 is a corner of the plane and lies in one face, so its mean is this colour itself.
    ASSERT_TRUE(mesh.setVertexColor(MColor(0.0f, 1.0f, 0.0f), 0) == MStatus::kSuccess);
    // A set without any colour is exported all the same, with -1 throughout.
    mesh.createColorSetWithName("dirt");

    std::shared_ptr<ZK::GeoObject> const object =
        zkQuorMayaContext::retrieveObject(nodeByName("planeShape"), MObject(), nullptr);
    ASSERT_NE(object, nullptr);
    struct FaceSet
    {
        char const* name;
        std::vector<int> faces;   // empty: no attribute
    };
    for (FaceSet const& f : {FaceSet{"parting", {1, 3}}, FaceSet{"whole", {0, 1, 2, 3}}, FaceSet{"pins", {}},
                             FaceSet{"mixed", {}}, FaceSet{"layer", {}}, FaceSet{"skin", {}}, FaceSet{"empty", {}}})
    {
        SCOPED_TRACE(f.name);
        auto const attribute = object->getAttributeAs<int>(f.name);
        if (f.faces.empty())
        {
            EXPECT_EQ(attribute, nullptr);
            continue;
        }
        ASSERT_NE(attribute, nullptr);
        EXPECT_EQ(attribute->readable(0.0f), f.faces);
        EXPECT_EQ(attribute->detailType(), ZK::AttributeTypes::Set);
        // The kind of set is kept in a few bits among other flags, so it has to be masked out
        // before it is compared.
        EXPECT_EQ(attribute->flags() & ZK::AttributeTypes::SetKindMask, ZK::AttributeTypes::FaceSet);
        // getSet must give the same faces as the attribute read directly.
        std::set<int> ids;
        EXPECT_TRUE(object->getSet(f.name, ids));
        EXPECT_EQ(ids, std::set<int>(f.faces.begin(), f.faces.end()));
    }

    // Each colour set: the mean of the colours of each vertex's face-vertices,
    // those without a colour counting as the host reports them (-1 each).
    std::vector<V3f> const colours = values<V3f>(*object, "quorAttributeV_colorSet1");
    ASSERT_EQ(colours.size(), 9u);
    EXPECT_EQ(colours[0], V3f(0, 1, 0));
    // Per channel over four corners: red (1 + 0 - 1 - 1) / 4 = -0.25, green (0 + 0 - 1 - 1) / 4 =
    // -0.5, blue (0 + 1 - 1 - 1) / 4 = -0.25.
    EXPECT_EQ(colours[4], V3f(-0.25f, -0.5f, -0.25f)) << "(1, 0, 0), (0, 0, 1) and two unset at (-1, -1, -1)";
    EXPECT_EQ(colours[8], V3f(-1));
    EXPECT_EQ(values<V3f>(*object, "quorAttributeV_dirt"), std::vector<V3f>(9, V3f(-1)));
}

TEST_F(MeshConversion, AMeshWithoutUVsIsLeftOutWithAWarning)
{
    MPointArray p;
    for (Imath::V3f const& q : kTriangle)
        p.append(MPoint(q.x, q.y, q.z));
    MIntArray counts;
    counts.append(3);
    MIntArray connects;
    for (int i : {0, 1, 2})
        connects.append(i);
    MFnMesh fn;
    // Built without the fixture's mesh helper, because that one gives its meshes UVs.
    MObject const transform = fn.create(3, 1, p, counts, connects);
    MDagPath path;
    MDagPath::getAPathTo(transform, path);
    path.extendToShape();
    // A given object shows that the conversion turns the mesh down before it writes anything.
    auto object = std::make_shared<ZK::GeoObject>("given", ZK::GeometryType::Mesh);
    QuorHost::clearDisplay();
    EXPECT_EQ(zkQuorMayaContext::retrieveObject(path.node(), MObject(), object), nullptr);
    EXPECT_EQ(object->numAttributes(), 0u) << "the given object is left as it was";
    bool warned = false;
    // Warnings are looked for in the host's info output, separate from its errors, and one
    // matching line among them is enough.
    for (std::string const& line : QuorHost::displayedInfo())
        warned = warned || line.find("doesn't seem to have valid UVs, it will be ignored.") != std::string::npos;
    EXPECT_TRUE(warned);
}

TEST_F(MeshConversion, AVertexCountThatChangesBetweenSamplesKeepsOneConsistentSample)
{
    MObject const small = mesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {3}, {0, 1, 2});
    MObject const large = mesh({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {4}, {0, 1, 2, 3});
    auto object = std::make_shared<ZK::GeoObject>("scalp", ZK::GeometryType::Mesh);
    // Two samples with equal counts come first, so that there are older keys that the third sample
    // can clash with.
    object->setSampleTime(1.0f);
    ASSERT_NE(zkQuorMayaContext::retrieveObject(small, MObject(), object), nullptr);
    object->setSampleTime(2.0f);
    ASSERT_NE(zkQuorMayaContext::retrieveObject(small, MObject(), object), nullptr);
    std::vector<float> keys;
    object->getAttributeAs<Imath::V3f>("P")->getSampleTimes(keys);
    EXPECT_EQ(keys, (std::vector<float>{1.0f, 2.0f}));

    object->setSampleTime(3.0f);
    ASSERT_NE(zkQuorMayaContext::retrieveObject(large, MObject(), object), nullptr);
    object->getAttributeAs<Imath::V3f>("P")->getSampleTimes(keys);
    // Samples of 3 and 4 points cannot be blended, so the older keys go and the newest sample
    // alone stays.
    EXPECT_EQ(keys, std::vector<float>{3.0f});
    EXPECT_EQ(object->getAttributeAs<Imath::V3f>("P")->readable(3.0f).size(), 4u);
    // The normals must follow the points to the new count, or the two would no longer match.
    EXPECT_EQ(object->getAttributeAs<Imath::V3f>("N")->readable(3.0f).size(), 4u);
    bool reported = false;
    for (std::string const& line : QuorHost::displayedErrors())
        reported = reported || line.find("changed between samples") != std::string::npos;
    EXPECT_TRUE(reported);
}

TEST_F(MeshConversion, EmptyAndNonManifoldMeshesConvertAndEvaluateWithoutHarm)
{
    // Three faces share the edge from 0 to 1.
    MObject const fan = mesh({{0, 0, 0}, {1, 0, 0}, {0.5f, 0, 1}, {0.5f, 1, 0}, {0.5f, 0, -1}}, {3, 3, 3},
                             {0, 1, 2, 0, 1, 3, 0, 1, 4});
    std::shared_ptr<ZK::GeoObject> const converted = zkQuorMayaContext::retrieveObject(fan, MObject(), nullptr);
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->getAttributeAs<int>("numFaceVertices")->readable(0.0f).size(), 3u);

    // The node evaluates its graph over the non-manifold mesh.
    MFnDependencyNode const shape(fan);
    run("rename " + shape.name().str() + " scalp");
    run("createNode zkQuorMaya");
    run("setAttr -type \"zkQuorMayaData\" zkQuorMaya1.zkDataStor \"" + base64File(QUOR_EXAMPLE_GRAPH) + "\"");
    run("connectAttr scalp.worldMesh[0] zkQuorMaya1.inputGeometry[0]");
    // The fur's box, not the box a node shows before it has a result.
    EXPECT_NE(run("getAttr zkQuorMaya1.boundingBoxMax"), "65536 65536 65536");

    // A mesh without faces converts to an object without points; nothing breaks.
    MObject const empty = mesh({}, {}, {});
    ASSERT_FALSE(empty.isNull());
    std::shared_ptr<ZK::GeoObject> const none = zkQuorMayaContext::retrieveObject(empty, MObject(), nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->getAttributeAs<Imath::V3f>("P")->readable(0.0f).empty());
    EXPECT_EQ(none->getAttribute("u"), nullptr);
}

} // namespace

namespace
{

// Writes two lower-case digits per byte, high half first, so the byte 0xab becomes "ab". This lets
// binary data stand in a quoted script line. The loop variable is unsigned because a negative char
// would give an index outside the digits.
std::string hex(std::string const& bytes)
{
    static char const digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes)
    {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A script connects a spline node to the shape node; its splines are among
// the inputs the render cache holds, and unreadable spline data shows an error.
TEST(SplineNodeInput, TheShapeNodeGathersTheSplinesOfAConnectedSplineNode)
{
    // The same folder serves the script and QUOR_TMP, which is set just for the length of the host
    // run so that later tests do not inherit it.
    std::string const folder = scratchFolder("spline_input");
    ::setenv("QUOR_TMP", folder.c_str(), 1);
    std::string const good = XGenSplineAPI::encodeSplineData({batch({V3f(0), V3f(1, 0, 0)}, 3)});
    // A line starting with # is a label and not a command: the output of what follows it is found
    // in run.marked under that name. The second half of the script repeats the export with the
    // stream cut seven bytes short.
    std::vector<std::string> const lines = {
        std::string("loadPlugin ") + QUOR_SPLINE_NODE_PLUGIN,
        "createNode xgmSplineDescription -n \"hair:splines\"",
        "setAttr -type \"string\" hair:splines.splineData \"" + hex(good) + "\"",
        // A mesh whose name differs only by its namespace comes first: the
        // splines take the object of their name as fibres of their own.
        "polyPlane -n meshTransform",
        "rename meshTransformShape \"other:splines\"",
        "createNode zkQuorMaya",
        "connectAttr time1.outTime zkQuorMaya1.currentTime",
        "connectAttr other:splines.worldMesh[0] zkQuorMaya1.inputGeometry[0]",
        "connectAttr hair:splines.outRenderData zkQuorMaya1.inputGeometry[1]",
        "currentTime 3",
        "zkQuorRenderCommand -addstep zkQuorMaya1",
        "#good", "zkQuorRenderCommand -generateCache -frame 3 zkQuorMaya1",
        "setAttr -type \"string\" hair:splines.splineData \"" + hex(good.substr(0, good.size() - 7)) + "\"",
        "zkQuorRenderCommand -addstep zkQuorMaya1",
        "#truncated", "zkQuorRenderCommand -generateCache -frame 4 zkQuorMaya1",
        "zkQuorRenderCommand -flush",
    };
    HostRun const run = runHost(lines, folder);
    ::unsetenv("QUOR_TMP");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

    std::shared_ptr<zkQuorGraph> const graph = zkQuorGraph::fromCache(run.marked.at("good"));
    ASSERT_NE(graph, nullptr);
    std::shared_ptr<ZK::GeoObject> const splines = graph->getObject("splines");
    ASSERT_NE(splines, nullptr);
    EXPECT_EQ(splines->getGeometryType(), ZK::GeometryType::Fibres);
    // Two strands of three vertices, as encoded in the good stream.
    EXPECT_EQ(values<int>(*splines, "numVertices"), (std::vector<int>{3, 3}));
    EXPECT_FALSE(splines->hasAttribute("numFaceVertices")) << "nothing of the mesh stays in the fibres";
    std::vector<float> keys;
    splines->getAttributeAs<V3f>("P")->getSampleTimes(keys);
    // One step was added, at frame 3, so this is the one key to be found.
    EXPECT_EQ(keys, std::vector<float>{3.0f});

    std::shared_ptr<zkQuorGraph> const without = zkQuorGraph::fromCache(run.marked.at("truncated"));
    // Unreadable splines do not fail the export. The cache is still made, and the splines of the
    // earlier good export must not linger in it.
    ASSERT_NE(without, nullptr);
    EXPECT_EQ(without->getObject("splines"), nullptr);
    EXPECT_TRUE(run.shows("the spline data of hair:splines cannot be read")) << run.err;
}

} // namespace

// ---------------------------------------------------------------------------
// Guide sets

namespace
{

class GuideSetConversion : public PluginInProcess
{
protected:
    // Names the object after the set and converts with a distance of 0.1 between samples unless
    // the test gives another.
    static std::shared_ptr<ZK::GeoObject> convert(std::string const& set, double step = 0.1)
    {
        auto object = std::make_shared<ZK::GeoObject>(set, ZK::GeometryType::Strands);
        return zkQuorMayaContext::retrieveGuideSet(nodeNamed(set), object, step);
    }
};

TEST_F(GuideSetConversion, CurvesAreResampledByLengthWithTheirSettings)
{
    run("curve -d 1 -p 0 0 0 -p 0 0.35 0 -n shortGuide");
    run("curve -d 1 -p 1 0 0 -p 1 5 0 -n longGuide");
    run("curve -d 1 -p 2 0 0 -p 2 0.05 0 -n tinyGuide");
    run("sets -n guides shortGuide longGuide tinyGuide");
    zkQuorMayaContext::addAttributesToGuideSet(nodeNamed("guides"));
    // The weight set below exists on the shapes because of this call, so it has to come first.
    for (char const* shape : {"shortGuideShape", "longGuideShape", "tinyGuideShape"})
        zkQuorMayaContext::addAttributesToGuide(nodeNamed(shape));
    EXPECT_EQ(run("getAttr guides.maxNumberOfGuideInfluences"), "3");
    EXPECT_EQ(run("getAttr longGuideShape.outerRadius"), "2");
    run("setAttr longGuideShape.weight 0.5");

    std::shared_ptr<ZK::GeoObject> const guides = convert("guides");
    ASSERT_NE(guides, nullptr);
    std::vector<int> counts = values<int>(*guides, "numVertices");
    // Sorted because the guides come in an order of their own, not that of the set command.
    std::sort(counts.begin(), counts.end());
    // The length is divided by the step of 0.1, with at least 10 points per guide. Length 5 gives
    // 50, while 0.35 and 0.05 would give too few and are raised to 10, which makes 70 points in
    // all.
    EXPECT_EQ(counts, (std::vector<int>{10, 10, 50}));
    EXPECT_EQ(values<int>(*guides, "system_type"), std::vector<int>{1});
    EXPECT_EQ(values<int>(*guides, "maxNumberOfGuideInfluences"), std::vector<int>{3});
    EXPECT_EQ(values<int>(*guides, "hasExplicitGuideReference"), std::vector<int>{0});
    EXPECT_EQ(values<V3f>(*guides, "P").size(), 70u);
    std::vector<float> const weights = values<float>(*guides, "weight");
    std::vector<float> const lengths = values<float>(*guides, "staticLength");
    for (std::size_t g = 0; g < lengths.size(); ++g)
    {
        // The guide of length 5 is recognised by its length, since its place is not fixed; the
        // others keep the default weight of 1.
        EXPECT_FLOAT_EQ(weights[g], std::fabs(lengths[g] - 5.0f) < 1e-4f ? 0.5f : 1.0f) << g;
        EXPECT_EQ(values<V3f>(*guides, "N")[g], V3f(0, 1, 0));
    }
    EXPECT_EQ(values<V3f>(*guides, "attractionProfileIndex").size(), 3u);

    // The order follows the curves' identities, not their names or the members' order.
    std::vector<V3f> const before = values<V3f>(*guides, "P");
    run("rename longGuide zzz");
    run("rename shortGuideShape aaaShape");
    EXPECT_EQ(values<V3f>(*convert("guides"), "P"), before);

    // A step of 0 counts as 0.001.
    EXPECT_EQ(values<int>(*convert("guides", 0.0), "numVertices").size(), 3u);
}

TEST_F(GuideSetConversion, RestPosesAndReferenceLengths)
{
    run("curve -d 1 -p 0 0 0 -p 0 1 0 -n guide");
    run("sets -n guides guide");
    run("addAttr -ln quorReferenceLength -at double guideShape");
    run("setAttr guideShape.quorReferenceLength 5");
    run("addAttr -ln quorReferencePosition -at double3 guideShape");
    run("setAttr guideShape.quorReferencePosition 1 2 3");
    std::shared_ptr<ZK::GeoObject> guides = convert("guides");
    // The reference length of 5 replaces the curve's own length of 1, both for the number of
    // points, 5 / 0.1 = 50, and for staticLength.
    EXPECT_EQ(values<int>(*guides, "numVertices"), std::vector<int>{50});
    EXPECT_EQ(values<float>(*guides, "staticLength"), std::vector<float>{5.0f});
    // Only the position: the implicit rest pose.
    EXPECT_EQ(values<V3f>(*guides, "Pundef")[0], V3f(0, 0, 0));
    EXPECT_EQ(values<int>(*guides, "hasExplicitGuideReference"), std::vector<int>{0});
    run("addAttr -ln quorReferenceNormal -at double3 guideShape");
    run("setAttr guideShape.quorReferenceNormal 0 0 1");
    // Position and normal are both there now, so the two are used together and the flag turns to
    // 1.
    guides = convert("guides");
    EXPECT_EQ(values<V3f>(*guides, "Pundef")[0], V3f(1, 2, 3));
    EXPECT_EQ(values<V3f>(*guides, "N")[0], V3f(0, 0, 1));
    EXPECT_EQ(values<int>(*guides, "hasExplicitGuideReference"), std::vector<int>{1});

    // A curve whose samples coincide has no direction.
    run("curve -d 1 -p 5 5 5 -p 5 5 5 -n flat");
    run("sets -n flatGuides flat");
    // As with splines, a zero vector stands for a missing direction.
    EXPECT_EQ(values<V3f>(*convert("flatGuides"), "N")[0], V3f(0));

    // Not a set: the object comes back untouched.
    auto untouched = std::make_shared<ZK::GeoObject>("x", ZK::GeometryType::Strands);
    // The name is that of the curve's transform. The same pointer comes back and not null, so a
    // caller cannot tell this case by a null check.
    EXPECT_EQ(zkQuorMayaContext::retrieveGuideSet(nodeNamed("guide"), untouched, 0.1), untouched);
    EXPECT_EQ(untouched->numAttributes(), 0u);
}

TEST_F(GuideSetConversion, AttractionProfilesFromEachGuidesRamp)
{
    // Lengths 1, 2 and 3 tell the guides apart whatever their order.
    run("curve -d 1 -p 0 0 0 -p 0 1 0 -n plain");
    run("curve -d 1 -p 1 0 0 -p 1 2 0 -n emptied");
    run("curve -d 1 -p 2 0 0 -p 2 3 0 -n shaped");
    run("sets -n guides plain emptied shaped");
    // A curve that had its attractions before the ramp existed starts the ramp from them.
    run("curve -d 1 -p 3 0 0 -p 3 4 0 -n older");
    run("sets -n olderGuides older");
    // These must be on the shape before addAttributesToGuide runs below, because the ramp takes
    // its first values from them when it is made.
    for (char const* attraction : {"baseAttraction 0.2", "tipAttraction 0.6"})
    {
        std::string const name = std::string(attraction).substr(0, std::string(attraction).find(' '));
        run("addAttr -ln " + name + " -at double olderShape");
        run(std::string("setAttr olderShape.") + attraction);
    }
    for (char const* shape : {"plainShape", "emptiedShape", "shapedShape", "olderShape"})
        zkQuorMayaContext::addAttributesToGuide(nodeNamed(shape));
    EXPECT_EQ(run("getAttr plainShape.attractionProfile[1].attractionProfile_Interp"), "3") << "spline entries";
    // The ramp starts with two entries, so removing both leaves a guide with a profile of no
    // entries.
    run("removeMultiInstance emptiedShape.attractionProfile[0]");
    run("removeMultiInstance emptiedShape.attractionProfile[1]");
    // The positions are set as 0.8, 0.2 and 0.5, out of order on purpose, with values 3, 1 and 2
    // that tell the entries apart after sorting.
    for (int i = 0; i < 3; ++i)
    {
        std::string const entry = "shapedShape.attractionProfile[" + std::to_string(i) + "].attractionProfile_";
        run("setAttr " + entry + "Position " + std::vector<std::string>{"0.8", "0.2", "0.5"}[static_cast<std::size_t>(i)]);
        run("setAttr " + entry + "FloatValue " + std::vector<std::string>{"3", "1", "2"}[static_cast<std::size_t>(i)]);
    }

    std::shared_ptr<ZK::GeoObject> const guides = convert("guides");
    ASSERT_NE(guides, nullptr);
    std::vector<float> const lengths = values<float>(*guides, "staticLength");
    // Per guide: where its entries start in the common profile list, and how many there are. In
    // the order plain, emptied, shaped that would be (0, 2, 0), (2, 0, 0) and (2, 3, 0).
    std::vector<V3f> const index = values<V3f>(*guides, "attractionProfileIndex");
    std::vector<V3f> const profile = values<V3f>(*guides, "attractionProfile");
    ASSERT_EQ(index.size(), 3u);
    EXPECT_EQ(profile.size(), 5u) << "the entries of all guides, not one per point";
    // Each guide's entries, sorted by position.
    std::map<int, std::vector<V3f>> const expected = {
        {1, {V3f(0, 1, 0), V3f(1, 1, 0)}},
        {2, {}},
        {3, {V3f(0.2f, 1, 0), V3f(0.5f, 2, 0), V3f(0.8f, 3, 0)}},
    };
    // Counts the entries of the guides already seen, so the check works for any order the guides
    // come in.
    float first = 0.0f;
    for (std::size_t g = 0; g < index.size(); ++g)
    {
        // Lengths are rounded to 1, 2 or 3 to serve as the key of the expected profiles.
        int const length = static_cast<int>(std::lround(lengths[g]));
        SCOPED_TRACE(length);
        std::vector<V3f> const& entries = expected.at(length);
        EXPECT_EQ(index[g], V3f(first, static_cast<float>(entries.size()), 0.0f));
        for (std::size_t e = 0; e < entries.size(); ++e)
            EXPECT_EQ(profile[static_cast<std::size_t>(first) + e], entries[e]);
        // A guide without entries adds nothing, so the next one starts at the same index.
        first += static_cast<float>(entries.size());
    }

    std::vector<V3f> const older = values<V3f>(*convert("olderGuides"), "attractionProfile");
    ASSERT_EQ(older.size(), 2u);
    // The ramp holds one minus the old attraction: 1 - 0.2 = 0.8 at the base and 1 - 0.6 = 0.4 at
    // the tip.
    EXPECT_NEAR(older[0].y, 0.8f, 1e-6f);
    EXPECT_NEAR(older[1].y, 0.4f, 1e-6f);
    EXPECT_EQ(older[1].x, 1.0f);
}

// A script converts a scalp whose faces are in sets and whose vertices are
// coloured: the face sets and the colour sets reach the graph's input mesh.
TEST(MeshInput, FaceSetsAndColourSetsReachTheGraph)
{
    std::string const folder = scratchFolder("mesh_sets_input");
    ::setenv("QUOR_TMP", folder.c_str(), 1);
    // The whole mesh gets a single colour, so the mean over a vertex's corners is that colour,
    // whether one face or four meet there.
    std::vector<std::string> const lines = {
        "polyPlane -w 2 -h 2 -sx 2 -sy 2 -n scalpTransform",
        "rename scalpTransformShape scalp",
        "sets -n hair:parting scalp.f[2:3]",
        "sets -v -n pins scalp.vtx[0]",
        "polyColorSet -create -colorSet dirt scalp",
        "polyColorPerVertex -rgb 0.25 0.5 1 scalp",
        "createNode zkQuorMaya",
        "connectAttr time1.outTime zkQuorMaya1.currentTime",
        "connectAttr scalp.worldMesh[0] zkQuorMaya1.inputGeometry[0]",
        "zkQuorRenderCommand -addstep zkQuorMaya1",
        "#cache", "zkQuorRenderCommand -generateCache zkQuorMaya1",
        "zkQuorRenderCommand -flush",
    };
    HostRun const run = runHost(lines, folder);
    ::unsetenv("QUOR_TMP");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    std::shared_ptr<zkQuorGraph> const graph = zkQuorGraph::fromCache(run.marked.at("cache"));
    ASSERT_NE(graph, nullptr);
    std::shared_ptr<ZK::GeoObject> const scalp = graph->getObject("scalp");
    ASSERT_NE(scalp, nullptr);
    std::set<int> faces;
    EXPECT_TRUE(scalp->getSet("parting", faces));
    // Face numbers stay as they are on the host's mesh, with 2:3 read as both ends included.
    EXPECT_EQ(faces, (std::set<int>{2, 3}));
    EXPECT_EQ(scalp->getAttribute("pins"), nullptr) << "vertices make no face set";
    EXPECT_EQ(values<V3f>(*scalp, "quorAttributeV_dirt"), std::vector<V3f>(9, V3f(0.25f, 0.5f, 1.0f)));
}

// A script connects a guide set to the shape node: the guides reach the
// render cache as a strand object, and a set without curves shows an error.
TEST(GuideSetInput, TheShapeNodeGathersItsGuideSets)
{
    std::string const folder = scratchFolder("guide_input");
    ::setenv("QUOR_TMP", folder.c_str(), 1);
    // "ground" is a mesh, so the second set has a member but no curve. It sits beside a good set
    // to show that one does not spoil the other.
    std::vector<std::string> const lines = {
        "curve -d 1 -p 0 0 0 -p 0 2 0 -n guideA",
        "curve -d 1 -p 1 0 0 -p 1 3 0 -n guideB",
        "sets -n hair:guides guideA guideB",
        "polyPlane -w 1 -h 1 -sx 1 -sy 1 -n ground",
        "sets -n noCurves ground",
        "createNode zkQuorMaya",
        "connectAttr time1.outTime zkQuorMaya1.currentTime",
        "connectAttr hair:guides.message zkQuorMaya1.guideSets[0]",
        "connectAttr noCurves.message zkQuorMaya1.guideSets[1]",
        "zkQuorRenderCommand -addstep zkQuorMaya1",
        "#cache", "zkQuorRenderCommand -generateCache zkQuorMaya1",
        "zkQuorRenderCommand -flush",
    };
    HostRun const run = runHost(lines, folder);
    ::unsetenv("QUOR_TMP");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    std::shared_ptr<zkQuorGraph> const graph = zkQuorGraph::fromCache(run.marked.at("cache"));
    ASSERT_NE(graph, nullptr);
    std::shared_ptr<ZK::GeoObject> const guides = graph->getObject("guides");
    ASSERT_NE(guides, nullptr);
    EXPECT_EQ(guides->getGeometryType(), ZK::GeometryType::Strands);
    std::vector<int> counts = values<int>(*guides, "numVertices");
    std::sort(counts.begin(), counts.end());
    // Lengths 2 and 3 at the default step of 0.1; both lie above the minimum of 10 points.
    EXPECT_EQ(counts, (std::vector<int>{20, 30}));
    EXPECT_EQ(values<int>(*guides, "system_type"), std::vector<int>{1});
    // The set without curves leaves no empty object behind, just the message checked below.
    EXPECT_EQ(graph->getObject("noCurves"), nullptr);
    EXPECT_TRUE(run.shows("noCurves doesn't contain any guide curves, please check your input!")) << run.err;
}

// Editing an attribute or the members of a connected guide set, or a guide's
// attraction ramp, makes the node gather its guides again at once: the hash
// of its graph changes with the edit, to the one that a forced update of the
// node then gives too.
TEST(GuideSetEdits, ReachTheNodesGraphAtOnce)
{
    // An edit and the command that undoes it, which has to restore the exact earlier value for the
    // hashes to match again.
    struct Edit
    {
        char const* line;
        char const* back;
    };
    // Each edit has to alter the result. guideA has length 2 and thus 20 points at step 0.1: a
    // step of 0.5 lowers that to the minimum of 10, and a minimum of 30 raises it. The others add
    // a second guide or change a ramp value.
    Edit const edits[] = {
        {"setAttr guides.stepSize 0.5", "setAttr guides.stepSize 0.1"},
        {"setAttr guides.minimumNumberOfSteps 30", "setAttr guides.minimumNumberOfSteps 10"},
        {"sets -add guides guideB", "sets -rm guides guideB"},
        {"setAttr guideAShape.attractionProfile[1].attractionProfile_FloatValue 0.25",
         "setAttr guideAShape.attractionProfile[1].attractionProfile_FloatValue 1"},
    };
    std::string const folder = scratchFolder("guide_set_edits");
    // The last line asks for the box so that the node has been evaluated once before the first
    // hash is taken.
    std::vector<std::string> lines = {
        "curve -d 1 -p 0 0 0 -p 0 2 0 -n guideA",
        "curve -d 1 -p 1 0 0 -p 1 3 0 -n guideB",
        "sets -n guides guideA",
        "polyPlane -w 4 -h 4 -sx 2 -sy 2 -n scalpTransform",
        "rename scalpTransformShape scalp",
        "createNode zkQuorMaya",
        "setAttr -type \"zkQuorMayaData\" zkQuorMaya1.zkDataStor \"" + base64File(QUOR_EXAMPLE_GRAPH) + "\"",
        "connectAttr time1.outTime zkQuorMaya1.currentTime",
        "connectAttr scalp.worldMesh[0] zkQuorMaya1.inputGeometry[0]",
        "connectAttr guides.message zkQuorMaya1.guideSets[0]",
        "getAttr zkQuorMaya1.boundingBoxMax",
    };
    for (std::size_t i = 0; i < std::size(edits); ++i)
    {
        // The number is part of each label, such as "before0" and "edited0", so that the edits do
        // not overwrite each other's output.
        std::string const n = std::to_string(i);
        // The hash right after the edit is taken before the forced update, otherwise the update
        // would hide a node that had missed the edit.
        for (std::string const& line :
             {"#before" + n, std::string("zkQuorCommand -currentHash zkQuorMaya1"), std::string(edits[i].line),
              "#edited" + n, std::string("zkQuorCommand -currentHash zkQuorMaya1"),
              std::string("zkQuorCommand -flushTextureCache zkQuorMaya1"), "#forced" + n,
              std::string("zkQuorCommand -currentHash zkQuorMaya1"), std::string(edits[i].back), "#back" + n,
              std::string("zkQuorCommand -currentHash zkQuorMaya1")})
            lines.push_back(line);
    }
    HostRun const run = runHost(lines, folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (std::size_t i = 0; i < std::size(edits); ++i)
    {
        SCOPED_TRACE(edits[i].line);
        std::string const n = std::to_string(i);
        // The first check shows that the edit was noticed at all, the second that it was taken in
        // completely, with nothing left for a forced update to add.
        EXPECT_NE(run.marked.at("edited" + n), run.marked.at("before" + n));
        EXPECT_EQ(run.marked.at("edited" + n), run.marked.at("forced" + n));
        // Undoing the edit brings the old hash back, so it depends on the present contents and not
        // on how many changes came before. This also gives the next edit a clean start.
        EXPECT_EQ(run.marked.at("back" + n), run.marked.at("before" + n));
    }
}

} // namespace
