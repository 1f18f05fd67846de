// Strand systems on a surface: binding and following a deforming mesh, the
// deformed surface, keeping strands on it, and the operations that need a
// surface when there is none.
#include "strand_fixtures.h"

#include "cancelled_evaluation.h"

#include "geometry/zkGeoTriMeshFn.h"

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include <atomic>
#include <cmath>
#include <set>

namespace
{

using namespace strandtest;

void expectNear(V3f const& a, V3f const& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// A function set over the rest pose of mesh, with its deformation built.
std::shared_ptr<ZK::GeoTriMeshFn> restSurface(std::shared_ptr<ZK::GeoObject> const& mesh)
{
    bool const rest = mesh->hasAttribute("Pundef") && mesh->hasAttribute("Nundef");
    auto fn = std::make_shared<ZK::GeoTriMeshFn>(mesh, rest ? "Pundef" : "P", rest ? "Nundef" : "N");
    fn->buildTransforms();
    return fn;
}

// Groom strands of two vertices standing up at the given roots.
std::shared_ptr<ZK::GeoObject> groomAt(std::vector<V3f> const& roots, int systemType = 0)
{
    auto object = std::make_shared<ZK::GeoObject>("groom", ZK::GeometryType::Strands);
    std::vector<V3f> P, N;
    for (V3f const& r : roots)
    {
        P.push_back(r);
        P.push_back(r + V3f(0, 1, 0));
        N.emplace_back(0, 1, 0);
    }
    setValues(*object, "P", P, AT::Vertex, AT::Dynamic);
    setValues(*object, "N", N, AT::Uniform, AT::Dynamic);
    setValues(*object, "numVertices", std::vector<int>(roots.size(), 2));
    setValues(*object, "system_type", std::vector<int>{systemType}, AT::Constant);
    return object;
}

// Gives the mesh a rest pose equal to its present pose, then moves the present
// pose by transform (points) and its rotation part (normals).
void deform(ZK::GeoObject& mesh, Imath::M44f const& transform)
{
    std::vector<V3f> P = valuesOf<V3f>(mesh, "P");
    std::vector<V3f> N = valuesOf<V3f>(mesh, "N");
    setValues(mesh, "Pundef", P, AT::Vertex, AT::Dynamic);
    setValues(mesh, "Nundef", N, AT::Vertex, AT::Dynamic);
    for (V3f& p : P)
        p = p * transform;
    for (V3f& n : N)
        transform.multDirMatrix(V3f(n), n);
    setValues(mesh, "P", P, AT::Vertex, AT::Dynamic);
    setValues(mesh, "N", N, AT::Vertex, AT::Dynamic);
}

TEST(StrandSystemSurface, BindsRootsToTheRestSurface)
{
    auto mesh = gridMesh(4, 4.0f);
    zkQuorStrandSystem system(groomAt({V3f(1.5f, 0.5f, 1.5f), V3f(2.0f, 0.0f, 3.0f)}));
    system.setSurface(restSurface(mesh), false);
    ASSERT_TRUE(system.surface);
    zkQuorStrand const& above = system.strands[0];
    EXPECT_GE(above.face, 0);
    expectNear(above.placementTranslation, V3f(0, -0.5f, 0));
    expectNear(above.staticOffset, V3f(0, -0.5f, 0));
    EXPECT_NEAR(above.s, 1.5f / 4.0f, 1e-5f);
    EXPECT_NEAR(above.t, 1.5f / 4.0f, 1e-5f);
    expectNear(above.deformedNormal, V3f(0, 1, 0));
    // No rest pose: a pure translation onto the surface.
    EXPECT_EQ(above.placementRotation, Imath::M33f());
    expectNear(above.getDeformedPosition(0), V3f(1.5f, 0, 1.5f));
    zkQuorStrand const& on = system.strands[1];
    expectNear(on.placementTranslation, V3f(0.0f));
    // Grooms keep the normal they were read with.
    EXPECT_EQ(on.surfaceNormal, V3f(0, 1, 0));
}

// The strand system keeps its binding to the surface and its root trees for
// later work, also when the evaluation that built them is being cancelled by
// a failing node elsewhere: every strand is bound and every root indexed.
TEST(StrandSystemSurface, BindsAndIndexesEveryRootInACancelledEvaluation)
{
    auto mesh = gridMesh(8, 8.0f);
    std::vector<V3f> roots;
    for (int i = 0; i < 2000; ++i)
        roots.emplace_back(0.5f + float(i % 50) * 0.14f, 0.25f, 0.5f + float(i / 50) * 0.175f);
    auto bind = [&](zkQuorStrandSystem& system) {
        system.setSurface(restSurface(mesh), false);
        system.getKdTree();
        system.getKdTree_r();
    };
    zkQuorStrandSystem expected(groomAt(roots));
    bind(expected);
    zkQuorStrandSystem cancelled(groomAt(roots));
    ASSERT_TRUE(CancelledEvaluation::run([&] { bind(cancelled); }));

    ASSERT_EQ(cancelled.strands.size(), roots.size());
    for (std::size_t i = 0; i < roots.size(); ++i)
    {
        ASSERT_EQ(cancelled.strands[i].face, expected.strands[i].face) << "strand " << i;
        ASSERT_EQ(cancelled.strands[i].placementTranslation, expected.strands[i].placementTranslation) << i;
    }
    EXPECT_EQ(cancelled.rootPoints, expected.rootPoints);
    EXPECT_EQ(cancelled.deformedRootPoints, expected.deformedRootPoints);
    std::vector<ZK::TDistancedIndex<float>> near;
    cancelled.getKdTree()->radiusQuery(cancelled.rootPoints.back(), 1e-3f, near);
    EXPECT_FALSE(near.empty());
}

TEST(StrandSystemSurface, GuidesReachTheSurfaceOnlyThroughThePlacement)
{
    auto mesh = gridMesh(2, 2.0f);
    auto normals = mesh->getAttributeAs<V3f>("N");
    for (V3f& n : normals->writable(normals->time()))
        n = V3f(0, 2, 0); // unnormalised on purpose
    zkQuorStrandSystem guides(groomAt({V3f(0.5f, 0.25f, 0.5f)}, 1));
    guides.strands[0].surfaceNormal = V3f(1, 0, 0);
    guides.setSurface(restSurface(mesh), false);
    EXPECT_EQ(guides.strands[0].staticOffset, V3f(0.0f));
    expectNear(guides.strands[0].placementTranslation, V3f(0, -0.25f, 0));
    expectNear(guides.strands[0].surfaceNormal, V3f(0, 1, 0));
}

TEST(StrandSystemSurface, StrandsFollowTheDeformingMesh)
{
    auto mesh = gridMesh(4, 4.0f);
    Imath::M44f move;
    move.setTranslation(V3f(0, 1, 2));
    deform(*mesh, move);
    zkQuorStrandSystem system(groomAt({V3f(1.25f, 0.0f, 2.5f), V3f(3.0f, 0.2f, 1.0f)}));
    system.setSurface(restSurface(mesh), true);
    for (zkQuorStrand const& strand : system.strands)
    {
        ASSERT_GE(strand.face, 0);
        V3f const restRoot(strand.root.x, 0.0f, strand.root.z);
        expectNear(strand.getDeformedPosition(0), restRoot + V3f(0, 1, 2));
        expectNear(strand.getDeformedPosition(1), restRoot + V3f(0, 1, 2) + V3f(0, 1, 0));
    }

    // A rotation of the mesh about z turns the strands with it.
    auto turned = gridMesh(4, 4.0f, 0.0f, "turned");
    Imath::M44f rotation;
    rotation.setEulerAngles(V3f(0, 0, float(M_PI / 2)));
    deform(*turned, rotation);
    zkQuorStrandSystem turning(groomAt({V3f(1.25f, 0.0f, 2.5f)}));
    turning.setSurface(restSurface(turned), true);
    zkQuorStrand const& strand = turning.strands[0];
    V3f const root = V3f(1.25f, 0.0f, 2.5f) * rotation;
    V3f up;
    rotation.multDirMatrix(V3f(0, 1, 0), up);
    expectNear(strand.getDeformedPosition(0), root);
    expectNear(strand.getDeformedPosition(1), root + up);
    // The inverse placement undoes it.
    zkQuorStrand copy = strand;
    copy.setDeformedPosition(1, root + up * 2.0f);
    expectNear(copy.positions[1], V3f(1.25f, 2.0f, 2.5f));
}

TEST(StrandSystemSurface, SameNameWithoutForceKeepsTheSurfaceAndCaches)
{
    auto first = restSurface(gridMesh(2, 2.0f, 0.0f, "body"));
    auto second = restSurface(gridMesh(2, 2.0f, 1.0f, "body"));
    zkQuorStrandSystem system(groomAt({V3f(0.5f, 0.5f, 0.5f)}));
    system.setSurface(first, false);
    auto tree = system.getKdTree();
    system.setSurface(second, false);
    EXPECT_EQ(system.surface, first);
    EXPECT_EQ(system.rootKdTree, tree);
    // With force the new surface replaces it and the caches go.
    system.setSurface(second, true);
    EXPECT_EQ(system.surface, second);
    EXPECT_FALSE(system.rootKdTree);
    expectNear(system.strands[0].getDeformedPosition(0), V3f(0.5f, 1.0f, 0.5f));
    system.updateSurface(true);
    EXPECT_EQ(system.surface, second);
}

TEST(StrandSystemSurface, NullAndEmptyMeshes)
{
    zkQuorStrandSystem system(groomAt({V3f(0.5f, 0.5f, 0.5f)}));
    system.setSurface(nullptr, true);
    EXPECT_FALSE(system.surface);
    auto empty = std::make_shared<ZK::GeoObject>("empty", ZK::GeometryType::Mesh);
    system.setSurface(std::make_shared<ZK::GeoTriMeshFn>(empty, "P", "N"), true);
    EXPECT_FALSE(system.surface);
    EXPECT_EQ(system.strands[0].face, -1);
    EXPECT_FALSE(system.getDeformedObject());
}

TEST(StrandSystemSurface, StrandFacingAwayStaysUnbound)
{
    zkQuorStrandSystem system(groomAt({V3f(0.5f, 0.5f, 0.5f)}));
    system.strands[0].normal = V3f(0, -1, 0);
    system.setSurface(restSurface(gridMesh(2, 2.0f)), false);
    EXPECT_EQ(system.strands[0].face, -1);
    EXPECT_EQ(system.strands[0].placementTranslation, V3f(0.0f));
}

TEST(StrandSystemSurface, ClosestPointOnSurface)
{
    zkQuorStrandSystem system(groomAt({}));
    V3f point, normal(7), bary(7);
    int face = 7;
    system.closestPointOnSurface(V3f(1, 2, 3), point, normal, bary, face, nullptr);
    EXPECT_EQ(point, V3f(1, 2, 3));
    EXPECT_EQ(face, 7);
    system.setSurface(restSurface(gridMesh(2, 2.0f)), false);
    system.closestPointOnSurface(V3f(1, 2, 1.5f), point, normal, bary, face, nullptr);
    expectNear(point, V3f(1, 0, 1.5f));
    EXPECT_GE(face, 0);
}

TEST(StrandSystemSurface, DeformedSurfaceIsBuiltOnceFromManyThreads)
{
    auto mesh = gridMesh(8, 4.0f);
    Imath::M44f move;
    move.setTranslation(V3f(0, 1, 0));
    deform(*mesh, move);
    zkQuorStrandSystem system(groomAt({V3f(1, 0, 1)}));
    system.setSurface(restSurface(mesh), false);
    std::vector<ZK::GeoTriMeshFn*> seen(256, nullptr);
    tbb::parallel_for(std::size_t(0), seen.size(), [&](std::size_t i) { seen[i] = system.getDeformedObject().get(); });
    ASSERT_TRUE(seen[0]);
    for (ZK::GeoTriMeshFn* fn : seen)
        EXPECT_EQ(fn, seen[0]);
    // It reads the present pose.
    EXPECT_NEAR(seen[0]->m_positions[0].y, 1.0f, 1e-6f);
    EXPECT_NE(system.getDeformedObject(), system.surface);
}

TEST(StrandSystemSurface, KeepOnSurfaceLiftsVerticesBelowIt)
{
    zkQuorStrandSystem system(groomAt({V3f(1, 0, 1)}));
    system.setSurface(restSurface(gridMesh(4, 4.0f)), false);
    zkQuorStrand& strand = system.strands[0];
    strand.setAllRawPositions({V3f(1, 0, 1), V3f(2, 0, 1), V3f(3, 0, 1)});
    strand.positions[1] = V3f(2, -0.5f, 1);
    strand.positions[2] = V3f(3, -0.5f, 1);
    strand.keepOnSurface(1, 1);
    EXPECT_NEAR(strand.positions[1].y, 0.0f, 1e-5f);
    EXPECT_NEAR((strand.positions[1] - strand.positions[0]).length(), 1.0f, 1e-5f);
    EXPECT_NEAR((strand.positions[2] - strand.positions[1]).length(), 1.0f, 1e-5f);
    EXPECT_FALSE(strand.curvePrepared);

    // A strand above the surface is left alone.
    zkQuorStrandSystem upright(groomAt({V3f(1, 0, 1)}));
    upright.setSurface(restSurface(gridMesh(4, 4.0f)), false);
    std::vector<V3f> const before = upright.strands[0].positions;
    upright.strands[0].keepOnSurface(6, 1);
    EXPECT_EQ(upright.strands[0].positions, before);
}

TEST(StrandSystemSurface, SurfaceOperationsWithoutASurfaceDoNoHarm)
{
    zkQuorStrandSystem system(groomAt({V3f(0, 0, 0), V3f(1, 0, 0)}));
    zkQuorStrand& strand = system.strands[0];
    strand.positions.push_back(V3f(0, 2, 0));
    strand.recomputeLength();
    strand.keepOnSurface(6, 1);
    strand.reach(V3f(0, 5, 0));
    strand.relax(4, true, 1, false);
    EXPECT_EQ(strand.positions.size(), 3u);
    system.addStrand(V3f(2, 0, 0), V3f(0, 1, 0), 1.0f, 0.5f, true, 0.0f, true);
    EXPECT_EQ(system.strands.size(), 3u);
    EXPECT_EQ(system.strands[2].face, -1);
    system.createStrandsAtAllMeshPoints(1.0f, 0.5f, false);
    V3f center(0.0f), facing(0, 1, 0);
    float radius = 5.0f;
    system.createStrandsAtMeshPointsInRadius(center, facing, radius, 1.0f, 0.5f, false);
    EXPECT_EQ(system.strands.size(), 3u);
    // A strand with no owner at all.
    zkQuorStrand loose;
    loose.setAllRawPositions({V3f(0, 0, 0), V3f(0, -1, 0)});
    loose.keepOnSurface(3, 1);
    EXPECT_EQ(loose.positions[1], V3f(0, -1, 0));
}

} // namespace

namespace
{

// The push above the surface as a plain loop: a closest-point query for every
// vertex of every pass. keepOnSurface must give exactly these positions.
void keepOnSurfaceByQueries(zkQuorStrand& strand, ZK::GeoTriMeshFn& mesh, int passes)
{
    for (int it = 0; it < passes; ++it)
    {
        for (unsigned long i = 1; i < strand.positions.size(); ++i)
        {
            V3f const w = strand.getDeformedPosition(i);
            V3f closest(0.0f), normal(0.0f), bary(0.0f);
            int triangle = -1;
            if (!mesh.closestPoint(w, closest, normal, bary, triangle, nullptr))
                continue;
            if ((closest - w).dot(normal) > 0.0f)
                strand.setDeformedPosition(i, closest);
        }
        strand.maintainLength(1);
    }
}

// The grid with its heights raised by bump (x, z) and normals to match.
std::shared_ptr<ZK::GeoObject> bumpedGrid(float amplitude)
{
    std::shared_ptr<ZK::GeoObject> mesh = gridMesh(8, 4.0f);
    std::vector<V3f> P = valuesOf<V3f>(*mesh, "P");
    std::vector<V3f> N = valuesOf<V3f>(*mesh, "N");
    for (std::size_t i = 0; i < P.size(); ++i)
    {
        float const x = P[i].x, z = P[i].z;
        P[i].y = amplitude * std::sin(1.3f * x) * std::cos(0.9f * z);
        N[i] = V3f(-amplitude * 1.3f * std::cos(1.3f * x) * std::cos(0.9f * z), 1.0f,
                   amplitude * 0.9f * std::sin(1.3f * x) * std::sin(0.9f * z))
                   .normalized();
    }
    setValues(*mesh, "P", P, AT::Vertex, AT::Dynamic);
    setValues(*mesh, "N", N, AT::Vertex, AT::Dynamic);
    return mesh;
}

} // namespace

TEST(StrandSystemSurface, KeepOnSurfaceMatchesAQueryForEveryVertex)
{
    // Strands that wander just above, on and below the surface, and others
    // that stand well clear of it, on a flat and on curved surfaces.
    struct Case
    {
        char const* name;
        float amplitude;
    };
    for (Case const& c : {Case{"flat", 0.0f}, Case{"gently curved", 0.05f}, Case{"curved", 0.6f}})
    {
        SCOPED_TRACE(c.name);
        std::vector<V3f> roots;
        for (int k = 0; k < 36; ++k)
            roots.emplace_back(0.3f + 0.1f * float(k), 0.0f, 0.4f + 0.09f * float(k % 7) * 5.0f);
        zkQuorStrandSystem system(groomAt(roots));
        system.setSurface(restSurface(bumpedGrid(c.amplitude)), false);
        std::shared_ptr<ZK::GeoTriMeshFn> const deformed = system.getDeformedObject();
        ASSERT_TRUE(deformed);
        int moved = 0;
        for (std::size_t s = 0; s < system.strands.size(); ++s)
        {
            zkQuorStrand& strand = system.strands[s];
            std::vector<V3f> points{roots[s]};
            for (int v = 1; v < 12; ++v)
            {
                // Heights from 0.02 below to 0.5 above, with some strands
                // leaning along the surface.
                float const lift = (s % 3 == 0) ? 0.5f * float(v) : 0.02f * std::sin(float(v * (s + 1)));
                points.push_back(roots[s] + V3f(0.25f * float(v), lift, 0.05f * float(v)));
            }
            strand.setAllRawPositions(points);
            strand.recomputeLength();
            zkQuorStrand reference = strand;
            strand.keepOnSurface(3, 1);
            keepOnSurfaceByQueries(reference, *deformed, 3);
            EXPECT_EQ(strand.positions, reference.positions) << "strand " << s;
            if (strand.positions != points)
                ++moved;
        }
        // Some strands were pushed, so the comparison saw the push at work.
        EXPECT_GT(moved, 0);
    }
}
