#pragma once
// Writing archives: the archive, its objects, their compound, scalar and
// array properties, and the typed property wrappers.
//
// Failures throw Util::Exception: a file that cannot be created, a second
// child or property of one name, a sample of the wrong type, more samples
// than an acyclic sampling has times, any write after close().
//
// The archive is complete on disk when close() returns, or else when the
// last handle (archive, object or property) sharing it is destroyed. Until
// then it lives under a temporary name next to the target, so an existing
// file of the target's name is replaced only by a complete archive. An
// archive whose last handle dies while an exception unwinds the stack is
// dropped, and so is one whose completion fails in a destructor; call
// close() to learn about such failures.

#include "alembic/Abc/Foundation.h"

#include <functional>

namespace Alembic {
namespace Abc {

namespace Impl {
class WriteArchive;
struct WriteObject;
struct WriteProperty;
}  // namespace Impl

// An optional creation argument of properties: a time sampling (by index in
// the archive or by value) or metadata.
class Argument
{
public:
    Argument() = default;
    template <class I, typename std::enable_if<std::is_integral<I>::value, int>::type = 0>
    Argument(I tsIndex) : m_kind(kIndex), m_index(uint32_t(tsIndex))
    {
    }
    Argument(const TimeSamplingPtr& ts) : m_kind(ts ? kSampling : kNone), m_sampling(ts) {}
    Argument(const MetaData& md) : m_kind(kMetaData), m_metaData(md) {}

    bool hasTimeSampling() const { return m_kind == kIndex || m_kind == kSampling; }
    bool hasMetaData() const { return m_kind == kMetaData; }
    const MetaData& metaData() const { return m_metaData; }
    uint32_t index() const { return m_index; }
    const TimeSamplingPtr& sampling() const { return m_sampling; }

private:
    enum Kind { kNone, kIndex, kSampling, kMetaData } m_kind = kNone;
    uint32_t m_index = 0;
    TimeSamplingPtr m_sampling;
    MetaData m_metaData;
};

class OObject;

class OArchive
{
public:
    OArchive() = default;
    // Creates the archive (under a temporary name until it is complete).
    explicit OArchive(const std::string& fileName, const MetaData& metaData = MetaData());

    bool valid() const { return bool(m_archive); }
    explicit operator bool() const { return valid(); }
    std::string getName() const;
    OObject getTop() const;
    // Adds a sampling (or finds an equal one) and returns its index.
    uint32_t addTimeSampling(const TimeSampling& ts);
    TimeSamplingPtr getTimeSampling(uint32_t index) const;
    uint32_t getNumTimeSamplings() const;
    // Writes out the structure and moves the file into place; throws on
    // failure. Every later write through any handle throws.
    void close();
    // Registers work to do once when the archive completes, before its
    // structure is written (schemas use it to write their closing properties).
    void addCloseCallback(std::function<void()> callback);
    void reset() { m_archive.reset(); }

private:
    friend class OObject;
    friend class OCompoundProperty;
    Impl::WriteArchive& impl() const;
    std::shared_ptr<Impl::WriteArchive> m_archive;
};

// An archive whose metadata carries the application ("_ai_Application",
// left out when empty), the local time of creation ("_ai_DateWritten", in
// the C ctime form without its newline), the user description
// ("_ai_Description", left out when empty) and, when positive, the frames
// per second of the host ("_ai_DCC_FPS").
OArchive CreateArchiveWithInfo(const std::string& fileName, const std::string& applicationWriter,
                               const std::string& userDescription,
                               const MetaData& metaData = MetaData(), double dccFps = 0.0);

class OCompoundProperty;

class OObject
{
public:
    OObject() = default;
    // A new child of `parent`; throws when the name is empty, contains '/'
    // or is taken.
    OObject(const OObject& parent, const std::string& name, const MetaData& md = MetaData());

    bool valid() const { return bool(m_object); }
    explicit operator bool() const { return valid(); }
    const std::string& getName() const;
    const std::string& getFullName() const;
    const MetaData& getMetaData() const;
    size_t getNumChildren() const;
    OObject getChild(size_t index) const;
    OCompoundProperty getProperties() const;
    OArchive getArchive() const;
    void reset();

private:
    friend class OArchive;
    const Impl::WriteObject& object() const;
    std::shared_ptr<Impl::WriteArchive> m_archive;
    std::shared_ptr<Impl::WriteObject> m_object;
};

class OCompoundProperty
{
public:
    OCompoundProperty() = default;
    // A new compound inside `parent`; throws when the name is taken.
    OCompoundProperty(const OCompoundProperty& parent, const std::string& name,
                      const MetaData& md = MetaData());

    bool valid() const { return bool(m_property); }
    explicit operator bool() const { return valid(); }
    const std::string& getName() const;
    const MetaData& getMetaData() const;
    size_t getNumProperties() const;
    bool hasProperty(const std::string& name) const;
    // The named compound inside this one, created (with `md`) when missing.
    OCompoundProperty getOrCreateCompound(const std::string& name, const MetaData& md = MetaData());
    OArchive getArchive() const;
    void reset();

private:
    friend class OObject;
    friend class OSimpleProperty;
    Impl::WriteProperty& compound() const;
    std::shared_ptr<Impl::WriteArchive> m_archive;
    std::shared_ptr<Impl::WriteProperty> m_property;
};

class OSimpleProperty
{
public:
    bool valid() const { return bool(m_property); }
    explicit operator bool() const { return valid(); }
    const std::string& getName() const;
    const MetaData& getMetaData() const;
    DataType getDataType() const;
    size_t getNumSamples() const;
    TimeSamplingPtr getTimeSampling() const;
    // Only before the first sample (or to the sampling it already has).
    void setTimeSampling(uint32_t index);
    void setTimeSampling(const TimeSamplingPtr& ts);
    // Appends a sample equal to the previous one.
    void setFromPrevious();
    void reset();

protected:
    OSimpleProperty() = default;
    OSimpleProperty(const OCompoundProperty& parent, const std::string& name, PropertyType type,
                    const DataType& dt, const char* interpretation, const Argument& a0,
                    const Argument& a1);
    Impl::WriteProperty& property() const;
    std::shared_ptr<Impl::WriteArchive> m_archive;
    std::shared_ptr<Impl::WriteProperty> m_property;
};

class OScalarProperty : public OSimpleProperty
{
public:
    OScalarProperty() = default;
    OScalarProperty(const OCompoundProperty& parent, const std::string& name, const DataType& dt,
                    const Argument& a0 = Argument(), const Argument& a1 = Argument())
        : OSimpleProperty(parent, name, kScalarProperty, dt, "", a0, a1)
    {
    }
    // Reads extent values from `values` (std::string / std::wstring objects
    // for the string types).
    void set(const void* values);

protected:
    OScalarProperty(const OCompoundProperty& parent, const std::string& name, const DataType& dt,
                    const char* interpretation, const Argument& a0, const Argument& a1)
        : OSimpleProperty(parent, name, kScalarProperty, dt, interpretation, a0, a1)
    {
    }
};

class OArrayProperty : public OSimpleProperty
{
public:
    OArrayProperty() = default;
    OArrayProperty(const OCompoundProperty& parent, const std::string& name, const DataType& dt,
                   const Argument& a0 = Argument(), const Argument& a1 = Argument())
        : OSimpleProperty(parent, name, kArrayProperty, dt, "", a0, a1)
    {
    }
    void set(const ArraySample& sample);

protected:
    OArrayProperty(const OCompoundProperty& parent, const std::string& name, const DataType& dt,
                   const char* interpretation, const Argument& a0, const Argument& a1)
        : OSimpleProperty(parent, name, kArrayProperty, dt, interpretation, a0, a1)
    {
    }
};

template <class TRAITS>
class OTypedScalarProperty : public OScalarProperty
{
public:
    using value_type = typename TRAITS::value_type;
    using traits_type = TRAITS;

    OTypedScalarProperty() = default;
    OTypedScalarProperty(const OCompoundProperty& parent, const std::string& name,
                         const Argument& a0 = Argument(), const Argument& a1 = Argument())
        : OScalarProperty(parent, name, TRAITS::dataType(), TRAITS::interpretation(), a0, a1)
    {
    }
    void set(const value_type& v) { OScalarProperty::set(&v); }
};

template <class TRAITS>
class OTypedArrayProperty : public OArrayProperty
{
public:
    using value_type = typename TRAITS::value_type;
    using traits_type = TRAITS;
    using sample_type = TypedArraySample<TRAITS>;

    OTypedArrayProperty() = default;
    OTypedArrayProperty(const OCompoundProperty& parent, const std::string& name,
                        const Argument& a0 = Argument(), const Argument& a1 = Argument())
        : OArrayProperty(parent, name, TRAITS::dataType(), TRAITS::interpretation(), a0, a1)
    {
    }
    void set(const sample_type& s) { OArrayProperty::set(s); }
};

}  // namespace Abc
}  // namespace Alembic
