// Single-indexed components and the geometry iterator base. A component is
// data whose type is the component type and whose doubles are the indices.
#include <maya/MDagPath.h>
#include <maya/MDataHandle.h>
#include <maya/MFnAttribute.h>
#include <maya/MFnNumericData.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MPlug.h>
#include <maya/MPxSurfaceShape.h>
#include <maya/MSelectionList.h>
#include <maya/MPxGeometryIterator.h>
#include <maya/MPxNode.h>

#include "QuorHostScene.h"

using QuorHost::AttrKind;
using QuorHost::Attribute;
using QuorHost::AttributePtr;
using QuorHost::report;

namespace
{

// Builds and reads index-list components, steps a geometry iterator through them, and supplies
// default node answers, the control-point attributes, compound handle values and selection-list
// items. A component keeps its indices as doubles; elementsOf turns them back into ints and gives
// an empty list for objects that are not components. The function set and the iterator
// constructors both read indices through it. The iterator then moves one cursor, m_current, either
// over those indices or over the whole point range.
std::vector<int> elementsOf(MObject const& component)
{
    std::vector<int> out;
    if (QuorHost::Handles::data(component) && component.hasFn(MFn::kComponent))
        for (double index : QuorHost::Handles::data(component)->doubles)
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
    // Other component types are refused before m_object is touched, so a failed create keeps the
    // previous object.
    if (componentType != MFn::kMeshVertComponent && componentType != MFn::kSingleIndexedComponent &&
        componentType != MFn::kCurveCVComponent && componentType != MFn::kMeshPolygonComponent)
    {
        report(status, MStatus::kInvalidParameter);
        return MObject();
    }
    // The function set now works on the new component, so the addElement calls that follow fill
    // it.
    m_object = QuorHost::dataObject(std::make_shared<QuorHost::Data>(componentType));
    report(status, MStatus::kSuccess);
    return m_object;
}

MStatus MFnSingleIndexedComponent::addElement(int element)
{
    // Negative indices are refused. Duplicates are accepted and order is kept.
    if (!QuorHost::Handles::data(m_object) || element < 0)
        return MStatus::kInvalidParameter;
    QuorHost::Handles::data(m_object)->doubles.push_back(element);
    return MStatus::kSuccess;
}

MStatus MFnSingleIndexedComponent::addElements(MIntArray const& elements)
{
    // Stops at the first refused element and keeps those already added: {3, -1, 5} adds 3, fails
    // on -1 and never reaches 5.
    for (unsigned int i = 0; i < elements.length(); ++i)
        if (MStatus const status = addElement(elements[i]); !status)
            return status;
    return MStatus::kSuccess;
}

MStatus MFnSingleIndexedComponent::getElements(MIntArray& elements) const
{
    elements.clear();
    if (!QuorHost::Handles::data(m_object))
        return MStatus::kInvalidParameter;
    for (int e : elementsOf(m_object))
        elements.append(e);
    return MStatus::kSuccess;
}

int MFnSingleIndexedComponent::elementCount(MStatus* status) const
{
    report(status, QuorHost::Handles::data(m_object) ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return QuorHost::Handles::data(m_object) ? static_cast<int>(QuorHost::Handles::data(m_object)->doubles.size()) : 0;
}

// Rebuilds the whole index list on each call, so getElements is cheaper for a loop. A bad index
// gives -1.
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
        // Set even when a component has no elements, so an empty component visits nothing, while
        // an empty array leaves the flag alone. Several components are joined in order, duplicates
        // included.
        m_useElements = true;
    }
}

MPxGeometryIterator::MPxGeometryIterator(void* userGeometry, MObject& components) : m_geometry(userGeometry)
{
    // A null object leaves m_useElements alone, so the iterator is not restricted to a list; a
    // non-null component with no indices restricts it to nothing.
    if (!components.isNull())
    {
        m_elements = elementsOf(components);
        m_useElements = true;
    }
}

bool MPxGeometryIterator::isDone() const
{
    // m_current is a position in m_elements in one mode and a point index in the other, hence the
    // two limits.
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
    // With elements {4, 7}, cursor 1 gives index 7 and cursor 2 gives -1. Without a list the
    // cursor itself is returned, even past the end.
    return m_current < static_cast<int>(m_elements.size()) ? m_elements[static_cast<std::size_t>(m_current)] : -1;
}

int MPxGeometryIterator::setPointGetNext(MPoint& point)
{
    // setPoint has to run before next so that it still sees the current position. The result is
    // the index of the following point: from 4 in {4, 7} it is 7, then -1.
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

bool MPxNode::getInternalValue(MPlug const&, MDataHandle&)
{
    return false;
}

bool MPxNode::setInternalValue(MPlug const&, MDataHandle const&)
{
    return false;
}

// ---------------------------------------------------------------------------
// Control points of surface shapes

QuorHost::AttributePtr const& QuorHost::controlPointsAttribute()
{
    // Built once by the lambda and shared by later calls, which lets the static MObjects below use
    // it during their own initialisation.
    static AttributePtr const points = [] {
        auto compound = std::make_shared<Attribute>();
        compound->longName = "controlPoints";
        compound->shortName = "cp";
        compound->kind = AttrKind::Compound;
        compound->array = true;
        compound->internal = true;
        compound->added = true;
        // The axis order fixes the child positions: children 0, 1 and 2 become mControlValueX, Y
        // and Z.
        for (char const* axis : {"x", "y", "z"})
        {
            auto child = std::make_shared<Attribute>();
            child->longName = std::string(axis) + "Value";
            child->shortName = std::string(axis) + "v";
            child->kind = AttrKind::Numeric;
            child->numericType = MFnNumericData::kDouble;
            child->internal = true;
            child->added = true;
            // The child points back with a plain pointer, because the compound already owns its
            // children through shared pointers and an owning link back would form a cycle. The
            // static keeps the compound alive.
            child->parent = compound.get();
            compound->children.push_back(child);
        }
        return compound;
    }();
    return points;
}

MObject MPxSurfaceShape::mControlPoints = QuorHost::attributeObject(QuorHost::controlPointsAttribute());
MObject MPxSurfaceShape::mControlValueX = QuorHost::attributeObject(QuorHost::controlPointsAttribute()->children[0]);
MObject MPxSurfaceShape::mControlValueY = QuorHost::attributeObject(QuorHost::controlPointsAttribute()->children[1]);
MObject MPxSurfaceShape::mControlValueZ = QuorHost::attributeObject(QuorHost::controlPointsAttribute()->children[2]);

MStatus MFnAttribute::setInternal(bool state)
{
    if (!QuorHost::Handles::attribute(m_object))
        return MStatus::kInvalidParameter;
    QuorHost::Handles::attribute(m_object)->internal = state;
    return MStatus::kSuccess;
}

bool MFnAttribute::internal() const
{
    return QuorHost::Handles::attribute(m_object) && QuorHost::Handles::attribute(m_object)->internal;
}

// ---------------------------------------------------------------------------
// Compound values through a data handle: the children's values

double3& MDataHandle::asDouble3()
{
    // The returned reference is to this handle's own m_double3, which is refilled from the
    // children on each call; set3Double is what writes to the children.
    for (unsigned int i = 0; i < 3; ++i)
        m_double3[i] = child(i).asDouble();
    return m_double3;
}

void MDataHandle::set3Double(double x, double y, double z)
{
    double const values[3] = {x, y, z};
    for (unsigned int i = 0; i < 3; ++i)
    {
        MDataHandle element = child(i);
        element.setDouble(values[i]);
    }
}

// ---------------------------------------------------------------------------
// Components in selection lists

MStatus MSelectionList::add(MDagPath const& path, MObject const& component, bool)
{
    if (path.node().isNull())
        return MStatus::kInvalidParameter;
    // The last argument is ignored, so adding the same path twice gives two items.
    m_items.push_back(Item{path.node(), MPlug(), component});
    return MStatus::kSuccess;
}

MStatus MSelectionList::getDagPath(unsigned int index, MDagPath& path, MObject& component) const
{
    if (index >= m_items.size())
        return MStatus::kInvalidParameter;
    // The component is written before the path is looked up, so it is set even if getAPathTo
    // fails.
    component = m_items[index].component;
    return MDagPath::getAPathTo(m_items[index].node, path);
}
