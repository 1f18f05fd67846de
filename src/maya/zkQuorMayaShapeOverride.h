// What the viewport drawings of the groom, feather and braid nodes share: the
// node drawn (found from the object the host hands over; null when it is not
// of that type), drawing on every device, and by default no UI drawables and
// nothing to clean up between draws.
#pragma once

#include <maya/MFnDependencyNode.h>
#include <maya/MObject.h>
#include <maya/MPxGeometryOverride.h>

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
