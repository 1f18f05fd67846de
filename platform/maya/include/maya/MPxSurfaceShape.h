#pragma once

#include "MArrayDataHandle.h"
#include "MAttributeSpecArray.h"
#include "MBoundingBox.h"
#include "MMatrix.h"
#include "MObjectArray.h"
#include "MPointArray.h"
#include "MPxNode.h"
#include "MSelectionMask.h"

class MPlane;
class MPxGeometryIterator;
class MTransformationMatrix;
class MSelectionList;

class MPxSurfaceShape : public MPxNode
{
public:
    // What the host asks transformUsing to do with the point cache.
    enum MVertexCachingMode
    {
        kNormal = 0,
        kRestorePoints,
        kUpdatePoints,
        kSavePoints
    };
    enum MChildChanged
    {
        kObjectChanged = 0,
        kBoundingBoxChanged
    };
    enum MatchResult
    {
        kMatchOk = 0,
        kMatchNone,
        kMatchTopology,
        kMatchInvalidName,
        kMatchInvalidAttribute,
        kMatchInvalidAttributeIndex,
        kMatchInvalidAttributeRange,
        kMatchInvalidAttributeDim
    };

    // The control points every surface shape has ("controlPoints" and its
    // children "xValue", "yValue", "zValue").
    static MObject mControlPoints;
    static MObject mControlValueX;
    static MObject mControlValueY;
    static MObject mControlValueZ;

    MPxSurfaceShape() = default;
    ~MPxSurfaceShape() override = default;

    Type type() const override { return kSurfaceShape; }
    virtual bool isBounded() const { return false; }
    virtual MBoundingBox boundingBox() const { return MBoundingBox(); }
    virtual MSelectionMask getShapeSelectionMask() const { return MSelectionMask(MSelectionMask::kSelectAll); }

    void setRenderable(bool flag) { m_renderable = flag; }
    bool isRenderable() const { return m_renderable; }
    void childChanged(MChildChanged state = kObjectChanged)
    {
        ++m_childChanges[state == kBoundingBoxChanged ? 1 : 0];
    }

    // Component editing: the move tools call transformUsing with the selected
    // components; their undo calls it again in restore mode with the cache
    // the update-mode call filled.
    virtual void transformUsing(MMatrix const& matrix, MObjectArray const& componentList)
    {
        transformUsing(matrix, componentList, kNormal, nullptr);
    }
    virtual void transformUsing(MMatrix const&, MObjectArray const&, MVertexCachingMode, MPointArray*) {}
    virtual void weightedTransformUsing(MTransformationMatrix const&, MMatrix const*, MObjectArray const&,
                                        MVertexCachingMode, MPointArray*, MPlane const*)
    {
    }
    virtual void tweakUsing(MMatrix const&, MObjectArray const&, MVertexCachingMode, MPointArray*,
                            MArrayDataHandle&)
    {
    }
    // The plugs of the component's elements added to the list.
    virtual void componentToPlugs(MObject&, MSelectionList&) const {}
    // A component named by a selection string ("vtx[2:5]") into the list; the
    // base knows no component names.
    virtual MatchResult matchComponent(MSelectionList const&, MAttributeSpecArray const&, MSelectionList&)
    {
        return kMatchNone;
    }
    // Redirects a control-point plug to a tweak node's; the stand-in has no tweak nodes.
    bool convertToTweakNodePlug(MPlug&) const { return false; }
    virtual bool match(MSelectionMask const&, MObjectArray const&) const { return false; }
    virtual MSelectionMask getComponentSelectionMask() const { return MSelectionMask(); }
    virtual MPxGeometryIterator* geometryIteratorSetup(MObjectArray&, MObject&, bool = false) { return nullptr; }
    virtual bool acceptsGeometryIterator(bool = true) { return false; }
    virtual bool acceptsGeometryIterator(MObject&, bool = true, bool = false) { return false; }

    // The components of this shape that are selected in the host.
    bool hasActiveComponents() const { return m_activeComponents.length() > 0; }
    MObjectArray activeComponents() const { return m_activeComponents; }

private:
    friend struct QuorHost::Handles;
    // The shape's selected components.
    MObjectArray m_activeComponents;
    // The changes reported through childChanged (object, bounding box).
    int m_childChanges[2] = {0, 0};
    bool m_renderable = false;
};
