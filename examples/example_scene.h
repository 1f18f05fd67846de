#pragma once
// The bundled example's scene: the scalp mesh and the small hand-groomed
// strand set its fur graph (fur_graph.xml) reads, as a host hands them over.
// The example writer and the benchmarks build the same scene from here.

#include <memory>
#include <string>
#include <vector>

#include <Imath/ImathVec.h>

#include "geometry/zkGeoObject.h"

namespace ExampleScene
{

using ZK::AttributeTypes::Dynamic;
using ZK::AttributeTypes::Static;

// Quads along each side of the scalp patch.
constexpr int kPatchQuads = 8;
// The patch lies on a sphere of this radius around the origin, facing +y.
constexpr float kSphereRadius = 10.0f;
// Half the patch's extent in the tangent plane before it is bent onto the
// sphere: about 70 degrees of arc across.
constexpr float kPatchHalfWidth = 0.6f;

// Strands of the groom along each side of the scalp patch.
constexpr int kGroomSide = 7;
constexpr int kGroomVertices = 5;
constexpr float kGroomLength = 3.0f;

// The point of the scalp at surface coordinates (s, t) in [0, 1].
inline Imath::V3f scalpPoint(float s, float t)
{
    return Imath::V3f((2.0f * s - 1.0f) * kPatchHalfWidth, 1.0f, (1.0f - 2.0f * t) * kPatchHalfWidth).normalized() *
           kSphereRadius;
}

template <typename T>
inline void fill(ZK::GeoObject& object, std::string const& name, ZK::AttributeTypes::DetailType detail,
          ZK::AttributeTypes::TemporalType temporal, std::vector<T> const& values)
{
    auto const attribute = object.addAttribute<T>(name, detail, static_cast<int>(values.size()), temporal);
    attribute->writable(attribute->time()) = values;
}

// A square grid of quads bent onto the top of a sphere, like a scalp: the
// mesh attributes a host hands over (world-space points and normals, face
// sizes, face-vertex indices and texture coordinates) and its rest pose.
inline std::shared_ptr<ZK::GeoObject> makeScalp()
{
    int const side = kPatchQuads + 1;
    std::vector<Imath::V3f> points;
    std::vector<Imath::V3f> normals;
    std::vector<float> pointU;
    std::vector<float> pointV;
    for (int j = 0; j < side; ++j)
    {
        for (int i = 0; i < side; ++i)
        {
            float const s = static_cast<float>(i) / kPatchQuads;
            float const t = static_cast<float>(j) / kPatchQuads;
            Imath::V3f const point = scalpPoint(s, t);
            points.push_back(point);
            normals.push_back(point.normalized());
            pointU.push_back(s);
            pointV.push_back(t);
        }
    }

    std::vector<int> faceSizes;
    std::vector<int> faceVertices;
    std::vector<float> u;
    std::vector<float> v;
    for (int j = 0; j < kPatchQuads; ++j)
    {
        for (int i = 0; i < kPatchQuads; ++i)
        {
            // Counter-clockwise seen from outside the sphere.
            int const corners[4] = {j * side + i, j * side + i + 1, (j + 1) * side + i + 1, (j + 1) * side + i};
            faceSizes.push_back(4);
            for (int corner : corners)
            {
                faceVertices.push_back(corner);
                u.push_back(pointU[static_cast<std::size_t>(corner)]);
                v.push_back(pointV[static_cast<std::size_t>(corner)]);
            }
        }
    }

    auto scalp = std::make_shared<ZK::GeoObject>("scalp", ZK::GeometryType::Mesh);
    fill(*scalp, "P", ZK::AttributeTypes::Vertex, Dynamic, points);
    fill(*scalp, "N", ZK::AttributeTypes::Vertex, Dynamic, normals);
    fill(*scalp, "numFaceVertices", ZK::AttributeTypes::Face, Static, faceSizes);
    fill(*scalp, "vertexId", ZK::AttributeTypes::FaceVarying, Static, faceVertices);
    fill(*scalp, "u", ZK::AttributeTypes::FaceVarying, Static, u);
    fill(*scalp, "v", ZK::AttributeTypes::FaceVarying, Static, v);
    fill(*scalp, "Pundef", ZK::AttributeTypes::Vertex, Static, points);
    fill(*scalp, "Nundef", ZK::AttributeTypes::Vertex, Static, normals);
    return scalp;
}

// A hand-groomed strand set over the scalp, as an artist leaves it: straight
// strands lying back along the surface (towards -z), parted along the middle
// (x = 0) and lifted a little off the surface.
inline std::shared_ptr<ZK::GeoObject> makeGroom()
{
    std::vector<Imath::V3f> points;
    std::vector<Imath::V3f> normals;
    std::vector<int> counts;
    for (int j = 0; j < kGroomSide; ++j)
    {
        for (int i = 0; i < kGroomSide; ++i)
        {
            float const s = (static_cast<float>(i) + 0.5f) / kGroomSide;
            float const t = (static_cast<float>(j) + 0.5f) / kGroomSide;
            Imath::V3f const root = scalpPoint(s, t);
            Imath::V3f const normal = root.normalized();
            Imath::V3f const lean(s < 0.5f ? -0.4f : 0.4f, 0.0f, -1.0f);
            Imath::V3f const along = (lean - normal * normal.dot(lean)).normalized();
            Imath::V3f const direction = (along + normal * 0.3f).normalized();
            for (int k = 0; k < kGroomVertices; ++k)
                points.push_back(root + direction * (kGroomLength * static_cast<float>(k) / (kGroomVertices - 1)));
            normals.push_back(normal);
            counts.push_back(kGroomVertices);
        }
    }
    auto groom = std::make_shared<ZK::GeoObject>("groom", ZK::GeometryType::Strands);
    fill(*groom, "P", ZK::AttributeTypes::Vertex, Static, points);
    fill(*groom, "N", ZK::AttributeTypes::Uniform, Static, normals);
    fill(*groom, "numVertices", ZK::AttributeTypes::Uniform, Static, counts);
    fill(*groom, "system_type", ZK::AttributeTypes::Constant, Static, std::vector<int>{0});
    return groom;
}

} // namespace ExampleScene
