#pragma once

#include "geometry/zkAttributeContainer.h"

#include <Imath/ImathBox.h>
#include <Imath/ImathMatrix.h>
#include <Imath/ImathVec.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace pugi
{
class xml_attribute;
class xml_document;
} // namespace pugi

namespace boost
{
namespace uuids
{
struct uuid;
}
} // namespace boost

namespace ZK
{

class MurmurHash;

// Kind of a geometry object. The code is stored in cache files.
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

// Abstract root of geometry objects and containers: a random version-4 UUID
// drawn from the calling thread's generator, and the content hash.
class GeoBase
{
public:
    GeoBase();
    // Takes the given UUID instead of drawing one.
    explicit GeoBase(boost::uuids::uuid const& uuid);
    GeoBase(GeoBase const&) = default;
    GeoBase& operator=(GeoBase const&) = default;
    virtual ~GeoBase();

    virtual void hash(MurmurHash& hash) const = 0;

    // The UUID as Boost's type (<boost/uuid/uuid.hpp> completes it).
    boost::uuids::uuid getUUID() const;
    void setUUID(boost::uuids::uuid const& uuid);

protected:
    // The UUID's sixteen bytes, so that this header needs no Boost.
    std::array<std::uint8_t, 16> m_uuid;
};

// One named piece of geometry of one kind. All its data are attributes; the
// world transform is the Matrix44 attribute "ws". Metadata are typed
// key/value pairs on the element "quor" of a small XML document.
class GeoObject : public AttributeContainer, public GeoBase
{
public:
    static char const* const kPositions;        // "P"
    static char const* const kTransform;        // "ws"
    static char const* const kNumVertices;      // "numVertices"
    static char const* const kNumFaceVertices;  // "numFaceVertices"
    static char const* const kVertexId;         // "vertexId"

    GeoObject(std::string const& name, GeometryType const& type);
    // An object whose UUID the caller chose, for generators that make many
    // objects and name each reproducibly: no random draw.
    GeoObject(std::string name, GeometryType type, boost::uuids::uuid const& uuid);
    ~GeoObject() override;

    // Display name of a geometry type ("Fibres", "Subdivision Surface", ...);
    // "Braid" for braid objects and "Unknown" outside the table.
    static std::string typeStr(GeometryType type);

    std::string const& getName() const { return m_name; }
    // Renames the object. A container that holds it keeps finding it under
    // the name it was added with, until it is added again.
    void setName(std::string const& name) { m_name = name; }
    GeometryType getGeometryType() const { return m_type; }
    void setGeometryType(GeometryType type) { m_type = type; }
    void setObjectId(int id) { m_objectId = id; }
    int getObjectId() const { return m_objectId; }
    // The metadata document (<pugixml.hpp> reads it).
    pugi::xml_document& getMetaData() { return *m_metaData; }
    pugi::xml_document const& getMetaData() const { return *m_metaData; }

    void setMetaDataInt(std::string const& key, int value);
    void setMetaDataBoolean(std::string const& key, bool value);
    void setMetaDataFloat(std::string const& key, float value);
    void setMetaDataVector(std::string const& key, Imath::V3f value);
    void setMetaDataString(std::string const& key, std::string const& value);

    int getMetaDataInt(std::string const& key, int defaultValue) const;
    bool getMetaDataBoolean(std::string const& key, bool defaultValue) const;
    float getMetaDataFloat(std::string const& key, float defaultValue) const;
    Imath::V3f getMetaDataVector(std::string const& key, Imath::V3f defaultValue) const;
    std::string getMetaDataString(std::string const& key, std::string defaultValue) const;

    // True when an attribute named "ws" exists, of any element type.
    bool hasXform() const;
    // The world transform; the identity when there is none.
    Imath::M44f xform() const;
    // Stores the world transform as the single element of "ws" at its time.
    void setXform(Imath::M44f const& transform);

    // The box enclosing "P" at its time, in world space when applyTransform.
    // Computed in parallel over the points; empty without points.
    Imath::Box3f boundingBox(bool applyTransform) const;

    // The empty box: minimum +FLT_MAX, maximum -FLT_MAX on every axis.
    static Imath::Box3f emptyBox();

    // Ray tests. direction is a direction, not an end point; only hits in
    // front of origin count. On a hit, hit receives the hit point.
    bool intersectsBoundingBox(Imath::V3f const& origin, Imath::V3f const& direction, Imath::V3f& hit) const;
    bool intersects(Imath::V3f const& origin, Imath::V3f const& direction, Imath::V3f& hit) const;

    // How many elements an attribute of that detail type has on this object.
    std::uint64_t getAttributeDetailCount(AttributeTypes::DetailType detail) const;

    // The members of the element set of that name; false when there is no
    // such set or it is empty.
    bool getSet(std::string const& name, std::set<int>& ids) const;

    // Name, metadata text, geometry type, object id and attributes; not the UUID.
    void hash(MurmurHash& hash) const override;
    // The same content in a different hash, the attributes hashed side by
    // side (AttributeContainer::hashSideBySide): as good a key for finding
    // an object again and faster to take of a large one, but not equal to
    // hash().
    void hashSideBySide(MurmurHash& hash) const;

    // An independent copy with a fresh UUID and object id -1.
    std::shared_ptr<GeoObject> deepCopy() const;

private:
    // Name, metadata text, geometry type and object id.
    void hashHeader(MurmurHash& hash) const;
    std::string metaDataText() const;
    pugi::xml_attribute metaDataEntry(std::string const& key);
    pugi::xml_attribute findMetaDataEntry(std::string const& key) const;

    GeometryType m_type;
    std::string m_name;
    int m_objectId = -1;
    std::unique_ptr<pugi::xml_document> m_metaData;
};

using GeoObjectPtr = std::shared_ptr<GeoObject>;

} // namespace ZK
