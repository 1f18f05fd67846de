#pragma once

// Small meshes with answers known by construction, shared by the triangle
// topology and mesh function-set tests.

#include "geometry/zkAttribute.h"
#include "geometry/zkGeoObject.h"

#include <Imath/ImathVec.h>

#include <memory>
#include <string>
#include <vector>

namespace meshfixture
{

using V3 = Imath::V3f;

struct MeshData
{
    std::vector<V3> P;
    std::vector<V3> N; // empty: no normal attribute
    std::vector<int> faceCounts;
    std::vector<int> vertexIds;
    std::vector<float> u, v; // per face-vertex; empty: no attribute
};

template <typename T>
inline void setValues(ZK::GeoObject& object, std::string const& name, ZK::AttributeTypes::DetailType detail,
                      std::vector<T> const& values)
{
    auto attribute = object.addAttribute<T>(name, detail, 0, ZK::AttributeTypes::Static);
    attribute->writable(attribute->time()) = values;
}

inline std::shared_ptr<ZK::GeoObject> makeMesh(MeshData const& data, std::string const& name = "mesh")
{
    using namespace ZK::AttributeTypes;
    auto mesh = std::make_shared<ZK::GeoObject>(name, ZK::GeometryType::Mesh);
    setValues(*mesh, "P", Vertex, data.P);
    if (!data.N.empty())
        setValues(*mesh, "N", Vertex, data.N);
    setValues(*mesh, "numFaceVertices", Face, data.faceCounts);
    setValues(*mesh, "vertexId", FaceVarying, data.vertexIds);
    if (!data.u.empty())
        setValues(*mesh, "u", FaceVarying, data.u);
    if (!data.v.empty())
        setValues(*mesh, "v", FaceVarying, data.v);
    return mesh;
}

// A flat grid of nx by ny unit quads in the plane z = 0, x from 0 to nx and y
// from 0 to ny, normals +z, u = x / nx and v = y / ny.
inline MeshData gridData(int nx, int ny)
{
    MeshData data;
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i)
        {
            data.P.emplace_back(float(i), float(j), 0.0f);
            data.N.emplace_back(0.0f, 0.0f, 1.0f);
        }
    auto id = [nx](int i, int j) { return j * (nx + 1) + i; };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
        {
            data.faceCounts.push_back(4);
            for (int c : {id(i, j), id(i + 1, j), id(i + 1, j + 1), id(i, j + 1)})
            {
                data.vertexIds.push_back(c);
                data.u.push_back(data.P[std::size_t(c)].x / float(nx));
                data.v.push_back(data.P[std::size_t(c)].y / float(ny));
            }
        }
    return data;
}

inline std::shared_ptr<ZK::GeoObject> makeGrid(int nx, int ny)
{
    return makeMesh(gridData(nx, ny), "grid");
}

} // namespace meshfixture
