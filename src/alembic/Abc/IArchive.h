#pragma once
// Reading archives: the archive, its objects, their compound, scalar and
// array properties, and the typed property wrappers.
//
// Opening an archive parses and checks its whole structure, so a malformed
// file fails at the IArchive constructor (or yields an invalid archive
// through IFactory::getArchive). Sample reads check every offset and size
// against the file and throw Util::Exception on damaged data. Using an
// invalid (default-constructed) handle also throws.

#include "alembic/Abc/Foundation.h"

namespace Alembic {
namespace Abc {

namespace Impl {
class ReadArchive;
struct ReadObject;
struct ReadCompound;
struct ReadProperty;
}  // namespace Impl

class IObject;

class IArchive
{
public:
    IArchive() = default;
    // Opens the file; throws Util::Exception when it is missing, not an
    // Ogawa archive, not finalised or malformed.
    explicit IArchive(const std::string& fileName);

    bool valid() const { return bool(m_archive); }
    explicit operator bool() const { return valid(); }
    // Why the archive is invalid (empty when it is valid or was never opened).
    const std::string& getErrorMessage() const { return m_error; }

    std::string getName() const;
    IObject getTop() const;
    int32_t getArchiveVersion() const;
    // The writer's library version (major * 10000 + minor * 100 + patch).
    int32_t getLibraryVersion() const;
    const MetaData& getMetaData() const;
    uint32_t getNumTimeSamplings() const;
    TimeSamplingPtr getTimeSampling(uint32_t index) const;
    // The stored maximum sample count of a sampling, or -1 for a bad index.
    index_t getMaxNumSamplesForTimeSamplingIndex(uint32_t index) const;
    void reset() { *this = IArchive(); }

private:
    friend class IFactory;
    friend class IObject;
    const Impl::ReadArchive& impl() const;
    std::shared_ptr<const Impl::ReadArchive> m_archive;
    std::string m_error;
};

// Opens archives without throwing: a failure gives an invalid archive whose
// getErrorMessage() says why.
class IFactory
{
public:
    IArchive getArchive(const std::string& fileName) const;
};

class ICompoundProperty;

// An object of the archive. An instance (an object that stands for another
// object of the same archive) is read as its target, with the target's
// metadata, properties and children, under the instance's own name and path;
// the children's paths continue from it. An instance whose target cannot be
// read (no such object, or one that would contain the instance itself) is
// read as what it is: an object without schema, properties or children, for
// which instanceSourcePath() names the missing target.
class IObject
{
public:
    IObject() = default;
    // The named child of `parent`; throws when there is none.
    IObject(const IObject& parent, const std::string& childName);
    IObject(const IObject& other, WrapExistingFlag) : IObject(other) {}

    bool valid() const { return m_object != nullptr; }
    explicit operator bool() const { return valid(); }
    const ObjectHeader& getHeader() const;
    const std::string& getName() const { return getHeader().getName(); }
    const std::string& getFullName() const { return getHeader().getFullName(); }
    const MetaData& getMetaData() const { return getHeader().getMetaData(); }

    size_t getNumChildren() const;
    // The child as its parent lists it (an instance with its target's
    // metadata); the path is the stored one.
    const ObjectHeader& getChildHeader(size_t index) const;
    // Null when there is no child of that name.
    const ObjectHeader* getChildHeader(const std::string& name) const;
    // Throws for an index out of range; an invalid object for a missing name.
    IObject getChild(size_t index) const;
    IObject getChild(const std::string& name) const;
    IObject getParent() const;
    ICompoundProperty getProperties() const;
    IArchive getArchive() const;
    void reset() { *this = IObject(); }

    // True when this object is an instance read as its target.
    bool isInstanceRoot() const { return m_view && m_view->instanceRoot; }
    // The path an instance names as its target (also when it cannot be
    // read); empty for other objects.
    const std::string& instanceSourcePath() const;

private:
    friend class IArchive;
    IObject(std::shared_ptr<const Impl::ReadArchive> a, const Impl::ReadObject* o)
        : m_archive(std::move(a)), m_object(o)
    {
    }
    const Impl::ReadObject& object() const;
    // The stored objects whose content shows along this object's path.
    std::vector<const Impl::ReadObject*> shownPath() const;

    // How an object below or at an instance is shown.
    struct View
    {
        ObjectHeader header;
        std::shared_ptr<const Impl::ReadArchive> archive;
        const Impl::ReadObject* parentObject = nullptr;
        std::shared_ptr<const View> parentView;
        const Impl::ReadObject* stored = nullptr;  // the instance itself, or the object
        bool instanceRoot = false;
    };
    std::shared_ptr<const Impl::ReadArchive> m_archive;
    const Impl::ReadObject* m_object = nullptr;
    std::shared_ptr<const View> m_view;
};

class IScalarProperty;
class IArrayProperty;

class ICompoundProperty
{
public:
    ICompoundProperty() = default;
    // The named compound inside `parent`; throws when there is none.
    ICompoundProperty(const ICompoundProperty& parent, const std::string& name);
    ICompoundProperty(const ICompoundProperty& other, WrapExistingFlag) : ICompoundProperty(other) {}

    bool valid() const { return m_compound != nullptr; }
    explicit operator bool() const { return valid(); }
    const std::string& getName() const;
    const PropertyHeader& getHeader() const;
    const MetaData& getMetaData() const { return getHeader().getMetaData(); }
    size_t getNumProperties() const;
    const PropertyHeader& getPropertyHeader(size_t index) const;
    // Null when there is no property of that name.
    const PropertyHeader* getPropertyHeader(const std::string& name) const;
    void reset() { *this = ICompoundProperty(); }

private:
    friend class IObject;
    friend class IScalarProperty;
    friend class IArrayProperty;
    ICompoundProperty(std::shared_ptr<const Impl::ReadArchive> a, const Impl::ReadCompound* c,
                      const PropertyHeader* h)
        : m_archive(std::move(a)), m_compound(c), m_header(h)
    {
    }
    // The named property of the given type; throws when missing or of another type.
    const Impl::ReadProperty& child(const std::string& name, PropertyType type) const;
    const Impl::ReadCompound& compound() const;

    std::shared_ptr<const Impl::ReadArchive> m_archive;
    const Impl::ReadCompound* m_compound = nullptr;
    const PropertyHeader* m_header = nullptr;  // null for an object's own compound
};

// Shared part of scalar and array properties.
class ISimpleProperty
{
public:
    bool valid() const { return m_property != nullptr; }
    explicit operator bool() const { return valid(); }
    const PropertyHeader& getHeader() const;
    const std::string& getName() const { return getHeader().getName(); }
    const MetaData& getMetaData() const { return getHeader().getMetaData(); }
    const DataType& getDataType() const { return getHeader().getDataType(); }
    TimeSamplingPtr getTimeSampling() const { return getHeader().getTimeSampling(); }
    size_t getNumSamples() const;
    // True when every sample equals the first.
    bool isConstant() const;
    void reset()
    {
        m_archive.reset();
        m_property = nullptr;
    }

protected:
    ISimpleProperty() = default;
    const Impl::ReadProperty& property() const;
    size_t sampleIndex(const ISampleSelector& iss) const;
    std::shared_ptr<const Impl::ReadArchive> m_archive;
    const Impl::ReadProperty* m_property = nullptr;
};

class IScalarProperty : public ISimpleProperty
{
public:
    IScalarProperty() = default;
    // Throws when `parent` has no scalar property of that name.
    IScalarProperty(const ICompoundProperty& parent, const std::string& name);
    // Writes extent values into `into` (std::string / std::wstring objects
    // for the string types).
    void get(void* into, const ISampleSelector& iss = ISampleSelector()) const;
    ArraySampleKey getKey(const ISampleSelector& iss = ISampleSelector()) const;
};

class IArrayProperty : public ISimpleProperty
{
public:
    IArrayProperty() = default;
    // Throws when `parent` has no array property of that name.
    IArrayProperty(const ICompoundProperty& parent, const std::string& name);
    void get(ArraySamplePtr& out, const ISampleSelector& iss = ISampleSelector()) const;
    ArraySample getSample(const ISampleSelector& iss = ISampleSelector()) const;
    void getDimensions(Dimensions& out, const ISampleSelector& iss = ISampleSelector()) const;
    bool getKey(ArraySampleKey& out, const ISampleSelector& iss = ISampleSelector()) const;
    // True when every stored sample has exactly one element.
    bool isScalarLike() const;
};

// Whether a header describes a property of the traits' type: same POD and
// extent, and under strict matching the same interpretation.
template <class TRAITS>
bool matchesTraits(const PropertyHeader& h, SchemaInterpMatching matching = kStrictMatching)
{
    if (h.getDataType() != TRAITS::dataType())
        return false;
    return matching == kNoMatching ||
           h.getMetaData().get("interpretation") == TRAITS::interpretation();
}

template <class TRAITS>
class ITypedScalarProperty : public IScalarProperty
{
public:
    using value_type = typename TRAITS::value_type;
    using traits_type = TRAITS;

    ITypedScalarProperty() = default;
    // Throws unless the property exists with the traits' POD and extent.
    ITypedScalarProperty(const ICompoundProperty& parent, const std::string& name)
        : IScalarProperty(parent, name)
    {
        if (getDataType() != TRAITS::dataType())
            throwException("Property " + name + " is not of type " +
                           PODName(TRAITS::pod) + "[" + std::to_string(int(TRAITS::extent)) + "]");
    }
    static bool matches(const PropertyHeader& h, SchemaInterpMatching m = kStrictMatching)
    {
        return h.isScalar() && matchesTraits<TRAITS>(h, m);
    }
    void get(value_type& out, const ISampleSelector& iss = ISampleSelector()) const
    {
        IScalarProperty::get(&out, iss);
    }
    value_type getValue(const ISampleSelector& iss = ISampleSelector()) const
    {
        value_type v = TRAITS::defaultValue();
        get(v, iss);
        return v;
    }
};

template <class TRAITS>
class ITypedArrayProperty : public IArrayProperty
{
public:
    using value_type = typename TRAITS::value_type;
    using traits_type = TRAITS;
    using sample_type = TypedArraySample<TRAITS>;
    using sample_ptr_type = std::shared_ptr<sample_type>;

    ITypedArrayProperty() = default;
    // Throws unless the property exists with the traits' POD and extent.
    ITypedArrayProperty(const ICompoundProperty& parent, const std::string& name)
        : IArrayProperty(parent, name)
    {
        if (getDataType() != TRAITS::dataType())
            throwException("Property " + name + " is not of type " +
                           PODName(TRAITS::pod) + "[" + std::to_string(int(TRAITS::extent)) + "]");
    }
    static bool matches(const PropertyHeader& h, SchemaInterpMatching m = kStrictMatching)
    {
        return h.isArray() && matchesTraits<TRAITS>(h, m);
    }
    void get(sample_ptr_type& out, const ISampleSelector& iss = ISampleSelector()) const
    {
        out = std::make_shared<sample_type>(getSample(iss));
    }
    sample_ptr_type getValue(const ISampleSelector& iss = ISampleSelector()) const
    {
        sample_ptr_type p;
        get(p, iss);
        return p;
    }
};

// Archive information written by the usual archive-info convention.
void GetArchiveInfo(const IArchive& archive, std::string& applicationWriter,
                    std::string& alembicVersion, uint32_t& alembicApiVersion,
                    std::string& dateWritten, std::string& userDescription, double& dccFps);
// The archive's time range from the stored maximum sample counts; returns
// false (leaving the outputs alone) when no sampling has samples.
bool GetArchiveStartAndEndTime(const IArchive& archive, chrono_t& start, chrono_t& end);

}  // namespace Abc
}  // namespace Alembic
