/*
 * Checks two helpers against values worked out by hand: one gives each point of a strand a unit
 * direction, the other averages the texture coordinates of the mesh corners that meet at a point.
 * Both must give zero where there is nothing to measure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "geometry/zkGeoTriMeshFn.h"
#include "geometry/zkGeometricAttributes.h"
#include "mesh_fixtures.h"

using Imath::V3f;

TEST(StrandTangents, HandWorkedStrands)
{
    float const h = std::sqrt(0.5f);
    struct Case
    {
        char const* what;
        std::vector<V3f> points;
        std::vector<V3f> tangents;
    };
    Case const cases[] = {
        {"two points: the segment on both", {V3f(0, 0, 0), V3f(0, 0, 3)}, {V3f(0, 0, 1), V3f(0, 0, 1)}},
        {"a bend: the incoming segment past the root",
         {V3f(0, 0, 0), V3f(1, 0, 0), V3f(1, 1, 0), V3f(2, 2, 0)},
         {V3f(1, 0, 0), V3f(1, 0, 0), V3f(0, 1, 0), V3f(h, h, 0)}},
        {"coincident points: zero", {V3f(1, 2, 3), V3f(1, 2, 3), V3f(1, 2, 3)}, {V3f(0), V3f(0), V3f(0)}},
        {"a repeated point inside", {V3f(0), V3f(0, 2, 0), V3f(0, 2, 0)}, {V3f(0, 1, 0), V3f(0, 1, 0), V3f(0)}},
        {"a single point: zero", {V3f(4, 5, 6)}, {V3f(0)}},
        // Imath measures tiny vectors with its scaled length and still gets a unit vector.
        {"a tiny segment", {V3f(0), V3f(0, 0, 1e-30f)}, {V3f(0, 0, 1), V3f(0, 0, 1)}},
    };
    for (Case const& c : cases)
    {
        // Filled with 9 so that a point left unwritten shows up, also where zero is expected.
        std::vector<V3f> tangents(c.points.size(), V3f(9));
        ZK::strandTangents(c.points.data(), c.points.size(), tangents.data());
        for (std::size_t i = 0; i < tangents.size(); ++i)
        {
            EXPECT_NEAR(tangents[i].x, c.tangents[i].x, 1e-6f) << c.what << " point " << i;
            EXPECT_NEAR(tangents[i].y, c.tangents[i].y, 1e-6f) << c.what << " point " << i;
            EXPECT_NEAR(tangents[i].z, c.tangents[i].z, 1e-6f) << c.what << " point " << i;
        }
    }
    ZK::strandTangents(nullptr, 0, nullptr);  // nothing to do
}

TEST(PointTextureCoordinate, MeanOfTheCornersAroundEachPoint)
{
    using namespace meshfixture;
    MeshData data;
    data.P = {V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0), V3(1, 1, 0), V3(5, 5, 5)};
    data.N.assign(5, V3(0, 0, 1));
    data.faceCounts = {3, 3};
    // Point 1 is corner 1 of the first triangle and corner 0 of the second, which are entries 1
    // and 3 of u and v. Their means are (1.0 + 0.5) / 2 = 0.75 and (0.0 + 0.2) / 2 = 0.1.
    data.vertexIds = {0, 1, 2, 1, 3, 2};
    // The shared points 1 and 2 have other coordinates in each triangle (a seam).
    data.u = {0.0f, 1.0f, 0.0f, 0.5f, 1.0f, 0.3f};
    data.v = {0.0f, 0.0f, 1.0f, 0.2f, 1.0f, 0.8f};
    auto const object = makeMesh(data);
    ZK::GeoTriMeshFn mesh(object, "P", "N");
    struct Case
    {
        std::size_t point;
        V3 expected;
    };
    Case const cases[] = {{0, V3(0, 0, 0)},      {1, V3(0.75f, 0.1f, 0)}, {2, V3(0.15f, 0.9f, 0)},
                          {3, V3(1, 1, 0)},      {4, V3(0, 0, 0)},        // no triangle uses it
                          {99, V3(0, 0, 0)}};                             // not a point of the mesh
    for (Case const& c : cases)
    {
        V3 const uv = ZK::pointTextureCoordinate(mesh, c.point);
        EXPECT_NEAR(uv.x, c.expected.x, 1e-6f) << c.point;
        EXPECT_NEAR(uv.y, c.expected.y, 1e-6f) << c.point;
        EXPECT_EQ(uv.z, 0.0f) << c.point;
    }
}
