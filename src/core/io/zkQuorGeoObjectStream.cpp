/*
 * Packs one geometry object into a byte string and rebuilds it from such a string. The layout is a
 * fixed header, the object's own fields and metadata, then the attributes sorted by name, each
 * with its samples. Nothing in the bytes names a field, so read must take the fields in exactly
 * the order and width in which write puts them, and a change to one needs the same change to the
 * other. Numbers are copied as they lie in memory, so the bytes follow the byte order of the
 * machine. Reading checks as it goes and stops at the first problem with a message and a null
 * pointer.
 */
#include "io/zkQuorGeoObjectStream.h"
#include <boost/uuid/uuid.hpp>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <sstream>
#include <type_traits>
#include <vector>

#include <pugixml.hpp>

#include "geometry/zkGeoContainer.h"
#include "geometry/zkGeoObject.h"

namespace
{

char const kMagic[4] = {'Z', 'K', 'Q', 'O'};
// The reader accepts this number alone, so a change of layout needs a new one, and strings written
// before then are refused.
std::uint32_t const kVersion = 1;

using ZK::AttributeTypes::DataType;

// ---- writing

class Writer
{
public:
    // Copies the value's memory, so the width written is that of T. Callers cast enums and sizes
    // to fixed-width types first to keep the layout independent of how those are declared.
    template <typename T>
    void value(T const& v)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        bytes.append(reinterpret_cast<char const*>(&v), sizeof(T));
    }
    // A 32-bit length and then the characters, without a terminator: the name P takes 4 + 1 = 5
    // bytes.
    void text(std::string const& s)
    {
        value(static_cast<std::uint32_t>(s.size()));
        bytes.append(s);
    }
    std::string bytes;
};

// Writes the number of samples, then for each its time, its value count and the raw values. One
// sample of two V3f takes 4 + 4 + 4 + 24 = 36 bytes. Each time listed by getSampleTimes has to be
// a key of samples(), since the result of find is used directly.
template <typename T>
void writeSamples(Writer& out, ZK::Attribute<T> const& attribute)
{
    std::vector<float> times;
    attribute.getSampleTimes(times);
    out.value(static_cast<std::uint32_t>(times.size()));
    for (float t : times)
    {
        auto const& values = attribute.samples().find(t)->second;
        out.value(t);
        out.value(static_cast<std::uint32_t>(values.size()));
        if (!values.empty())
            out.bytes.append(reinterpret_cast<char const*>(values.data()), values.size() * sizeof(T));
    }
}

// Writes the samples only when the attribute really holds elements of type T; the result lets the
// caller try one type after another.
template <typename T>
bool writeIf(Writer& out, ZK::AttributeBase const& attribute)
{
    auto const* typed = dynamic_cast<ZK::Attribute<T> const*>(&attribute);
    if (typed)
        writeSamples(out, *typed);
    return typed != nullptr;
}

// ---- reading

class Reader
{
public:
    // Keeps a reference and no copy, so the string must outlive the reader.
    explicit Reader(std::string const& bytes) : m_bytes(bytes) {}

    // Can't wrap around: m_at moves only after a check that the bytes are there, so it never
    // passes the end.
    std::size_t left() const { return m_bytes.size() - m_at; }

    template <typename T>
    bool value(T& v)
    {
        if (left() < sizeof(T))
            return false;
        std::memcpy(&v, m_bytes.data() + m_at, sizeof(T));
        m_at += sizeof(T);
        return true;
    }
    // The length is compared with what is left before s is filled, so a damaged length can't cause
    // a large allocation. When it is too large the length itself has already been consumed, and
    // the caller has to give up reading.
    bool text(std::string& s)
    {
        std::uint32_t size = 0;
        if (!value(size) || size > left())
            return false;
        s.assign(m_bytes, m_at, size);
        m_at += size;
        return true;
    }
    // Copies all of the bytes asked for or none; on failure the position stays where it was.
    bool raw(void* into, std::size_t size)
    {
        if (size == 0)
            return true;   // an empty vector has no storage to copy into
        if (size > left())
            return false;
        std::memcpy(into, m_bytes.data() + m_at, size);
        m_at += size;
        return true;
    }

private:
    std::string const& m_bytes;
    std::size_t m_at = 0;
};

// These overloads let readSamples check any element type with the same call. Each bit pattern of
// an int is a number, so ints always pass; the others fail on a NaN or an infinity in any
// component.
bool finite(float v) { return std::isfinite(v); }
bool finite(int) { return true; }
template <typename V>
bool finiteAll(V const& v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}
bool finite(Imath::V3f const& v) { return finiteAll(v, 3); }
bool finite(Imath::C3f const& v) { return finiteAll(v, 3); }
// The rows of the matrix lie one after another, so a pointer to the first row reaches all 16
// elements.
bool finite(Imath::M44f const& m) { return finiteAll(m[0], 16); }

// Counterpart of writeSamples for one element type. On failure it returns null with error set, and
// the attribute filled so far is dropped.
template <typename T>
std::shared_ptr<ZK::AttributeBase> readSamples(Reader& in, ZK::AttributeTypes::DetailType detail,
                                               ZK::AttributeTypes::TemporalType temporal, std::string const& name,
                                               std::string& error)
{
    auto attribute = std::make_shared<ZK::Attribute<T>>(detail, temporal);
    std::uint32_t samples = 0;
    if (!in.value(samples))
    {
        error = "the data end inside attribute \"" + name + "\"";
        return nullptr;
    }
    // A static attribute has one set of values at most; none at all is accepted.
    if (temporal == ZK::AttributeTypes::Static && samples > 1)
    {
        error = "static attribute \"" + name + "\" holds " + std::to_string(samples) + " samples";
        return nullptr;
    }
    for (std::uint32_t s = 0; s < samples; ++s)
    {
        float time = 0.0f;
        std::uint32_t count = 0;
        if (!in.value(time) || !in.value(count))
        {
            error = "the data end inside attribute \"" + name + "\"";
            return nullptr;
        }
        if (!std::isfinite(time))
        {
            error = "attribute \"" + name + "\" has a sample time that is not a number";
            return nullptr;
        }
        // Checked before anything is allocated, so a damaged count can't ask for more memory than the data hold.
        if (count > in.left() / sizeof(T))
        {
            error = "attribute \"" + name + "\" claims " + std::to_string(count) + " values, more than the data hold";
            return nullptr;
        }
        // A time not met before gives an empty vector to fill, so values found here mean that an
        // earlier sample had the same time.
        std::vector<T>& values = attribute->writable(time);
        if (!values.empty())
        {
            error = "attribute \"" + name + "\" holds two samples at the same time";
            return nullptr;
        }
        values.resize(count);
        // The result needs no test because the count was checked above: with 30 bytes left and
        // 12-byte elements at most 2 are let through, which need 24.
        in.raw(values.data(), count * sizeof(T));
        for (T const& v : values)
            if (!finite(v))
            {
                error = "attribute \"" + name + "\" holds a value that is not a number";
                return nullptr;
            }
    }
    return attribute;
}

// Turns the stored type number into the matching template call. An unknown number ends the read,
// because without the element size there is no way to find where the next attribute begins.
std::shared_ptr<ZK::AttributeBase> readAttribute(Reader& in, std::int32_t type, ZK::AttributeTypes::DetailType detail,
                                                 ZK::AttributeTypes::TemporalType temporal, std::string const& name,
                                                 std::string& error)
{
    switch (type)
    {
    case ZK::AttributeTypes::Int:
        return readSamples<int>(in, detail, temporal, name, error);
    case ZK::AttributeTypes::Float:
        return readSamples<float>(in, detail, temporal, name, error);
    case ZK::AttributeTypes::Vector:
        return readSamples<Imath::V3f>(in, detail, temporal, name, error);
    case ZK::AttributeTypes::Matrix:
        return readSamples<Imath::M44f>(in, detail, temporal, name, error);
    case ZK::AttributeTypes::Color:
        return readSamples<Imath::C3f>(in, detail, temporal, name, error);
    default:
        error = "attribute \"" + name + "\" has the unknown element type " + std::to_string(type);
        return nullptr;
    }
}

} // namespace

namespace zkQuorGeoObjectStream
{

// The counterpart of read. Fields are appended in a fixed order, and entries without an attribute
// are skipped and not counted.
std::string write(ZK::GeoObject const& object)
{
    Writer out;
    out.bytes.append(kMagic, sizeof(kMagic));
    out.value(kVersion);
    out.text(object.getName());
    // Enums and the id are stored as 32-bit integers, the type that read takes them back as.
    out.value(static_cast<std::int32_t>(object.getGeometryType()));
    out.value(static_cast<std::int32_t>(object.getObjectId()));
    out.bytes.append(reinterpret_cast<char const*>(object.getUUID().data), 16);
    out.value(object.getSampleTime());
    std::ostringstream metadata;
    object.getMetaData().save(metadata, "", pugi::format_raw, pugi::encoding_utf8);
    out.text(metadata.str());

    std::vector<std::pair<std::string, ZK::AttributeBase const*>> attributes;
    for (auto const& entry : object.attributes())
        if (entry.second)
            attributes.emplace_back(entry.first, entry.second.get());
    // Sorted so that the bytes depend on the names and not on the order in which the object
    // happens to list its attributes.
    std::sort(attributes.begin(), attributes.end(),
              [](auto const& a, auto const& b) { return a.first < b.first; });
    out.value(static_cast<std::uint32_t>(attributes.size()));
    for (auto const& [name, attribute] : attributes)
    {
        out.text(name);
        out.value(static_cast<std::int32_t>(attribute->type()));
        out.value(static_cast<std::int32_t>(attribute->detailType()));
        out.value(static_cast<std::int32_t>(attribute->temporalType()));
        out.value(static_cast<std::int32_t>(attribute->flags()));
        out.value(attribute->time());
        // The chain stops at the first type that matches, so one block of samples is written at
        // most. The reader picks its element type from the type() written above, so that has to
        // agree with the type matched here.
        writeIf<int>(out, *attribute) || writeIf<float>(out, *attribute) || writeIf<Imath::V3f>(out, *attribute) ||
            writeIf<Imath::M44f>(out, *attribute) || writeIf<Imath::C3f>(out, *attribute);
    }
    return out.bytes;
}

// Returns a complete object or null with the reason in error; a half-filled object is never handed
// out. On success error is left untouched.
std::shared_ptr<ZK::GeoObject> read(std::string const& bytes, std::string& error)
{
    Reader in(bytes);
    char magic[4] = {};
    std::uint32_t version = 0;
    if (!in.raw(magic, sizeof(magic)) || std::memcmp(magic, kMagic, sizeof(magic)) != 0)
    {
        error = "the data do not begin with a geometry object header";
        return nullptr;
    }
    if (!in.value(version) || version != kVersion)
    {
        error = "the data hold an unknown geometry object version";
        return nullptr;
    }
    std::string name;
    std::int32_t type = 0;
    std::int32_t objectId = 0;
    boost::uuids::uuid uuid{};
    float sampleTime = 0.0f;
    std::string metadata;
    std::uint32_t count = 0;
    // The conditions run from left to right and stop at the first that fails, so their order is
    // the order of the fields in write.
    if (!in.text(name) || !in.value(type) || !in.value(objectId) || !in.raw(uuid.data, 16) ||
        !in.value(sampleTime) || !in.text(metadata) || !in.value(count))
    {
        error = "the data end inside the object header";
        return nullptr;
    }
    // Checked while still an integer, so that only numbers from None to Braid are turned into the
    // enum.
    if (type < static_cast<std::int32_t>(ZK::GeometryType::None) ||
        type > static_cast<std::int32_t>(ZK::GeometryType::Braid))
    {
        error = "the object has the unknown geometry type " + std::to_string(type);
        return nullptr;
    }
    if (!std::isfinite(sampleTime))
    {
        error = "the object's sample time is not a number";
        return nullptr;
    }
    auto object = std::make_shared<ZK::GeoObject>(name, static_cast<ZK::GeometryType>(type));
    object->setObjectId(objectId);
    object->setUUID(uuid);
    // Set before any attribute exists, so that the attributes keep the times they were written with.
    object->setSampleTime(sampleTime);
    // Metadata without any entry are a declaration alone: a document without an element, and sound.
    pugi::xml_parse_result const parsed =
        metadata.empty() ? pugi::xml_parse_result()
                         : object->getMetaData().load_buffer(metadata.data(), metadata.size(),
                                                             pugi::parse_default | pugi::parse_declaration,
                                                             pugi::encoding_utf8);
    // A default parse result does not have the status ok, so empty metadata, which are never
    // parsed, must be let through by their own test.
    if (!metadata.empty() && parsed.status != pugi::status_ok && parsed.status != pugi::status_no_document_element)
    {
        error = "the object's metadata are damaged";
        return nullptr;
    }
    if (ZK::documentTooDeep(object->getMetaData()))
    {
        error = "the object's metadata nest deeper than " + std::to_string(ZK::kMaxDocumentDepth) + " levels";
        return nullptr;
    }
    // The count is used only as the loop limit and reserves nothing, so one that is too large ends
    // with an error at the first attribute that is not there.
    for (std::uint32_t a = 0; a < count; ++a)
    {
        std::string attributeName;
        std::int32_t elementType = 0;
        std::int32_t detail = 0;
        std::int32_t temporal = 0;
        std::int32_t flags = 0;
        float time = 0.0f;
        if (!in.text(attributeName) || !in.value(elementType) || !in.value(detail) || !in.value(temporal) ||
            !in.value(flags) || !in.value(time))
        {
            error = "the data end inside attribute " + std::to_string(a + 1) + " of " + std::to_string(count);
            return nullptr;
        }
        // The numbers are checked before the casts below make enums of them: detail as a range
        // from Constant to Set, temporal against its two accepted values.
        if (detail < ZK::AttributeTypes::Constant || detail > ZK::AttributeTypes::Set ||
            (temporal != ZK::AttributeTypes::Static && temporal != ZK::AttributeTypes::Dynamic))
        {
            error = "attribute \"" + attributeName + "\" has an unknown detail or temporal type";
            return nullptr;
        }
        if (!std::isfinite(time))
        {
            error = "attribute \"" + attributeName + "\" has a time that is not a number";
            return nullptr;
        }
        if (object->hasAttribute(attributeName))
        {
            error = "attribute \"" + attributeName + "\" appears twice";
            return nullptr;
        }
        auto attribute = readAttribute(in, elementType, static_cast<ZK::AttributeTypes::DetailType>(detail),
                                       static_cast<ZK::AttributeTypes::TemporalType>(temporal), attributeName, error);
        if (!attribute)
            return nullptr;
        // The flags and the current time are set once the samples are in place, and the attribute
        // joins the object last, so the object holds only attributes that were read in full.
        attribute->setFlags(flags);
        attribute->setTime(time);
        object->addAttribute(attributeName, attribute);
    }
    // The string must hold exactly one object. Bytes left over mean that the counts and the data
    // disagree, so the result is refused even though each attribute could be read.
    if (in.left() != 0)
    {
        error = std::to_string(in.left()) + " bytes follow the object";
        return nullptr;
    }
    return object;
}

} // namespace zkQuorGeoObjectStream
