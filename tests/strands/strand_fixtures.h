#pragma once

// Small strands objects and meshes shared by the strand system tests.
#include "geometry/zkGeoObject.h"
#include "strands/zkQuorStrandSystem.h"

#include <memory>
#include <string>
#include <vector>

namespace strandtest
{

using V3f = Imath::V3f;
namespace AT = ZK::AttributeTypes;

template <typename T>
std::shared_ptr<ZK::Attribute<T>> setValues(ZK::GeoObject& object, std::string const& name, std::vector<T> const& values,
                                            AT::DetailType detail = AT::Uniform,
                                            AT::TemporalType temporal = AT::Static)
{
    auto attribute = object.addAttribute<T>(name, detail, 0, temporal);
    attribute->writable(attribute->time()) = values;
    return attribute;
}

template <typename T>
std::vector<T> valuesOf(ZK::GeoObject const& object, std::string const& name)
{
    auto attribute = object.getAttributeAs<T>(name);
    return attribute ? attribute->readable(attribute->time()) : std::vector<T>();
}

// Strands standing up along +y from roots on the x axis, one strand per
// entry of counts, each vertex 1 above the previous one.
inline std::shared_ptr<ZK::GeoObject> strandsObject(std::vector<int> const& counts, int systemType = 0,
                                                    std::string const& name = "groom")
{
    auto object = std::make_shared<ZK::GeoObject>(name, ZK::GeometryType::Strands);
    std::vector<V3f> P;
    std::vector<V3f> N;
    for (std::size_t i = 0; i < counts.size(); ++i)
    {
        for (int k = 0; k < counts[i]; ++k)
            P.emplace_back(float(i), float(k), 0.0f);
        N.emplace_back(0.0f, 1.0f, 0.0f);
    }
    setValues(*object, "P", P, AT::Vertex, AT::Dynamic);
    setValues(*object, "N", N, AT::Uniform, AT::Dynamic);
    setValues(*object, "numVertices", counts);
    setValues(*object, "system_type", std::vector<int>{systemType}, AT::Constant);
    return object;
}

// A flat grid in the xz plane at height y, (cells + 1)^2 points, normals +y,
// u along x and v along z over [0, 1].
inline std::shared_ptr<ZK::GeoObject> gridMesh(int cells, float size, float y = 0.0f, std::string const& name = "grid")
{
    auto mesh = std::make_shared<ZK::GeoObject>(name, ZK::GeometryType::Mesh);
    std::vector<V3f> P, N;
    int const side = cells + 1;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i)
        {
            P.emplace_back(size * float(i) / float(cells), y, size * float(j) / float(cells));
            N.emplace_back(0.0f, 1.0f, 0.0f);
        }
    std::vector<int> faceCounts, vertexIds;
    std::vector<float> u, v;
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i)
        {
            faceCounts.push_back(4);
            // Wound so that the face normals point up (+y).
            int const corners[4] = {j * side + i, (j + 1) * side + i, (j + 1) * side + i + 1, j * side + i + 1};
            for (int c : corners)
            {
                vertexIds.push_back(c);
                u.push_back(float(c % side) / float(cells));
                v.push_back(float(c / side) / float(cells));
            }
        }
    setValues(*mesh, "P", P, AT::Vertex, AT::Dynamic);
    setValues(*mesh, "N", N, AT::Vertex, AT::Dynamic);
    setValues(*mesh, "numFaceVertices", faceCounts, AT::Face);
    setValues(*mesh, "vertexId", vertexIds, AT::FaceVarying);
    setValues(*mesh, "u", u, AT::FaceVarying);
    setValues(*mesh, "v", v, AT::FaceVarying);
    return mesh;
}

} // namespace strandtest
