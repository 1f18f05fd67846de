// The feather's control points as mesh-vertex components: selection masks,
// moves with the host's transform tools (and their undo) and the geometry
// iterator deformers use.
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MMatrix.h>

#include "zkQuorMayaFeather.h"

namespace
{

// The element indices of the components, in order.
std::vector<unsigned int> elementsOf(MObjectArray const& components)
{
    std::vector<unsigned int> out;
    for (unsigned int c = 0; c < components.length(); ++c)
    {
        MStatus status;
        MFnSingleIndexedComponent const fn(components[c], &status);
        if (!status)
            continue;
        MIntArray elements;
        fn.getElements(elements);
        for (unsigned int i = 0; i < elements.length(); ++i)
            if (elements[i] >= 0)
                out.push_back(static_cast<unsigned int>(elements[i]));
    }
    return out;
}

} // namespace

MSelectionMask zkQuorMayaFeather::getShapeSelectionMask() const
{
    return MSelectionMask(MSelectionMask::kSelectMeshes);
}

MSelectionMask zkQuorMayaFeather::getComponentSelectionMask() const
{
    return MSelectionMask(MSelectionMask::kSelectMeshVerts);
}

bool zkQuorMayaFeather::match(MSelectionMask const& mask, MObjectArray const& componentList) const
{
    if (componentList.length() == 0)
        return mask.intersects(MSelectionMask::kSelectMeshes);
    for (unsigned int i = 0; i < componentList.length(); ++i)
        if (componentList[i].apiType() == MFn::kMeshVertComponent && mask.intersects(MSelectionMask::kSelectMeshVerts))
            return true;
    return false;
}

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
    std::vector<unsigned int> elements = elementsOf(componentList);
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
            if (save)
                pointCache->append(p);
            p = p * matrix;
            cvs[e] = MVector(p.x, p.y, p.z);
        }
    }
    m_storeCVs(cvs);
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
        MObjectArray copy = componentList;
        return new zkQuorMayaFeatherIterator(this, copy);
    }
    return new zkQuorMayaFeatherIterator(this, components);
}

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
    reset();
}

zkQuorMayaFeatherIterator::zkQuorMayaFeatherIterator(void* userGeometry, MObject& components)
    : MPxGeometryIterator(userGeometry, components), m_feather(static_cast<zkQuorMayaFeather*>(userGeometry))
{
    reset();
}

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

void zkQuorMayaFeatherIterator::setPoint(MPoint const& point) const
{
    if (m_feather && index() >= 0)
        m_feather->setCV(static_cast<unsigned long>(index()), point);
}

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
