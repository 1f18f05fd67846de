/*
 * Collects the points picked on one render item into a single component. initialize has to come
 * first, since it creates the component that addIntersection fills and component returns.
 */
#include "zkQuorMayaShapeOverride.h"

#include <maya/MIntersection.h>

zkQuorMayaPointComponentConverter::zkQuorMayaPointComponentConverter(MFn::Type componentType,
                                                                     MSelectionMask::SelectionType points)
    : m_componentType(componentType), m_points(points)
{
}

void zkQuorMayaPointComponentConverter::initialize(MHWRender::MRenderItem const& renderItem)
{
    initializeFrom(renderItem);
    m_componentObject = m_component.create(m_componentType);
}

void zkQuorMayaPointComponentConverter::addIntersection(MIntersection& intersection)
{
    int index = intersection.index();
    // The index is passed by reference, so a subclass can replace it before it is added.
    if (pickedElement(index))
        m_component.addElement(index);
}

MObject zkQuorMayaPointComponentConverter::component()
{
    return m_componentObject;
}

MSelectionMask zkQuorMayaPointComponentConverter::selectionMask() const
{
    return ZK::pointComponentMask(m_points);
}
