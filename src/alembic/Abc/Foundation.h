/*
 * Defines the value types that reading and writing archives share: descriptions of objects and
 * properties, views of sample memory, and the choice of a sample by index or time. A traits struct
 * ties a C++ element type to its stored POD, extent and interpretation, and TypedArraySample uses
 * it to put typed access on an untyped ArraySample. The typed access is a plain cast, so the data
 * type has to be checked before an untyped sample is wrapped. Sample memory is either borrowed
 * from the caller or kept alive by a shared owner.
 */
#pragma once
// Headers of objects and properties, array samples and their keys, the
// sample selector, and the typed-property traits.

#include "alembic/MetaData.h"
#include "alembic/TimeSampling.h"

#include <Imath/ImathBox.h>
#include <Imath/ImathColor.h>
#include <Imath/ImathMatrix.h>
#include <Imath/ImathQuat.h>
#include <Imath/ImathVec.h>
#include <Imath/half.h>

#include <type_traits>

namespace Alembic {
namespace Abc {

using namespace Util;
using AbcCoreAbstract::TimeSampling;
using AbcCoreAbstract::TimeSamplingPtr;
using AbcCoreAbstract::TimeSamplingType;

enum PropertyType
{
    kCompoundProperty = 0,
    kScalarProperty = 1,
    kArrayProperty = 2
};

// Describes a property without its samples. Only the five-argument constructor sets a data type
// and time sampling; a header built from name and metadata alone is a compound with a null time
// sampling, so test isSimple() before using it.
class PropertyHeader
{
public:
    PropertyHeader() = default;
    PropertyHeader(const std::string& name, const MetaData& md)
        : m_name(name), m_type(kCompoundProperty), m_metaData(md)
    {
    }
    PropertyHeader(const std::string& name, PropertyType type, const MetaData& md,
                   const DataType& dt, const TimeSamplingPtr& ts)
        : m_name(name), m_type(type), m_metaData(md), m_dataType(dt), m_timeSampling(ts)
    {
    }

    const std::string& getName() const { return m_name; }
    PropertyType getPropertyType() const { return m_type; }
    bool isScalar() const { return m_type == kScalarProperty; }
    bool isArray() const { return m_type == kArrayProperty; }
    bool isCompound() const { return m_type == kCompoundProperty; }
    bool isSimple() const { return !isCompound(); }
    const MetaData& getMetaData() const { return m_metaData; }
    const DataType& getDataType() const { return m_dataType; }
    const TimeSamplingPtr& getTimeSampling() const { return m_timeSampling; }

private:
    std::string m_name;
    PropertyType m_type = kCompoundProperty;
    MetaData m_metaData;
    DataType m_dataType;
    TimeSamplingPtr m_timeSampling;
};

class ObjectHeader
{
public:
    ObjectHeader() = default;
    // The full name is stored as given and not derived from the name, so the caller must keep the
    // two consistent.
    ObjectHeader(const std::string& name, const std::string& fullName, const MetaData& md)
        : m_name(name), m_fullName(fullName), m_metaData(md)
    {
    }
    const std::string& getName() const { return m_name; }
    const std::string& getFullName() const { return m_fullName; }
    const MetaData& getMetaData() const { return m_metaData; }

private:
    std::string m_name;
    std::string m_fullName;
    MetaData m_metaData;
};

// Identity of an array sample's content: the key stored in front of its data.
struct ArraySampleKey
{
    uint64_t numBytes = 0;
    PlainOldDataType origPOD = kUnknownPOD;
    PlainOldDataType readPOD = kUnknownPOD;
    Digest digest;
    // All four fields must agree: equal bytes with a different original or read POD are different
    // content.
    bool operator==(const ArraySampleKey& o) const
    {
        return numBytes == o.numBytes && origPOD == o.origPOD && readPOD == o.readPOD &&
               digest == o.digest;
    }
    bool operator!=(const ArraySampleKey& o) const { return !(*this == o); }
};

// A block of elements of one data type. Samples read from an archive own
// their memory; samples built for writing usually view the caller's memory,
// which must outlive the set() call. String data are arrays of std::string
// (std::wstring for wide strings).
class ArraySample
{
public:
    ArraySample() = default;
    ArraySample(const void* data, const DataType& dt, const Dimensions& dims)
        : m_data(data), m_dataType(dt), m_dims(dims)
    {
    }
    // The owner only keeps the memory alive, while data may point anywhere inside it. Copies of
    // the sample share the owner, so the block lives until the last copy is gone.
    ArraySample(std::shared_ptr<const void> owner, const void* data, const DataType& dt,
                const Dimensions& dims)
        : m_owner(std::move(owner)), m_data(data), m_dataType(dt), m_dims(dims)
    {
    }

    const void* getData() const { return m_data; }
    const DataType& getDataType() const { return m_dataType; }
    const Dimensions& getDimensions() const { return m_dims; }
    // Counts elements, not single PODs: 10 points of three floats give 10, although 30 floats are
    // stored.
    size_t size() const { return m_dims.numPoints(); }
    // Null data is accepted for an empty sample, since the data pointer of an empty vector may be
    // null.
    bool valid() const { return m_dataType.getPod() != kUnknownPOD && (m_data || size() == 0); }
    // The key the format stores for this content (MurmurHash3 of the bytes).
    ArraySampleKey getKey() const;
    void reset() { *this = ArraySample(); }

private:
    std::shared_ptr<const void> m_owner;
    const void* m_data = nullptr;
    DataType m_dataType;
    Dimensions m_dims;
};

using ArraySamplePtr = std::shared_ptr<ArraySample>;

// Traits of the typed properties: value type, POD, extent and the
// "interpretation" metadata of the element type.
#define ALEMBIC_DECLARE_TRAITS(NAME, VALUE, POD, EXTENT, INTERP, DEFAULT)               \
    struct NAME                                                                       \
    {                                                                                 \
        using value_type = VALUE;                                                     \
        static constexpr PlainOldDataType pod = POD;                                  \
        static constexpr uint8_t extent = EXTENT;                                     \
        static const char* interpretation() { return INTERP; }                        \
        static DataType dataType() { return DataType(POD, EXTENT); }                  \
        static value_type defaultValue() { return DEFAULT; }                          \
    };

// Several traits differ in interpretation alone: V3f, P3f and N3f all store three 32-bit floats,
// so comparing data types cannot tell a vector from a point or normal. Extent counts PODs per
// element, hence 6 for a box (two corners of three doubles) and 16 for a 4x4 matrix. The default
// Imath box is empty, while the default quaternion and matrix are identities.
ALEMBIC_DECLARE_TRAITS(BooleanTPTraits, bool_t, kBooleanPOD, 1, "", bool_t(false))
ALEMBIC_DECLARE_TRAITS(Uint8TPTraits, uint8_t, kUint8POD, 1, "", 0)
ALEMBIC_DECLARE_TRAITS(Int8TPTraits, int8_t, kInt8POD, 1, "", 0)
ALEMBIC_DECLARE_TRAITS(Uint16TPTraits, uint16_t, kUint16POD, 1, "", 0)
ALEMBIC_DECLARE_TRAITS(Int16TPTraits, int16_t, kInt16POD, 1, "", 0)
ALEMBIC_DECLARE_TRAITS(Uint32TPTraits, uint32_t, kUint32POD, 1, "", 0)
ALEMBIC_DECLARE_TRAITS(Int32TPTraits, int32_t, kInt32POD, 1, "", 0)
ALEMBIC_DECLARE_TRAITS(Uint64TPTraits, uint64_t, kUint64POD, 1, "", 0)
ALEMBIC_DECLARE_TRAITS(Int64TPTraits, int64_t, kInt64POD, 1, "", 0)
ALEMBIC_DECLARE_TRAITS(Float16TPTraits, Imath::half, kFloat16POD, 1, "", Imath::half(0.0f))
ALEMBIC_DECLARE_TRAITS(Float32TPTraits, float, kFloat32POD, 1, "", 0.0f)
ALEMBIC_DECLARE_TRAITS(Float64TPTraits, double, kFloat64POD, 1, "", 0.0)
ALEMBIC_DECLARE_TRAITS(StringTPTraits, std::string, kStringPOD, 1, "", std::string())
ALEMBIC_DECLARE_TRAITS(WstringTPTraits, std::wstring, kWstringPOD, 1, "", std::wstring())
ALEMBIC_DECLARE_TRAITS(V2fTPTraits, Imath::V2f, kFloat32POD, 2, "vector", Imath::V2f(0.0f))
ALEMBIC_DECLARE_TRAITS(V2dTPTraits, Imath::V2d, kFloat64POD, 2, "vector", Imath::V2d(0.0))
ALEMBIC_DECLARE_TRAITS(V3fTPTraits, Imath::V3f, kFloat32POD, 3, "vector", Imath::V3f(0.0f))
ALEMBIC_DECLARE_TRAITS(V3dTPTraits, Imath::V3d, kFloat64POD, 3, "vector", Imath::V3d(0.0))
ALEMBIC_DECLARE_TRAITS(P3fTPTraits, Imath::V3f, kFloat32POD, 3, "point", Imath::V3f(0.0f))
ALEMBIC_DECLARE_TRAITS(P3dTPTraits, Imath::V3d, kFloat64POD, 3, "point", Imath::V3d(0.0))
ALEMBIC_DECLARE_TRAITS(N3fTPTraits, Imath::V3f, kFloat32POD, 3, "normal", Imath::V3f(0.0f))
ALEMBIC_DECLARE_TRAITS(C3fTPTraits, Imath::C3f, kFloat32POD, 3, "rgb", Imath::C3f(0.0f))
ALEMBIC_DECLARE_TRAITS(C4fTPTraits, Imath::C4f, kFloat32POD, 4, "rgba", Imath::C4f(0.0f))
ALEMBIC_DECLARE_TRAITS(QuatfTPTraits, Imath::Quatf, kFloat32POD, 4, "quat", Imath::Quatf())
ALEMBIC_DECLARE_TRAITS(Box3dTPTraits, Imath::Box3d, kFloat64POD, 6, "box", Imath::Box3d())
ALEMBIC_DECLARE_TRAITS(M44dTPTraits, Imath::M44d, kFloat64POD, 16, "matrix", Imath::M44d())

#undef ALEMBIC_DECLARE_TRAITS

template <class TRAITS>
class TypedArraySample : public ArraySample
{
public:
    using value_type = typename TRAITS::value_type;
    static_assert(std::is_class<value_type>::value || std::is_arithmetic<value_type>::value,
                  "typed array samples hold plain values");

    // Carries the traits' data type even without elements, so an empty sample still says what it
    // would hold.
    TypedArraySample() : ArraySample(nullptr, TRAITS::dataType(), Dimensions(0)) {}
    TypedArraySample(const value_type* values, size_t count)
        : ArraySample(values, TRAITS::dataType(), Dimensions(count))
    {
    }
    // Views the vector without copying. The vector must stay alive and must not reallocate while
    // the sample is in use; a temporary vector is gone at the end of the full expression. The
    // conversion is implicit, so a vector can be passed where a typed sample is expected.
    TypedArraySample(const std::vector<value_type>& values)
        : ArraySample(values.data(), TRAITS::dataType(), Dimensions(values.size()))
    {
    }
    TypedArraySample(const value_type* values, const Dimensions& dims)
        : ArraySample(values, TRAITS::dataType(), dims)
    {
    }
    // Takes over the data type, dimensions and owner unchanged, without comparing them with
    // TRAITS. The caller must have checked the type, as ITypedArrayProperty does in its
    // constructor.
    explicit TypedArraySample(const ArraySample& untyped) : ArraySample(untyped) {}

    const value_type* get() const { return static_cast<const value_type*>(getData()); }
    // No bounds check: i must be less than size().
    const value_type& operator[](size_t i) const { return get()[i]; }
    const value_type* begin() const { return get(); }
    const value_type* end() const { return get() + size(); }
};

// A request for one sample, either by index or by time; m_byTime tells which. The default asks for
// index 0. The request is not tied to a property until getIndex receives a sampling and a sample
// count, so one selector can serve properties with different samplings.
class ISampleSelector
{
public:
    enum TimeIndexType { kFloorIndex, kCeilIndex, kNearIndex };

    ISampleSelector() = default;
    // Accepts integral types only, so an integer literal means an index instead of being ambiguous
    // between the two time constructors: 2 asks for the sample at index 2, 2.0 for the one at time
    // 2.0. The implicit conversion lets callers pass either directly.
    template <class I, typename std::enable_if<std::is_integral<I>::value, int>::type = 0>
    ISampleSelector(I index) : m_index(index_t(index))
    {
    }
    ISampleSelector(chrono_t time, TimeIndexType type = kNearIndex)
        : m_byTime(true), m_time(time), m_type(type)
    {
    }
    // Widening keeps the float's rounding: 0.1f becomes about 0.1000000015, not the double 0.1,
    // which matters near a sample's time.
    ISampleSelector(float time, TimeIndexType type = kNearIndex)
        : m_byTime(true), m_time(chrono_t(time)), m_type(type)
    {
    }

    // The sample index for a property with this sampling and sample count,
    // clamped to the samples that exist.
    index_t getIndex(const TimeSamplingPtr& ts, index_t numSamples) const;
    // Stays 0 in a selector made from a time, just as getRequestedTime() stays 0.0 in one made
    // from an index; neither value shows which kind of request it is.
    index_t getRequestedIndex() const { return m_index; }
    chrono_t getRequestedTime() const { return m_time; }
    TimeIndexType getRequestedTimeIndexType() const { return m_type; }

private:
    bool m_byTime = false;
    index_t m_index = 0;
    chrono_t m_time = 0.0;
    TimeIndexType m_type = kNearIndex;
};

// What a missing sampling argument means when creating properties.
enum SchemaInterpMatching { kStrictMatching, kNoMatching };
// A tag with a single value that selects a constructor overload: with it a handle is copied from
// an existing one, where a name in the same place looks up a child.
enum WrapExistingFlag { kWrapExisting };

}  // namespace Abc
}  // namespace Alembic
