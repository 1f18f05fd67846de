// Plain value types and enumerations of the public interface. They carry the
// core's values unchanged: the layouts match the core's vector, colour and
// matrix types element for element, and the enumerations use the core's codes.
#pragma once

#include <cstdint>
#include <limits>

#include "Quor/V1/Export.h"

namespace Quor
{
namespace V1
{

// Three floats.
struct QUOR_V1_API Vector3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Three floats, red, green and blue.
struct QUOR_V1_API Color3
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};

// A 4 by 4 matrix stored row by row; the translation is in the fourth row
// (points are row vectors multiplied from the left). Default: the identity.
struct QUOR_V1_API Matrix44
{
    float x[4][4] = {{1.0f, 0.0f, 0.0f, 0.0f},
                     {0.0f, 1.0f, 0.0f, 0.0f},
                     {0.0f, 0.0f, 1.0f, 0.0f},
                     {0.0f, 0.0f, 0.0f, 1.0f}};
};

// An axis-aligned box, minimum corner then maximum corner. Default: the empty
// box (minimum at the largest float, maximum at its negative on every axis).
struct QUOR_V1_API Box3
{
    Vector3 min{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                std::numeric_limits<float>::max()};
    Vector3 max{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                -std::numeric_limits<float>::max()};

    bool isEmpty() const { return max.x < min.x || max.y < min.y || max.z < min.z; }
};

// A read-only run of elements owned by an attribute: count elements starting
// at data. It stays valid while the attribute (or any view of it) is alive.
// An empty span has count 0 and may have a null data pointer.
template <typename T>
struct QUOR_V1_API ElementSpan
{
    std::uint64_t count = 0;
    T const* data = nullptr;
};

// Kind of a geometry object.
enum class GeometryType : std::int32_t
{
    None = 0,
    Mesh = 1,
    NurbsSurface = 2,
    Particles = 3,
    Fibres = 4,
    Strands = 5,
    SubdivisionSurface = 6,
    Curves = 7,
    Instance = 8,
    Feather = 9,
    Braid = 10
};

// What one element of an attribute stands for.
enum class DetailType : std::int32_t
{
    Constant = 1,     // one value per object
    Uniform = 2,      // one per strand (fibres, strands) or per point (meshes, particles, feathers)
    Vertex = 3,       // one per point
    Varying = 4,      // one per point
    Face = 5,         // one per face
    FaceVarying = 6,  // one per face-vertex
    Set = 7           // a list of element indices of free length (face sets)
};

// Static attributes hold one sample; dynamic ones key their samples by time.
enum class TemporalType : std::int32_t
{
    Static = 0,
    Dynamic = 1
};

// Element type of an attribute.
enum class DataType : std::int32_t
{
    Int = 0,
    Float = 1,
    Vector = 2,
    Matrix = 3,
    Color = 4
};

} // namespace V1
} // namespace Quor
