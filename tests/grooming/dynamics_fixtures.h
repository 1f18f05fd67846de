#pragma once

// Scenes for the strand dynamics tests: strands on a flat surface, a sphere
// to collide with, and runs of a simulation.
#include "strands/strand_fixtures.h"

#include "geometry/zkGeoTriMeshFn.h"
#include "grooming/zkQuorDynamicStrand.h"
#include "grooming/zkQuorDynamicStrandSystem.h"

#include <Imath/ImathMatrix.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dynamicstest
{

using strandtest::V3f;
using strandtest::setValues;
using strandtest::valuesOf;
namespace AT = ZK::AttributeTypes;

// A function set over the rest pose of mesh ("Pundef" when it has one), with
// its deformation frames built.
inline std::shared_ptr<ZK::GeoTriMeshFn> restSurface(std::shared_ptr<ZK::GeoObject> const& mesh)
{
    bool const rest = mesh->hasAttribute("Pundef") && mesh->hasAttribute("Nundef");
    auto fn = std::make_shared<ZK::GeoTriMeshFn>(mesh, rest ? "Pundef" : "P", rest ? "Nundef" : "N");
    fn->buildTransforms();
    return fn;
}

// One strand to groom: its root and the step from each vertex to the next.
struct StrandShape
{
    V3f root;
    V3f step;
    int vertices;
};

// A groom strands object of straight strands; the root normals are +y.
inline std::shared_ptr<ZK::GeoObject> groomObject(std::vector<StrandShape> const& shapes)
{
    auto object = std::make_shared<ZK::GeoObject>("groom", ZK::GeometryType::Strands);
    std::vector<V3f> P, N;
    std::vector<int> counts;
    for (StrandShape const& shape : shapes)
    {
        for (int k = 0; k < shape.vertices; ++k)
            P.push_back(shape.root + shape.step * float(k));
        N.emplace_back(0.0f, 1.0f, 0.0f);
        counts.push_back(shape.vertices);
    }
    setValues(*object, "P", P, AT::Vertex, AT::Dynamic);
    setValues(*object, "N", N, AT::Uniform, AT::Dynamic);
    setValues(*object, "numVertices", counts);
    setValues(*object, "system_type", std::vector<int>{0}, AT::Constant);
    return object;
}

// A groom bound to a surface.
inline std::shared_ptr<zkQuorStrandSystem> groomOn(std::shared_ptr<ZK::GeoTriMeshFn> const& surface,
                                                   std::vector<StrandShape> const& shapes)
{
    auto groom = std::make_shared<zkQuorStrandSystem>(groomObject(shapes));
    groom->setSurface(surface, false);
    return groom;
}

// A closed sphere of triangles with outward normals.
inline std::shared_ptr<ZK::GeoObject> sphereMesh(V3f const& centre, float radius, int rings, int segments,
                                                 std::string const& name = "sphere")
{
    std::vector<V3f> P, N;
    P.push_back(centre + V3f(0, radius, 0));
    N.emplace_back(0, 1, 0);
    for (int r = 1; r < rings; ++r)
    {
        float const theta = float(M_PI) * float(r) / float(rings);
        for (int s = 0; s < segments; ++s)
        {
            float const phi = 2.0f * float(M_PI) * float(s) / float(segments);
            V3f const n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
            P.push_back(centre + n * radius);
            N.push_back(n);
        }
    }
    P.push_back(centre - V3f(0, radius, 0));
    N.emplace_back(0, -1, 0);
    int const south = int(P.size()) - 1;
    auto ring = [segments](int r, int s) { return 1 + (r - 1) * segments + (s % segments); };
    std::vector<int> counts, ids;
    auto triangle = [&](int a, int b, int c) {
        counts.push_back(3);
        ids.insert(ids.end(), {a, b, c});
    };
    for (int s = 0; s < segments; ++s)
    {
        triangle(0, ring(1, s + 1), ring(1, s));
        for (int r = 1; r + 1 < rings; ++r)
        {
            triangle(ring(r, s), ring(r, s + 1), ring(r + 1, s + 1));
            triangle(ring(r, s), ring(r + 1, s + 1), ring(r + 1, s));
        }
        triangle(south, ring(rings - 1, s), ring(rings - 1, s + 1));
    }
    auto mesh = std::make_shared<ZK::GeoObject>(name, ZK::GeometryType::Mesh);
    setValues(*mesh, "P", P, AT::Vertex, AT::Static);
    setValues(*mesh, "N", N, AT::Vertex, AT::Static);
    setValues(*mesh, "numFaceVertices", counts, AT::Face);
    setValues(*mesh, "vertexId", ids, AT::FaceVarying);
    return mesh;
}

// Whether p lies inside the closed convex mesh by more than tolerance: behind
// the plane of every triangle.
inline bool insideConvex(ZK::GeoTriMeshFn const& mesh, V3f const& p, float tolerance)
{
    for (ZK::Triangle const& t : mesh.m_triangles)
    {
        V3f const& a = mesh.m_positions[std::size_t(t.m_vertexIds[0])];
        V3f const& b = mesh.m_positions[std::size_t(t.m_vertexIds[1])];
        V3f const& c = mesh.m_positions[std::size_t(t.m_vertexIds[2])];
        V3f const n = (b - a).cross(c - a).normalized();
        if ((p - a).dot(n) > -tolerance)
            return false;
    }
    return true;
}

// The world positions of every dynamic strand, strand after strand.
inline std::vector<V3f> worldPositions(zkQuorDynamicStrandSystem const& system)
{
    std::vector<V3f> out;
    for (auto const& strand : system.dynamicStrands)
        out.insert(out.end(), strand->positions.begin(), strand->positions.end());
    return out;
}

inline bool near(V3f const& a, V3f const& b, float tolerance = 1e-5f)
{
    return (a - b).length() <= tolerance;
}

inline bool allFinite(std::vector<V3f> const& points)
{
    for (V3f const& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return false;
    return true;
}

// Largest relative difference of a strand's segment lengths from its rest
// lengths, after a step (the root as the step placed it).
inline float lengthError(zkQuorDynamicStrand const& strand)
{
    float worst = 0.0f;
    for (std::size_t i = 1; i < strand.predicted.size(); ++i)
    {
        float const L = (strand.predicted[i] - strand.predicted[i - 1]).length();
        worst = std::max(worst, std::fabs(L - strand.restLengths[i]) / strand.restLengths[i]);
    }
    return worst;
}

// Steps the system count times.
inline void run(zkQuorDynamicStrandSystem& system, zkQuorSimulationInfo const& info, int count)
{
    for (int k = 0; k < count; ++k)
        system.step(info);
}

// A simulation whose external forces come from a function.
class ForcedSystem : public zkQuorDynamicStrandSystem
{
public:
    using Force = std::function<void(zkQuorDynamicStrand const*, std::vector<V3f>&)>;
    ForcedSystem(std::shared_ptr<zkQuorStrandSystem> source, Force f)
        : zkQuorDynamicStrandSystem(std::move(source)), force(std::move(f))
    {
    }
    void sampleForces(zkQuorDynamicStrand const* strand, float, float, std::vector<V3f>& forces) override
    {
        if (force)
            force(strand, forces);
    }
    Force force;
};

} // namespace dynamicstest
