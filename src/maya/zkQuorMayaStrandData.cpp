/*
 * Saves and loads a strand system as one block, in a binary or a text form with the same field
 * order: magic, object name, attribute count, then for each attribute its name, type code,
 * temporal type, element count and values. The writers take the attributes from the system's
 * geometry object. Reading goes through readBlock, which gets its fields from a BinarySource or a
 * TextSource and builds a new object and system from them. The held system is replaced only once
 * that whole block has been accepted. Writers and readers must change together, since nothing but
 * the order tells the fields apart.
 */
#include "zkQuorMayaStrandData.h"

#include <cmath>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>
#include <type_traits>
#include <vector>

#include <Imath/ImathColor.h>
#include <Imath/ImathVec.h>

#include <maya/MArgList.h>

#include "geometry/zkAttribute.h"
#include "geometry/zkGeoObject.h"
#include "strands/zkQuorStrandSystem.h"
#include "zkQuorMayaUtils.h"

// Maya uses this id to find the data type when it loads a scene, and copy uses it to recognise its
// own kind, so it has to stay the same for existing scenes.
MTypeId const zkQuorMayaStrandData::id(0x1158D9);
MString const zkQuorMayaStrandData::typeName("zkQuorMayaStrandData");
// Both forms start with this text and readBlock turns away any other, so a change to the field
// order calls for a new value. BinarySource::readMagic also takes the expected length from it,
// here 6.
char const* const zkQuorMayaStrandData::magic = "ZKQS10";

namespace
{

// Element types of the block: type code and number of floats (or ints) per
// element.
template <typename T>
struct Element;
// The code goes into the file and selects the reader's branch, while components says how many
// scalars make up one element.
template <>
struct Element<int>
{
    static constexpr int code = ZK::AttributeTypes::Int;
    static constexpr int components = 1;
    using Scalar = int;
};
template <>
struct Element<float>
{
    static constexpr int code = ZK::AttributeTypes::Float;
    static constexpr int components = 1;
    using Scalar = float;
};
template <>
struct Element<Imath::V3f>
{
    static constexpr int code = ZK::AttributeTypes::Vector;
    static constexpr int components = 3;
    using Scalar = float;
};
// Colours have the same three-float layout as vectors; the type code is what keeps them apart in a
// block.
template <>
struct Element<Imath::C3f>
{
    static constexpr int code = ZK::AttributeTypes::Color;
    static constexpr int components = 3;
    using Scalar = float;
};

// Views the elements as one flat run of scalars, so two V3f become six floats. The assertion stops
// the build if an element type had padding, which would shift the scalars after it. The pointer is
// valid until the vector is resized.
template <typename T>
typename Element<T>::Scalar* scalars(std::vector<T>& values)
{
    static_assert(sizeof(T) == sizeof(typename Element<T>::Scalar) * Element<T>::components, "packed elements");
    return reinterpret_cast<typename Element<T>::Scalar*>(values.data());
}

template <typename T>
typename Element<T>::Scalar const* scalars(std::vector<T> const& values)
{
    return reinterpret_cast<typename Element<T>::Scalar const*>(values.data());
}

// This only reports; the caller still has to give up and return null.
void refuse(std::string const& why)
{
    ZK::QuorMayaUtils::logError("zkQuorMayaStrandData: the stored strand data is damaged (" + why +
                                ") and was not read");
}

// The detail level a read attribute gets from its name and element count.
ZK::AttributeTypes::DetailType detailFor(std::string const& name, int count)
{
    // A block does not store the detail level, so it is worked out again here. The name is tested
    // first, so positions stay per vertex even with a single element; other attributes become
    // Constant for 1 element and Uniform for, say, 0 or 12.
    if (name == ZK::GeoObject::kPositions)
        return ZK::AttributeTypes::Vertex;
    return count == 1 ? ZK::AttributeTypes::Constant : ZK::AttributeTypes::Uniform;
}

// After element 0 and every 36th element of a text record.
bool breaksLineAfter(std::size_t element)
{
    // With 80 elements the breaks follow indices 0, 36 and 72. A vector counts as one element, so
    // a full line of vectors holds 108 numbers.
    return element % 36 == 0;
}

} // namespace

// The binary block, bounded by the length the host gives.
class zkQuorMayaStrandData::BinarySource
{
public:
    BinarySource(std::istream& in, unsigned int length) : m_in(in), m_left(length) {}

    bool readInt(int& value)
    {
        // The stored integer is four bytes in the machine's own byte order, matching
        // writeBinaryInt.
        std::int32_t raw = 0;
        if (!readRaw(&raw, sizeof raw))
            return false;
        value = raw;
        return true;
    }

    bool readString(std::string& value)
    {
        int length = 0;
        // The length is checked before the string is sized, so a damaged length of a billion with
        // 12 bytes left fails without a large allocation.
        if (!readInt(length) || length < 0 || static_cast<std::size_t>(length) > m_left)
            return false;
        value.assign(static_cast<std::size_t>(length), '\0');
        return length == 0 || readRaw(&value[0], value.size());
    }

    // The magic, told apart from short data: a string of another length is
    // simply not the magic.
    bool readMagic(std::string& value)
    {
        int length = 0;
        if (!readInt(length))
            return false;
        // A wrong length answers true with an empty value, which makes readBlock report an invalid
        // version instead of damaged data. The bytes of that string stay unread, so reading cannot
        // go on after it.
        if (length != static_cast<int>(std::strlen(zkQuorMayaStrandData::magic)))
        {
            value.clear();
            return true;
        }
        value.assign(static_cast<std::size_t>(length), '\0');
        return readRaw(&value[0], value.size());
    }

    // Whether count elements of T fit in what is left.
    template <typename T>
    bool fits(int count) const
    {
        // Dividing what is left avoids the overflow that multiplying a damaged count could cause.
        // With 100 bytes left and 12-byte vectors, 8 fit and 9 do not.
        return count >= 0 && static_cast<std::size_t>(count) <= m_left / sizeof(T);
    }

    template <typename T>
    bool readValues(std::vector<T>& values)
    {
        if (values.empty())
            return true;
        if (!readRaw(values.data(), values.size() * sizeof(T)))
            return false;
        // Any bit pattern is a valid int, but floats can hold infinities or NaN, and one of those
        // fails the whole attribute.
        if constexpr (std::is_same_v<typename Element<T>::Scalar, float>)
        {
            float const* data = scalars(values);
            for (std::size_t i = 0; i < values.size() * Element<T>::components; ++i)
                if (!std::isfinite(data[i]))
                    return false;
        }
        return true;
    }

private:
    bool readRaw(void* target, std::size_t bytes)
    {
        // The comparison comes before the subtraction below, so the unsigned m_left cannot wrap
        // around.
        if (bytes > m_left)
            return false;
        m_in.read(static_cast<char*>(target), static_cast<std::streamsize>(bytes));
        // A stream that ends before the length the host gave is caught here.
        if (!m_in || static_cast<std::size_t>(m_in.gcount()) != bytes)
            return false;
        m_left -= bytes;
        return true;
    }

    std::istream& m_in;
    // Bytes of the block not yet read, lowered by readRaw alone after a complete read.
    std::size_t m_left;
};

// The text block: one argument per token, from the host's index on.
class zkQuorMayaStrandData::TextSource
{
public:
    // The index is the host's own variable, held by reference, so advancing it also tells the host
    // how far the block reached.
    TextSource(MArgList const& args, unsigned int& index) : m_args(args), m_index(index) {}

    bool readString(std::string& value)
    {
        if (m_index >= m_args.length())
            return false;
        MStatus status;
        MString const text = m_args.asString(m_index, &status);
        if (!status)
            return false;
        // The index moves on only after the token was converted, so a failed read leaves it at the
        // offending argument.
        ++m_index;
        value = text.str();
        return true;
    }

    bool readMagic(std::string& value) { return readString(value); }

    bool readInt(int& value)
    {
        double number = 0.0;
        // The range is tested on the double, because converting a value outside the range of int
        // is undefined.
        if (!readNumber(number) || number < std::numeric_limits<int>::min() ||
            number > std::numeric_limits<int>::max())
            return false;
        value = static_cast<int>(number);
        return true;
    }

    template <typename T>
    bool fits(int count) const
    {
        // Counts arguments instead of bytes: with 10 left, 3 vectors fit. The unsigned subtraction
        // needs m_index to be no larger than the argument count, which holds because the index
        // moves only past arguments that exist.
        return count >= 0 && static_cast<std::size_t>(count) <= (m_args.length() - m_index) / Element<T>::components;
    }

    template <typename T>
    bool readValues(std::vector<T>& values)
    {
        // The vector already has its final size, and that size decides how many arguments are
        // consumed.
        auto* data = scalars(values);
        for (std::size_t i = 0; i < values.size() * Element<T>::components; ++i)
        {
            if constexpr (std::is_same_v<typename Element<T>::Scalar, int>)
            {
                if (!readInt(data[i]))
                    return false;
            }
            else
            {
                double number = 0.0;
                if (!readNumber(number))
                    return false;
                data[i] = static_cast<float>(number);
                // The second test is needed because a number such as 1e300 is finite as a double
                // but becomes infinite as a float.
                if (!std::isfinite(data[i]))
                    return false;
            }
        }
        return true;
    }

private:
    bool readNumber(double& value)
    {
        if (m_index >= m_args.length())
            return false;
        MStatus status;
        value = m_args.asDouble(m_index, &status);
        if (!status || !std::isfinite(value))
            return false;
        ++m_index;
        return true;
    }

    MArgList const& m_args;
    unsigned int& m_index;
};

zkQuorMayaStrandData::~zkQuorMayaStrandData() = default;

void* zkQuorMayaStrandData::creator()
{
    return new zkQuorMayaStrandData;
}

// The data shares ownership of the system; null is accepted and makes both writers produce
// nothing.
void zkQuorMayaStrandData::setStrandSystem(std::shared_ptr<zkQuorStrandSystem> system)
{
    m_system = std::move(system);
}

std::shared_ptr<zkQuorStrandSystem> zkQuorMayaStrandData::getStrandSystem() const
{
    return m_system;
}

MTypeId zkQuorMayaStrandData::typeId() const
{
    return id;
}

MString zkQuorMayaStrandData::name() const
{
    return typeName;
}

void zkQuorMayaStrandData::copy(MPxData const& other)
{
    // The type check makes the cast below valid; data of another type leaves this one unchanged.
    // The strands are not duplicated: both data objects then share one system, and a change made
    // to it through either shows in both.
    if (other.typeId() != id)
        return;
    m_system = static_cast<zkQuorMayaStrandData const&>(other).m_system;
}

// ---------------------------------------------------------------------------
// Writing

bool zkQuorMayaStrandData::writeBinaryInt(int value, std::ostream& out)
{
    std::int32_t const raw = value;
    out.write(reinterpret_cast<char const*>(&raw), sizeof raw);
    return !out.fail();
}

// The length goes first and there is no terminator, as readString expects. The six-character magic
// therefore takes 4 + 6 = 10 bytes.
bool zkQuorMayaStrandData::writeBinaryString(std::string const& value, std::ostream& out)
{
    if (!writeBinaryInt(static_cast<int>(value.size()), out))
        return false;
    out.write(value.data(), static_cast<std::streamsize>(value.size()));
    return !out.fail();
}

template <typename T>
bool zkQuorMayaStrandData::writeBinaryAttribute(std::ostream& out, ZK::AttributeBase const& attribute)
{
    // The cast relies on the caller having chosen T from the attribute's type().
    auto const& typed = static_cast<ZK::Attribute<T> const&>(attribute);
    std::vector<T> const& values = typed.readable(typed.time());
    // Three integers precede the values, so two vectors take 12 + 24 = 36 bytes. Their results
    // need no check of their own, because a failed stream stays failed until the test at the end.
    writeBinaryInt(Element<T>::code, out);
    writeBinaryInt(attribute.temporalType(), out);
    writeBinaryInt(static_cast<int>(values.size()), out);
    out.write(reinterpret_cast<char const*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(T)));
    return !out.fail();
}

template <typename T>
void zkQuorMayaStrandData::writeASCIIAttribute(std::ostream& out, ZK::AttributeBase const& attribute)
{
    auto const& typed = static_cast<ZK::Attribute<T> const&>(attribute);
    std::vector<T> const& values = typed.readable(typed.time());
    // These are the same three fields as in the binary form, each with a space before it so that
    // it arrives as an argument of its own.
    out << ' ' << Element<T>::code << ' ' << attribute.temporalType() << ' ' << values.size();
    auto const* data = scalars(values);
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        for (int c = 0; c < Element<T>::components; ++c)
        {
            auto const value = data[i * Element<T>::components + static_cast<std::size_t>(c)];
            if constexpr (std::is_same_v<typename Element<T>::Scalar, float>)
                out << ' ' << static_cast<double>(value);
            else
                out << ' ' << value;
        }
        if (breaksLineAfter(i))
            out << " \n";
    }
}

namespace
{

// The attributes a block holds: those of the four element types the format
// knows, in the object's table order.
std::vector<std::pair<std::string, std::shared_ptr<ZK::AttributeBase>>> writtenAttributes(ZK::GeoObject const& object)
{
    std::vector<std::pair<std::string, std::shared_ptr<ZK::AttributeBase>>> list;
    for (auto const& entry : object.attributes())
    {
        // Attributes of other types are left out of the block, since the reader has no branch for
        // them.
        int const type = entry.second->type();
        if (type == ZK::AttributeTypes::Int || type == ZK::AttributeTypes::Float ||
            type == ZK::AttributeTypes::Vector || type == ZK::AttributeTypes::Color)
            list.emplace_back(entry.first, entry.second);
    }
    return list;
}

} // namespace

MStatus zkQuorMayaStrandData::writeBinary(std::ostream& out)
{
    // Without a system there is nothing to save, which counts as success and leaves the stream
    // untouched.
    if (!m_system)
        return MStatus::kSuccess;
    std::shared_ptr<ZK::GeoObject> const object = m_system->object(nullptr);
    if (!object)
        return MStatus::kSuccess;
    if (!writeBinaryString(magic, out))
        return MStatus::kFailure;
    // The list is filtered before its size is written, because the count has to equal the number
    // of records that follow.
    auto const attributes = writtenAttributes(*object);
    if (!writeBinaryString(object->getName(), out) || !writeBinaryInt(static_cast<int>(attributes.size()), out))
        return MStatus::kFailure;
    for (auto const& [name, attribute] : attributes)
    {
        if (!writeBinaryString(name, out))
            return MStatus::kFailure;
        switch (attribute->type())
        {
        case ZK::AttributeTypes::Int: writeBinaryAttribute<int>(out, *attribute); break;
        case ZK::AttributeTypes::Float: writeBinaryAttribute<float>(out, *attribute); break;
        case ZK::AttributeTypes::Vector: writeBinaryAttribute<Imath::V3f>(out, *attribute); break;
        // Only Color can arrive here, as writtenAttributes lets through just the four types.
        default: writeBinaryAttribute<Imath::C3f>(out, *attribute); break;
        }
    }
    // The results of the attribute writers are not looked at in the loop; a failure in any of them
    // is still set on the stream and shows here.
    return out.bad() || out.fail() ? MStatus::kFailure : MStatus::kSuccess;
}

MStatus zkQuorMayaStrandData::writeASCII(std::ostream& out)
{
    if (!m_system)
        return MStatus::kSuccess;
    std::shared_ptr<ZK::GeoObject> const object = m_system->object(nullptr);
    if (!object)
    {
        ZK::QuorMayaUtils::logError("Error saving strand system!");
        return MStatus::kSuccess;
    }
    // Enough digits for every float to read back to the same bits.
    std::streamsize const precision = out.precision(std::numeric_limits<float>::max_digits10);
    auto const attributes = writtenAttributes(*object);
    out << magic << ' ' << object->getName() << ' ' << attributes.size();
    for (auto const& [name, attribute] : attributes)
    {
        out << ' ' << name;
        switch (attribute->type())
        {
        case ZK::AttributeTypes::Int: writeASCIIAttribute<int>(out, *attribute); break;
        case ZK::AttributeTypes::Float: writeASCIIAttribute<float>(out, *attribute); break;
        case ZK::AttributeTypes::Vector: writeASCIIAttribute<Imath::V3f>(out, *attribute); break;
        default: writeASCIIAttribute<Imath::C3f>(out, *attribute); break;
        }
    }
    // The stream belongs to the host, so its earlier precision is put back before returning.
    out.precision(precision);
    return out.bad() || out.fail() ? MStatus::kFailure : MStatus::kSuccess;
}

// ---------------------------------------------------------------------------
// Reading

template <typename T, typename Source>
bool zkQuorMayaStrandData::readAttribute(Source& source, ZK::GeoObject& object, std::string const& name)
{
    // The temporal type is read to stay in step with the fields, but the attribute is always
    // created as static.
    int temporal = 0;
    int count = 0;
    if (!source.readInt(temporal) || !source.readInt(count))
        return false;
    // The count is checked against what is left before addAttribute receives it, so a damaged
    // count does not lead to a huge allocation.
    if (!source.template fits<T>(count))
        return false;
    auto const attribute = object.addAttribute<T>(name, detailFor(name, count), count, ZK::AttributeTypes::Static);
    // The values are read straight into the attribute. After a failure the object may be partly
    // filled, and readBlock then discards it.
    return attribute && source.readValues(attribute->writable(attribute->time()));
}

// Works alike for both sources, which offer the same reading methods. Everything is built in local
// objects, and the first problem is logged and answered with null, so the caller's strands are not
// touched.
template <typename Source>
std::shared_ptr<zkQuorStrandSystem> zkQuorMayaStrandData::readBlock(Source& source)
{
    std::string text;
    if (!source.readMagic(text))
    {
        refuse("it ends before its first field");
        return nullptr;
    }
    if (text != magic)
    {
        ZK::QuorMayaUtils::logError("Invalid strand version!");
        return nullptr;
    }
    std::string objectName;
    int count = 0;
    // A count of zero passes; the loop is then skipped and initialize decides about the empty
    // object.
    if (!source.readString(objectName) || !source.readInt(count) || count < 0)
    {
        refuse("its header is short or its attribute count is negative");
        return nullptr;
    }
    auto object = std::make_shared<ZK::GeoObject>(objectName, ZK::GeometryType::Strands);
    for (int i = 0; i < count; ++i)
    {
        std::string name;
        int code = -1;
        if (!source.readString(name) || !source.readInt(code))
        {
            refuse("attribute " + std::to_string(i) + " of " + std::to_string(count) + " is missing");
            return nullptr;
        }
        bool read = false;
        switch (code)
        {
        case ZK::AttributeTypes::Int: read = readAttribute<int>(source, *object, name); break;
        case ZK::AttributeTypes::Float: read = readAttribute<float>(source, *object, name); break;
        case ZK::AttributeTypes::Vector: read = readAttribute<Imath::V3f>(source, *object, name); break;
        case ZK::AttributeTypes::Color: read = readAttribute<Imath::C3f>(source, *object, name); break;
        // An unknown code ends the read, because without the element size there is no way to step
        // over the values to the next attribute.
        default: refuse("attribute \"" + name + "\" has the unknown type code " + std::to_string(code)); return nullptr;
        }
        if (!read)
        {
            refuse("the values of attribute \"" + name + "\" are short, too many or not finite numbers");
            return nullptr;
        }
    }
    auto system = std::make_shared<zkQuorStrandSystem>(nullptr);
    // The fields can each be readable and still not form strands, so the system itself has the
    // last word on the finished object.
    if (!system->initialize(object))
    {
        refuse("its strand records are missing or do not fit together");
        return nullptr;
    }
    return system;
}

MStatus zkQuorMayaStrandData::readBinary(std::istream& in, unsigned int length)
{
    if (length == 0)
        return MStatus::kFailure;
    BinarySource source(in, length);
    std::shared_ptr<zkQuorStrandSystem> system = readBlock(source);
    if (!system)
        return MStatus::kFailure;
    // Assigned only after a complete read, so a damaged block leaves the previous system in place.
    m_system = std::move(system);
    return MStatus::kSuccess;
}

MStatus zkQuorMayaStrandData::readASCII(MArgList const& args, unsigned int& index)
{
    // No arguments at all counts as success and keeps the current system, unlike a binary block of
    // length zero, which fails.
    if (args.length() == 0)
        return MStatus::kSuccess;
    TextSource source(args, index);
    std::shared_ptr<zkQuorStrandSystem> system = readBlock(source);
    if (!system)
        return MStatus::kFailure;
    m_system = std::move(system);
    return MStatus::kSuccess;
}
