// Read-only views of geometry: a container of named objects, an object with
// its identity, transform, bounds and metadata, the object's attributes, and
// typed access to an attribute's time-sampled element arrays.
//
// Every view shares ownership of the data it shows, so it may be kept after
// the graph, result or view it came from is gone. Each call that returns a
// view makes a new one; two calls give two views of the same data. Nothing
// here throws for a missing item: absent objects and attributes, other
// element types and out-of-range indices give empty pointers.
//
// Views take no locks and may be read from several threads at once. Reading
// an attribute between two of its stored times computes the blend once and
// stores it as a new sample (so later reads and getSampleTimes see it), up to
// half of the cache budget (QUOR_GEOCACHE_SIZE MiB, 512 by default) per
// attribute; later blends are kept apart from the samples, the most recent
// ones within the other half.
//
// The classes are interfaces: programs receive them through std::shared_ptr
// and never create or delete them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "Quor/V1/Export.h"
#include "Quor/V1/Types.h"

namespace Quor
{
namespace V1
{

template <typename T>
class TypedAttribute;

// One named, typed, time-sampled array of an object.
class QUOR_V1_API Attribute
{
public:
    // Bytes allocated for all samples.
    virtual std::size_t memUsage() const = 0;
    // Elements of one stored sample (every sample holds the same count); 0
    // without samples.
    virtual std::size_t numElements() const = 0;
    // True when the attribute is never written to caches or exports.
    virtual bool hidden() const = 0;
    virtual int flags() const = 0;
    virtual DataType dataType() const = 0;
    virtual DetailType detailType() const = 0;
    virtual TemporalType temporalType() const = 0;
    // Typed views; empty unless the element type is exactly the one asked for
    // (there is no conversion).
    virtual std::shared_ptr<TypedAttribute<int>> asInt() const = 0;
    virtual std::shared_ptr<TypedAttribute<float>> asFloat() const = 0;
    virtual std::shared_ptr<TypedAttribute<Vector3>> asVector() const = 0;
    virtual std::shared_ptr<TypedAttribute<Color3>> asColor() const = 0;
    virtual std::shared_ptr<TypedAttribute<Matrix44>> asMatrix() const = 0;

protected:
    ~Attribute() = default;
};

// An attribute seen with its element type T (int, float, Vector3, Color3 or
// Matrix44).
template <typename T>
class QUOR_V1_API TypedAttribute : public Attribute
{
public:
    // The elements at time (ignored for a static attribute): the stored
    // sample of that time, else the first sample for earlier times, the last
    // for later ones, and the linear blend of the two neighbouring samples in
    // between. An attribute with a single sample answers it at every time;
    // one without samples gives an empty span. No copy is made: the span
    // stays valid as long as the view, except that one of a blend kept apart
    // from the samples (see above) stays valid only until the attribute has
    // kept blends of more than half the cache budget apart after it.
    virtual ElementSpan<T> get(float time) const = 0;
    // Bytes per element.
    virtual int typeSize() const = 0;
    // Replaces times with the keys of all stored samples, ascending.
    virtual void getSampleTimes(std::vector<float>& times) const = 0;

protected:
    ~TypedAttribute() = default;
};

// The attributes of one object.
class QUOR_V1_API AttributeContainer
{
public:
    // Bytes held by the attributes' samples.
    virtual std::size_t memUsage() const = 0;
    // Whether reads between stored times blend samples.
    virtual bool interpolation() const = 0;
    virtual int numAttributes() const = 0;
    // The attribute of that name; empty when there is none.
    virtual std::shared_ptr<Attribute> get(std::string const& name) const = 0;
    virtual bool contains(std::string const& name) const = 0;
    // Every attribute name, hidden ones included, in the container's table
    // order.
    virtual std::vector<std::string> attributeNames() const = 0;
    // get(name) followed by the matching as...(): empty when the attribute is
    // missing or holds another element type.
    virtual std::shared_ptr<TypedAttribute<int>> getInt(std::string const& name) const = 0;
    virtual std::shared_ptr<TypedAttribute<float>> getFloat(std::string const& name) const = 0;
    virtual std::shared_ptr<TypedAttribute<Vector3>> getVector(std::string const& name) const = 0;
    virtual std::shared_ptr<TypedAttribute<Color3>> getColor(std::string const& name) const = 0;
    virtual std::shared_ptr<TypedAttribute<Matrix44>> getMatrix(std::string const& name) const = 0;

protected:
    ~AttributeContainer() = default;
};

// One named piece of geometry. Its points are the vector attribute "P", its
// world transform the matrix attribute "ws"; strands count their points in
// the int attribute "numVertices", meshes their faces in "numFaceVertices"
// and their face-vertices in "vertexId".
class QUOR_V1_API GeoObject
{
public:
    // 36 characters: lower-case hexadecimal digits in groups of 8, 4, 4, 4
    // and 12, separated by "-".
    virtual std::string uuid() const = 0;
    // The object's position in its container; -1 when it has none.
    virtual int objectID() const = 0;
    virtual std::string name() const = 0;
    virtual GeometryType geometryType() const = 0;
    virtual std::shared_ptr<AttributeContainer> attributes() const = 0;
    // The box around "P" at its current time, transformed by xform() when
    // applyTransform; the empty box without points.
    virtual Box3 boundingBox(bool applyTransform) const = 0;
    // The transform "ws" at its current time; the identity without one.
    virtual Matrix44 xform() const = 0;
    virtual bool hasXform() const = 0;
    // How many values an attribute of that detail has on this object:
    // Constant 1; Uniform the strands of fibres and strands, the points of
    // meshes, particles and feathers; Vertex and Varying the points; Face and
    // FaceVarying the faces and face-vertices of meshes; otherwise 0.
    virtual std::size_t attributeDetailCount(DetailType detail) const = 0;
    // Metadata entries; the default when the entry is missing. Text that is
    // not a number reads as 0.
    virtual int getMetaDataInt(std::string const& name, int defaultValue) const = 0;
    virtual bool getMetaDataBoolean(std::string const& name, bool defaultValue) const = 0;
    virtual float getMetaDataFloat(std::string const& name, float defaultValue) const = 0;
    virtual Vector3 getMetaDataVector(std::string const& name, Vector3 defaultValue) const = 0;
    virtual std::string getMetaDataString(std::string const& name, std::string const& defaultValue) const = 0;

protected:
    ~GeoObject() = default;
};

// A set of uniquely named objects.
class QUOR_V1_API GeoContainer
{
public:
    // Bytes held by the objects' attributes.
    virtual std::size_t memUsage() const = 0;
    virtual int numObjects() const = 0;
    // The object at that position (0 to numObjects() - 1); empty otherwise.
    virtual std::shared_ptr<GeoObject> get(int index) const = 0;
    // The object of that name; empty for an empty or unknown name.
    virtual std::shared_ptr<GeoObject> get(std::string const& name) const = 0;
    virtual bool contains(std::string const& name) const = 0;
    virtual std::vector<std::string> objectNames() const = 0;

protected:
    ~GeoContainer() = default;
};

} // namespace V1
} // namespace Quor
