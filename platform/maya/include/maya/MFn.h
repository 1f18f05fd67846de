// Kinds of host objects, as function sets and MObject::apiType() name them.
#pragma once

// Serves only as a scope for the enum, so names are written as MFn::kMesh without an instance.
class MFn
{
public:
    // Values count up in the order listed: kBase is 1 and kMesh is 8. Inserting a kind in the
    // middle shifts all later ones, so everything that uses these numbers must then be rebuilt
    // together.
    enum Type
    {
        kInvalid = 0,
        kBase,
        kNamedObject,
        kDependencyNode,
        kDagNode,
        kTransform,
        kShape,
        kSurface,
        kMesh,
        kNurbsCurve,
        kTime,
        kSet,
        kShadingEngine,
        kPluginDependNode,
        kPluginShape,
        kAttribute,
        kNumericAttribute,
        kTypedAttribute,
        kEnumAttribute,
        kMessageAttribute,
        kCompoundAttribute,
        kGenericAttribute,
        kUnitAttribute,
        kMatrixAttribute,
        kData,
        kNumericData,
        kStringData,
        kMeshData,
        kMatrixData,
        kDoubleArrayData,
        kVectorArrayData,
        kPluginData,
        kPluginGeometryData,
        kPlugin,
        kComponent,
        kField,
        kNurbsCurveData,
        kSingleIndexedComponent,
        kMeshVertComponent,
        kCurveCVComponent,
        kAnimCurve,
        kMeshPolygonComponent,
        kMeshVtxFaceComponent
    };
};
