// The groom's dynamics with host fields, its strand selection and component
// editing, and its one-shot utilities.
#include <gtest/gtest.h>

#include <Imath/ImathMatrix.h>

#include <maya/MFnDependencyNode.h>
#include <maya/MSelectionList.h>

#include "groom_test_support.h"
#include "zkQuorMayaStrandSystemSimulation.h"

using Imath::V3f;

namespace
{

// Edits and simulates a populated groom, then compares its strands with a copy taken beforehand.
// The two helpers give two views: one averages the placed tips along x to show drift, the other
// lists the stored positions so that runs can be compared exactly. Tests change the scene through
// host commands or call the groom node directly, and read the result through output(), which has
// to be called again after each change. Simulating tests share simulate(), which steps the time in
// a fixed order.
float meanTipX(zkQuorStrandSystem const& system)
{
    float sum = 0.0f;
    for (zkQuorStrand const& strand : system.strands)
        sum += strand.getDeformedPosition(strand.positions.size() - 1).x;
    // The system must hold at least one strand, and each strand at least one vertex.
    return sum / static_cast<float>(system.strands.size());
}

// Reads positions as stored, without the placement that getDeformedPosition applies. Vectors of
// different length compare unequal, so a changed vertex count shows up as well.
std::vector<V3f> rawPoints(zkQuorStrandSystem const& system)
{
    std::vector<V3f> points;
    for (zkQuorStrand const& strand : system.strands)
        points.insert(points.end(), strand.positions.begin(), strand.positions.end());
    return points;
}

} // namespace

class GroomEditing : public GroomScene
{
protected:
    void SetUp() override
    {
        GroomScene::SetUp();
        // Every test starts from 81 strands and one undo step.
        populate();
    }

    // The output strands after simulating from frame 1 to frame 3.
    std::vector<V3f> simulate()
    {
        run("currentTime 1");
        // The groom is evaluated when its output is read, so each frame is read in turn. Without
        // the read at frame 2 the simulation would not see that frame.
        output();
        run("setAttr groom.doSimulation 1");
        run("currentTime 2");
        output();
        run("currentTime 3");
        return rawPoints(*output());
    }
};

TEST_F(GroomEditing, FieldsPushTheSimulatedStrandsAndAddUp)
{
    float const rest = meanTipX(*output());
    run("createNode uniformField -n wind");
    run("setAttr wind.magnitude 20");
    run("connectAttr wind.message groom.simFields[0]");
    std::vector<V3f> const pushed = simulate();
    ASSERT_TRUE(groom->simulation);
    EXPECT_EQ(groom->simulation->fieldCount(), 1u);
    // Compares pointers: the simulated strands live in a system of their own, apart from the
    // groomed ones.
    EXPECT_NE(output(), groom->strandSystem);
    EXPECT_GT(meanTipX(*output()), rest + 0.01f);

    // Two fields of half the strength push exactly as far.
    run("currentTime 1");
    // Reading the output at frame 1 drops the simulation though doSimulation is still on, so the
    // second run starts from the groomed strands again.
    output();
    EXPECT_FALSE(groom->simulation);
    run("setAttr wind.magnitude 10");
    run("createNode uniformField -n breeze");
    run("setAttr breeze.magnitude 10");
    run("connectAttr breeze.message groom.simFields[1]");
    // Exact equality is meant: the two fields of 10 have to act as the single one of 20 did.
    EXPECT_EQ(simulate(), pushed);
    EXPECT_EQ(groom->simulation->fieldCount(), 2u);

    // The same time again steps by nothing.
    std::vector<V3f> const again = rawPoints(*output());
    // Forces an evaluation with the time still at frame 3.
    groom->force_update();
    EXPECT_EQ(rawPoints(*output()), again);
}

TEST_F(GroomEditing, WithoutFieldsNothingPushesSideways)
{
    float const rest = meanTipX(*output());
    simulate();
    EXPECT_NEAR(meanTipX(*output()), rest, 1e-3f);
    run("setAttr groom.doSimulation 0");
    run("currentTime 4");
    // Switching the simulation off keeps the object but returns the output to the groomed strands;
    // going back to frame 1 is what discards it.
    EXPECT_TRUE(groom->simulation);
    EXPECT_EQ(output(), groom->strandSystem);
}

TEST_F(GroomEditing, ASimulationStepItRefusesIsNamedAndLeavesTheStrands)
{
    std::vector<V3f> const groomed = rawPoints(*output());
    run("setAttr groom.simIterations 5000");
    // The capture has to surround the simulated frames, since the message is written while they
    // are evaluated.
    testing::internal::CaptureStderr();
    std::vector<V3f> const simulated = simulate();
    std::string const log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("groom: the simulation step is not taken: the iteration count 5000 is above 1000"),
              std::string::npos)
        << log;
    // A refused step leaves the output equal to the groomed strands, not empty or half stepped.
    EXPECT_EQ(simulated, groomed);
}

TEST_F(GroomEditing, CollisionMeshesGetTheirAttributes)
{
    run("polyPlane -w 20 -h 20 -sx 1 -sy 1 -n floorTransform");
    // Names the shape itself, because the connection and the attribute reads below address the
    // mesh, not its transform.
    run("rename floorTransformShape floor");
    run("connectAttr floor.worldMesh[0] groom.collisionGeometry[0]");
    simulate();
    // Read only after simulate(), since a plain mesh has no such attribute until the groom has
    // evaluated with it connected.
    EXPECT_EQ(run("getAttr floor.collisionFriction"), "0");
    EXPECT_EQ(run("getAttr floor.collisionOffset"), "0");
    EXPECT_EQ(groom->simulation->collisionMeshes.size(), 1u);
    ASSERT_TRUE(groom->simulation->collisionMeshes[0]);
}

TEST_F(GroomEditing, ControlPointsAreThePlacedVertexPositions)
{
    V3f point;
    ASSERT_TRUE(groom->getControlPoint(3, point));
    // Strand 0 comes first in the flat numbering, so control point 3 is its vertex 3.
    EXPECT_EQ(point, output()->strands[0].getDeformedPosition(3));
    // The second argument picks the coordinate, 1 being y; x and z must keep their values.
    ASSERT_TRUE(groom->setControlPointCoordinate(3, 1, 0.25f));
    V3f moved;
    groom->getControlPoint(3, moved);
    EXPECT_FLOAT_EQ(moved.y, 0.25f);
    EXPECT_FLOAT_EQ(moved.x, point.x);
    EXPECT_FLOAT_EQ(moved.z, point.z);
    unsigned int const total = static_cast<unsigned int>(output()->totalPointCount());
    // Indices run from 0 to total - 1, so total itself is the first one refused.
    EXPECT_FALSE(groom->getControlPoint(total, point));
}

TEST_F(GroomEditing, ComponentNamesMatchVertexRanges)
{
    std::size_t const perStrand = output()->strands[2].positions.size();
    std::vector<unsigned int> vertices;
    // The arguments are first and last strand, then first and last vertex, both ends included.
    ASSERT_TRUE(groom->matchVertices(2, 2, 0, perStrand - 1, vertices));
    ASSERT_EQ(vertices.size(), perStrand);
    // Strands of equal length follow one another: with five vertices each, strand 2 starts at 10.
    EXPECT_EQ(vertices.front(), 2 * perStrand);
    EXPECT_FALSE(groom->matchVertices(2, 2, 0, perStrand, vertices));
    EXPECT_FALSE(groom->matchVertices(3, 2, 0, 1, vertices));
    // The 81 strands are numbered 0 to 80, so a range ending at 81 is refused.
    EXPECT_FALSE(groom->matchVertices(0, 81, 0, 1, vertices));
}

TEST_F(GroomEditing, MovingComponentsKeepsRootsAndUndoesThroughTheHost)
{
    std::vector<V3f> const before = rawPoints(*output());
    std::size_t const n = output()->strands[0].positions.size();
    Imath::M44f lift;
    lift.setTranslation(V3f(0.0f, 0.0f, 0.5f));
    std::vector<unsigned int> const strand0 = [&] {
        std::vector<unsigned int> v;
        groom->matchVertices(0, 0, 0, n - 1, v);
        return v;
    }();
    V3f const root = output()->strands[0].getDeformedPosition(0);
    groom->transformVertices(lift, strand0, zkQuorMayaGroom::kSavePoints, false);
    EXPECT_EQ(output()->strands[0].getDeformedPosition(0), root);
    EXPECT_GT(output()->strands[0].getDeformedPosition(n - 1).z, root.z + 0.1f);
    // One step from populating in SetUp and one from this move.
    EXPECT_EQ(groom->undoCount(), 2u);
    // The lift is passed again but only the saved points count; applying it would raise the strand
    // twice.
    groom->transformVertices(lift, strand0, zkQuorMayaGroom::kRestorePoints, false);
    EXPECT_EQ(rawPoints(*output()), before);

    // The whole groom moves, roots included.
    groom->transformVertices(lift, {}, zkQuorMayaGroom::kNoPointCaching, false);
    EXPECT_NEAR(output()->strands[0].getDeformedPosition(0).z, root.z + 0.5f, 1e-4f);
}

TEST_F(GroomEditing, SoftSelectionMovesVerticesByTheirWeight)
{
    std::size_t const n = output()->strands[0].positions.size();
    V3f const tip = output()->strands[0].getDeformedPosition(n - 1);
    V3f const middle = output()->strands[1].getDeformedPosition(n / 2);
    // Flat indices: with n = 5 these are 4, the tip of strand 0, and 5 + 2 = 7, the middle of
    // strand 1.
    std::vector<zkQuorMayaGroom::WeightedVertex> vertices{
        {static_cast<unsigned int>(n - 1), 1.0f}, {static_cast<unsigned int>(n + n / 2), 0.0f}};
    groom->weightedTransformVertices(
        vertices,
        [](float w) {
            Imath::M44f m;
            m.setTranslation(V3f(0.2f * w, 0.0f, 0.0f));
            return m;
        },
        zkQuorMayaGroom::kNoPointCaching);
    EXPECT_GT(output()->strands[0].getDeformedPosition(n - 1).x, tip.x + 0.05f);
    EXPECT_EQ(output()->strands[1].getDeformedPosition(n / 2), middle);
}

TEST_F(GroomEditing, MirrorDoublesTheGroomOrAddsTheSelectedStrands)
{
    // With nothing selected, every strand is mirrored: 81 + 81 = 162.
    groom->mirror(0);
    EXPECT_EQ(output()->strands.size(), 162u);
    groom->undoEvent();
    ASSERT_EQ(output()->strands.size(), 81u);
    std::set<unsigned long> picked{1, 2, 3};
    groom->setSelected(picked);
    EXPECT_TRUE(groom->anySelected());
    // With a selection, only the picked strands are added: 81 + 3 = 84.
    groom->mirror(2);
    EXPECT_EQ(output()->strands.size(), 84u);
    groom->clearSelected();
    EXPECT_FALSE(groom->anySelected());
}

TEST_F(GroomEditing, ResampleChangesTheSelectedStrandsAndUndoes)
{
    std::vector<V3f> const before = rawPoints(*output());
    std::size_t const n = output()->strands[0].positions.size();
    run("setAttr groom.strandCreationType 1");
    run("setAttr groom.strandSegmentCount 4");
    std::set<unsigned long> picked{5};
    groom->setSelected(picked);
    groom->resample();
    // Four segments need five vertices.
    EXPECT_EQ(output()->strands[5].positions.size(), 5u);
    EXPECT_EQ(output()->strands[6].positions.size(), n);
    groom->invertSelected();
    std::set<unsigned long> selected;
    groom->getSelected(selected);
    // Inverting a selection of one strand leaves the other 80.
    EXPECT_EQ(selected.size(), 80u);
    // A single undo reaches the resample, although the selection was inverted in between.
    groom->undoEvent();
    EXPECT_EQ(rawPoints(*output()), before);
}

TEST_F(GroomEditing, SavingTheShapeOfOtherStrandsChangesNothingButMarksTheInput)
{
    run("createNode zkQuorGroom -n upstream");
    run("connectAttr upstream.outputData groom.inputData");
    // The test rests on this: the connected upstream groom supplies the output, and its strand
    // count differs from that of the groom's own strands, so the shapes cannot be matched.
    ASSERT_NE(output()->strands.size(), groom->strandSystem->strands.size());
    std::vector<V3f> const before = rawPoints(*groom->strandSystem);
    groom->saveCurrentStrandShape();
    EXPECT_EQ(rawPoints(*groom->strandSystem), before);
    EXPECT_TRUE(groom->inputDirty);
}

TEST_F(GroomEditing, BakingKeepsTheStrandsWhereTheyAre)
{
    // Placed positions are recorded, not stored ones, because baking may change how a strand is
    // stored but not where it appears.
    std::vector<V3f> placed;
    for (zkQuorStrand const& strand : output()->strands)
        for (unsigned long v = 0; v < strand.positions.size(); ++v)
            placed.push_back(strand.getDeformedPosition(v));
    groom->bakeRootPositions();
    // Runs on across strands, so baking must also keep the order of strands and their vertex
    // counts.
    std::size_t i = 0;
    for (zkQuorStrand const& strand : output()->strands)
        for (unsigned long v = 0; v < strand.positions.size(); ++v, ++i)
            EXPECT_NEAR((strand.getDeformedPosition(v) - placed[i]).length(), 0.0f, 1e-4f);
}
