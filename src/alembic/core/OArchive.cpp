/*
 * Gives clients small handles for building an archive: the archive itself, its objects, and their
 * compound, scalar and array properties. A handle shares ownership of one WriteArchive and, below
 * the archive level, also points to its own node in it. Creating a child or writing a sample goes
 * from the handle to that WriteArchive, which does the work. An open handle therefore keeps the
 * archive alive, and an empty one is caught by the small accessors that turn a null pointer into
 * an exception.
 */
#include "alembic/Abc/OArchive.h"

#include "alembic/core/WriteImpl.h"

#include <cstdio>
#include <ctime>

namespace Alembic {
namespace Abc {

OArchive::OArchive(const std::string& fileName, const MetaData& metaData)
    : m_archive(std::make_shared<Impl::WriteArchive>(fileName, metaData))
{
}

// The OArchive methods that need the archive come through here, so a handle without one, such as
// getArchive returns after a reset, throws instead of dereferencing null.
Impl::WriteArchive& OArchive::impl() const
{
    if (!m_archive)
        throwException("Invalid archive");
    return *m_archive;
}

std::string OArchive::getName() const { return impl().fileName(); }

OObject OArchive::getTop() const
{
    // Starts from an empty handle and fills in the members, because the constructor that takes a
    // parent would add a new object to the archive.
    OObject o;
    o.m_archive = m_archive;
    o.m_object = impl().top();
    return o;
}

uint32_t OArchive::addTimeSampling(const TimeSampling& ts) { return impl().addTimeSampling(ts); }

TimeSamplingPtr OArchive::getTimeSampling(uint32_t index) const
{
    return impl().timeSampling(index);
}

uint32_t OArchive::getNumTimeSamplings() const { return impl().numTimeSamplings(); }

void OArchive::close() { impl().close(); }

void OArchive::addCloseCallback(std::function<void()> callback)
{
    impl().addCloseHook(std::move(callback));
}

// Works on a copy of metaData and sets its own keys afterwards, so a non-empty argument replaces
// an entry the caller already had under that key. As set does the storing, an application name or
// description with ';' or '=' throws before the archive is created.
OArchive CreateArchiveWithInfo(const std::string& fileName, const std::string& applicationWriter,
                               const std::string& userDescription, const MetaData& metaData,
                               double dccFps)
{
    MetaData md = metaData;
    if (!applicationWriter.empty())
        md.set("_ai_Application", applicationWriter);
    const std::time_t now = std::time(nullptr);
    char buffer[64] = {0};
    std::tm local{};
    // The date is optional: if the conversion fails, or strftime returns 0 because the text does
    // not fit, the key is left alone.
    if (localtime_r(&now, &local) && std::strftime(buffer, sizeof(buffer), "%a %b %e %H:%M:%S %Y", &local))
        md.set("_ai_DateWritten", buffer);
    if (!userDescription.empty())
        md.set("_ai_Description", userDescription);
    // Zero, negative and NaN rates write nothing. Other rates are stored with six decimals, so 24
    // becomes 24.000000.
    if (dccFps > 0.0)
    {
        char fps[64];
        std::snprintf(fps, sizeof(fps), "%f", dccFps);
        md.set("_ai_DCC_FPS", fps);
    }
    return OArchive(fileName, md);
}

// ---------------------------------------------------------------- objects

OObject::OObject(const OObject& parent, const std::string& name, const MetaData& md)
    : m_archive(parent.m_archive)
{
    // Called just for its check: an empty parent throws here, before the next line dereferences
    // both of its pointers.
    parent.object();
    m_object = m_archive->addObject(*parent.m_object, name, md);
}

const Impl::WriteObject& OObject::object() const
{
    if (!m_object)
        throwException("Invalid object");
    return *m_object;
}

const std::string& OObject::getName() const { return object().name; }
const std::string& OObject::getFullName() const { return object().fullName; }
const MetaData& OObject::getMetaData() const { return object().metaData; }
size_t OObject::getNumChildren() const { return object().children.size(); }

OObject OObject::getChild(size_t index) const
{
    const auto& children = object().children;
    if (index >= children.size())
        throwException("Out of range child index " + std::to_string(index));
    OObject o;
    o.m_archive = m_archive;
    o.m_object = children[index];
    return o;
}

OCompoundProperty OObject::getProperties() const
{
    OCompoundProperty c;
    c.m_archive = m_archive;
    c.m_property = object().properties;
    return c;
}

OArchive OObject::getArchive() const
{
    OArchive a;
    a.m_archive = m_archive;
    return a;
}

// Gives up this handle's share of the node and of the archive. Later calls to the accessors throw
// through object().
void OObject::reset()
{
    m_object.reset();
    m_archive.reset();
}

// ---------------------------------------------------------------- compounds

OCompoundProperty::OCompoundProperty(const OCompoundProperty& parent, const std::string& name,
                                     const MetaData& md)
    : m_archive(parent.m_archive)
{
    m_property = m_archive->addProperty(parent.compound(), name, kCompoundProperty, md,
                                        DataType(), 0);
}

Impl::WriteProperty& OCompoundProperty::compound() const
{
    if (!m_property)
        throwException("Invalid compound property");
    return *m_property;
}

const std::string& OCompoundProperty::getName() const { return compound().name; }
const MetaData& OCompoundProperty::getMetaData() const { return compound().metaData; }
size_t OCompoundProperty::getNumProperties() const { return compound().children.size(); }

bool OCompoundProperty::hasProperty(const std::string& name) const
{
    return compound().byName.count(name) != 0;
}

// Here md matters only for a new compound. When the name is already taken by a compound, that one
// is returned with its metadata unchanged; a property of another type under the name throws.
OCompoundProperty OCompoundProperty::getOrCreateCompound(const std::string& name,
                                                         const MetaData& md)
{
    if (auto existing = compound().find(name))
    {
        if (existing->type != kCompoundProperty)
            throwException("Property " + name + " exists and is not a compound");
        OCompoundProperty c;
        c.m_archive = m_archive;
        c.m_property = existing;
        return c;
    }
    return OCompoundProperty(*this, name, md);
}

OArchive OCompoundProperty::getArchive() const
{
    OArchive a;
    a.m_archive = m_archive;
    return a;
}

void OCompoundProperty::reset()
{
    m_property.reset();
    m_archive.reset();
}

// ---------------------------------------------------------------- simple properties

OSimpleProperty::OSimpleProperty(const OCompoundProperty& parent, const std::string& name,
                                 PropertyType type, const DataType& dt, const char* interpretation,
                                 const Argument& a0, const Argument& a1)
    : m_archive(parent.m_archive)
{
    // Fetched first so that an empty parent throws before the loop below can add a time sampling
    // to the archive.
    Impl::WriteProperty& compound = parent.compound();
    MetaData md;
    uint32_t ts = 0;
    // The arguments are applied in order, so a1 wins over a0 for a repeated metadata key and for
    // the time sampling. A sampling passed as an object is added to the archive to get its index,
    // while one passed as an index is used unchanged. With neither, index 0 stays.
    for (const Argument* a : {&a0, &a1})
    {
        if (a->hasMetaData())
            md.append(a->metaData());
        else if (a->hasTimeSampling())
            ts = a->sampling() ? m_archive->addTimeSampling(*a->sampling()) : a->index();
    }
    // setUnique lets an interpretation supplied through the arguments stand; the default fills in
    // just when there is none.
    if (interpretation && *interpretation)
        md.setUnique("interpretation", interpretation);
    m_property = m_archive->addProperty(compound, name, type, md, dt, ts);
}

Impl::WriteProperty& OSimpleProperty::property() const
{
    if (!m_property)
        throwException("Invalid property");
    return *m_property;
}

const std::string& OSimpleProperty::getName() const { return property().name; }
const MetaData& OSimpleProperty::getMetaData() const { return property().metaData; }
DataType OSimpleProperty::getDataType() const { return property().dataType; }
size_t OSimpleProperty::getNumSamples() const { return property().numSamples; }

TimeSamplingPtr OSimpleProperty::getTimeSampling() const
{
    return m_archive->timeSampling(property().timeSamplingIndex);
}

void OSimpleProperty::setTimeSampling(uint32_t index)
{
    m_archive->setTimeSampling(property(), index);
}

void OSimpleProperty::setTimeSampling(const TimeSamplingPtr& ts)
{
    // Checks the handle even if ts is null, so an empty property throws in both cases. A null ts
    // on a valid property leaves its sampling as it was.
    property();
    if (ts)
        m_archive->setTimeSampling(*m_property, m_archive->addTimeSampling(*ts));
}

void OSimpleProperty::setFromPrevious() { m_archive->setFromPrevious(property()); }

void OSimpleProperty::reset()
{
    m_property.reset();
    m_archive.reset();
}

// The pointer carries neither a type nor a count, so the caller has to supply values that match
// getDataType().
void OScalarProperty::set(const void* values) { m_archive->setScalarSample(property(), values); }

void OArrayProperty::set(const ArraySample& sample)
{
    m_archive->setArraySample(property(), sample);
}

}  // namespace Abc
}  // namespace Alembic
