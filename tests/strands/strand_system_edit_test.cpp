// Adding, deleting and mirroring strands with their attribute rows; spatial
// picks; the system bounding box; the length constraint.
#include "strand_fixtures.h"

#include "geometry/zkGeoTriMeshFn.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace strandtest;

// A strand of n vertices gives n - 1 lengths. Starting at 1 makes an empty or single-vertex strand
// return an empty list instead of reading before the first vertex.
std::vector<float> segmentLengthsOf(zkQuorStrand const& strand)
{
    std::vector<float> lengths;
    for (std::size_t i = 1; i < strand.positions.size(); ++i)
        lengths.push_back((strand.positions[i] - strand.positions[i - 1]).length());
    return lengths;
}

// Yields an empty vector when the typed lookup finds nothing, so a test that indexes into the
// result depends on the row being there.
template <typename T>
std::vector<T> rowsOf(zkQuorStrandSystem const& system, std::string const& name)
{
    auto attribute = system.strandAttributes.getAttributeAs<T>(name);
    return attribute ? attribute->readable(attribute->time()) : std::vector<T>();
}

// Writes straight into the system's attribute table and does not check the row count, so callers
// must pass exactly one value per strand.
template <typename T>
void setRows(zkQuorStrandSystem& system, std::string const& name, std::vector<T> const& values)
{
    auto attribute = system.strandAttributes.addAttribute<T>(name, AT::Uniform, 0, AT::Static);
    attribute->writable(attribute->time()) = values;
}

TEST(StrandSystemEdit, AddStrandGrowsInSegments)
{
    zkQuorStrandSystem system(nullptr);
    // Added while there are no strands, so it starts with no rows. The strand added next must
    // bring its own row, which is 0 because there is no neighbour to blend from.
    system.addAttribute("weight");
    system.addStrand(V3f(0, 0, 0), V3f(0, 1, 0), 1.0f, 0.3f, true, 0.5f, true);
    ASSERT_EQ(system.strands.size(), 1u);
    std::vector<float> const lengths = segmentLengthsOf(system.strands[0]);
    // Length 1.0 in steps of 0.3 gives three full segments and a last one of 0.1, so the tip lands
    // on the requested length and not on a multiple of the step.
    ASSERT_EQ(lengths.size(), 4u);
    EXPECT_NEAR(lengths[0], 0.3f, 1e-6f);
    EXPECT_NEAR(lengths[3], 0.1f, 1e-6f);
    EXPECT_NEAR(system.strands[0].positions.back().y, 1.0f, 1e-6f);
    EXPECT_EQ(system.strands[0].surfaceNormal, V3f(0, 1, 0));
    EXPECT_EQ(system.strands[0].owner, &system);
    EXPECT_EQ(rowsOf<float>(system, "weight"), std::vector<float>{0.0f});

    // A step of zero or less can never cover the length, so only the root vertex is expected. Both
    // passes use the same root, which a minimum distance of 0 permits.
    for (float segment : {0.0f, -1.0f})
    {
        system.addStrand(V3f(5, 0, 0), V3f(0, 1, 0), 1.0f, segment, false, 0.0f, true);
        EXPECT_EQ(system.strands.back().positions.size(), 1u);
    }
}

TEST(StrandSystemEdit, AddStrandBlendsItsNeighbours)
{
    zkQuorStrandSystem system(strandsObject({3, 3}));
    // Two neighbours at the same distance from the new root.
    system.strands[0].setAllRawPositions({V3f(-1, 0, 0), V3f(-1, 1, 0), V3f(-1, 2, 0)});
    system.strands[1].setAllRawPositions({V3f(1, 0, 0), V3f(1, 2, 0), V3f(1, 4, 0)});
    // The fixture put these roots at x = 0 and x = 1. Moving them to -1 and 1 leaves both at
    // distance 1 from the new root, so each neighbour weighs one half.
    system.strands[0].root = V3f(-1, 0, 0);
    system.strands[1].root = V3f(1, 0, 0);
    setRows<int>(system, "count", {3, 3});
    setRows<float>(system, "width", {1, 3});
    setRows<V3f>(system, "tint", {V3f(0), V3f(2)});
    system.addStrand(V3f(0, 0, 0), V3f(0, 1, 0), 10.0f, 0.5f, true, 0.0f, true);
    ASSERT_EQ(system.strands.size(), 3u);
    // The neighbours are 2 and 4 long, so the blend 0.5 * 2 + 0.5 * 4 = 3 replaces the 10 that was
    // asked for.
    EXPECT_NEAR(system.strands[2].length, 3.0f, 1e-5f);
    // Half of 3 is 1.5, cut to 1; adding the other 1.5 gives 2.5, cut to 2. Truncating only the
    // final sum would give 3.
    EXPECT_EQ(rowsOf<int>(system, "count")[2], 2); // truncated after each neighbour
    EXPECT_FLOAT_EQ(rowsOf<float>(system, "width")[2], 2.0f);
    EXPECT_EQ(rowsOf<V3f>(system, "tint")[2], V3f(1));
    // A new root makes any search tree built earlier stale, so none may be left after the add.
    EXPECT_FALSE(system.rootKdTree);

    // Every weight zero (the new normal faces away): the length asked for stays.
    system.addStrand(V3f(0, 0, 1), V3f(0, -1, 0), 1.5f, 0.5f, true, 0.0f, true);
    EXPECT_NEAR(system.strands[3].length, 1.5f, 1e-5f);
}

TEST(StrandSystemEdit, AddStrandMinimumDistance)
{
    zkQuorStrandSystem system(strandsObject({2}));
    // The only root is at x = 0 and the minimum distance is 0.5: 0.4 is refused, while 0.6 below
    // is accepted.
    system.addStrand(V3f(0.4f, 0, 0), V3f(0, 1, 0), 1.0f, 0.5f, false, 0.5f, true);
    EXPECT_EQ(system.strands.size(), 1u);
    system.addStrand(V3f(0.6f, 0, 0), V3f(0, 1, 0), 1.0f, 0.5f, false, 0.5f, true);
    EXPECT_EQ(system.strands.size(), 2u);
}

TEST(StrandSystemEdit, CreateStrandsAtMeshPoints)
{
    // Two cells per side give 3 x 3 = 9 points, spaced 1 apart.
    auto mesh = gridMesh(2, 2.0f);
    zkQuorStrandSystem system(nullptr);
    system.setSurface(std::make_shared<ZK::GeoTriMeshFn>(mesh, "P", "N"), true);
    ASSERT_TRUE(system.surface);
    system.createStrandsAtAllMeshPoints(1.0f, 0.5f, false);
    EXPECT_EQ(system.strands.size(), 9u);
    for (zkQuorStrand const& strand : system.strands)
    {
        EXPECT_GE(strand.face, 0);
        // Length 1 in steps of 0.5 makes two segments, hence three vertices.
        EXPECT_EQ(strand.positions.size(), 3u);
    }
    system.createStrandsAtAllMeshPoints(1.0f, 0.5f, true);
    // A second pass over the same points must not leave two strands on one point, which would make
    // eighteen.
    EXPECT_EQ(system.strands.size(), 9u);

    zkQuorStrandSystem brushed(nullptr);
    brushed.setSurface(std::make_shared<ZK::GeoTriMeshFn>(mesh, "P", "N"), true);
    V3f center(0, 0, 0), facing(0, 1, 0), away(0, -1, 0);
    float radius = 1.1f;
    // The mesh normals point up, so a brush normal pointing down rejects every point in reach.
    brushed.createStrandsAtMeshPointsInRadius(center, away, radius, 1.0f, 0.5f, false);
    EXPECT_EQ(brushed.strands.size(), 0u);
    brushed.createStrandsAtMeshPointsInRadius(center, facing, radius, 1.0f, 0.5f, false);
    // Radius 1.1 reaches the neighbours at distance 1 but not the diagonal point at about 1.41.
    EXPECT_EQ(brushed.strands.size(), 3u); // (0,0,0), (1,0,0), (0,0,1)
    brushed.createStrandsAtMeshPointsInRadius(center, facing, radius, 1.0f, 0.5f, false);
    // Repeating the stroke adds nothing, because those points already carry strands.
    EXPECT_EQ(brushed.strands.size(), 3u);
}

TEST(StrandSystemEdit, DeleteStrandsKeepsRowsInStep)
{
    zkQuorStrandSystem system(strandsObject({2, 2, 2, 2, 2}));
    // Each width equals its strand's index, so the surviving values show which rows were kept.
    setRows<float>(system, "width", {0, 1, 2, 3, 4});
    setRows<int>(system, "id", {10, 11, 12, 13, 14});
    // Builds the tree first; otherwise the later check that deletion drops it would prove nothing.
    system.getKdTree();
    // Index 99 is past the end and must be skipped without disturbing the valid deletions.
    std::set<unsigned long> doomed{1, 3, 99};
    system.deleteStrands(doomed);
    ASSERT_EQ(system.strands.size(), 3u);
    EXPECT_EQ(system.strands[1].positions[0], V3f(2, 0, 0));
    EXPECT_EQ(rowsOf<float>(system, "width"), (std::vector<float>{0, 2, 4}));
    EXPECT_EQ(rowsOf<int>(system, "id"), (std::vector<int>{10, 12, 14}));
    EXPECT_FALSE(system.rootKdTree);
    system.deleteStrand(0);
    system.deleteStrand(50);
    // Only former strand 0 went; index 50 is out of range and changes nothing.
    EXPECT_EQ(rowsOf<float>(system, "width"), (std::vector<float>{2, 4}));
}

TEST(StrandSystemEdit, MirrorStrand)
{
    zkQuorStrandSystem system(strandsObject({2}));
    system.strands[0].setAllRawPositions({V3f(1, 0, 0), V3f(2, 1, 0)});
    // Deliberately not unit length: mirroring flips just the x component and does not normalise.
    system.strands[0].surfaceNormal = V3f(1, 1, 0);
    setRows<V3f>(system, "tint", {V3f(1, 2, 3)});
    setRows<float>(system, "width", {0.5f});
    system.mirrorStrand(0, 0);
    ASSERT_EQ(system.strands.size(), 2u);
    zkQuorStrand const& mirrored = system.strands[1];
    EXPECT_EQ(mirrored.positions, (std::vector<V3f>{V3f(-1, 0, 0), V3f(-2, 1, 0)}));
    EXPECT_EQ(mirrored.root, V3f(-1, 0, 0));
    EXPECT_EQ(mirrored.surfaceNormal, V3f(-1, 1, 0));
    // The mirrored root has no known place on the surface, so the copy is not bound to a face.
    EXPECT_EQ(mirrored.face, -1);
    // Rows are copied as they are. Even a vector attribute is treated as plain data and not
    // reflected.
    EXPECT_EQ(rowsOf<V3f>(system, "tint")[1], V3f(1, 2, 3));
    EXPECT_EQ(rowsOf<float>(system, "width")[1], 0.5f);
    // Strand 7 does not exist, and 3 is not one of the axes 0 to 2, so neither call adds a strand.
    system.mirrorStrand(7, 0);
    system.mirrorStrand(0, 3);
    EXPECT_EQ(system.strands.size(), 2u);
    std::set<unsigned long> both{0, 1};
    // These strands lie in the plane z = 0, so mirroring along z puts the copies on top of the
    // originals. They are added all the same.
    system.mirrorStrands(both, 2);
    EXPECT_EQ(system.strands.size(), 4u);
    EXPECT_EQ(rowsOf<float>(system, "width").size(), 4u);
}

TEST(StrandSystemEdit, PicksAndBounds)
{
    zkQuorStrandSystem system(strandsObject({3, 3, 3}));
    system.strands[1].surfaceNormal = V3f(0, -1, 0);
    system.strands[2].placementTranslation = V3f(0, 0, 5);

    std::vector<ZK::TDistancedIndex<float>> found;
    V3f facing(0, 1, 0);
    // The roots at x = 0 and x = 1 are both 0.5 away. The one whose normal opposes the query
    // normal stays in the result, but with weight 0.
    system.getPointsInRadius(V3f(0.5f, 0, 0), 0.75f, found, &facing);
    ASSERT_EQ(found.size(), 2u);
    for (auto const& entry : found)
        EXPECT_EQ(entry.weight, entry.index == 0 ? 1.0f : 0.0f);

    Imath::Box3f box = system.boundingBox();
    EXPECT_EQ(box.min, V3f(0, 0, 0));
    // The 5 in z comes from the placement of strand 2, so the box is built from placed vertices,
    // not raw ones.
    EXPECT_EQ(box.max, V3f(2, 2, 5));

    // Ray picks: the nearest strand box along the ray wins.
    system.strands[0].placementTranslation = V3f(2, 0, 10);
    V3f hit;
    EXPECT_TRUE(system.intersects(V3f(2, 1, 20), V3f(0, 0, -1), hit));
    // Strand 0 now stands at z = 10 and strand 2 at z = 5. A ray coming down from z = 20 meets
    // strand 0 first.
    EXPECT_EQ(hit, V3f(2, 1, 10));
    EXPECT_FALSE(system.intersects(V3f(50, 50, 50), V3f(0, 0, 1), hit));

    std::set<unsigned long> picked;
    // Unlike the ray pick, this collects every strand along the line. The last argument lets
    // back-facing strands count as well.
    EXPECT_TRUE(system.intersectsBoundingBox(V3f(2, 1, 20), V3f(2, 1, 0), picked, true));
    EXPECT_EQ(picked, (std::set<unsigned long>{0, 2}));
    // Looking down, a strand whose normal points down is back-facing.
    EXPECT_FALSE(system.intersectsBoundingBox(V3f(1, 10, 0), V3f(1, 0, 0), picked, false));
    // The set still held 0 and 2 from the pick before, so a box pick replaces its contents even
    // when it finds nothing.
    EXPECT_TRUE(picked.empty());
    EXPECT_TRUE(system.intersectsBoundingBox(V3f(1, 10, 0), V3f(1, 0, 0), picked, true));
    EXPECT_EQ(picked, (std::set<unsigned long>{1}));
    EXPECT_TRUE(system.intersectsBoundingBox(V3f(2, 10, 5), V3f(2, 0, 5), picked, false));
    EXPECT_EQ(picked, (std::set<unsigned long>{2}));

    // Cylinders add to what the set holds.
    std::set<unsigned long> inside{7};
    EXPECT_TRUE(system.pointsInCylinder(V3f(2, 5, 5), V3f(2, -5, 5), 0.1f, inside, false));
    EXPECT_EQ(inside, (std::set<unsigned long>{2, 7}));
    inside = {7};
    // This cylinder touches no strand, yet the result is true because the set still holds 7: the
    // return value tells whether the set is non-empty, not whether this call added anything.
    EXPECT_TRUE(system.pointsInCylinder(V3f(50, 0, 0), V3f(60, 0, 0), 0.1f, inside, true));
    EXPECT_EQ(inside, (std::set<unsigned long>{7}));
    inside.clear();
    EXPECT_FALSE(system.pointsInCylinder(V3f(1, 5, 0), V3f(1, -5, 0), 0.1f, inside, false));
    // Seen from below, the strand with the downward normal is front-facing, so reversing the axis
    // turns the miss above into a hit.
    EXPECT_TRUE(system.pointsInCylinder(V3f(1, -5, 0), V3f(1, 5, 0), 0.1f, inside, false));
    EXPECT_EQ(inside, (std::set<unsigned long>{1}));
    inside.clear();
    // The cylinder ends at y = 3, above the strand's tip at y = 2, so it is finite and does not
    // extend past its end points.
    EXPECT_FALSE(system.pointsInCylinder(V3f(2, 5, 5), V3f(2, 3, 5), 0.1f, inside, true));

    // The box takes in the surface.
    system.setSurface(std::make_shared<ZK::GeoTriMeshFn>(gridMesh(1, 10.0f, -1.0f), "P", "N"), true);
    EXPECT_EQ(system.boundingBox().max.x, 10.0f);
    EXPECT_EQ(system.boundingBox().min.y, -1.0f);

    zkQuorStrandSystem empty(nullptr);
    // The list still holds the two entries found earlier; the query must clear it even on a system
    // with no strands.
    empty.getPointsInRadius(V3f(0), 1.0f, found, nullptr);
    EXPECT_TRUE(found.empty());
    EXPECT_TRUE(empty.boundingBox().isEmpty());
    EXPECT_FALSE(empty.intersects(V3f(0), V3f(0, 0, 1), hit));
}

TEST(StrandSystemEdit, LengthConstraint)
{
    zkQuorStrandSystem system(strandsObject({3}));
    zkQuorStrand& strand = system.strands[0];
    // Prepares the curve so that the last check can show the constraint marks it out of date.
    strand.prepareCurve();
    strand.positions[1] = V3f(2, 0, 0);
    strand.positions[2] = V3f(2, 1, 0);
    system.applyConstraints();
    EXPECT_EQ(strand.positions[0], V3f(0, 0, 0));
    EXPECT_EQ(strand.positions[1], V3f(1, 0, 0));
    // The first segment shrinks from 2 back to its original 1. The second keeps its edited
    // direction, straight up, and is re-attached to the moved vertex; aiming at the old position
    // of the last vertex would tilt it.
    EXPECT_EQ(strand.positions[2], V3f(1, 1, 0));
    EXPECT_FALSE(strand.curvePrepared);
}

} // namespace
