// The viewport drawings of the groom, feather and braid nodes through the
// host's viewport: their render items, streams and shaders, when they
// regenerate, and how picks on their point items become components.
#include <cmath>
#include <cstdio>
#include <set>

#include <gtest/gtest.h>

#include <Imath/ImathColorAlgo.h>

#include <maya/MDagPath.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MHWGeometryUtilities.h>
#include <maya/MGlobal.h>
#include <maya/MRichSelection.h>
#include <maya/MSelectionContext.h>
#include <maya/MSelectionList.h>
#include <maya/MUIDrawManager.h>
#include <maya/MVectorArray.h>

#include <quorhost/QuorHostSelection.h>
#include <quorhost/QuorHostViewport.h>

#include "feathers/zkQuorBraidFn.h"
#include "geometry/zkGeoObject.h"
#include "groom_test_support.h"
#include "zkQuorMayaBraid.h"
#include "zkQuorMayaBraidGeometryOverride.h"
#include "zkQuorMayaFeather.h"
#include "zkQuorMayaFeatherGeometryOverride.h"
#include "zkQuorMayaGroomGeometryOverride.h"
#include "zkQuorMayaOverrideCurves.h"
#include "zkQuorMayaViewportBuffers.h"

using Imath::V3d;
using Imath::V3f;
using MHWRender::MRenderItem;
using MHWRender::MRenderItemList;
using Override = zkQuorMayaGroomGeometryOverride;

namespace
{

// Finds a render item by name. A null list and an unknown name both give null, so callers can
// assert on the pointer in place of checking the list first.
MRenderItem const* itemNamed(MRenderItemList const* list, MString const& name)
{
    return list && list->indexOf(name) >= 0 ? list->itemAt(list->indexOf(name)) : nullptr;
}

// Copies the item's recorded index buffer, so that it can be compared as a vector. The item must
// not be null and must have been drawn.
std::vector<std::uint32_t> indicesOf(MRenderItem const* item)
{
    QuorHost::RecordedGeometry const& geometry = *item->m_recorded;
    return std::vector<std::uint32_t>(geometry.indexValues(), geometry.indexValues() + geometry.indexCount());
}

// The item's stream of that semantic (and semantic name, when given).
QuorHost::RecordedStream const* streamOf(MRenderItem const* item, MHWRender::MGeometry::Semantic semantic,
                                         std::string const& name = std::string())
{
    // The first match wins. An item can carry several texture streams that differ only in name,
    // such as TEXCOORD0 and TEXCOORD2, so those lookups have to pass the name.
    for (QuorHost::RecordedStream const& stream : item->m_recorded->streams)
        if (stream.semantic == semantic && (name.empty() || stream.name == name))
            return &stream;
    return nullptr;
}

// Element numbers of a single-indexed component as a plain vector. A component without elements
// gives an empty one.
std::vector<int> elementsOf(MObject const& component)
{
    MIntArray elements;
    MFnSingleIndexedComponent(component).getElements(elements);
    std::vector<int> out;
    for (unsigned int i = 0; i < elements.length(); ++i)
        out.push_back(elements[i]);
    return out;
}

// Makes a component of the given type. The numbers are not checked against a shape, which lets
// tests pass elements that no groom or feather has.
MObject component(MFn::Type type, std::vector<int> const& elements)
{
    MFnSingleIndexedComponent fn;
    MObject const made = fn.create(type);
    for (int element : elements)
        fn.addElement(element);
    return made;
}

// Compares four floats, red first, with a colour computed in double. The tolerance of 1e-5 absorbs
// the conversion to float, and the last argument names the case in the failure text.
void expectColour(float const* rgba, V3d const& rgb, float alpha, char const* what)
{
    EXPECT_NEAR(rgba[0], rgb.x, 1e-5) << what;
    EXPECT_NEAR(rgba[1], rgb.y, 1e-5) << what;
    EXPECT_NEAR(rgba[2], rgb.z, 1e-5) << what;
    EXPECT_NEAR(rgba[3], alpha, 1e-5) << what;
}

// Soft selection on, with the given weights on elements of the shape at path.
void softSelect(MDagPath const& path, MFn::Type type, std::vector<std::pair<int, float>> const& weights)
{
    MFnSingleIndexedComponent fn;
    MObject const made = fn.create(type);
    for (std::size_t i = 0; i < weights.size(); ++i)
    {
        // The weight set next is addressed by position in the component and not by element number.
        // Position i is right because the elements are added one by one in the same order.
        fn.addElement(weights[i].first);
        fn.setWeight(static_cast<int>(i), MWeight(weights[i].second));
    }
    MSelectionList list;
    list.add(path, made);
    MRichSelection rich;
    rich.setSelection(list);
    // The rich selection belongs to the whole host and carries the weights to the drawing code. It
    // replaces the one before, so a later call drops the weights of an earlier one.
    MGlobal::setRichSelection(rich);
    QuorHost::setSoftSelection(true);
}

} // namespace

// Fixture for the groom drawing. The groom has no strands until a test calls populate(), and the
// empty case relies on that. The viewport is reset before and after each test, so items and
// shaders do not carry over. A change to the groom shows up in the items of the next draw(), so
// tests draw again and look their items up anew.
class Drawing : public GroomScene
{
protected:
    void SetUp() override
    {
        GroomScene::SetUp();
        // A selected groom is drawn in the wireframe colour with wider lines, so tests of the
        // ordinary look need an empty selection.
        run("select -cl");
        QuorHost::resetViewport();
        node = nodeNamed("groom");
    }
    void TearDown() override { QuorHost::resetViewport(); }

    MRenderItemList* draw() { return QuorHost::drawGeometry(node); }
    // Turns a strand and a vertex on it into the index used by the position and colour streams,
    // which run through all strands one after another. The index starts at -1, so a pair that
    // receives none becomes 4294967295 and not a plausible vertex.
    std::uint32_t globalIndex(int strand, int vertex)
    {
        int index = -1;
        output()->strandToPointIndex(strand, vertex, index);
        return static_cast<std::uint32_t>(index);
    }

    MObject node;
};

TEST_F(Drawing, AGroomsStrandsAreColouredSegmentsWithItsWidth)
{
    populate();
    run("setAttr groom.displayWidth 2");
    run("setAttr groom.color -type double3 0.2 0.4 0.6");
    run("setAttr groom.displayStrandSegments 1");
    MRenderItemList const* const items = draw();
    ASSERT_NE(items, nullptr);
    // The five items exist whatever is displayed. Items that are not needed are disabled and not
    // left out.
    EXPECT_EQ(items->length(), 5);
    zkQuorStrandSystem const& system = *output();
    std::size_t const total = system.totalPointCount();
    std::size_t segments = 0;
    // A strand of n points has n - 1 segments. With 9 points it adds 8 segments, which take 16
    // entries in the line index list.
    for (zkQuorStrand const& strand : system.strands)
        segments += strand.positions.size() - 1;

    MRenderItem const* const strands = itemNamed(items, Override::sStrandsName);
    ASSERT_NE(strands, nullptr);
    EXPECT_TRUE(strands->isEnabled());
    EXPECT_EQ(strands->primitive(), MHWRender::MGeometry::kLines);
    ASSERT_NE(strands->getShader(), nullptr);
    EXPECT_EQ(strands->getShader()->stockShader(), MHWRender::MShaderManager::k3dThickLineShader);
    // The line width is 1.75 times displayWidth, here 3.5, and the shader parameter holds it
    // twice.
    EXPECT_EQ(*strands->getShader()->parameterValues("lineWidth"), std::vector<float>(2, 1.75f * 2.0f));
    std::vector<std::uint32_t> const lines = indicesOf(strands);
    ASSERT_EQ(lines.size(), 2 * segments);
    EXPECT_EQ(lines[0], 0u);
    EXPECT_EQ(lines[1], 1u);

    QuorHost::RecordedStream const* const P = streamOf(strands, MHWRender::MGeometry::kPosition);
    QuorHost::RecordedStream const* const C = streamOf(strands, MHWRender::MGeometry::kColor);
    ASSERT_TRUE(P && C);
    // Neighbouring segments share their vertices through the index list, so the streams have one
    // entry per point and not two per segment.
    ASSERT_EQ(P->count(), total);
    ASSERT_EQ(C->count(), total);
    // The last point of strand 7. A strand in the middle of the groom also checks that the offsets
    // of the strands before it add up.
    std::uint32_t const tip = globalIndex(7, int(system.strands[7].positions.size()) - 1);
    V3f const placed = system.strands[7].getDeformedPosition(system.strands[7].positions.size() - 1);
    // Positions take three floats per vertex and colours four, hence the factors 3 and 4. The
    // drawn place is the deformed one and not the rest position.
    EXPECT_EQ(V3f(P->floats()[3 * tip], P->floats()[3 * tip + 1], P->floats()[3 * tip + 2]), placed);
    float const transparency = groom->displayTransparency();
    expectColour(C->floats() + 4 * tip, V3d(0.2, 0.4, 0.6), transparency, "dormant strands");

    // Every root and every segment point, in the node's colour.
    MRenderItem const* const points = itemNamed(items, Override::sStrandSegmentsName);
    EXPECT_TRUE(points->isEnabled());
    EXPECT_EQ(indicesOf(points).size(), total);
    // The points use a single solid colour with alpha 1, unlike the strands, whose alpha follows
    // the groom's display transparency.
    EXPECT_EQ(*points->getShader()->parameterValues("solidColor"), (std::vector<float>{0.2f, 0.4f, 0.6f, 1.0f}));
    EXPECT_FALSE(itemNamed(items, Override::sVertexItemName)->isEnabled()) << "not highlighted";
    EXPECT_FALSE(itemNamed(items, Override::sAttributePaintItemName)->isEnabled());
}

TEST_F(Drawing, SelectedBrushedAndActiveStrandsGetTheirOwnColours)
{
    populate();
    run("setAttr groom.color -type double3 0.2 0.4 0.6");
    output()->strands[3].selected = true;
    // Selection is a flag on the strand itself, while the strands under the brush are listed by
    // index on the node. Two different strands keep the two cases apart.
    groom->activeStrands = {5};
    MRenderItemList const* items = draw();
    float const transparency = groom->displayTransparency();
    float const* colours = streamOf(itemNamed(items, Override::sStrandsName), MHWRender::MGeometry::kColor)->floats();
    expectColour(colours + 4 * globalIndex(3, 1), V3d(0.005, 0.1, 0.9), transparency, "selected strand");
    // The brush colour is the node's colour with hue raised by 0.15 and saturation by 0.1. For
    // (0.2, 0.4, 0.6) the HSV value is about (0.583, 0.667, 0.6), which becomes (0.733, 0.767,
    // 0.6).
    V3d hsv = Imath::rgb2hsv_d(V3d(0.2, 0.4, 0.6));
    V3d const highlight = Imath::hsv2rgb_d(V3d(hsv.x + 0.15, hsv.y + 0.1, hsv.z));
    expectColour(colours + 4 * globalIndex(5, 1), highlight, transparency, "strand under the brush");

    // Selecting the groom draws it in the wireframe colour, wider, dark at
    // the roots and full at the tips; the selected strand stays as it is.
    run("select -r groom");
    // Selecting the groom changes colours and width, so the items have to be drawn again before
    // they are read.
    items = draw();
    MRenderItem const* const strands = itemNamed(items, Override::sStrandsName);
    EXPECT_EQ(*strands->getShader()->parameterValues("lineWidth"), std::vector<float>(2, 2.5f));
    colours = streamOf(strands, MHWRender::MGeometry::kColor)->floats();
    MDagPath path;
    MDagPath::getAPathTo(node, path);
    // The host's wireframe colour depends on whether the object is selected, so it is read after
    // the select command.
    MColor const wire = MHWRender::MGeometryUtilities::wireframeColor(path);
    std::size_t const n = output()->strands[0].positions.size();
    expectColour(colours + 4 * globalIndex(0, int(n) - 1), V3d(wire.r, wire.g, wire.b), transparency, "tip");
    V3d root = Imath::rgb2hsv_d(V3d(wire.r, wire.g, wire.b));
    // The root is dimmed twice: its brightness in HSV is cut to a tenth and the resulting colour
    // is multiplied by 0.3. Together that leaves 0.03 of the wireframe colour.
    root.z *= 0.1;
    // Vertex 0 of the stream is the root of strand 0, so no offset is needed.
    expectColour(colours, Imath::hsv2rgb_d(root) * 0.3, transparency, "root");
    // The root of the selected strand keeps the full selection colour, so the darkening towards
    // the roots does not apply to it.
    expectColour(colours + 4 * globalIndex(3, 0), V3d(0.005, 0.1, 0.9), transparency, "selected root");
}

TEST_F(Drawing, SoftSelectedVerticesTurnRedByTheirWeightOnTheirOwnGroomOnly)
{
    populate();
    run("setAttr groom.color -type double3 0.2 0.4 0.6");
    V3d const base(0.2, 0.4, 0.6);
    float const transparency = groom->displayTransparency();
    // Draws again on each call, so the colour belongs to the soft selection in force at that
    // moment. The pointer leads into the streams of that draw and is used before the next one.
    auto colourAt = [this](int strand, int vertex) {
        MRenderItemList const* items = draw();
        return streamOf(itemNamed(items, Override::sStrandsName), MHWRender::MGeometry::kColor)->floats() +
               4 * globalIndex(strand, vertex);
    };
    MDagPath path;
    MDagPath::getAPathTo(node, path);
    // The last element lies far beyond the groom's vertices. It must be ignored and not used as an
    // index into the colours.
    softSelect(path, MFn::kCurveCVComponent,
               {{int(globalIndex(2, 1)), 0.25f}, {int(globalIndex(2, 2)), 1.0f}, {1 << 30, 1.0f}});
    // The colour is blended towards red as base * (1 - weight) + red * weight. Weight 0.25 turns
    // (0.2, 0.4, 0.6) into (0.4, 0.3, 0.45).
    expectColour(colourAt(2, 1), V3d(0.2 * 0.75 + 0.25, 0.4 * 0.75, 0.6 * 0.75), transparency, "weight 0.25");
    expectColour(colourAt(2, 2), V3d(1.0, 0.0, 0.0), transparency, "weight 1");
    expectColour(colourAt(2, 3), base, transparency, "outside the soft selection");

    // The soft selection of another object leaves the groom's colours alone.
    MDagPath scalp;
    MDagPath::getAPathTo(nodeNamed("scalp"), scalp);
    // The element number is the same as one of the groom's weighted vertices. Matching numbers
    // without comparing the objects would colour strand 2 here.
    softSelect(scalp, MFn::kMeshVertComponent, {{int(globalIndex(2, 1)), 1.0f}});
    expectColour(colourAt(2, 1), base, transparency, "another object's weights");
    QuorHost::setSoftSelection(false);
    expectColour(colourAt(2, 2), base, transparency, "soft selection off");
}

TEST_F(Drawing, SelectedVerticesAreHighlightedAndPicksMapBackToTheirVertices)
{
    populate();
    run("setAttr groom.ceDisplayStyle 0");
    QuorHost::setHilited(node, true);
    std::uint32_t const a = globalIndex(2, 1);
    std::uint32_t const b = globalIndex(40, 0);
    // The vertices are given out of order and with one that the groom does not have, to see both
    // sorting and dropping below.
    QuorHost::addActiveComponent(*groom, component(MFn::kCurveCVComponent, {int(b), int(a), 1 << 28}));
    MRenderItemList const* items = draw();
    MRenderItem const* const vertices = itemNamed(items, Override::sVertexItemName);
    MRenderItem const* const active = itemNamed(items, Override::sActiveVertexItemName);
    ASSERT_TRUE(vertices && active);
    EXPECT_TRUE(vertices->isEnabled());
    EXPECT_TRUE(active->isEnabled());
    // The vertex item answers CV selection and also point snapping, for which the host uses the
    // gravity mask.
    EXPECT_TRUE(vertices->selectionMask().intersects(MSelectionMask::kSelectCVs));
    EXPECT_TRUE(vertices->selectionMask().intersects(MSelectionMask::kSelectPointsForGravity));
    // Vertex a is on strand 2 and b on strand 40, so ascending order puts a first although b was
    // added first.
    EXPECT_EQ(indicesOf(active), (std::vector<std::uint32_t>{a, b})) << "the vertex past the groom is dropped";
    EXPECT_EQ(indicesOf(vertices).size(), output()->totalPointCount());
    EXPECT_EQ(*active->getShader()->parameterValues("solidColor"), (std::vector<float>{1.0f, 1.0f, 0.0f, 1.0f}));

    MSelectionMask mask;
    // A pick arrives as a position in the item's index list. With every vertex listed in order,
    // the position and the vertex number are the same.
    MObject const picked = QuorHost::pickComponent(*vertices, {int(a), 17}, &mask);
    EXPECT_EQ(picked.apiType(), MFn::kCurveCVComponent);
    EXPECT_EQ(elementsOf(picked), (std::vector<int>{int(a), 17}));
    EXPECT_TRUE(mask.intersects(MSelectionMask::kSelectCVs));

    MSelectionContext context;
    // An empty path leaves the context at object level. The same context is then passed with the
    // groom's path, and because the groom is highlighted it changes to component level.
    QuorHost::geometryOverride(node)->updateSelectionGranularity(MDagPath(), context);
    EXPECT_EQ(context.selectionLevel(), MSelectionContext::kObject) << "no path, no components";
    MDagPath path;
    MDagPath::getAPathTo(node, path);
    QuorHost::geometryOverride(node)->updateSelectionGranularity(path, context);
    EXPECT_EQ(context.selectionLevel(), MSelectionContext::kComponent);

    // "End Points": the k-th listed point is strand k's tip.
    run("setAttr groom.ceDisplayStyle 1");
    items = draw();
    MRenderItem const* const tips = itemNamed(items, Override::sVertexItemName);
    EXPECT_EQ(indicesOf(tips).size(), output()->strands.size());
    // The index list now has one entry per strand, so pick 9 means strand 9 and has to be
    // translated into the global index of its last vertex.
    int const lastOf9 = int(output()->strands[9].positions.size()) - 1;
    EXPECT_EQ(elementsOf(QuorHost::pickComponent(*tips, {9})), (std::vector<int>{int(globalIndex(9, lastOf9))}));

    // Isolation lists the selected strands alone, and picks still name their vertices.
    run("setAttr groom.ceDisplayStyle 0");
    run("setAttr groom.isolateSelectedStrands 1");
    // No other strand is marked as selected, so the isolated lists below contain strand 30 alone.
    output()->strands[30].selected = true;
    items = draw();
    MRenderItem const* const isolated = itemNamed(items, Override::sVertexItemName);
    EXPECT_EQ(indicesOf(isolated).size(), output()->strands[30].positions.size());
    // Pick 1 is the second listed point, which is vertex 1 of strand 30. Taken as a global index
    // it would name a vertex near the start of the groom.
    EXPECT_EQ(elementsOf(QuorHost::pickComponent(*isolated, {1, 1000})), (std::vector<int>{int(globalIndex(30, 1))}))
        << "a pick past the listed points is dropped";
    EXPECT_EQ(indicesOf(itemNamed(items, Override::sStrandsName)).size(),
              2 * (output()->strands[30].positions.size() - 1));
    // The position stream stays at its full length, so the global indices computed above remain
    // valid while strands are hidden.
    EXPECT_EQ(streamOf(itemNamed(items, Override::sStrandsName), MHWRender::MGeometry::kPosition)->count(),
              output()->totalPointCount())
        << "hidden strands keep their vertices";
}

TEST_F(Drawing, PaintDiscsShowValuesAsGreyLevelsOrAHeatMap)
{
    populate();
    std::shared_ptr<zkQuorStrandSystem> const system = output();
    auto const density = system->addAttribute("density");
    ASSERT_TRUE(density);
    // Fewer values than strands: the others count as 1.
    density->writable(density->time()) = {0.0f, 0.5f, 1.0f};
    run("setAttr -type \"string\" groom.paintAttribute density");
    run("setAttr groom.displayPaintValue 1");
    run("setAttr groom.paintValueDisplaySize 0.25");
    MRenderItemList const* items = draw();
    MRenderItem const* const paint = itemNamed(items, Override::sAttributePaintItemName);
    ASSERT_TRUE(paint->isEnabled());
    std::vector<std::uint32_t> const discs = indicesOf(paint);
    // Each strand has a disc of its own with 96 vertices and 90 indices. The counts depend on the
    // number of strands and not on how many values the attribute has.
    ASSERT_EQ(discs.size(), system->strands.size() * 90);
    EXPECT_EQ(discs[0], 3u);
    QuorHost::RecordedStream const* const P = streamOf(paint, MHWRender::MGeometry::kPosition);
    QuorHost::RecordedStream const* const C = streamOf(paint, MHWRender::MGeometry::kColor);
    ASSERT_TRUE(P && C);
    ASSERT_EQ(P->count(), 96 * system->strands.size());
    // Reads the red channel of vertex 3 of a strand's disc, the first vertex the index list uses.
    // For strand 1 that is float 4 * (96 + 3) = 396. Grey has equal channels, so one is enough.
    auto level = [&](std::size_t strand) { return C->floats()[4 * (96 * strand + 3)]; };
    EXPECT_NEAR(level(0), 0.0f, 1e-3);
    EXPECT_NEAR(level(1), 0.5f, 1e-3);
    EXPECT_NEAR(level(2), 1.0f, 1e-3);
    EXPECT_NEAR(level(50), 1.0f, 1e-3) << "past the values";
    // The rim lies at the disc's radius around the root.
    V3f const root = system->strands[1].getDeformedPosition(0);
    // Vertex 4 of the second disc lies on the rim. Its index is 96 + 4 = 100, so its coordinates
    // are floats 300 to 302. The distance of 0.25 is the display size set above.
    V3f const rim(P->floats()[3 * (96 + 4)], P->floats()[3 * (96 + 4) + 1], P->floats()[3 * (96 + 4) + 2]);
    EXPECT_NEAR((rim - root).length(), 0.25f, 1e-3);

    run("setAttr groom.displayPaintValueAsHeatMap 1");
    items = draw();
    float const* heat = streamOf(itemNamed(items, Override::sAttributePaintItemName), MHWRender::MGeometry::kColor)->floats();
    // The map runs through the hue at full saturation and brightness, from 0.71, a blue, for the
    // lowest value to 0.08, an orange, for the highest.
    V3d const cold = Imath::hsv2rgb_d(V3d(0.71, 1.0, 1.0));
    // The widened range puts the value 1 at about 0.9999. That moves the hue by some 0.00006 and
    // the green channel by about 0.0004, which is too much for the 1e-5 of expectColour but within
    // the 1e-3 used below.
    V3d const hot = Imath::hsv2rgb_d(V3d(0.08, 1.0, 1.0));
    expectColour(heat + 4 * 3, cold, 1.0f, "lowest value");
    // The highest value sits just below level 1 (the range is widened by 0.0001).
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(heat[4 * (96 * 2 + 3) + k], hot[k], 1e-3);
}

TEST_F(Drawing, LengthsAreLabelledAtTheTips)
{
    populate();
    run("setAttr groom.displayStrandLength 1");
    // The drawing has to run first, since it is what makes the override look at the groom. The
    // labels are requested from that same override afterwards.
    draw();
    MHWRender::MPxGeometryOverride* const drawing = QuorHost::geometryOverride(node);
    ASSERT_NE(drawing, nullptr);
    MDagPath path;
    MDagPath::getAPathTo(node, path);
    MHWRender::MUIDrawManager labels;
    drawing->addUIDrawables(path, labels, MHWRender::MFrameContext(MHWRender::MFrameContext::kGouraudShaded));
    zkQuorStrandSystem const& system = *output();
    // One label per strand in strand order, so item 4 below can be compared with strand 4.
    ASSERT_EQ(labels.items().size(), system.strands.size());
    zkQuorStrand const& strand = system.strands[4];
    MHWRender::MUIDrawManager::Item const& label = labels.items()[4];
    char text[32];
    // Lengths are shown with three decimals, so 1.5 reads 1.500. Formatting the expected text the
    // same way avoids comparing rounded numbers.
    std::snprintf(text, sizeof text, "%.3f", double(strand.length));
    EXPECT_EQ(label.text.str(), text);
    V3f const tip = strand.getDeformedPosition(strand.positions.size() - 1);
    EXPECT_NEAR(label.position.y, tip.y, 1e-5);
    EXPECT_EQ(label.alignment, MHWRender::MUIDrawManager::kCenter);
}

// populate() is left out on purpose, so the groom has no strands. Highlighting, a selected
// component, paint values and length labels are all switched on, to show that none of them reads a
// strand that is not there.
TEST_F(Drawing, AnEmptyGroomDrawsNothing)
{
    QuorHost::setHilited(node, true);
    // Vertices 0 and 3 are selected although the groom has none, as can remain after strands are
    // removed.
    QuorHost::addActiveComponent(*groom, component(MFn::kCurveCVComponent, {0, 3}));
    run("setAttr groom.displayPaintValue 1");
    run("setAttr groom.displayStrandLength 1");
    MRenderItemList const* const items = draw();
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->length(), 5);
    for (MString const& name : {Override::sStrandsName, Override::sStrandSegmentsName,
                                Override::sAttributePaintItemName, Override::sActiveVertexItemName})
        EXPECT_FALSE(itemNamed(items, name)->isEnabled()) << name.str();
    // This covers the vertex item as well, which the list of disabled items above does not
    // mention.
    for (int i = 0; i < items->length(); ++i)
        EXPECT_EQ(items->itemAt(i)->m_recorded->indexCount(), 0u);
    MHWRender::MUIDrawManager labels;
    MDagPath path;
    MDagPath::getAPathTo(node, path);
    QuorHost::geometryOverride(node)->addUIDrawables(path, labels,
                                                     MHWRender::MFrameContext(MHWRender::MFrameContext::kGouraudShaded));
    EXPECT_TRUE(labels.items().empty());
    MRenderItem const* const vertices = itemNamed(items, Override::sVertexItemName);
    // Picking in an empty list still gives a component of the right type, but without elements, so
    // the caller need not handle a null object.
    EXPECT_TRUE(QuorHost::pickComponent(*vertices, {0}).apiType() == MFn::kCurveCVComponent);
    EXPECT_TRUE(elementsOf(QuorHost::pickComponent(*vertices, {0})).empty());
}

TEST_F(Drawing, WithoutShaderManagerItemsHaveNoShadersAndShadersAreGivenBack)
{
    populate();
    // Counts are compared with this starting value, so shader instances that exist before the draw
    // do not matter.
    int const before = QuorHost::liveShaderInstances();
    draw();
    // One shader instance per render item, five in all.
    EXPECT_EQ(QuorHost::liveShaderInstances(), before + 5);
    // Resetting the viewport has to release the five instances again. A smaller drop would mean
    // that the drawing keeps shaders after it is gone.
    QuorHost::resetViewport();
    EXPECT_EQ(QuorHost::liveShaderInstances(), before);
    // Without the viewport managers no shader can be obtained. The reset above came first, so the
    // next draw creates its items under this condition and does not reuse items that already have
    // shaders.
    QuorHost::setViewportManagers(false);
    MRenderItemList const* const items = draw();
    for (int i = 0; i < items->length(); ++i)
        EXPECT_EQ(items->itemAt(i)->getShader(), nullptr);
    EXPECT_EQ(QuorHost::liveShaderInstances(), before);
}

// ---------------------------------------------------------------------------
// Feathers

class FeatherDrawing : public PluginInProcess
{
protected:
    void SetUp() override
    {
        PluginInProcess::SetUp();
        QuorHost::resetViewport();
        run("createNode zkQuorMayaFeather");
        // createNode selects the new node. Clearing the selection makes the first drawing one of
        // an unselected feather.
        run("select -cl");
        node = nodeNamed("zkQuorMayaFeather1");
        // The pointer is borrowed from the host, which owns the node. The cast gives null when the
        // node is of another class, and a failed ASSERT in SetUp keeps the test body from running.
        feather = dynamic_cast<zkQuorMayaFeather*>(MFnDependencyNode(node).userNode());
        ASSERT_NE(feather, nullptr);
    }
    void TearDown() override { QuorHost::resetViewport(); }

    // How many times the barbs were generated, taken from the node's override. Without an override
    // of the expected class it answers -1, which no test expects.
    int generations()
    {
        auto const* drawing = dynamic_cast<zkQuorMayaFeatherGeometryOverride*>(QuorHost::geometryOverride(node));
        return drawing ? drawing->generations() : -1;
    }

    MObject node;
    zkQuorMayaFeather* feather = nullptr;
};

TEST_F(FeatherDrawing, TheGridTheBarbsAndTheSelectedPointsAreDrawn)
{
    using F = zkQuorMayaFeatherGeometryOverride;
    MRenderItemList const* items = QuorHost::drawGeometry(node);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->length(), 4);
    MVectorArray cvs;
    feather->getCVs(cvs);
    // The checks below use points up to number 7, so a smaller grid would make them read past the
    // streams.
    ASSERT_GE(cvs.length(), 9u);

    MRenderItem const* const proxy = itemNamed(items, F::sProxyName);
    EXPECT_EQ(indicesOf(proxy), ZK::featherGridLines(cvs.length()));
    QuorHost::RecordedStream const* const grid = streamOf(proxy, MHWRender::MGeometry::kPosition);
    ASSERT_EQ(grid->count(), cvs.length());
    // Float 3 * 4 + 1 is the y coordinate of point 4, which shows that the stream keeps the order
    // of the control points.
    EXPECT_FLOAT_EQ(grid->floats()[3 * 4 + 1], float(cvs[4].y));
    QuorHost::RecordedStream const* const gridColour = streamOf(proxy, MHWRender::MGeometry::kColor);
    ASSERT_NE(gridColour, nullptr);
    MDagPath path;
    MDagPath::getAPathTo(node, path);
    MColor const wire = MHWRender::MGeometryUtilities::wireframeColor(path);
    expectColour(gridColour->floats() + 4 * 2, V3d(wire.r, wire.g, wire.b), 1.0f, "proxy");
    // Soft-selected points blend the grid towards red by their weight.
    softSelect(path, MFn::kMeshVertComponent, {{2, 0.5f}});
    items = QuorHost::drawGeometry(node);
    // Half the weight keeps half of the wireframe colour and adds 0.5 of red, the same blend as
    // for the groom's strands.
    expectColour(streamOf(itemNamed(items, F::sProxyName), MHWRender::MGeometry::kColor)->floats() + 4 * 2,
                 V3d(wire.r * 0.5 + 0.5, wire.g * 0.5, wire.b * 0.5), 1.0f, "soft-selected proxy point");
    // Soft selection is a setting of the whole host. It is switched off and the feather drawn
    // again, so the items examined next are free of the weights.
    QuorHost::setSoftSelection(false);
    items = QuorHost::drawGeometry(node);

    MRenderItem const* const curves = itemNamed(items, F::sCurvesName);
    EXPECT_EQ(curves->getShader()->source(), "zkQuorMayaQuorShaderGraph");
    QuorHost::RecordedStream const* const P = streamOf(curves, MHWRender::MGeometry::kPosition);
    QuorHost::RecordedStream const* const widths = streamOf(curves, MHWRender::MGeometry::kTexture, "TEXCOORD0");
    ASSERT_TRUE(P && widths);
    // The barbs have more points than the control grid, which tells the generated curves from the
    // grid itself.
    EXPECT_GT(P->count(), cvs.length());
    EXPECT_EQ(widths->count(), P->count());
    EXPECT_GT(curves->m_recorded->indexCount(), 0u);
    // The shader takes the colour as three values, without an alpha.
    EXPECT_EQ(*curves->getShader()->parameterValues("diffuseColor"), (std::vector<float>{wire.r, wire.g, wire.b}));
    EXPECT_FALSE(itemNamed(items, F::sVertexItemName)->isEnabled());

    // Selected control points show in yellow while the feather is highlighted.
    QuorHost::addActiveComponent(*feather, component(MFn::kMeshVertComponent, {4, 1, 5000}));
    QuorHost::setHilited(node, true);
    items = QuorHost::drawGeometry(node);
    MRenderItem const* const points = itemNamed(items, F::sVertexItemName);
    MRenderItem const* const active = itemNamed(items, F::sActiveVertexItemName);
    EXPECT_TRUE(points->isEnabled());
    EXPECT_TRUE(active->isEnabled());
    EXPECT_EQ(indicesOf(active), (std::vector<std::uint32_t>{1, 4})) << "the point past the grid is dropped";
    EXPECT_EQ(indicesOf(points).size(), cvs.length());
    QuorHost::RecordedStream const* const pointColour = streamOf(points, MHWRender::MGeometry::kColor);
    ASSERT_NE(pointColour, nullptr);
    // Control points without a soft selection weight are plain blue. Point 0 was given none.
    expectColour(pointColour->floats(), V3d(0.0, 0.0, 1.0), 1.0f, "unweighted control point");

    MSelectionMask mask;
    // All points are listed in order, so picked positions are control point numbers, and the
    // component keeps the order of the picks.
    MObject const picked = QuorHost::pickComponent(*points, {7, 2}, &mask);
    EXPECT_EQ(picked.apiType(), MFn::kMeshVertComponent);
    EXPECT_EQ(elementsOf(picked), (std::vector<int>{7, 2}));
    EXPECT_TRUE(mask.intersects(MSelectionMask::kSelectMeshVerts));

    // A templated feather never shows its points.
    run("addAttr -ln template -at bool zkQuorMayaFeather1");
    // The feather is still highlighted and its points are still selected, so the template flag
    // alone accounts for the two items being disabled.
    run("setAttr zkQuorMayaFeather1.template 1");
    items = QuorHost::drawGeometry(node);
    EXPECT_FALSE(itemNamed(items, F::sVertexItemName)->isEnabled());
    EXPECT_FALSE(itemNamed(items, F::sActiveVertexItemName)->isEnabled());
}

// Generating the barbs is kept apart from filling the buffers. Each draw fills them again, but new
// barbs are made only after a change to the feather itself.
TEST_F(FeatherDrawing, BarbsAreGeneratedAgainOnlyWhenTheFeatherChanges)
{
    QuorHost::drawGeometry(node);
    EXPECT_EQ(generations(), 1);
    QuorHost::drawGeometry(node);
    run("select -r zkQuorMayaFeather1");
    QuorHost::drawGeometry(node);
    EXPECT_EQ(generations(), 1) << "redraws and selection reuse the barbs";
    // Three draws have filled the buffers three times while the barbs were generated once, so the
    // count above cannot come from draws that were skipped.
    EXPECT_EQ(QuorHost::geometryPopulations(node), 3);
    // Changing the number of divisions changes the grid and the barbs, so one more generation is
    // due at the next draw.
    run("setAttr zkQuorMayaFeather1.feather_num_divisions 5");
    QuorHost::drawGeometry(node);
    EXPECT_EQ(generations(), 2);
    // The control points are read again because the grid may have a different size after the
    // change.
    MVectorArray cvs;
    feather->getCVs(cvs);
    // This draws once more. The lines must match the new grid, and the count that follows shows
    // that the extra draw generated nothing.
    EXPECT_EQ(indicesOf(itemNamed(QuorHost::drawGeometry(node), zkQuorMayaFeatherGeometryOverride::sProxyName)),
              ZK::featherGridLines(cvs.length()));
    EXPECT_EQ(generations(), 2);
}

// ---------------------------------------------------------------------------
// Braids

class BraidDrawing : public PluginInProcess
{
protected:
    void SetUp() override
    {
        PluginInProcess::SetUp();
        QuorHost::resetViewport();
        // A straight-segment curve through three points with a bend at the second. It is created
        // here but left unconnected, so that a test can first draw the braid without input.
        run("curve -d 1 -p 0 0 0 -p 2 0 0 -p 4 1 0 -n braidCurve");
        run("createNode zkQuorMayaBraid");
        run("select -cl");
        node = nodeNamed("zkQuorMayaBraid1");
    }
    void TearDown() override { QuorHost::resetViewport(); }

    // The braid's counterpart of the feather's count, with -1 when the node has no override of the
    // expected class.
    int generations()
    {
        auto const* drawing = dynamic_cast<zkQuorMayaBraidGeometryOverride*>(QuorHost::geometryOverride(node));
        return drawing ? drawing->generations() : -1;
    }

    MObject node;
};

TEST_F(BraidDrawing, TheBraidIsOneItemOfHairCurvesGeneratedOnlyOnChange)
{
    using B = zkQuorMayaBraidGeometryOverride;
    // Without a curve there is nothing to generate, and nothing is drawn.
    MRenderItemList const* items = QuorHost::drawGeometry(node);
    // The item exists even without an input curve. It has no indices, so there is nothing for the
    // viewport to draw.
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->length(), 1);
    EXPECT_EQ(items->itemAt(0)->m_recorded->indexCount(), 0u);

    run("connectAttr braidCurveShape.worldSpace[0] zkQuorMayaBraid1.inputCurve");
    items = QuorHost::drawGeometry(node);
    // Later counts are compared with this one and not with a fixed number, because the draw
    // without a curve came before it.
    int const first = generations();
    MRenderItem const* const curves = itemNamed(items, B::sCurvesName);
    ASSERT_NE(curves, nullptr);
    EXPECT_EQ(curves->type(), MRenderItem::MaterialSceneItem);
    EXPECT_FALSE(curves->castsShadows());
    EXPECT_EQ(curves->getShader()->source(), "zkQuorMayaQuorShaderGraph");
    EXPECT_EQ(curves->customStreamName(), B::sCurvesStreamName);

    // The expected curves are made here from the node's own braid object, independently of the
    // drawing. The recorded buffers are then compared with them by size, so the test needs no
    // fixed point counts.
    auto* const braid = dynamic_cast<zkQuorMayaBraid*>(MFnDependencyNode(node).userNode());
    std::shared_ptr<ZK::GeoObject> const object = braid->getBraid();
    ASSERT_TRUE(object);
    std::shared_ptr<ZK::GeoObject> const generated = zkQuorBraidFn(object).generate(1.0f, 0.0f, nullptr);
    ASSERT_TRUE(generated);
    // The curves are coloured white, which the check of TEXCOORD2 below looks for. The visible
    // colour comes from the shader's diffuseColor.
    ZK::MayaHairCurves const expected(*generated, Imath::C3f(1.0f, 1.0f, 1.0f));
    QuorHost::RecordedStream const* const P = streamOf(curves, MHWRender::MGeometry::kPosition);
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(P->count(), expected.pointCount());
    EXPECT_EQ(curves->m_recorded->indexCount(), expected.indexCount());
    for (char const* texture : {"TEXCOORD0", "TEXCOORD1", "TEXCOORD2"})
        ASSERT_NE(streamOf(curves, MHWRender::MGeometry::kTexture, texture), nullptr) << texture;
    QuorHost::RecordedStream const* const colours = streamOf(curves, MHWRender::MGeometry::kTexture, "TEXCOORD2");
    EXPECT_EQ(colours->floats()[0], 1.0f);

    // Redraws and selection reuse the braid; a parameter regenerates it once.
    QuorHost::drawGeometry(node);
    run("select -r zkQuorMayaBraid1");
    items = QuorHost::drawGeometry(node);
    EXPECT_EQ(generations(), first);
    MDagPath path;
    MDagPath::getAPathTo(node, path);
    // Read after the braid was selected, so this is the colour of the selected state. The shader
    // must have followed it although the braid was not generated again.
    MColor const wire = MHWRender::MGeometryUtilities::wireframeColor(path);
    EXPECT_EQ(*itemNamed(items, B::sCurvesName)->getShader()->parameterValues("diffuseColor"),
              (std::vector<float>{wire.r, wire.g, wire.b}));
    run("setAttr zkQuorMayaBraid1.braid_phase 0.5");
    // Two draws follow the change. The first generates the braid and the second must reuse it,
    // which is why the count rises by exactly one.
    QuorHost::drawGeometry(node);
    QuorHost::drawGeometry(node);
    EXPECT_EQ(generations(), first + 1);
}

TEST(OverrideCurves, CurvesPastTheirPointsAreCutAndObjectsWithoutCurvesGiveNothing)
{
    using MHWRender::MGeometry;
    MString const stream("curvesStream");
    // Asks for two roles of the curves' stream, position and width, and for a normal in another
    // stream. The last belongs to someone else and must not get a buffer, so two buffers are
    // expected.
    MHWRender::MGeometryRequirements requirements;
    requirements.vertexRequirementsToFill().append(
        MHWRender::MVertexBufferDescriptor(stream, MGeometry::kPosition, MGeometry::kFloat, 3));
    requirements.vertexRequirementsToFill().append(
        MHWRender::MVertexBufferDescriptor(stream, MGeometry::kTexture, "TEXCOORD0", MGeometry::kFloat, 1));
    requirements.vertexRequirementsToFill().append(
        MHWRender::MVertexBufferDescriptor("other", MGeometry::kNormal, MGeometry::kFloat, 3));

    auto fibres = std::make_shared<ZK::GeoObject>("fibres", ZK::GeometryType::Fibres);
    fibres->addAttribute<V3f>("P", ZK::AttributeTypes::Vertex, 0, ZK::AttributeTypes::Static)->writable(0.0f) =
        std::vector<V3f>(5, V3f(1.0f, 2.0f, 3.0f));
    // The second curve claims more points than "P" holds.
    fibres->addAttribute<int>("numVertices", ZK::AttributeTypes::Uniform, 0, ZK::AttributeTypes::Static)
        ->writable(0.0f) = {3, 4};
    MGeometry geometry;
    MHWRender::MIndexBuffer const* const indices =
        ZK::populateOverrideCurves(fibres.get(), stream, requirements, geometry);
    ASSERT_NE(indices, nullptr);
    // The first curve uses points 0 to 2, which gives 2 segments and 4 indices. The second would
    // need points 3 to 6, but the last point is number 4, so the whole curve is dropped.
    EXPECT_EQ(indices->size(), 4u) << "only the curve within the points";
    ASSERT_EQ(geometry.vertexBufferCount(), 2) << "one buffer per asked role of the stream";
    EXPECT_EQ(geometry.vertexBuffer(0)->vertexCount(), 5u);
    // The object has no width attribute, so each vertex gets the default. Entry 4 is the last of
    // the five and belongs to the dropped curve, so the buffer covers all points and not just the
    // drawn ones.
    EXPECT_EQ(static_cast<float const*>(geometry.vertexBuffer(1)->map())[4], 0.015f) << "the default width";

    // This object has points but no numVertices attribute, so nothing says how the points form
    // curves.
    auto bare = std::make_shared<ZK::GeoObject>("bare", ZK::GeometryType::Fibres);
    bare->addAttribute<V3f>("P", ZK::AttributeTypes::Vertex, 0, ZK::AttributeTypes::Static)->writable(0.0f) =
        std::vector<V3f>(2);
    // Passed to both calls that return null. The count at the end shows that neither added a
    // buffer before giving up.
    MGeometry nothing;
    EXPECT_EQ(ZK::populateOverrideCurves(bare.get(), stream, requirements, nothing), nullptr);
    EXPECT_EQ(ZK::populateOverrideCurves(nullptr, stream, requirements, nothing), nullptr);
    EXPECT_EQ(nothing.vertexBufferCount(), 0);
}
