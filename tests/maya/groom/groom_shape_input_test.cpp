// Grooms feeding a shape node: a groom connected to inputStrandData becomes a
// Strands object of the node's graph under the groom's name; a corrective
// groom joins no graph itself but pulls its target's strands towards its own.
#include <gtest/gtest.h>

#include <maya/MDagPath.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MSelectionList.h>

#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "groom_test_support.h"
#include "zkQuorMaya.h"

namespace
{

// Adds a shape node to the populated groom scene and feeds the groom into its first strand input.
// The helpers read strand points from both ends, the groom's output and the shape's graph, as flat
// lists that the tests compare. Created without a name, the shape is called zkQuorMaya1, and the
// tests address it by that.
class GroomShapeInput : public GroomScene
{
protected:
    void SetUp() override
    {
        GroomScene::SetUp();
        populate();
        run("createNode zkQuorMaya");
        run("connectAttr groom.outputData zkQuorMaya1.inputStrandData[0]");
    }

    // Looks the shape up by name on each call. The result is null if the node is not a zkQuorMaya,
    // so callers check it before use.
    static std::shared_ptr<zkQuorGraph> graph()
    {
        MSelectionList list;
        list.add("zkQuorMaya1");
        MObject node;
        list.getDependNode(0, node);
        auto* shape = dynamic_cast<zkQuorMaya*>(MFnDependencyNode(node).userNode());
        return shape ? shape->getGraph(false) : nullptr;
    }

    // The strand positions of a strand system, strand after strand.
    static std::vector<Imath::V3f> positions(zkQuorStrandSystem const& system)
    {
        std::vector<Imath::V3f> points;
        for (zkQuorStrand const& strand : system.strands)
            points.insert(points.end(), strand.positions.begin(), strand.positions.end());
        return points;
    }
    // Sends the groom's strands through a geometry object and back, the form in which the graph
    // holds them. Both sides of a comparison have then been converted alike and can be tested for
    // exact equality.
    static std::vector<Imath::V3f> positionsOf(std::shared_ptr<zkQuorStrandSystem> const& system)
    {
        auto object = std::make_shared<ZK::GeoObject>("copy", ZK::GeometryType::Strands);
        system->object(object);
        return positions(zkQuorStrandSystem(object));
    }
    // A missing graph and a missing object both give an empty list, which the tests' comparisons
    // with a filled list turn into a failure.
    static std::vector<Imath::V3f> graphPositions(std::string const& name)
    {
        std::shared_ptr<zkQuorGraph> const g = graph();
        if (!g)
            return {};
        std::shared_ptr<ZK::GeoObject> const object = g->getObject(name);
        return object ? positions(zkQuorStrandSystem(object)) : std::vector<Imath::V3f>{};
    }
    // The largest distance between points of equal index: offsets of 0.1 and 0.3 give 0.3. Extra
    // points in the longer list are ignored and an empty list gives 0, so callers assert equal
    // sizes first.
    static float farthest(std::vector<Imath::V3f> const& a, std::vector<Imath::V3f> const& b)
    {
        float d = 0.0f;
        for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            d = std::max(d, (a[i] - b[i]).length());
        return d;
    }
};

TEST_F(GroomShapeInput, AGroomBecomesAStrandsObjectOfTheGraph)
{
    std::shared_ptr<zkQuorGraph> const g = graph();
    ASSERT_NE(g, nullptr);
    std::shared_ptr<ZK::GeoObject> const object = g->getObject("groom");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->getGeometryType(), ZK::GeometryType::Strands);
    std::vector<Imath::V3f> const own = positionsOf(output());
    // 81 strands times the points of the first one, which holds as long as the strands have equal
    // point counts.
    ASSERT_EQ(own.size(), 81u * zkQuorStrandSystem(object).strands.front().positions.size());
    EXPECT_EQ(graphPositions("groom"), own);
    EXPECT_EQ(run("zkQuorCommand -listGrooms zkQuorMaya1"), "groom");
    // The list is the shape node's own: its transform lists nothing.
    MSelectionList list;
    MDagPath path;
    ASSERT_EQ(list.add("zkQuorMaya1"), MStatus::kSuccess);
    ASSERT_EQ(list.getDagPath(0, path), MStatus::kSuccess);
    // Steps from the shape up to its parent transform.
    path.pop();
    std::string const transform = MFnDependencyNode(path.node()).name().str();
    // Makes sure the next query does not ask the shape itself again.
    ASSERT_NE(transform, "zkQuorMaya1");
    EXPECT_EQ(run("zkQuorCommand -listGrooms " + transform), "");
}

// The fix groom is planted on the same scalp in the same way, so its points pair up by index with
// the target's. Its difference from the target is then the comb alone.
TEST_F(GroomShapeInput, ACorrectiveGroomPullsItsTargetAndJoinsNoGraph)
{
    // A second groom planted the same way, then combed: the correction.
    run("createNode zkQuorGroom -n fix");
    run("connectAttr time1.outTime fix.currentTime");
    run("connectAttr scalp.worldMesh[0] fix.inputGeometry");
    zkQuorMayaGroom* const fix = groomNamed("fix");
    ASSERT_NE(fix, nullptr);
    std::vector<zkQuorBrushEvent> plant{event(zkQuorBrushEvent::BrushMode::Populate, 0, Imath::V3f(0.0f), 1.0f)};
    plant[0].fill = true;
    fix->saveUndo();
    fix->stroke(plant);
    std::vector<zkQuorBrushEvent> comb{
        event(zkQuorBrushEvent::BrushMode::Comb, 0, Imath::V3f(0.0f, 0.5f, 0.0f), 20.0f)};
    fix->saveUndo();
    fix->stroke(comb);
    fix->force_update();
    std::vector<Imath::V3f> const own = positionsOf(output());
    std::vector<Imath::V3f> const correction = positionsOf(fix->getOutputStrandSystem());
    ASSERT_EQ(correction.size(), own.size());
    // Without a real difference between the two, the test for movement towards the correction
    // could not fail for the right reason.
    ASSERT_GT(farthest(correction, own), 0.01f) << "the comb moved the correction";

    run("setAttr fix.correctiveGroom 1");
    // The target is given by the groom's name, the one it also has in the graph.
    run("setAttr -type \"string\" fix.correctiveGroomTarget \"groom\"");
    run("setAttr fix.correctiveGroomWeight 1");
    run("connectAttr fix.outputData zkQuorMaya1.inputStrandData[1]");
    std::vector<Imath::V3f> const corrected = graphPositions("groom");
    ASSERT_EQ(corrected.size(), own.size());
    // Asks for a smaller distance, not a full match: if the target began 0.5 away, anything below
    // 0.5 passes.
    EXPECT_LT(farthest(corrected, correction), farthest(own, correction)) << "the target moves towards its correction";
    EXPECT_EQ(graph()->getObject("fix"), nullptr) << "a corrective joins no graph";

    // Switched off on the shape node, the target stays as groomed.
    run("setAttr zkQuorMaya1.correctiveGroomHandling 0");
    // The corrective is still connected here. An exact match shows that the correction was worked
    // out on the graph's strands and never written into the groom.
    EXPECT_EQ(graphPositions("groom"), own);
}

} // namespace
