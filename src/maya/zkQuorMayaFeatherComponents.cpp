// The feather's control points as mesh-vertex components: selection masks,
// moves with the host's transform tools (and their undo) and the geometry
// iterator deformers use.
#include <maya/MDagPath.h>
#include <maya/MDataHandle.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MSelectionList.h>
#include <maya/MMatrix.h>

#include "zkQuorMayaComponentElements.h"
#include "zkQuorMayaFeather.h"

// Presents the control points to Maya as mesh vertices, vertex e being point e of the 3 x n grid
// and element e of mControlPoints. Plug access and the iterator go through getCV and setCV one
// point at a time, while transformUsing changes a single copy of the grid and stores it once. Both
// ways end in "cvPositions", the one place the points are kept, and under custom geometry both
// leave the points alone. matchComponent turns typed names into components and componentToPlugs
// turns components into plugs.
bool zkQuorMayaFeather::getInternalValue(MPlug const& plug, MDataHandle& handle)
{
    MObject const attribute = plug.attribute();
    if (attribute == mControlPoints && plug.isElement())
    {
        MPoint const p = getCV(plug.logicalIndex());
        handle.set3Double(p.x, p.y, p.z);
        return true;
    }
    if (attribute == mControlValueX || attribute == mControlValueY || attribute == mControlValueZ)
    {
        // A child plug stands for one axis only; the point's index is that of its parent element.
        MPoint const p = getCV(plug.parent().logicalIndex());
        handle.set(attribute == mControlValueX ? p.x : attribute == mControlValueY ? p.y : p.z);
        return true;
    }
    // The array as a whole has no single value to give, so it counts as handled and the handle is
    // left as it is.
    if (attribute == mControlPoints)
        return true;
    return MPxNode::getInternalValue(plug, handle);
}

// Returning true tells Maya that the node keeps the value itself, so the points do not end up in
// the data block as a second copy.
bool zkQuorMayaFeather::setInternalValue(MPlug const& plug, MDataHandle const& handle)
{
    MObject const attribute = plug.attribute();
    if (attribute == mControlPoints && plug.isElement())
    {
        // The cast is there to reach the accessor; the values are only read.
        double3& xyz = const_cast<MDataHandle&>(handle).asDouble3();
        setCV(plug.logicalIndex(), MPoint(xyz[0], xyz[1], xyz[2], 1.0));
        return true;
    }
    if (attribute == mControlValueX || attribute == mControlValueY || attribute == mControlValueZ)
    {
        unsigned int const index = plug.parent().logicalIndex();
        // One axis arrives at a time, so the other two are taken from the current point. For an
        // index past the grid getCV gives the origin and setCV then drops the write.
        MPoint p = getCV(index);
        double const value = handle.asDouble();
        (attribute == mControlValueX ? p.x : attribute == mControlValueY ? p.y : p.z) = value;
        setCV(index, p);
        return true;
    }
    if (attribute == mControlPoints)
        return true;
    return MPxNode::setInternalValue(plug, handle);
}

void zkQuorMayaFeather::tweakUsing(MMatrix const&, MObjectArray const&, MVertexCachingMode, MPointArray*,
                                   MArrayDataHandle&)
{
    // Control points move through transformUsing; a tweak only refreshes the bounds.
    childChanged(kBoundingBoxChanged);
}

// Lets Maya key or connect selected vertices: vtx[3] becomes element 3 of mControlPoints. If the
// shape has a tweak node, convertToTweakNodePlug redirects the plug to it. Components of another
// kind add nothing.
void zkQuorMayaFeather::componentToPlugs(MObject& component, MSelectionList& list) const
{
    if (!component.hasFn(MFn::kSingleIndexedComponent))
        return;
    MFnSingleIndexedComponent const fn(component);
    MPlug points(thisMObject(), mControlPoints);
    convertToTweakNodePlug(points);
    MIntArray elements;
    fn.getElements(elements);
    for (unsigned int i = 0; i < elements.length(); ++i)
        list.add(points.elementByLogicalIndex(static_cast<unsigned int>(elements[i])));
}

MPxSurfaceShape::MatchResult zkQuorMayaFeather::matchComponent(MSelectionList const& item,
                                                                MAttributeSpecArray const& spec,
                                                                MSelectionList& list)
{
    if (spec.length() != 1 || spec[0].dimensions() < 1 || spec[0].name() != "vtx")
        return MPxSurfaceShape::matchComponent(item, spec, list);
    // If the grid cannot be read, the array stays empty and the range test below refuses every
    // index.
    MVectorArray cvs;
    getCVs(cvs);
    MAttributeIndex const index = spec[0][0];
    int lower = 0;
    int upper = 0;
    if (index.hasLowerBound())
        index.getLower(lower);
    if (index.hasUpperBound())
        index.getUpper(upper);
    // The negative test comes first, so the cast of upper cannot wrap round. With 18 points
    // vtx[2:5] selects four of them, while vtx[17:18] is refused.
    if (lower < 0 || lower > upper || static_cast<unsigned int>(upper) >= cvs.length())
        return kMatchInvalidAttributeRange;
    MFnSingleIndexedComponent fn;
    MObject const component = fn.create(MFn::kMeshVertComponent);
    for (int e = lower; e <= upper; ++e)
        fn.addElement(e);
    MDagPath path;
    item.getDagPath(0, path);
    list.add(path, component, false);
    return kMatchOk;
}

MSelectionMask zkQuorMayaFeather::getShapeSelectionMask() const
{
    return MSelectionMask(MSelectionMask::kSelectMeshes);
}

MSelectionMask zkQuorMayaFeather::getComponentSelectionMask() const
{
    return MSelectionMask(MSelectionMask::kSelectMeshVerts);
}

// An empty component list stands for the whole shape, which is picked as a mesh; otherwise one
// vertex component is enough, provided the mask includes mesh vertices.
bool zkQuorMayaFeather::match(MSelectionMask const& mask, MObjectArray const& componentList) const
{
    if (componentList.length() == 0)
        return mask.intersects(MSelectionMask::kSelectMeshes);
    for (unsigned int i = 0; i < componentList.length(); ++i)
        if (componentList[i].apiType() == MFn::kMeshVertComponent && mask.intersects(MSelectionMask::kSelectMeshVerts))
            return true;
    return false;
}

// Without a cache no points are saved, so a move made this way cannot be restored through
// kRestorePoints.
void zkQuorMayaFeather::transformUsing(MMatrix const& matrix, MObjectArray const& componentList)
{
    transformUsing(matrix, componentList, kNormal, nullptr);
}

void zkQuorMayaFeather::transformUsing(MMatrix const& matrix, MObjectArray const& componentList,
                                       MVertexCachingMode cachingMode, MPointArray* pointCache)
{
    if (wantsCustomGeometry())
        return;
    MVectorArray cvs;
    if (!getCVs(cvs))
        return;
    std::vector<unsigned int> elements = componentElements(componentList);
    // No components means the whole shape is being moved, so every control point is taken.
    bool const all = componentList.length() == 0;
    if (all)
        for (unsigned int i = 0; i < cvs.length(); ++i)
            elements.push_back(i);

    if (cachingMode == kRestorePoints)
    {
        // Undo of a move: the cache holds the points as they were before it,
        // one per moved control point in the same order. A cache shorter than
        // the selection restores what it holds.
        if (!pointCache)
            return;
        unsigned int k = 0;
        for (unsigned int e : elements)
        {
            if (k >= pointCache->length())
                break;
            MPoint const& p = (*pointCache)[k++];
            if (e < cvs.length())
                cvs[e] = MVector(p.x, p.y, p.z);
        }
    }
    else
    {
        // Saving points (as update mode does) keeps undo possible for the
        // host's every caching mode; the cache starts afresh with each move.
        bool const save = pointCache && (cachingMode == kUpdatePoints || cachingMode == kSavePoints);
        if (save)
            pointCache->clear();
        for (unsigned int e : elements)
        {
            if (e >= cvs.length())
                continue;
            MPoint p(cvs[e].x, cvs[e].y, cvs[e].z, 1.0);
            // Saved before the matrix is applied, as undo needs the old position.
            if (save)
                pointCache->append(p);
            // With w = 1 the translation part of the matrix counts as well: a shift of 0.1 in x
            // takes (0.25, 1, 0) to (0.35, 1, 0).
            p = p * matrix;
            cvs[e] = MVector(p.x, p.y, p.z);
        }
    }
    // The order matters: updateBoundingBox reads the points back from the node, so they must be
    // stored first, and the host is told of the change once the new box is in place.
    storeCVs(cvs);
    updateBoundingBox();
    childChanged(kBoundingBoxChanged);
    childChanged(kObjectChanged);
    force_update();
}

MPxGeometryIterator* zkQuorMayaFeather::geometryIteratorSetup(MObjectArray& componentList, MObject& components,
                                                              bool)
{
    if (components.isNull())
    {
        // The iterator gets a list of its own, so nothing it does reaches the caller's. Maya owns
        // the returned iterator.
        MObjectArray copy = componentList;
        return new zkQuorMayaFeatherIterator(this, copy);
    }
    return new zkQuorMayaFeatherIterator(this, components);
}

// Deformers need this to be true; their writes arrive through setPoint.
bool zkQuorMayaFeather::acceptsGeometryIterator(bool)
{
    return true;
}

bool zkQuorMayaFeather::acceptsGeometryIterator(MObject&, bool, bool)
{
    return true;
}

// ---------------------------------------------------------------------------
// zkQuorMayaFeatherIterator

zkQuorMayaFeatherIterator::zkQuorMayaFeatherIterator(void* userGeometry, MObjectArray& components)
    : MPxGeometryIterator(userGeometry, components), m_feather(static_cast<zkQuorMayaFeather*>(userGeometry))
{
    // m_feather is set in the initialiser list, before this call needs it to count the points. The
    // pointer is borrowed, and userGeometry has to be the feather node itself, as
    // geometryIteratorSetup passes it.
    reset();
}

zkQuorMayaFeatherIterator::zkQuorMayaFeatherIterator(void* userGeometry, MObject& components)
    : MPxGeometryIterator(userGeometry, components), m_feather(static_cast<zkQuorMayaFeather*>(userGeometry))
{
    reset();
}

// The number of points is taken here, so after a change of "feather_num_divisions" the iterator
// has to be reset to see the new grid.
void zkQuorMayaFeatherIterator::reset()
{
    MPxGeometryIterator::reset();
    setCurrentPoint(0);
    setMaxPoints(iteratorCount());
}

MPoint zkQuorMayaFeatherIterator::point() const
{
    if (!m_feather || index() < 0)
        return MPoint(0.0, 0.0, 0.0, 1.0);
    return m_feather->getCV(static_cast<unsigned long>(index()));
}

// Const for the iterator only: the node's grid is read and stored in full for each point set.
void zkQuorMayaFeatherIterator::setPoint(MPoint const& point) const
{
    if (m_feather && index() >= 0)
        m_feather->setCV(static_cast<unsigned long>(index()), point);
}

// Gives 3 n, so 18 for n = 6, and 0 when the grid cannot be read, as the array then stays empty.
int zkQuorMayaFeatherIterator::iteratorCount() const
{
    if (!m_feather)
        return 0;
    MVectorArray cvs;
    m_feather->getCVs(cvs);
    return static_cast<int>(cvs.length());
}

bool zkQuorMayaFeatherIterator::hasPoints() const
{
    return true;
}
