#include "geometry/zkGeoTriMeshFn.h"
#include "geometry/zkGuideWeights.h"
#include "geometry/zkSurfaceWalk.h"
#include "mesh_fixtures.h"

#include <gtest/gtest.h>

namespace
{

using V3 = Imath::V3f;

// The triangle of a 2 x 1 grid (x 0..2, y 0..1) that holds p.
std::size_t triangleHolding(std::vector<ZK::WalkFace> const& faces, V3 const& p)
{
    for (std::size_t f = 0; f < faces.size(); ++f)
    {
        bool inside = true;
        for (int e = 0; e < 3; ++e)
            inside = inside && faces[f].edgePlanes[e].dot(p) + faces[f].edgeOffsets[e] >= -1e-6f;
        if (inside)
            return f;
    }
    return faces.size();
}

} // namespace

TEST(SurfaceWalk, PointsCrossSharedEdgesAndSlideAlongBorders)
{
    ZK::GeoTriMeshFn mesh(meshfixture::makeGrid(2, 1), "P", "N");
    ASSERT_TRUE(mesh.isValid());
    std::vector<ZK::WalkFace> const faces = ZK::walkFaces(mesh);
    ASSERT_EQ(faces.size(), 4u);
    auto const open = [](std::size_t) { return false; };

    // From the left square into the right one, across two shared edges.
    std::size_t const start = triangleHolding(faces, V3(0.2f, 0.5f, 0.0f));
    ASSERT_LT(start, faces.size());
    V3 C(1.6f, 0.5f, 0.0f);
    std::size_t const end = ZK::walkAcrossSurface(faces, start, C, open);
    EXPECT_EQ(end, triangleHolding(faces, V3(1.6f, 0.5f, 0.0f)));
    EXPECT_NEAR(C.x, 1.6f, 1e-5f);
    EXPECT_NEAR(C.y, 0.5f, 1e-5f);

    // Past the open border at y = 1 the point slides back onto it.
    V3 outside(0.2f, 1.5f, 0.0f);
    std::size_t const border = ZK::walkAcrossSurface(faces, start, outside, open);
    EXPECT_LT(border, faces.size());
    EXPECT_NEAR(outside.y, 1.0f, 1e-5f);
    EXPECT_NEAR(outside.x, 0.2f, 1e-5f);

    // A blocked neighbour is a border too: the point stays in the left square.
    V3 held(1.6f, 0.5f, 0.0f);
    std::size_t const stayed = ZK::walkAcrossSurface(
        faces, start, held, [&](std::size_t face) { return faces[face].triangle->m_faceIndex == 1; });
    EXPECT_LE(held.x, 1.0f + 1e-5f);
    EXPECT_EQ(faces[stayed].triangle->m_faceIndex, 0);
}

TEST(GuideWeights, BlendsPerGuideValuesAndNormalisesHeavyWeights)
{
    std::vector<float> const values{1.0f, 3.0f};
    EXPECT_FLOAT_EQ(ZK::weightedGuideValue(values, {0, 1}, {0.25f, 0.5f}, 2, 0.75f), 1.75f);
    EXPECT_FLOAT_EQ(ZK::weightedGuideValue(values, {0, 1}, {1.0f, 1.0f}, 2, 2.0f), 2.0f) << "divided by 2";
    EXPECT_FLOAT_EQ(ZK::weightedGuideValue(values, {5, -1, 1}, {1.0f, 1.0f, 0.5f}, 3, 1.0f), 1.5f)
        << "indices outside the values add nothing";
    EXPECT_FLOAT_EQ(ZK::weightedGuideValue(values, {0, 1}, {1.0f, 1.0f}, 1, 1.0f), 1.0f) << "only count entries";
}
