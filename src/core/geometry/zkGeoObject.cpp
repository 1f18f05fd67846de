/*
 * Implements named geometry objects whose data live in attributes looked up by name, with a UUID
 * in the base class and a small XML document for metadata. Transform, bounds, ray tests and
 * element counts read an attribute at that attribute's own current time, and treat a missing one
 * as identity, empty, no hit or zero. The ray test starts from the world-space box, built from the
 * points and the transform, and refines the answer for fibres and particles. Hashing writes name,
 * metadata, type and id before the attributes, so the order and the exact metadata text are part
 * of the result.
 */
#include "geometry/zkGeoObject.h"

#include <algorithm>

#include <boost/uuid/uuid.hpp>

#include "foundation/zkString.h"

#include "foundation/zkMurmurHash.h"
#include "foundation/zkUuid.h"

#include <Imath/ImathBoxAlgo.h>
#include <pugixml.hpp>
#include <Imath/ImathLine.h>
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace ZK
{

namespace
{

// Indexed directly by the numeric value of GeometryType, so the order must follow the enum from
// None = 0 to Feather = 9. Braid = 10 lies past the end and is named separately in typeStr.
char const* const GeometryTypeStrings[] = {"None",      "Mesh",   "Nurbs Surface",       "Particles",
                                           "Fibres",    "Strands", "Subdivision Surface", "Curves",
                                           "Instance",  "Feather"};

// The attributes whose points enclose an object.
char const* const BoundingBoxAttributes[] = {"P"};

// Below this many points a box is cheaper to compute on the calling thread;
// the result is the same either way.
constexpr std::size_t kSerialBoxPoints = 16384;

bool isIdentity(Imath::M44f const& m)
{
    return m == Imath::M44f();
}

void extendBox(Imath::Box3f& box, std::vector<Imath::V3f> const& points, std::size_t begin, std::size_t end,
               Imath::M44f const& m, bool identity)
{
    if (identity)
    {
        for (std::size_t i = begin; i < end; ++i)
            box.extendBy(points[i]);
        return;
    }
    Imath::V3f q;
    for (std::size_t i = begin; i < end; ++i)
    {
        m.multVecMatrix(points[i], q);
        box.extendBy(q);
    }
}

void mergeBox(Imath::Box3f& into, Imath::Box3f const& box)
{
    if (!box.isEmpty())
        into.extendBy(box);
}

Imath::Line3f makeRay(Imath::V3f const& origin, Imath::V3f const& direction)
{
    // Line3f takes two points and stores the normalised difference as dir, so distances along the
    // ray are in world units whatever the length of direction.
    return Imath::Line3f(origin, origin + direction);
}

// Element count of the sample an attribute holds at its time; 0 when missing.
std::size_t countAtTime(std::shared_ptr<AttributeBase> const& attribute)
{
    if (!attribute)
        return 0;
    // The type tag decides an unchecked static cast, so it must match the element type. A new
    // attribute type needs its own case here, otherwise it counts as 0.
    switch (attribute->type())
    {
    case AttributeTypes::Int:
        return std::static_pointer_cast<Attribute<int>>(attribute)->readable(attribute->time()).size();
    case AttributeTypes::Float:
        return std::static_pointer_cast<Attribute<float>>(attribute)->readable(attribute->time()).size();
    case AttributeTypes::Vector:
        return std::static_pointer_cast<Attribute<Imath::V3f>>(attribute)->readable(attribute->time()).size();
    case AttributeTypes::Matrix:
        return std::static_pointer_cast<Attribute<Imath::M44f>>(attribute)->readable(attribute->time()).size();
    case AttributeTypes::Color:
        return std::static_pointer_cast<Attribute<Imath::C3f>>(attribute)->readable(attribute->time()).size();
    }
    return 0;
}

} // namespace

char const* const GeoObject::kPositions = "P";
char const* const GeoObject::kTransform = "ws";
char const* const GeoObject::kNumVertices = "numVertices";
char const* const GeoObject::kNumFaceVertices = "numFaceVertices";
char const* const GeoObject::kVertexId = "vertexId";

Imath::Box3f GeoObject::emptyBox()
{
    // With the limits reversed, the first point added becomes both minimum and maximum.
    return Imath::Box3f(Imath::V3f(FLT_MAX), Imath::V3f(-FLT_MAX));
}

GeoBase::GeoBase()
{
    setUUID(uuidGenerator::generate());
}

GeoBase::GeoBase(boost::uuids::uuid const& uuid)
{
    setUUID(uuid);
}

boost::uuids::uuid GeoBase::getUUID() const
{
    boost::uuids::uuid uuid;
    std::copy(m_uuid.begin(), m_uuid.end(), uuid.begin());
    return uuid;
}

void GeoBase::setUUID(boost::uuids::uuid const& uuid)
{
    std::copy(uuid.begin(), uuid.end(), m_uuid.begin());
}

GeoBase::~GeoBase() = default;

GeoObject::GeoObject(std::string const& name, GeometryType const& type)
    : m_type(type), m_name(name), m_metaData(std::make_unique<pugi::xml_document>())
{
}

GeoObject::GeoObject(std::string name, GeometryType type, boost::uuids::uuid const& uuid)
    : GeoBase(uuid), m_type(type), m_name(std::move(name)), m_metaData(std::make_unique<pugi::xml_document>())
{
}

// Defaulted here rather than in the header because destroying the unique_ptr needs the complete
// pugi::xml_document, which the header merely forward-declares.
GeoObject::~GeoObject() = default;

std::string GeoObject::typeStr(GeometryType type)
{
    // Codes 0 to 9 pass the range check; others, such as -1 or 42, end at "Unknown" instead of
    // indexing outside the table.
    auto const code = static_cast<std::int32_t>(type);
    if (code >= 0 && code < static_cast<std::int32_t>(sizeof(GeometryTypeStrings) / sizeof(GeometryTypeStrings[0])))
        return GeometryTypeStrings[code];
    if (type == GeometryType::Braid)
        return "Braid";
    return "Unknown";
}

// Finds or creates: the first write makes the "quor" element and the attribute, and later writes
// reuse them, so setting a key twice replaces its value. The returned attribute is a light handle
// into m_metaData, not a copy.
pugi::xml_attribute GeoObject::metaDataEntry(std::string const& key)
{
    pugi::xml_node quor = m_metaData->child("quor");
    if (!quor)
        quor = m_metaData->append_child("quor");
    pugi::xml_attribute entry = quor.attribute(key.c_str());
    if (!entry)
        entry = quor.append_attribute(key.c_str());
    return entry;
}

pugi::xml_attribute GeoObject::findMetaDataEntry(std::string const& key) const
{
    // pugixml returns null handles for missing nodes and accepts lookups on them, so the chain
    // needs no checks. Nothing is created, which keeps reads from changing the metadata text that
    // goes into the hash.
    return m_metaData->child("quor").attribute(key.c_str());
}

void GeoObject::setMetaDataInt(std::string const& key, int value)
{
    metaDataEntry(key).set_value(std::to_string(value).c_str());
}

void GeoObject::setMetaDataBoolean(std::string const& key, bool value)
{
    metaDataEntry(key).set_value(value ? "true" : "false");
}

void GeoObject::setMetaDataFloat(std::string const& key, float value)
{
    char text[64];
    // Nine significant digits are enough to bring a finite float back exactly: 0.1f is written as
    // 0.100000001.
    std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(value));
    metaDataEntry(key).set_value(text);
}

void GeoObject::setMetaDataVector(std::string const& key, Imath::V3f value)
{
    std::ostringstream stream;
    // Written as "(1 2.5 0)", for example; getMetaDataVector hands this text to String::strToVec,
    // so the two must agree on the form.
    stream << "(" << value.x << " " << value.y << " " << value.z << ")";
    metaDataEntry(key).set_value(stream.str().c_str());
}

void GeoObject::setMetaDataString(std::string const& key, std::string const& value)
{
    metaDataEntry(key).set_value(value.c_str());
}

int GeoObject::getMetaDataInt(std::string const& key, int defaultValue) const
{
    pugi::xml_attribute entry = findMetaDataEntry(key);
    // The default stands in for a missing key alone. An existing entry is converted whatever its
    // text, and as_int gives 0 for text that is not a number.
    return entry ? entry.as_int() : defaultValue;
}

bool GeoObject::getMetaDataBoolean(std::string const& key, bool defaultValue) const
{
    pugi::xml_attribute entry = findMetaDataEntry(key);
    return entry ? entry.as_bool() : defaultValue;
}

float GeoObject::getMetaDataFloat(std::string const& key, float defaultValue) const
{
    pugi::xml_attribute entry = findMetaDataEntry(key);
    return entry ? entry.as_float() : defaultValue;
}

Imath::V3f GeoObject::getMetaDataVector(std::string const& key, Imath::V3f defaultValue) const
{
    pugi::xml_attribute entry = findMetaDataEntry(key);
    return entry ? String::strToVec(entry.value()) : defaultValue;
}

std::string GeoObject::getMetaDataString(std::string const& key, std::string defaultValue) const
{
    pugi::xml_attribute entry = findMetaDataEntry(key);
    return entry ? std::string(entry.value()) : defaultValue;
}

bool GeoObject::hasXform() const
{
    return hasAttribute(kTransform);
}

Imath::M44f GeoObject::xform() const
{
    auto ws = getAttributeAs<Imath::M44f>(kTransform);
    if (ws && ws->hasSamples())
    {
        auto const& sample = ws->readable(ws->time());
        if (!sample.empty())
            return sample[0];
    }
    return Imath::M44f();
}

void GeoObject::setXform(Imath::M44f const& transform)
{
    auto ws = getAttributeAs<Imath::M44f>(kTransform);
    if (!ws)
        ws = addAttribute<Imath::M44f>(kTransform, AttributeTypes::Constant, 1, AttributeTypes::Dynamic);
    auto& sample = ws->writable(ws->time());
    sample.resize(1);
    sample[0] = transform;
}

// Each attribute in BoundingBoxAttributes adds its points to one result, which stays emptyBox()
// when there are none. Without applyTransform the matrix is the identity, so both cases share one
// code path.
Imath::Box3f GeoObject::boundingBox(bool applyTransform) const
{
    Imath::Box3f result = emptyBox();
    Imath::M44f const m = applyTransform ? xform() : Imath::M44f();
    bool const identity = isIdentity(m);

    for (char const* name : BoundingBoxAttributes)
    {
        auto attribute = getAttributeAs<Imath::V3f>(name);
        if (!attribute || !attribute->hasSamples())
            continue;
        std::vector<Imath::V3f> const& points = attribute->readable(attribute->time());
        if (points.empty())
            continue;
        if (points.size() < kSerialBoxPoints)
        {
            Imath::Box3f box = emptyBox();
            extendBox(box, points, 0, points.size(), m, identity);
            mergeBox(result, box);
            continue;
        }
        // Each thread starts from emptyBox() and extends its own box, so no locking is needed.
        // Minima and maxima do not depend on order, so the merged result is the same however the
        // ranges are split.
        tbb::enumerable_thread_specific<Imath::Box3f> boxes(emptyBox());
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, points.size(), 4096),
            [&](tbb::blocked_range<std::size_t> const& range) {
                extendBox(boxes.local(), points, range.begin(), range.end(), m, identity);
            },
            tbb::auto_partitioner());
        for (Imath::Box3f const& box : boxes)
            mergeBox(result, box);
    }
    return result;
}

bool GeoObject::intersectsBoundingBox(Imath::V3f const& origin, Imath::V3f const& direction, Imath::V3f& hit) const
{
    // Imath reports no hit for an empty box, and an origin inside the box counts as a hit at the
    // origin itself.
    return Imath::intersects(boundingBox(true), makeRay(origin, direction), hit);
}

// The world-space box serves as a first rejection; then fibres are tested strand by strand and
// particles as small spheres, while other types accept the box hit. hit is assigned on success
// alone, which is why the box result goes into boxHit first.
bool GeoObject::intersects(Imath::V3f const& origin, Imath::V3f const& direction, Imath::V3f& hit) const
{
    Imath::M44f const m = xform();
    Imath::Line3f const ray = makeRay(origin, direction);
    Imath::V3f boxHit;
    if (!intersectsBoundingBox(origin, direction, boxHit))
        return false;

    if (m_type == GeometryType::Fibres)
    {
        auto pAttr = getAttributeAs<Imath::V3f>(kPositions);
        auto nAttr = getAttributeAs<int>(kNumVertices);
        if (!pAttr || !nAttr)
            return false;
        auto const& points = pAttr->readable(pAttr->time());
        auto const& counts = nAttr->readable(nAttr->time());
        bool found = false;
        float best = FLT_MAX;
        // Strands are stored end to end in "P", and offset is where the current one begins: counts
        // 3, 1, 4 put them at points 0, 3 and 4. A strand of one point is not tested, but offset
        // still has to move past it.
        std::size_t offset = 0;
        for (int n : counts)
        {
            if (n <= 0)
                continue;  // negative counts are corrupt input and own no points
            std::size_t const count = static_cast<std::size_t>(n);
            // Strands whose points run past "P" are not tested.
            if (count > points.size() || offset > points.size() - count)
                break;
            if (count > 1)
            {
                Imath::Box3f box = emptyBox();
                Imath::V3f q;
                for (std::size_t i = offset; i < offset + count; ++i)
                {
                    m.multVecMatrix(points[i], q);
                    box.extendBy(q);
                }
                Imath::V3f strandHit;
                if (Imath::intersects(box, ray, strandHit))
                {
                    // Strand boxes can overlap and are not ordered along the ray, so the nearest
                    // hit is kept. It lies on the strand's box, not on its curve.
                    float const distance = (strandHit - origin).length();
                    if (distance < best)
                    {
                        best = distance;
                        hit = strandHit;
                        found = true;
                    }
                }
            }
            offset += count;
        }
        return found;
    }

    if (m_type == GeometryType::Particles)
    {
        auto pAttr = getAttributeAs<Imath::V3f>(kPositions);
        if (!pAttr)
            return false;
        // The square of a radius of 0.01. The centres are transformed but the radius is not, so
        // the spheres keep this size in world space whatever the scale in "ws".
        constexpr float kRadiusSquared = 0.0001f;
        Imath::V3f const& d = ray.dir;
        bool found = false;
        float best = FLT_MAX;
        Imath::V3f centre;
        for (Imath::V3f const& p : pAttr->readable(pAttr->time()))
        {
            m.multVecMatrix(p, centre);
            Imath::V3f const oc = origin - centre;
            // Solves t*t + b*t + c = 0 for the ray entering and leaving the sphere; the squared
            // term has factor 1 because ray.dir is normalised. From the origin along +z with a
            // centre at z = 5: b = -10, c = 24.9999, the discriminant is 0.0004, s = 0.02 and t =
            // 4.99, which is 0.01 before the centre.
            float const b = 2.0f * d.dot(oc);
            float const c = oc.length2() - kRadiusSquared;
            float const discriminant = b * b - 4.0f * c;
            if (discriminant < 0.0f)
                continue;
            float const s = std::sqrt(discriminant);
            // The smaller root is the entry point. It is negative when the origin is inside the
            // sphere, and then the exit point is taken; if that is negative too, the sphere lies
            // behind the origin.
            float t = (-b - s) / 2.0f;
            if (t < 0.0f)
                t = (s - b) / 2.0f;
            if (t < 0.0f)
                continue;
            Imath::V3f const point = origin + t * d;
            float const distance = (point - origin).length();
            if (distance < best)
            {
                best = distance;
                hit = point;
                found = true;
            }
        }
        return found;
    }

    hit = boxHit;
    return true;
}

std::uint64_t GeoObject::getAttributeDetailCount(AttributeTypes::DetailType detail) const
{
    bool const pointUniform =
        m_type == GeometryType::Mesh || m_type == GeometryType::Particles || m_type == GeometryType::Feather;
    bool const strandUniform = m_type == GeometryType::Fibres || m_type == GeometryType::Strands;
    switch (detail)
    {
    case AttributeTypes::Constant:
        return 1;
    case AttributeTypes::Uniform:
        if (pointUniform)
            return countAtTime(getAttribute(kPositions));
        if (strandUniform)
            return countAtTime(getAttribute(kNumVertices));
        return 0;
    case AttributeTypes::Vertex:
    case AttributeTypes::Varying:
        return countAtTime(getAttribute(kPositions));
    case AttributeTypes::Face:
        return m_type == GeometryType::Mesh ? countAtTime(getAttribute(kNumFaceVertices)) : 0;
    case AttributeTypes::FaceVarying:
        return m_type == GeometryType::Mesh ? countAtTime(getAttribute(kVertexId)) : 0;
    default:
        return 0;
    }
}

bool GeoObject::getSet(std::string const& name, std::set<int>& ids) const
{
    // Cleared first so a failed lookup does not leave old ids behind. The set-kind flag separates
    // element sets from ordinary integer attributes, and std::set drops duplicates: members 4, 2,
    // 4 give {2, 4}.
    ids.clear();
    auto set = getAttributeAs<int>(name);
    if (set && (set->flags() & AttributeTypes::SetKindMask) != 0)
    {
        auto const& members = set->readable(set->time());
        ids.insert(members.begin(), members.end());
    }
    return !ids.empty();
}

std::string GeoObject::metaDataText() const
{
    std::ostringstream stream;
    // The indentation and format flags shape the text that hashHeader hashes, so changing them
    // changes the hashes.
    m_metaData->save(stream, "\t", pugi::format_default, pugi::encoding_auto);
    return stream.str();
}

void GeoObject::hashHeader(MurmurHash& hash) const
{
    // The + 1 includes the terminating zero, which marks where the name ends: name "ab" with text
    // "c" and name "a" with text "bc" give different bytes.
    hash.append(m_name.c_str(), m_name.size() + 1, 1);
    std::string const text = metaDataText();
    hash.append(text.c_str(), text.size() + 1, 1);
    std::int32_t const type = static_cast<std::int32_t>(m_type);
    hash.append(&type, sizeof(type), 4);
    std::int32_t const id = m_objectId;
    hash.append(&id, sizeof(id), 4);
}

void GeoObject::hash(MurmurHash& hash) const
{
    hashHeader(hash);
    AttributeContainer::hash(hash);
}

void GeoObject::hashSideBySide(MurmurHash& hash) const
{
    hashHeader(hash);
    AttributeContainer::hashSideBySide(hash);
}

std::shared_ptr<GeoObject> GeoObject::deepCopy() const
{
    // This constructor draws a new UUID and leaves the object id at its default, so neither is
    // carried over. reset() then clones the XML tree, so later metadata edits on either object
    // stay apart.
    auto copy = std::make_shared<GeoObject>(m_name, m_type);
    copy->m_metaData->reset(*m_metaData);
    AttributeContainer::deepCopy(copy);
    return copy;
}

} // namespace ZK
