#pragma once

// Strands, strand systems and fixed views shared by the brush tests.
#include "grooming/zkQuorBrush.h"
#include "grooming/zkQuorBrushCaller.h"
#include "grooming/zkQuorBrushEvent.h"
#include "strands/strand_fixtures.h"
#include "strands/zkQuorStrand.h"
#include "strands/zkQuorStrandSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace brushtest
{

using V3f = Imath::V3f;
using Points = std::vector<V3f>;

// n vertices from root along step: root, root + step, root + 2 step, ...
inline Points line(int n, V3f const& root = V3f(0.0f), V3f const& step = V3f(0.0f, 1.0f, 0.0f))
{
    Points p;
    for (int i = 0; i < n; ++i)
        p.push_back(root + step * float(i));
    return p;
}

// A free strand (no system) with identity placement and fresh length tables.
inline zkQuorStrand strandOf(Points const& p, V3f const& normal = V3f(0.0f, 1.0f, 0.0f))
{
    zkQuorStrand strand;
    strand.setAllRawPositions(p);
    strand.root = p.empty() ? V3f(0.0f) : p[0];
    strand.normal = normal;
    strand.surfaceNormal = normal;
    strand.tangentU = V3f(1.0f, 0.0f, 0.0f);
    strand.tangentV = V3f(0.0f, 0.0f, 1.0f);
    strand.prepareCurve();
    return strand;
}

// A strand system holding the given strands (each with its normal), prepared
// for threading.
inline std::shared_ptr<zkQuorStrandSystem> systemOf(std::vector<Points> const& strands, std::vector<V3f> const& normals)
{
    auto object = std::make_shared<ZK::GeoObject>("groom", ZK::GeometryType::Strands);
    Points P;
    std::vector<int> counts;
    for (Points const& s : strands)
    {
        P.insert(P.end(), s.begin(), s.end());
        counts.push_back(int(s.size()));
    }
    strandtest::setValues(*object, "P", P, strandtest::AT::Vertex, strandtest::AT::Dynamic);
    strandtest::setValues(*object, "N", normals, strandtest::AT::Uniform, strandtest::AT::Dynamic);
    strandtest::setValues(*object, "numVertices", counts);
    strandtest::setValues(*object, "system_type", std::vector<int>{0}, strandtest::AT::Constant);
    auto system = std::make_shared<zkQuorStrandSystem>(object);
    for (zkQuorStrand& strand : system->strands)
    {
        strand.tangentU = V3f(1.0f, 0.0f, 0.0f);
        strand.tangentV = V3f(0.0f, 0.0f, 1.0f);
    }
    system->prepareForThreading();
    return system;
}

// A straight-on orthographic view: 100 pixels per unit, x and y as they are,
// looking down -z.
class OrthographicView : public zkQuorBrushCaller
{
public:
    static constexpr float scale = 100.0f;
    void project(V3f const& world, V3f& screen) const override
    {
        screen = V3f(world.x * scale, world.y * scale, 0.0f);
    }
    void unproject(V3f const& screen, V3f& nearPoint, V3f& farPoint) const override
    {
        nearPoint = V3f(screen.x / scale, screen.y / scale, 10.0f);
        farPoint = V3f(screen.x / scale, screen.y / scale, -10.0f);
    }
    bool orthographic() const override { return true; }
};

// A pinhole camera at (0, 0, 10) looking down -z with a focal length of 100
// pixels; the near plane 1 unit in front of the eye, the far plane 100.
class PerspectiveView : public zkQuorBrushCaller
{
public:
    static constexpr float focal = 100.0f;
    void project(V3f const& world, V3f& screen) const override
    {
        float const depth = 10.0f - world.z;
        screen = V3f(focal * world.x / depth, focal * world.y / depth, 0.0f);
    }
    void unproject(V3f const& screen, V3f& nearPoint, V3f& farPoint) const override
    {
        V3f const eye(0.0f, 0.0f, 10.0f);
        V3f const ray(screen.x / focal, screen.y / focal, -1.0f);
        nearPoint = eye + ray;
        farPoint = eye + ray * 100.0f;
    }
    bool orthographic() const override { return false; }
};

// A falloff curve running straight from atRoot (arc fraction 0) to atTip (1),
// held flat beyond both ends.
inline void setFalloff(zkQuorBrushEvent& event, float atRoot, float atTip)
{
    using Curve = ZK::Curve<float>;
    event.falloffCurve.empty();
    event.falloffCurve.addPoint(-1.0f, atRoot, Curve::Linear);
    event.falloffCurve.addPoint(0.0f, atRoot, Curve::Linear);
    event.falloffCurve.addPoint(1.0f, atTip, Curve::Linear);
    event.falloffCurve.addPoint(2.0f, atTip, Curve::Linear);
    event.falloffCurve.preparePoints();
}

inline bool allFinite(Points const& p)
{
    for (V3f const& v : p)
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
            return false;
    return true;
}

inline void expectPoints(Points const& actual, Points const& expected, float tolerance = 2e-5f)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(actual[i][c], expected[i][c], tolerance) << "vertex " << i << " component " << c;
}

inline std::vector<float> segmentLengthsOf(Points const& p)
{
    std::vector<float> lengths;
    for (std::size_t i = 1; i < p.size(); ++i)
        lengths.push_back((p[i] - p[i - 1]).length());
    return lengths;
}

} // namespace brushtest
