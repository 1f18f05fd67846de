#include "alembic/Abc/IArchive.h"

#include "alembic/core/ReadImpl.h"

#include <cfloat>
#include <cstdlib>

namespace Alembic {
namespace Abc {

index_t ISampleSelector::getIndex(const TimeSamplingPtr& ts, index_t numSamples) const
{
    if (numSamples <= 0)
        return 0;
    if (!m_byTime || !ts)
        return std::min(std::max<index_t>(m_index, 0), numSamples - 1);
    switch (m_type)
    {
    case kFloorIndex: return ts->getFloorIndex(m_time, numSamples).first;
    case kCeilIndex: return ts->getCeilIndex(m_time, numSamples).first;
    default: return ts->getNearIndex(m_time, numSamples).first;
    }
}

// ---------------------------------------------------------------- archive

IArchive::IArchive(const std::string& fileName)
    : m_archive(std::make_shared<const Impl::ReadArchive>(fileName))
{
}

const Impl::ReadArchive& IArchive::impl() const
{
    if (!m_archive)
        throwException("Invalid archive" + (m_error.empty() ? std::string() : ": " + m_error));
    return *m_archive;
}

std::string IArchive::getName() const { return impl().fileName(); }

IObject IArchive::getTop() const { return IObject(m_archive, &impl().top()); }

int32_t IArchive::getArchiveVersion() const { return impl().archiveVersion(); }

int32_t IArchive::getLibraryVersion() const { return impl().libraryVersion(); }

const MetaData& IArchive::getMetaData() const { return impl().metaData(); }

uint32_t IArchive::getNumTimeSamplings() const
{
    return uint32_t(impl().timeSamplings().size());
}

TimeSamplingPtr IArchive::getTimeSampling(uint32_t index) const
{
    const auto& ts = impl().timeSamplings();
    if (index >= ts.size())
        throwException("Invalid index provided to getTimeSampling: " + std::to_string(index));
    return ts[index];
}

index_t IArchive::getMaxNumSamplesForTimeSamplingIndex(uint32_t index) const
{
    const auto& m = impl().maxSamples();
    return index < m.size() ? m[index] : -1;
}

IArchive IFactory::getArchive(const std::string& fileName) const
{
    IArchive a;
    try
    {
        a = IArchive(fileName);
    }
    catch (const std::bad_alloc&)
    {
        a.m_error = "Out of memory while opening " + fileName;
    }
    catch (const std::exception& e)
    {
        a.m_error = e.what();
    }
    return a;
}

// ---------------------------------------------------------------- objects

const Impl::ReadObject& IObject::object() const
{
    if (!m_object)
        throwException("Invalid object");
    return *m_object;
}

IObject::IObject(const IObject& parent, const std::string& childName)
{
    *this = parent.getChild(childName);
    if (!m_object)
        throwException("Object " + parent.getFullName() + " has no child named " + childName);
}

const ObjectHeader& IObject::getHeader() const
{
    if (m_view)
        return m_view->header;
    return object().header;
}

const std::string& IObject::instanceSourcePath() const
{
    const Impl::ReadObject* stored = m_view ? m_view->stored : m_object;
    if (!stored)
        throwException("Invalid object");
    return stored->instanceSource;
}

size_t IObject::getNumChildren() const { return m_object ? m_object->children.size() : 0; }

const ObjectHeader& IObject::getChildHeader(size_t index) const
{
    const auto& children = object().children;
    if (index >= children.size())
        throwException("Out of range child index " + std::to_string(index) + " of " +
                       getFullName());
    return children[index]->shownHeader;
}

const ObjectHeader* IObject::getChildHeader(const std::string& name) const
{
    const auto& o = object();
    auto it = o.byName.find(name);
    return it == o.byName.end() ? nullptr : &o.children[it->second]->shownHeader;
}

std::vector<const Impl::ReadObject*> IObject::shownPath() const
{
    std::vector<const Impl::ReadObject*> path;
    IObject at = *this;
    while (at.m_object)
    {
        path.push_back(at.m_object);
        if (!at.m_view)
        {
            // Plain stored objects from here up.
            for (const Impl::ReadObject* o = at.m_object->parent; o; o = o->parent)
                path.push_back(o);
            break;
        }
        if (at.m_view->stored != at.m_object)
            path.push_back(at.m_view->stored);
        at = at.getParent();
    }
    return path;
}

IObject IObject::getChild(size_t index) const
{
    const auto& children = object().children;
    if (index >= children.size())
        throwException("Out of range child index " + std::to_string(index) + " of " +
                       getFullName());
    const Impl::ReadObject* child = children[index].get();
    const Impl::ReadObject* target = child->instanceTarget;
    if (target)
    {
        // A target that shows along this path (or above something that does)
        // would contain the instance again: the instance cannot be read.
        for (const Impl::ReadObject* shown : shownPath())
            for (const Impl::ReadObject* o = shown; target && o; o = o->parent)
                if (o == target)
                    target = nullptr;
    }
    if (!target && !m_view)
        return IObject(m_archive, child);

    auto view = std::make_shared<View>();
    const std::string& name = child->header.getName();
    const std::string path = getFullName() == "/" ? "/" + name : getFullName() + "/" + name;
    view->header = ObjectHeader(name, path, (target ? target : child)->header.getMetaData());
    view->archive = m_archive;
    view->parentObject = m_object;
    view->parentView = m_view;
    view->stored = child;
    view->instanceRoot = target != nullptr;
    IObject shown(m_archive, target ? target : child);
    shown.m_view = std::move(view);
    return shown;
}

IObject IObject::getChild(const std::string& name) const
{
    const auto& o = object();
    auto it = o.byName.find(name);
    if (it == o.byName.end())
        return IObject();
    return getChild(it->second);
}

IObject IObject::getParent() const
{
    if (m_view)
    {
        IObject parent(m_view->archive, m_view->parentObject);
        parent.m_view = m_view->parentView;
        return parent;
    }
    const auto& o = object();
    return o.parent ? IObject(m_archive, o.parent) : IObject();
}

ICompoundProperty IObject::getProperties() const
{
    if (object().dataMissing)
        throwException("Invalid object data: the archive holds neither the properties nor the children of " +
                       getFullName());
    return ICompoundProperty(m_archive, &object().properties, nullptr);
}

IArchive IObject::getArchive() const
{
    IArchive a;
    a.m_archive = m_archive;
    return a;
}

// ---------------------------------------------------------------- compounds

namespace {
const PropertyHeader& topCompoundHeader()
{
    static const PropertyHeader header("", MetaData());
    return header;
}
}  // namespace

const Impl::ReadCompound& ICompoundProperty::compound() const
{
    if (!m_compound)
        throwException("Invalid compound property");
    return *m_compound;
}

ICompoundProperty::ICompoundProperty(const ICompoundProperty& parent, const std::string& name)
{
    const Impl::ReadProperty& p = parent.child(name, kCompoundProperty);
    *this = ICompoundProperty(parent.m_archive, p.compound.get(), &p.header);
}

const Impl::ReadProperty& ICompoundProperty::child(const std::string& name,
                                                   PropertyType type) const
{
    const Impl::ReadProperty* p = compound().find(name);
    if (!p)
        throwException("No property named " + name + " in compound " + getName());
    if (p->header.getPropertyType() != type)
        throwException("Property " + name + " is not a " +
                       (type == kCompoundProperty ? "compound"
                        : type == kScalarProperty ? "scalar"
                                                  : "array") +
                       " property");
    return *p;
}

const std::string& ICompoundProperty::getName() const { return getHeader().getName(); }

const PropertyHeader& ICompoundProperty::getHeader() const
{
    compound();
    return m_header ? *m_header : topCompoundHeader();
}

size_t ICompoundProperty::getNumProperties() const
{
    return m_compound ? m_compound->properties.size() : 0;
}

const PropertyHeader& ICompoundProperty::getPropertyHeader(size_t index) const
{
    const auto& props = compound().properties;
    if (index >= props.size())
        throwException("Out of range property index " + std::to_string(index));
    return props[index]->header;
}

const PropertyHeader* ICompoundProperty::getPropertyHeader(const std::string& name) const
{
    if (!m_compound)
        return nullptr;
    const Impl::ReadProperty* p = m_compound->find(name);
    return p ? &p->header : nullptr;
}

// ---------------------------------------------------------------- simple properties

const Impl::ReadProperty& ISimpleProperty::property() const
{
    if (!m_property)
        throwException("Invalid property");
    return *m_property;
}

const PropertyHeader& ISimpleProperty::getHeader() const { return property().header; }

size_t ISimpleProperty::getNumSamples() const { return property().numSamples; }

bool ISimpleProperty::isConstant() const { return property().isConstant(); }

size_t ISimpleProperty::sampleIndex(const ISampleSelector& iss) const
{
    const auto& p = property();
    if (p.numSamples == 0)
        throwException("Property " + p.header.getName() + " has no samples");
    return size_t(iss.getIndex(p.header.getTimeSampling(), index_t(p.numSamples)));
}

IScalarProperty::IScalarProperty(const ICompoundProperty& parent, const std::string& name)
{
    m_property = &parent.child(name, kScalarProperty);
    m_archive = parent.m_archive;
}

void IScalarProperty::get(void* into, const ISampleSelector& iss) const
{
    const size_t i = sampleIndex(iss);
    m_archive->readScalar(*m_property, i, into);
}

ArraySampleKey IScalarProperty::getKey(const ISampleSelector& iss) const
{
    const size_t i = sampleIndex(iss);
    return m_archive->readKey(*m_property, i);
}

IArrayProperty::IArrayProperty(const ICompoundProperty& parent, const std::string& name)
{
    m_property = &parent.child(name, kArrayProperty);
    m_archive = parent.m_archive;
}

ArraySample IArrayProperty::getSample(const ISampleSelector& iss) const
{
    const size_t i = sampleIndex(iss);
    return m_archive->readArray(*m_property, i);
}

void IArrayProperty::get(ArraySamplePtr& out, const ISampleSelector& iss) const
{
    out = std::make_shared<ArraySample>(getSample(iss));
}

void IArrayProperty::getDimensions(Dimensions& out, const ISampleSelector& iss) const
{
    const size_t i = sampleIndex(iss);
    out = m_archive->readDimensions(*m_property, i);
}

bool IArrayProperty::getKey(ArraySampleKey& out, const ISampleSelector& iss) const
{
    const size_t i = sampleIndex(iss);
    out = m_archive->readKey(*m_property, i);
    return true;
}

bool IArrayProperty::isScalarLike() const { return property().scalarLike; }

// ---------------------------------------------------------------- archive info

void GetArchiveInfo(const IArchive& archive, std::string& applicationWriter,
                    std::string& alembicVersion, uint32_t& alembicApiVersion,
                    std::string& dateWritten, std::string& userDescription, double& dccFps)
{
    const MetaData& md = archive.getMetaData();
    applicationWriter = md.get("_ai_Application");
    alembicVersion = md.get("_ai_AlembicVersion");
    alembicApiVersion = uint32_t(archive.getLibraryVersion());
    dateWritten = md.get("_ai_DateWritten");
    userDescription = md.get("_ai_Description");
    const std::string fps = md.get("_ai_DCC_FPS");
    dccFps = fps.empty() ? 0.0 : std::strtod(fps.c_str(), nullptr);
}

bool GetArchiveStartAndEndTime(const IArchive& archive, chrono_t& start, chrono_t& end)
{
    const uint32_t n = archive.getNumTimeSamplings();
    auto scan = [&](bool wantMany) {
        bool found = false;
        chrono_t lo = DBL_MAX, hi = -DBL_MAX;
        for (uint32_t i = 1; i < n; ++i)
        {
            const index_t m = archive.getMaxNumSamplesForTimeSamplingIndex(i);
            if (wantMany ? m > 1 : m == 1)
            {
                const TimeSamplingPtr ts = archive.getTimeSampling(i);
                lo = std::min(lo, ts->getSampleTime(0));
                hi = std::max(hi, ts->getSampleTime(m - 1));
                found = true;
            }
        }
        if (found)
        {
            start = lo;
            end = hi;
        }
        return found;
    };
    if (scan(true) || scan(false))
        return true;
    const index_t m0 = archive.getMaxNumSamplesForTimeSamplingIndex(0);
    if (m0 <= 0)
        return false;
    const TimeSamplingPtr ts = archive.getTimeSampling(0);
    start = ts->getSampleTime(0);
    end = ts->getSampleTime(m0 - 1);
    return true;
}

}  // namespace Abc
}  // namespace Alembic
