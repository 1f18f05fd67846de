// The groom node as the host sees it: attributes, identity, the update
// counter, evaluation of its output and stored strands, layers and
// duplication.
#include <algorithm>
#include <regex>

#include <gtest/gtest.h>

#include <maya/MDataBlock.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MGlobal.h>
#include <maya/MPlug.h>

#include "geometry/zkGeoObject.h"
#include "groom_test_support.h"
#include "grooming/zkQuorGroomLayers.h"

#include <tbb/global_control.h>

#include <quorhost/QuorHostControl.h>

using Imath::V3f;

// The tests drive the groom by script commands through run() and read it back through the C++
// node, where output() evaluates it; many then compare the result with strandSystem, the strands
// the node itself stores. Here the defaults are checked on both sides, as the text that getAttr
// prints and as the values the display accessors return. The update value of 5 is also the
// starting point that the counter test below counts from.
TEST_F(GroomScene, AttributesHaveTheirDefaults)
{
    struct Case
    {
        char const* attribute;
        char const* value;
    };
    // Values are compared as printed text, so 0.8 has to print as "0.8" and not with the digits a
    // float adds.
    for (Case const& c : {Case{"update", "5"}, Case{"initialStrandLength", "1"}, Case{"randomSeed", "1976"},
                          Case{"displayStrands", "1"}, Case{"displayTransparency", "0.8"},
                          Case{"strandSegmentCount", "10"}, Case{"resampleMaxCount", "128"},
                          Case{"simFPS", "24"}, Case{"simGravity", "9.8"}, Case{"ceDisplayStyle", "1"},
                          Case{"applyStrandLayers", "1"}, Case{"populateAtMeshPoints", "1"}})
        EXPECT_EQ(run(std::string("getAttr groom.") + c.attribute), c.value) << c.attribute;
    EXPECT_NEAR(groom->displayColor().b, 0.1167f, 1e-6f);
    EXPECT_FLOAT_EQ(groom->displayWidth(), 1.0f);
    EXPECT_FLOAT_EQ(groom->displayTransparency(), 0.8f);
}

TEST_F(GroomScene, ANewNodeGetsARandomVersion4Uuid)
{
    std::string const uuid = run("getAttr groom.uuid");
    // regex_match has to cover the whole string. The third group must start with 4, the version,
    // and the fourth with 8, 9, a or b, the variant; upper-case digits would fail.
    EXPECT_TRUE(std::regex_match(uuid, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << uuid;
    run("createNode zkQuorGroom -n other");
    EXPECT_NE(run("getAttr other.uuid"), uuid);
}

// The counter starts at 5, so 15 updates bring it to 20 and the next wraps it to 0. It has 21
// values, 0 to 20, so 21 further updates come back to 0.
TEST_F(GroomScene, TheUpdateCounterRunsFromZeroToTwenty)
{
    for (int i = 0; i < 15; ++i)
        groom->force_update();
    EXPECT_EQ(run("getAttr groom.update"), "20");
    groom->force_update();
    EXPECT_EQ(run("getAttr groom.update"), "0");
    for (int i = 0; i < 21; ++i)
        groom->force_update();
    EXPECT_EQ(run("getAttr groom.update"), "0");
}

// Evaluation without a mesh still has to hand out a system, so callers get an empty one and not a
// null pointer. inputDirty stays set here, whereas an evaluation with a mesh clears it.
TEST_F(GroomScene, ANodeWithoutMeshPublishesEmptyStrandsNamedAfterIt)
{
    run("createNode zkQuorGroom -n lonely");
    zkQuorMayaGroom* lonely = groomNamed("lonely");
    ASSERT_NE(lonely, nullptr);
    auto const system = lonely->getOutputStrandSystem();
    ASSERT_TRUE(system);
    EXPECT_TRUE(system->strands.empty());
    EXPECT_EQ(system->name, "lonely");
    // The same pointer, not an equal copy: with no layers and no incoming data the output is the
    // stored system itself.
    EXPECT_EQ(system, lonely->strandSystem);
    EXPECT_TRUE(lonely->inputDirty);
    EXPECT_TRUE(lonely->isBounded());
    EXPECT_TRUE(lonely->boundingBox().isEmpty());
}

TEST_F(GroomScene, EvaluationBindsTheStrandsToTheMesh)
{
    auto const system = output();
    ASSERT_TRUE(system);
    EXPECT_FALSE(groom->inputDirty);
    EXPECT_TRUE(system->surface);
    populate();
    // Many later tests count on populate() leaving these 81 strands.
    ASSERT_EQ(output()->strands.size(), 81u);
    MBoundingBox const box = groom->boundingBox();
    EXPECT_NEAR(box.min().x, -5.0, 1e-4);
    // The box top at 1 agrees with the default initialStrandLength of 1 for strands standing on a
    // plane at height 0.
    EXPECT_NEAR(box.max().y, 1.0, 1e-3);
    // A new time re-binds.
    run("currentTime 3");
    // This has to be checked before output() is called, because the evaluation there clears the
    // flag again.
    EXPECT_TRUE(groom->inputDirty);
    EXPECT_EQ(output()->strands.size(), 81u);
    EXPECT_FALSE(groom->inputDirty);
}

// compute() is called directly with a plug it does not handle. kUnknownParameter is how a Maya
// node tells the host that it leaves a plug alone.
TEST_F(GroomScene, OtherPlugsAreNotComputed)
{
    MDataBlock block = groom->forceCache();
    EXPECT_EQ(groom->compute(MPlug(groom->thisMObject(), zkQuorMayaGroom::m_update), block),
              MStatus::kUnknownParameter);
}

// Round trip through the text of the data attribute: what getAttr prints is pasted into setAttr on
// a second node, which must end up with the same strands without any mesh connected.
TEST_F(GroomScene, StoredStrandsSaveAndLoadThroughTheDataAttribute)
{
    populate();
    std::string const text = run("getAttr groom.zkDataStor");
    // rfind with position 0 can match at the start alone, so this is a test for the prefix: the
    // format tag followed by the groom's name.
    EXPECT_EQ(text.rfind("ZKQS10 groom ", 0), 0u);
    run("createNode zkQuorGroom -n copy");
    run("setAttr copy.zkDataStor -type \"zkQuorMayaStrandData\" " + text);
    zkQuorMayaGroom* copy = groomNamed("copy");
    auto const loaded = copy->getOutputStrandSystem();
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->strands.size(), 81u);
    // Positions are compared exactly, so the text must keep enough digits to restore the same
    // floats.
    for (std::size_t i = 0; i < 81; ++i)
        EXPECT_EQ(loaded->strands[i].positions, output()->strands[i].positions);
    // Starts as false, so that a true afterwards must have been set by shouldSave.
    bool saving = false;
    EXPECT_EQ(copy->shouldSave(MPlug(copy->thisMObject(), zkQuorMayaGroom::m_dataStor), saving), MStatus::kSuccess);
    EXPECT_TRUE(saving);
}

// With inputData connected the output is the upstream node's own system, passed on by pointer. The
// groom's 81 strands stay in strandSystem and in the data attribute, so they are still what gets
// saved.
TEST_F(GroomScene, IncomingStrandDataReplacesTheOutputButNotTheStoredStrands)
{
    populate();
    run("createNode zkQuorGroom -n upstream");
    run("connectAttr upstream.outputData groom.inputData");
    auto const incoming = groomNamed("upstream")->getOutputStrandSystem();
    EXPECT_EQ(output(), incoming);
    EXPECT_EQ(groom->strandSystem->strands.size(), 81u);
    EXPECT_EQ(run("getAttr groom.zkDataStor").rfind("ZKQS10 groom ", 0), 0u);
}

TEST_F(GroomScene, DuplicationCopiesTheStrandsAndBindsThemToTheSameMesh)
{
    populate();
    run("createNode zkQuorGroom -n twin");
    zkQuorMayaGroom* twin = groomNamed("twin");
    // Maya calls copyInternalData when it duplicates a node; here it is called by hand. The twin
    // has no mesh connected, so the surface checked below can only have come from the source
    // groom.
    twin->copyInternalData(groom);
    ASSERT_TRUE(twin->strandSystem);
    EXPECT_NE(twin->strandSystem, groom->strandSystem);
    ASSERT_EQ(twin->strandSystem->strands.size(), 81u);
    EXPECT_TRUE(twin->strandSystem->surface);
    // Moving one point of the twin shows that the strands were copied deeply: the source's point
    // must not follow.
    twin->strandSystem->strands[0].positions[1] += V3f(1.0f);
    EXPECT_NE(twin->strandSystem->strands[0].positions[1], output()->strands[0].positions[1]);
}

// The layer starts as a copy of the groom's strands and is then combed along +X. Applied at full
// weight it may change the direction of the groom's segments, but each strand's length must stay
// within 1e-3.
TEST_F(GroomScene, AGroomLayerTurnsSegmentsAndKeepsTheirLengths)
{
    populate();
    run("createNode zkQuorGroom -n layer");
    run("connectAttr scalp.worldMesh[0] layer.inputGeometry");
    zkQuorMayaGroom* layer = groomNamed("layer");
    layer->setStrandSystem(std::make_shared<zkQuorStrandSystem>(output()->object(nullptr)));
    // The layer's strands lean along +X.
    {
        std::vector<zkQuorBrushEvent> events{event(zkQuorBrushEvent::BrushMode::Comb, 0, V3f(0.0f), 20.0f)};
        events[0].softness = 0.0f;
        events[0].motion = V3f(2.0f, 0.0f, 0.0f);
        layer->stroke(events);
        layer->force_update();
    }
    // Taken before the layer is connected, since output() returns the layered strands from then
    // on.
    std::vector<float> lengths;
    for (zkQuorStrand const& strand : output()->strands)
        lengths.push_back(strand.length);
    run("connectAttr layer.message groom.strandLayers[0]");
    run("setAttr groom.strandLayerWeights[0] 1");
    auto const layered = output();
    // Layers are applied to a copy. Were the stored system changed in place, every evaluation
    // would add the layer once more and switching it off could not bring the strands back.
    ASSERT_NE(layered, groom->strandSystem);
    ASSERT_EQ(layered->strands.size(), lengths.size());
    int leaning = 0;
    for (std::size_t i = 0; i < lengths.size(); ++i)
    {
        EXPECT_NEAR(layered->strands[i].length, lengths[i], 1e-3f);
        // The comparison adds 0 or 1, so this counts the strands whose tip lies further along +X
        // than the stored one.
        leaning += layered->strands[i].positions.back().x > groom->strandSystem->strands[i].positions.back().x + 1e-3f;
    }
    EXPECT_GT(leaning, 0);
    // Off: the stored strands again.
    run("setAttr groom.applyStrandLayers 0");
    EXPECT_EQ(output(), groom->strandSystem);
}

// The layer grows on a small plane raised to y = 3, away from the groom's scalp. Evaluating the
// groom with this layer must not bind the layer's own strands to the scalp, which would move their
// roots.
TEST_F(GroomScene, AGroomUsedAsALayerKeepsItsStrandsOnItsOwnMesh)
{
    populate();
    run("polyPlane -w 2 -h 2 -sx 2 -sy 2 -n raisedTransform");
    run("rename raisedTransformShape raised");
    run("setAttr raisedTransform.translateY 3");
    run("createNode zkQuorGroom -n layer");
    run("connectAttr time1.outTime layer.currentTime");
    run("connectAttr raised.worldMesh[0] layer.inputGeometry");
    zkQuorMayaGroom* layer = groomNamed("layer");
    std::vector<zkQuorBrushEvent> events{event(zkQuorBrushEvent::BrushMode::Populate, 0, V3f(0.0f), 1.0f)};
    // fill plants the whole mesh whatever the brush position: the event sits at the origin while
    // the plane is at y = 3. With 2 x 2 faces the plane has 3 x 3 points, hence the 9 strands
    // expected below.
    events[0].fill = true;
    layer->stroke(events);
    layer->force_update();
    // Goes through getOutputStrandSystem() on each call, so the roots come from the layer's
    // current output and not from a system kept from earlier.
    auto roots = [layer] {
        std::vector<V3f> points;
        for (zkQuorStrand const& strand : layer->getOutputStrandSystem()->strands)
            points.push_back(strand.getDeformedPosition(0));
        return points;
    };
    std::vector<V3f> const before = roots();
    ASSERT_EQ(before.size(), 9u);
    EXPECT_EQ(before[0].y, 3.0f);

    run("connectAttr layer.message groom.strandLayers[0]");
    // Evaluates the groom with the layer attached. Connecting alone would leave the layer unused,
    // and the comparison below would prove nothing.
    ASSERT_TRUE(output());
    layer->force_update();
    EXPECT_EQ(roots(), before) << "the layer's strands stay on the raised plane";
}

// Runs the layer code directly, without the node, with 1, 4 and 32 threads. The points must match
// bit for bit, so no result may depend on how the strands are split among threads.
TEST_F(GroomScene, LayerBodiesGiveTheSameResultAtEveryThreadCount)
{
    populate();
    auto const source = std::make_shared<zkQuorStrandSystem>(output()->object(nullptr));
    // A system rebuilt from a geometry object is given the surface explicitly here, as are the
    // targets below.
    source->setSurface(output()->surface, false);
    for (zkQuorStrand& strand : source->strands)
        for (V3f& p : strand.positions)
            p.x += 0.2f * p.y;
    std::vector<V3f> first;
    for (int threads : {1, 4, 32})
    {
        // The limit holds while this object lives, so it ends with the iteration.
        tbb::global_control const limit(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(threads));
        // The layer changes its target in place, so each thread count needs a fresh one.
        auto target = std::make_shared<zkQuorStrandSystem>(output()->object(nullptr));
        target->setSurface(output()->surface, false);
        zkQuorApplyLayer(GroomDeformationBlock(target, source, 1.0f, 1927));
        std::vector<V3f> all;
        for (zkQuorStrand const& strand : target->strands)
            all.insert(all.end(), strand.positions.begin(), strand.positions.end());
        // The single-thread run comes first and becomes the reference. It must also differ from
        // the unlayered strands, or a layer that did nothing would pass at every thread count.
        if (first.empty())
        {
            first = all;
            std::vector<V3f> before;
            for (zkQuorStrand const& strand : output()->strands)
                before.insert(before.end(), strand.positions.begin(), strand.positions.end());
            EXPECT_NE(all, before);
        }
        else
            EXPECT_EQ(all, first) << threads << " threads";
    }
}

TEST_F(GroomScene, AGuideLayerBendsStrandsTowardItsGuidesAlike)
{
    populate();
    auto const guides = std::make_shared<zkQuorStrandSystem>(output()->object(nullptr));
    guides->setSurface(output()->surface, false);
    guides->maxNumberOfGuideInfluences = 4;
    for (char const* name : {"innerRadius", "outerRadius", "weight"})
        guides->addAttribute(name);
    // Only the outer radius is written, 3 for each guide; the other two attributes keep what
    // addAttribute gave them.
    auto outer = guides->strandAttributes.getAttributeAs<float>("outerRadius");
    for (float& v : outer->writable(outer->time()))
        v = 3.0f;
    for (zkQuorStrand& strand : guides->strands)
    {
        for (V3f& p : strand.positions)
            p.x += 0.5f * p.y;
        // Editing positions directly leaves the prepared curve and the stored length out of date.
        // A strand of height 1 sheared by 0.5 is about 1.118 long, no longer 1.
        strand.curvePrepared = false;
        strand.recomputeLength();
    }
    // Applies the guides at the given weight to a fresh copy of the groom and returns the points
    // strand after strand, so that runs can be compared as whole lists.
    auto layered = [&](float weight) {
        auto target = std::make_shared<zkQuorStrandSystem>(output()->object(nullptr));
        target->setSurface(output()->surface, false);
        zkQuorApplyLayer(GuideDeformationBlock(target, guides, weight, 1927));
        std::vector<V3f> all;
        for (zkQuorStrand const& strand : target->strands)
            all.insert(all.end(), strand.positions.begin(), strand.positions.end());
        return all;
    };
    std::vector<V3f> before;
    for (zkQuorStrand const& strand : output()->strands)
        before.insert(before.end(), strand.positions.begin(), strand.positions.end());
    // Weight 0 must leave the points exactly as they were, not merely close.
    EXPECT_EQ(layered(0.0f), before);
    std::vector<V3f> bent;
    for (int threads : {1, 4, 32})
    {
        tbb::global_control const limit(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(threads));
        std::vector<V3f> const result = layered(1.0f);
        if (bent.empty())
            bent = result;
        else
            EXPECT_EQ(result, bent) << threads << " threads";
    }
    // Strand 40 is the middle one of 81. Its tip is found in the flat list by skipping 40 strands
    // of n points, which needs equal point counts: were n 10, the index would be 409.
    std::size_t const n = output()->strands[40].positions.size();
    EXPECT_GT(bent[40 * n + n - 1].x, before[40 * n + n - 1].x + 0.1f);
}

// Two cycles at once: groom and other are layers of each other, and groom is also a layer of
// itself. Evaluation has to come back with all 81 strands, not recurse without end or wait on a
// node already being evaluated.
TEST_F(GroomScene, GroomsLayeredOnEachOtherDoNotWaitForThemselves)
{
    populate();
    run("createNode zkQuorGroom -n other");
    run("connectAttr scalp.worldMesh[0] other.inputGeometry");
    groomNamed("other")->setStrandSystem(std::make_shared<zkQuorStrandSystem>(output()->object(nullptr)));
    run("connectAttr other.message groom.strandLayers[0]");
    run("connectAttr groom.message other.strandLayers[0]");
    run("connectAttr groom.message groom.strandLayers[1]");
    auto const system = output();
    ASSERT_TRUE(system);
    EXPECT_EQ(system->strands.size(), 81u);
}

TEST_F(GroomScene, AGuideSetLayerBendsTheGroomAndASetWithoutCurvesIsSkipped)
{
    populate();
    std::vector<V3f> before;
    for (zkQuorStrand const& strand : output()->strands)
        before.push_back(strand.positions.back());
    // Guides leaning along +X all over the plane.
    std::vector<std::string> names;
    // Plants 25 guides, guide0 to guide24, on a grid from -4 to 4 in steps of 2. Each rises by 1
    // and leans by 1 along X: for i = 1, j = 0 it runs from (2, 0, 0) to (3, 1, 0).
    for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j)
        {
            std::string const name = "guide" + std::to_string(names.size());
            run("curve -d 1 -p " + std::to_string(2 * i) + " 0 " + std::to_string(2 * j) + " -p " +
                std::to_string(2 * i + 1) + " 1 " + std::to_string(2 * j) + " -n " + name);
            names.push_back(name);
        }
    std::string members;
    for (std::string const& name : names)
        members += " " + name;
    run("sets -n guides" + members);
    run("connectAttr guides.message groom.strandLayers[0]");
    auto const layered = output();
    ASSERT_NE(layered, groom->strandSystem);
    int leaning = 0;
    for (std::size_t i = 0; i < before.size(); ++i)
        leaning += layered->strands[i].positions.back().x > before[i].x + 0.05f;
    // More than 40 of 81 means that over half of the tips moved by more than 0.05.
    EXPECT_GT(leaning, 40);

    run("polyPlane -n notACurve");
    run("sets -n empty notACurve");
    run("disconnectAttr guides.message groom.strandLayers[0]");
    run("connectAttr empty.message groom.strandLayers[0]");
    // Clears earlier messages, so that the error found below comes from this evaluation.
    QuorHost::clearDisplay();
    EXPECT_EQ(output(), groom->strandSystem);
    auto const& errors = QuorHost::displayedErrors();
    EXPECT_NE(std::find(errors.begin(), errors.end(), "empty doesn't contain any guide curves, please check your input!"),
              errors.end());
}

// The C++ pointer stays valid across the rename, while script commands must use the new name. The
// strand system has to take the new name too, since a shape node's graph lists a groom under it.
TEST_F(GroomScene, RenamingAGroomBumpsItsUpdateCounter)
{
    std::string const before = run("getAttr groom.update");
    run("rename groom renamed");
    EXPECT_NE(run("getAttr renamed.update"), before);
    EXPECT_EQ(groom->getOutputStrandSystem()->name, "renamed");
}

TEST_F(GroomScene, DisplayAttributesRedrawWithoutReevaluating)
{
    populate();
    auto const evaluated = output();
    MObject const node = groom->thisMObject();
    int const draws = QuorHost::geometryDrawDirtyCount(node);
    run("setAttr groom.displayWidth 3");
    run("setAttr groom.displayTransparency 0.5");
    // At least one redraw request for each of the two attributes; more are allowed.
    EXPECT_GE(QuorHost::geometryDrawDirtyCount(node), draws + 2);
    MDataBlock block = groom->forceCache();
    // Still clean, so the display changes did not send the strands through evaluation again. A
    // layer weight does affect the result and must make the output dirty.
    EXPECT_TRUE(block.isClean(zkQuorMayaGroom::m_outputData));
    run("setAttr groom.strandLayerWeights[0] 0.5");
    EXPECT_FALSE(block.isClean(zkQuorMayaGroom::m_outputData));
    // No layer is connected, so the new evaluation ends with the same stored system.
    EXPECT_EQ(output(), evaluated);
}
