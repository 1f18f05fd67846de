// What the viewport drawings of the groom, feather and braid nodes share: the
// node drawn (found from the object the host hands over; null when it is not
// of that type), drawing on every device, and by default no UI drawables and
// nothing to clean up between draws.
//
// The feather and braid drawings also share their generated hair curves
// (zkQuorMayaCurvesOverride); the groom and feather drawings their pickable
// points (zkQuorMayaPointComponentConverter).
#pragma once

#include <maya/MColor.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MObject.h>
#include <maya/MPxComponentConverter.h>
#include <maya/MPxGeometryOverride.h>
#include <maya/MSelectionMask.h>
#include <maya/MString.h>

#include "zkQuorMayaOverrideCurves.h"

template <typename Node>
class zkQuorMayaShapeOverride : public MHWRender::MPxGeometryOverride
{
public:
    MHWRender::MGeometry::DrawAPI supportedDrawAPIs() const override { return MHWRender::MGeometry::kAllDevices; }
    bool hasUIDrawables() const override { return false; }
    void cleanUp() override {}

protected:
    explicit zkQuorMayaShapeOverride(MObject const& object) : MPxGeometryOverride(object)
    {
        MStatus status;
        MFnDependencyNode const node(object, &status);
        if (status)
            m_node = dynamic_cast<Node*>(node.userNode());
    }

    Node* m_node = nullptr;
};

// A drawing of generated curves (feather barbs, braid fibres) as one item of
// line segments that the hair shader widens into strips, counting how often
// the curves were generated (for the drawing's own checks).
template <typename Node>
class zkQuorMayaCurvesOverride : public zkQuorMayaShapeOverride<Node>
{
public:
    ~zkQuorMayaCurvesOverride() override { ZK::releaseViewportShader(m_hairShader); }

    int generations() const { return m_generations; }

protected:
    explicit zkQuorMayaCurvesOverride(MObject const& object)
        : zkQuorMayaShapeOverride<Node>(object), m_hairShader(ZK::acquireHairShader())
    {
    }

    MHWRender::MShaderInstance* m_hairShader = nullptr;
    int m_generations = 0;
};

// Turns picks on an item of pickable points into one component of the
// given type; each pick adds the picked point's place in the item, or
// what a subclass's pickedElement makes of it (false: nothing).
class zkQuorMayaPointComponentConverter : public MHWRender::MPxComponentConverter
{
public:
    void initialize(MHWRender::MRenderItem const& renderItem) override;
    void addIntersection(MIntersection& intersection) override;
    MObject component() override;
    MSelectionMask selectionMask() const override;

protected:
    zkQuorMayaPointComponentConverter(MFn::Type componentType, MSelectionMask::SelectionType points);

    // Reads what the subclass needs from the item before the component is made.
    virtual void initializeFrom(MHWRender::MRenderItem const&) {}
    virtual bool pickedElement(int&) const { return true; }

private:
    MFn::Type m_componentType;
    MSelectionMask::SelectionType m_points;
    MFnSingleIndexedComponent m_component;
    MObject m_componentObject;
};
