// The groom's vertices through the host's surface-shape interface: "cv"
// component names in a selection list, moves by the host's transform tools
// and their undo, control-point plugs and the point iterator.
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <maya/MDagPath.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MIntArray.h>
#include <maya/MMatrix.h>
#include <maya/MPointArray.h>
#include <maya/MPxGeometryIterator.h>
#include <maya/MSelectionList.h>
#include <maya/MTransformationMatrix.h>

#include "groom_test_support.h"

using Imath::V3f;

// Populates a fresh groom for each test, then reaches its vertices by component name, by transform
// matrix, by plug and by iterator, comparing vertices() before and after. The four routes share
// one flat vertex index: global() computes it from a strand and a vertex, and select() returns it
// for a name. The component that select() hands back then goes into the transform, plug and
// iterator calls. Strand 2 is the usual subject and strand 3 the neighbour that has to stay still.
class GroomComponents : public GroomScene
{
protected:
    void SetUp() override
    {
        GroomScene::SetUp();
        populate();
        // The tests index strands 2 and 3, so the fixture stops here before an index could run
        // past the end.
        ASSERT_GT(output()->strands.size(), 3u);
        count = static_cast<int>(output()->strands[2].positions.size());
        // Vertex 2 has to exist: "cv[2][1:2]" selects it, and "cv[2][2:1]" is meant to be refused
        // for its reversed order alone, not for a vertex out of range.
        ASSERT_GE(count, 3);
    }

    // The global index of vertex v of strand s.
    int global(int s, int v)
    {
        // The call's own result is not looked at, so pass only a strand and vertex that exist.
        int index = 0;
        output()->strandToPointIndex(s, v, index);
        return index;
    }

    // The components a name selects (empty when refused) and the status.
    std::vector<int> select(std::string const& name, MStatus& status, MObject* component = nullptr)
    {
        MSelectionList list;
        // The host hands the name to the shape for matching, so a refusal by the groom arrives
        // here as a failed status.
        status = list.add(MString(name.c_str()));
        std::vector<int> out;
        if (!status || list.length() != 1)
            return out;
        MDagPath path;
        MObject chosen;
        list.getDagPath(0, path, chosen);
        // A single-indexed component type: the name carries two indices, strand and vertex, but
        // each element is one flat index.
        EXPECT_EQ(chosen.apiType(), MFn::kCurveCVComponent);
        MIntArray elements;
        MFnSingleIndexedComponent(chosen).getElements(elements);
        for (unsigned int i = 0; i < elements.length(); ++i)
            out.push_back(elements[i]);
        // Reached only when the name was accepted; after a refusal the caller's object stays as it
        // was.
        if (component)
            *component = chosen;
        return out;
    }

    int count = 0; // vertices of strand 2
};

TEST_F(GroomComponents, CvNamesSelectVerticesByStrandAndVertex)
{
    std::string const last = std::to_string(count - 1);
    struct Case
    {
        std::string name;
        bool ok;
        // Left empty with ok set, it stands for every vertex of strand 2.
        std::vector<std::pair<int, int>> vertices; // (strand, vertex)
    };
    // A range is refused whole rather than clipped: with five vertices, [0:4] selects all five and
    // [0:5] selects nothing.
    std::vector<Case> const cases = {
        {"groom.cv[2][0:" + last + "]", true, {}},
        {"groom.cv[2][1]", true, {{2, 1}}},
        {"groom.cv[1:2][0]", true, {{1, 0}, {2, 0}}},
        {"groom.cv[2][0:" + std::to_string(count) + "]", false, {}},
        {"groom.cv[3:2][0]", false, {}},
        {"groom.cv[2][2:1]", false, {}},
        {"groom.cv[100000][0]", false, {}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        MStatus status;
        std::vector<int> const selected = select(c.name, status);
        EXPECT_EQ(static_cast<bool>(status), c.ok);
        std::vector<int> expected;
        if (c.ok && c.vertices.empty())
            for (int v = 0; v < count; ++v)
                expected.push_back(global(2, v));
        for (auto const& sv : c.vertices)
            expected.push_back(global(sv.first, sv.second));
        // The comparison depends on order, so expected lists strands and vertices in rising order.
        // A refused name gives an empty list on both sides.
        EXPECT_EQ(selected, expected);
    }
    // Plug names on the groom are still plugs.
    MSelectionList plugs;
    EXPECT_TRUE(plugs.add("groom.controlPoints[4].yValue"));
    EXPECT_TRUE(plugs.add("groom.update"));
}

TEST_F(GroomComponents, MovesLeaveRootsAndRestoringPointsUndoes)
{
    std::vector<V3f> const before = vertices();
    MStatus status;
    MObject component;
    select("groom.cv[2][0:" + std::to_string(count - 1) + "]", status, &component);
    ASSERT_TRUE(status);
    MObjectArray components;
    components.append(component);
    MMatrix side;
    // An MMatrix starts as the identity and keeps its translation in row 3, so this is a shift of
    // 0.5 along x.
    side(3, 0) = 0.5;
    MPointArray cache;
    std::size_t const undos = groom->undoCount();
    groom->transformUsing(side, components, MPxSurfaceShape::kSavePoints, &cache);
    // One point comes back although at least three vertices are selected, so the cache is no list
    // of the old positions. The undo count rising by one goes with it.
    EXPECT_EQ(cache.length(), 1u);
    EXPECT_EQ(groom->undoCount(), undos + 1);

    std::vector<V3f> const moved = vertices();
    ASSERT_EQ(moved.size(), before.size());
    int const root = global(2, 0);
    EXPECT_EQ(moved[static_cast<std::size_t>(root)], before[static_cast<std::size_t>(root)]) << "the root stays";
    // The margin asks only that the tip clearly follows; it does not claim the full 0.5, since the
    // root is held.
    EXPECT_GT(moved[static_cast<std::size_t>(global(2, count - 1))].x,
              before[static_cast<std::size_t>(global(2, count - 1))].x + 0.1f);
    EXPECT_EQ(moved[static_cast<std::size_t>(global(3, 1))], before[static_cast<std::size_t>(global(3, 1))])
        << "other strands stay";

    // The identity matrix shows that restoring takes nothing from the matrix: the old points
    // return exactly.
    groom->transformUsing(MMatrix(), components, MPxSurfaceShape::kRestorePoints, &cache);
    EXPECT_EQ(vertices(), before);

    // The whole groom moves, roots included.
    MMatrix up;
    up(3, 1) = 0.5;
    // An empty component list means the whole shape. The comparison with before holds only because
    // the restore above has put every point back.
    groom->transformUsing(up, MObjectArray());
    std::vector<V3f> const all = vertices();
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_NEAR(all[i].y, before[i].y + 0.5f, 1e-5f) << i;
}

TEST_F(GroomComponents, ControlPointPlugsAndTheIteratorReadAndWriteVertices)
{
    // The logical index of a controlPoints element is the flat vertex index.
    int const g = global(2, 1);
    V3f const before = vertices()[static_cast<std::size_t>(g)];
    std::string const plug = "groom.controlPoints[" + std::to_string(g) + "]";
    EXPECT_NEAR(std::stod(run("getAttr " + plug + ".xValue")), before.x, 1e-5);
    run("setAttr " + plug + ".yValue 3");
    V3f const after = vertices()[static_cast<std::size_t>(g)];
    EXPECT_NEAR(after.y, 3.0f, 1e-5f);
    EXPECT_NEAR(after.x, before.x, 1e-5f) << "only y changes";
    EXPECT_NEAR(after.z, before.z, 1e-5f);

    // componentToPlugs names one control point per element.
    MStatus status;
    MObject component;
    std::vector<int> const chosen = select("groom.cv[2][1:2]", status, &component);
    MSelectionList plugs;
    groom->componentToPlugs(component, plugs);
    ASSERT_EQ(plugs.length(), 2u);
    MPlug element;
    plugs.getPlug(1, element);
    // Plugs come in element order, so the second plug belongs to the second chosen vertex.
    EXPECT_EQ(static_cast<int>(element.logicalIndex()), chosen[1]);

    // Every vertex, then the chosen ones; setPoint writes placed positions.
    MObjectArray none;
    MObject noComponent;
    // A null component asks for all vertices. The unique_ptr deletes the iterator at the end of
    // the test.
    std::unique_ptr<MPxGeometryIterator> all(groom->geometryIteratorSetup(none, noComponent));
    ASSERT_TRUE(all);
    EXPECT_EQ(all->iteratorCount(), static_cast<int>(output()->totalPointCount()));
    std::vector<V3f> const points = vertices();
    int visited = 0;
    for (all->reset(); !all->isDone(); all->next(), ++visited)
    {
        MPoint const p = all->point();
        // Guards the lookup below; a negative index would turn into a huge unsigned number and
        // fail here too.
        ASSERT_LT(static_cast<std::size_t>(all->index()), points.size());
        EXPECT_NEAR(p.y, points[static_cast<std::size_t>(all->index())].y, 1e-6);
    }
    EXPECT_EQ(visited, all->iteratorCount());

    std::unique_ptr<MPxGeometryIterator> some(groom->geometryIteratorSetup(none, component));
    std::vector<int> indices;
    for (some->reset(); !some->isDone(); some->next())
    {
        indices.push_back(some->index());
        // Writing during the walk must not disturb it, which the comparison of indices with chosen
        // confirms.
        some->setPoint(MPoint(1.0, 2.0, 3.0));
    }
    EXPECT_EQ(indices, chosen);
    std::vector<V3f> const written = vertices();
    for (int i : chosen)
    {
        EXPECT_NEAR(written[static_cast<std::size_t>(i)].x, 1.0f, 1e-5f);
        EXPECT_NEAR(written[static_cast<std::size_t>(i)].z, 3.0f, 1e-5f);
    }

    EXPECT_TRUE(groom->getComponentSelectionMask().type() == MSelectionMask::kSelectCVs);
    MObjectArray cvs;
    cvs.append(component);
    EXPECT_TRUE(groom->match(MSelectionMask(MSelectionMask::kSelectCVs), cvs));
    // With vertices given, only the CV mask matches; with an empty list, the surface mask does, as
    // for the whole shape.
    EXPECT_FALSE(groom->match(MSelectionMask(MSelectionMask::kSelectSurfaces), cvs));
    EXPECT_TRUE(groom->match(MSelectionMask(MSelectionMask::kSelectSurfaces), MObjectArray()));
}

TEST_F(GroomComponents, SoftSelectionMovesEachVertexByItsWeight)
{
    // Root of strand 2 at half influence, its tip fully, vertex 1 of strand 3
    // not at all.
    MFnSingleIndexedComponent fn;
    MObject const component = fn.create(MFn::kCurveCVComponent);
    fn.addElement(global(2, 0));
    fn.addElement(global(2, count - 1));
    fn.addElement(global(3, 1));
    // The first argument is the element's place in the component, not its flat index, so the
    // weights follow the order of the addElement calls above.
    fn.setWeight(0, MWeight(0.5f));
    fn.setWeight(1, MWeight(1.0f));
    fn.setWeight(2, MWeight(0.0f));
    ASSERT_TRUE(fn.hasWeights());
    MObjectArray components;
    components.append(component);

    std::vector<V3f> const before = vertices();
    MMatrix shift;
    shift(3, 0) = 1.0;
    MPointArray cache;
    groom->weightedTransformUsing(MTransformationMatrix(shift), nullptr, components, MPxSurfaceShape::kSavePoints,
                                  &cache, nullptr);
    EXPECT_EQ(cache.length(), 1u);
    std::vector<V3f> const moved = vertices();
    auto at = [&](std::vector<V3f> const& points, int s, int v) { return points[std::size_t(global(s, v))]; };
    // Unlike a plain move, which holds the root, a weighted one shifts it: 1.0 times 0.5 gives
    // 0.5.
    EXPECT_NEAR(at(moved, 2, 0).x, at(before, 2, 0).x + 0.5f, 1e-5f) << "roots move with their influence";
    EXPECT_GT(at(moved, 2, count - 1).x, at(before, 2, count - 1).x + 0.4f);
    // Only vertex 1 of strand 3 is in the component, but the whole strand is checked, so a zero
    // weight must not disturb its other vertices either.
    for (int v = 0; v < static_cast<int>(output()->strands[3].positions.size()); ++v)
        EXPECT_EQ(at(moved, 3, v), at(before, 3, v)) << "zero influence: strand 3 stays";

    // The same shift is passed again and must not be applied a second time.
    groom->weightedTransformUsing(MTransformationMatrix(shift), nullptr, components,
                                  MPxSurfaceShape::kRestorePoints, &cache, nullptr);
    EXPECT_EQ(vertices(), before);

    // Half of a quarter turn about z is an eighth of a turn.
    MMatrix turn;
    // The rows are the images of the axes: x goes to y and y to -x, a quarter turn.
    turn(0, 0) = 0.0;
    turn(0, 1) = 1.0;
    turn(1, 0) = -1.0;
    turn(1, 1) = 0.0;
    MMatrix const half = MTransformationMatrix(turn).asMatrix(0.5);
    // The weight scales the angle, giving cos 45 = 0.7071. Blending the matrix entries with the
    // identity would give (1 + 0) / 2 = 0.5 instead.
    EXPECT_NEAR(half(0, 0), std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(half(0, 1), std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(half(2, 2), 1.0, 1e-9);
}
