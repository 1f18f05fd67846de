// The mesh collision pass: strands falling onto a sphere stay outside it, and
// the sweep and inside tests of a single vertex against a plane.
#include "dynamics_fixtures.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace
{

using namespace dynamicstest;

// A collision mesh with its friction and offset in its metadata.
std::shared_ptr<ZK::GeoTriMeshFn> collider(std::shared_ptr<ZK::GeoObject> mesh, float friction, float offset)
{
    mesh->setMetaDataFloat("collision_friction", friction);
    mesh->setMetaDataFloat("collision_offset", offset);
    return std::make_shared<ZK::GeoTriMeshFn>(mesh, "P", "N");
}

struct DrapeCase
{
    float friction;
    float offset;
    std::uint64_t iterations;
};

TEST(StrandCollision, StrandsFallingOntoASphereNeverEndInsideIt)
{
    // Strands groomed sideways from a ceiling above a sphere.
    auto ceiling = restSurface(strandtest::gridMesh(8, 8.0f, 3.0f, "ceiling"));
    std::vector<StrandShape> shapes;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            shapes.push_back({V3f(3.2f + 0.3f * float(i), 3.0f, 3.2f + 0.3f * float(j)), V3f(0.2f, 0, 0.05f), 16});
    auto groom = groomOn(ceiling, shapes);

    DrapeCase const cases[] = {{0.0f, 0.0f, 1}, {1.0f, 0.0f, 1}, {0.5f, 0.05f, 1}, {0.0f, 0.02f, 3}, {1.0f, 0.1f, 4}};
    for (DrapeCase const& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "friction " << c.friction << " offset " << c.offset << " iterations "
                                        << c.iterations);
        auto sphere = collider(sphereMesh(V3f(4.0f, 1.5f, 4.0f), 1.2f, 32, 48), c.friction, c.offset);
        ASSERT_TRUE(insideConvex(*sphere, V3f(4.0f, 1.5f, 4.0f), 0.0f));
        zkQuorDynamicStrandSystem system(groom);
        system.collisionMeshes.resize(2); // the second slot stays empty
        system.updateCollisionMesh(0, sphere);
        EXPECT_EQ(system.collisionMeshes[0]->friction, c.friction);
        EXPECT_EQ(system.collisionMeshes[0]->offset, c.offset);
        zkQuorSimulationInfo info;
        info.stiffness = 0.0f;
        info.iterations = c.iterations;
        int touching = 0;
        for (int frame = 0; frame < 60; ++frame)
        {
            system.step(info);
            // Only points within the sphere the mesh is inscribed in can lie inside it.
            for (auto const& strand : system.dynamicStrands)
            {
                for (V3f const& p : strand->positions)
                {
                    bool const inside = (p - V3f(4.0f, 1.5f, 4.0f)).length() < 1.2f && insideConvex(*sphere, p, 1e-5f);
                    ASSERT_FALSE(inside) << "frame " << frame << " at " << p;
                }
            }
        }
        for (auto const& strand : system.dynamicStrands)
            for (V3f const& p : strand->positions)
                touching += (p - V3f(4.0f, 1.5f, 4.0f)).length() < 1.2f + c.offset + 0.05f ? 1 : 0;
        // The strands lie on the sphere, not hanging through it.
        EXPECT_GT(touching, 100);
    }
}

// A system with one active two-vertex strand rooted at (2, 5, 2) whose vertex
// 1 moves from start to end, against a collision mesh: by default a floor
// plane at y = 0 facing +y.
struct SingleVertex
{
    SingleVertex(float friction, float offset, std::shared_ptr<ZK::GeoObject> mesh = nullptr)
        : system(groomOn(restSurface(strandtest::gridMesh(4, 4.0f, 5.0f, "ceiling")),
                         {{V3f(2, 5, 2), V3f(0, 1, 0), 2}}))
    {
        system.collisionMeshes.resize(1);
        if (!mesh)
            mesh = strandtest::gridMesh(8, 8.0f, 0.0f, "floor");
        system.updateCollisionMesh(0, collider(mesh, friction, offset));
        system.activeStrands = {0};
    }

    V3f collide(V3f const& start, V3f const& end)
    {
        zkQuorDynamicStrand& strand = *system.dynamicStrands[0];
        strand.positions[1] = start;
        strand.predicted[1] = end;
        system.step_ExternalCollisions(zkQuorDynamicStrandSystem::Range(0, 1), zkQuorSimulationInfo());
        return strand.predicted[1];
    }

    zkQuorDynamicStrandSystem system;
};

TEST(StrandCollision, SweepStopsOrReflectsAVertexCrossingThePlane)
{
    // Friction 1 stops the vertex just in front of the hit point.
    V3f stopped = SingleVertex(1.0f, 0.0f).collide(V3f(3, 1, 3), V3f(3, -1, 3));
    EXPECT_EQ(stopped.x, 3.0f);
    EXPECT_GT(stopped.y, 0.0f);
    EXPECT_LT(stopped.y, 4.0f * FLT_EPSILON);
    // With an offset it stops that far before the surface.
    stopped = SingleVertex(1.0f, 0.1f).collide(V3f(3, 1, 3), V3f(3, -1, 3));
    EXPECT_NEAR(stopped.y, 0.1f, 1e-5f);
    // Friction 0 mirrors the vertex in the surface, sliding on along it.
    V3f const slid = SingleVertex(0.0f, 0.0f).collide(V3f(3, 1, 3), V3f(3.5f, -0.5f, 3));
    EXPECT_NEAR(slid.x, 3.5f, 1e-5f);
    EXPECT_NEAR(slid.y, 0.5f, 1e-5f);
    // A vertex coming up through the back of the plane is left alone.
    EXPECT_EQ(SingleVertex(1.0f, 0.0f).collide(V3f(3, -1, 3), V3f(3, 1, 3)), V3f(3, 1, 3));
}

TEST(StrandCollision, AVertexBehindTheSurfaceIsPutBackInFront)
{
    // It did not move, so there is nothing to sweep: the inside test puts it
    // on the surface, out by the offset.
    EXPECT_TRUE(near(SingleVertex(0.0f, 0.0f).collide(V3f(3, -0.5f, 3), V3f(3, -0.5f, 3)), V3f(3, 0, 3)));
    EXPECT_TRUE(near(SingleVertex(0.0f, 0.2f).collide(V3f(3, -0.1f, 3), V3f(3, -0.1f, 3)), V3f(3, 0.2f, 3)));
    // In front of the plane, within the offset but with the strand wholly
    // above the mesh's bounds: untouched.
    EXPECT_EQ(SingleVertex(0.0f, 0.2f).collide(V3f(3, 0.1f, 3), V3f(3, 0.1f, 3)), V3f(3, 0.1f, 3));
}

// The collision of one vertex worked out over every triangle of the mesh.
V3f collideAgainstEveryTriangle(ZK::GeoTriMeshFn& mesh, float friction, float offset, V3f const& root, V3f const& x,
                                V3f const& p)
{
    float const eps = FLT_EPSILON;
    Imath::Box3f box(root);
    box.extendBy(p);
    if (!box.intersects(mesh.m_bounds))
        return p;
    V3f d = (x - p).normalized();
    V3f const e = p - d * (offset + eps);
    V3f hit, normal, bary;
    int face = -1;
    if (mesh.intersects(x, e, hit, normal, bary, face, &d, -1))
    {
        V3f const K = hit + d * eps - e;
        V3f const n = normal.normalized();
        return p + K * friction + n * (2.0f * (1.0f - friction) * n.dot(K));
    }
    float best = FLT_MAX;
    V3f closest(0.0f), m(0.0f);
    for (ZK::Triangle const& t : mesh.m_triangles)
    {
        V3f c, w;
        ZK::Triangle::closestPoint(mesh.m_positions[std::size_t(t.m_vertexIds[0])],
                                   mesh.m_positions[std::size_t(t.m_vertexIds[1])],
                                   mesh.m_positions[std::size_t(t.m_vertexIds[2])], p, c, w);
        if ((c - p).length2() < best)
        {
            best = (c - p).length2();
            closest = c;
            m = V3f(0.0f);
            for (int k = 0; k < 3; ++k)
                m += mesh.m_vertices[std::size_t(t.m_vertexIds[k])].m_normal * w[k];
            m.normalize();
        }
    }
    if ((p - (closest + m * (offset + eps))).normalized().dot(m) < 0.0f)
        return closest + m * (offset + 2.0f * eps);
    return p;
}

TEST(StrandCollision, NearbyTrianglesAnswerAsEveryTriangleWould)
{
    // Random motions around a sphere, against the answer over all triangles.
    auto sphere = sphereMesh(V3f(2, 2, 2), 1.5f, 20, 28);
    ZK::GeoTriMeshFn reference(sphere, "P", "N");
    unsigned seed = 7;
    auto random = [&seed](float lo, float hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + (hi - lo) * float((seed >> 8) & 0xffff) / 65535.0f;
    };
    for (float friction : {0.0f, 0.4f, 1.0f})
        for (float offset : {0.0f, 0.05f, 0.6f})
        {
            SingleVertex single(friction, offset, sphere);
            for (int k = 0; k < 150; ++k)
            {
                V3f const x(random(0, 4), random(0, 4), random(0, 4));
                V3f const p = x + V3f(random(-0.3f, 0.3f), random(-0.3f, 0.3f), random(-0.3f, 0.3f));
                V3f const expected = collideAgainstEveryTriangle(reference, friction, offset, V3f(2, 5, 2), x, p);
                V3f const got = single.collide(x, p);
                EXPECT_TRUE(near(got, expected, 1e-5f))
                    << "friction " << friction << " offset " << offset << " from " << x << " to " << p << ": " << got
                    << " instead of " << expected;
            }
        }
}

TEST(StrandCollision, MeshesOutOfReachOrSwitchedOffChangeNothing)
{
    auto ceiling = restSurface(strandtest::gridMesh(8, 8.0f, 3.0f, "ceiling"));
    auto groom = groomOn(ceiling, {{V3f(2, 3, 2), V3f(0.25f, 0, 0), 9}});
    auto simulate = [&](bool doCollision, std::shared_ptr<ZK::GeoTriMeshFn> mesh) {
        zkQuorDynamicStrandSystem system(groom);
        if (mesh)
        {
            system.collisionMeshes.resize(1);
            system.updateCollisionMesh(0, mesh);
            system.updateCollisionMesh(5, mesh); // no such slot
            EXPECT_EQ(system.collisionMeshes.size(), 1u);
        }
        zkQuorSimulationInfo info;
        info.doCollision = doCollision;
        run(system, info, 20);
        return worldPositions(system);
    };
    std::vector<V3f> const free = simulate(true, nullptr);
    // A sphere the strand hangs into, off and on.
    auto near = collider(sphereMesh(V3f(2.5f, 1.5f, 2.0f), 1.0f, 16, 24), 0.0f, 0.0f);
    EXPECT_EQ(simulate(false, near), free);
    EXPECT_NE(simulate(true, near), free);
    // A sphere whose bounds the strand never reaches, however large its offset.
    EXPECT_EQ(simulate(true, collider(sphereMesh(V3f(7.0f, 1.0f, 7.0f), 0.5f, 16, 24), 0.0f, 5.0f)), free);
    // A mesh without faces, and a slot emptied again.
    auto points = std::make_shared<ZK::GeoObject>("points", ZK::GeometryType::Mesh);
    setValues(*points, "P", std::vector<V3f>{V3f(2, 2, 2), V3f(3, 2, 2)}, AT::Vertex);
    setValues(*points, "numFaceVertices", std::vector<int>{}, AT::Face);
    setValues(*points, "vertexId", std::vector<int>{}, AT::FaceVarying);
    EXPECT_EQ(simulate(true, collider(points, 0.0f, 0.0f)), free);
    zkQuorDynamicStrandSystem emptied(groom);
    emptied.collisionMeshes.resize(1);
    emptied.updateCollisionMesh(0, near);
    emptied.updateCollisionMesh(0, nullptr);
    run(emptied, zkQuorSimulationInfo(), 20);
    EXPECT_EQ(worldPositions(emptied), free);
}

} // namespace
