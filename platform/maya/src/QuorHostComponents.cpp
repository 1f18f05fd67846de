// Single-indexed components and the geometry iterator base. A component is
// data whose type is the component type and whose doubles are the indices.
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MPxGeometryIterator.h>
#include <maya/MPxNode.h>

#include "QuorHostScene.h"

using QuorHost::report;

namespace
{

std::vector<int> elementsOf(MObject const& component)
{
    std::vector<int> out;
    if (component.m_data && component.hasFn(MFn::kComponent))
        for (double index : component.m_data->doubles)
            out.push_back(static_cast<int>(index));
    return out;
}

} // namespace

MFnSingleIndexedComponent::MFnSingleIndexedComponent(MObject const& component, MStatus* status)
{
    report(status, setObject(component));
}

MObject MFnSingleIndexedComponent::create(MFn::Type componentType, MStatus* status)
{
    if (componentType != MFn::kMeshVertComponent && componentType != MFn::kSingleIndexedComponent)
    {
        report(status, MStatus::kInvalidParameter);
        return MObject();
    }
    m_object = QuorHost::dataObject(std::make_shared<QuorHost::Data>(componentType));
    report(status, MStatus::kSuccess);
    return m_object;
}

MStatus MFnSingleIndexedComponent::addElement(int element)
{
    if (!m_object.m_data || element < 0)
        return MStatus::kInvalidParameter;
    m_object.m_data->doubles.push_back(element);
    return MStatus::kSuccess;
}

MStatus MFnSingleIndexedComponent::addElements(MIntArray const& elements)
{
    for (unsigned int i = 0; i < elements.length(); ++i)
        if (MStatus const status = addElement(elements[i]); !status)
            return status;
    return MStatus::kSuccess;
}

MStatus MFnSingleIndexedComponent::getElements(MIntArray& elements) const
{
    elements.clear();
    if (!m_object.m_data)
        return MStatus::kInvalidParameter;
    for (int e : elementsOf(m_object))
        elements.append(e);
    return MStatus::kSuccess;
}

int MFnSingleIndexedComponent::elementCount(MStatus* status) const
{
    report(status, m_object.m_data ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return m_object.m_data ? static_cast<int>(m_object.m_data->doubles.size()) : 0;
}

int MFnSingleIndexedComponent::element(int index, MStatus* status) const
{
    std::vector<int> const elements = elementsOf(m_object);
    bool const ok = index >= 0 && static_cast<std::size_t>(index) < elements.size();
    report(status, ok ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return ok ? elements[static_cast<std::size_t>(index)] : -1;
}

// ---------------------------------------------------------------------------
// MPxGeometryIterator

MPxGeometryIterator::MPxGeometryIterator(void* userGeometry, MObjectArray& components) : m_geometry(userGeometry)
{
    for (unsigned int i = 0; i < components.length(); ++i)
    {
        std::vector<int> const elements = elementsOf(components[i]);
        m_elements.insert(m_elements.end(), elements.begin(), elements.end());
        m_useElements = true;
    }
}

MPxGeometryIterator::MPxGeometryIterator(void* userGeometry, MObject& components) : m_geometry(userGeometry)
{
    if (!components.isNull())
    {
        m_elements = elementsOf(components);
        m_useElements = true;
    }
}

bool MPxGeometryIterator::isDone() const
{
    return m_useElements ? m_current >= static_cast<int>(m_elements.size()) : m_current >= m_maxPoints;
}

MStatus MPxGeometryIterator::next()
{
    ++m_current;
    return MStatus::kSuccess;
}

void MPxGeometryIterator::reset()
{
    m_current = 0;
}

int MPxGeometryIterator::component()
{
    return index();
}

int MPxGeometryIterator::index() const
{
    if (!m_useElements)
        return m_current;
    return m_current < static_cast<int>(m_elements.size()) ? m_elements[static_cast<std::size_t>(m_current)] : -1;
}

int MPxGeometryIterator::setPointGetNext(MPoint& point)
{
    setPoint(point);
    next();
    return index();
}

// ---------------------------------------------------------------------------
// MPxNode: the default answer to a plug turning dirty

MStatus MPxNode::setDependentsDirty(MPlug const&, MPlugArray&)
{
    return MStatus::kSuccess;
}
