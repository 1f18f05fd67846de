#pragma once

#include "MColorArray.h"
#include "MFloatArray.h"
#include "MFloatPoint.h"
#include "MFloatVectorArray.h"
#include "MFnDagNode.h"
#include "MIntArray.h"
#include "MObjectArray.h"
#include "MPointArray.h"
#include "MStringArray.h"
#include "MTypes.h"

class MDGModifier;
class MMeshIsectAccelParams;
class MVector;

class MFnMesh : public MFnDagNode
{
public:
    MFnMesh() = default;
    // On a mesh node, a path to one, or mesh data.
    MFnMesh(MObject const& object, MStatus* status = nullptr);
    MFnMesh(MDagPath const& path, MStatus* status = nullptr);
    MFn::Type type() const override { return MFn::kMesh; }
    MStatus setObject(MObject const& object) override;

    // Fills mesh data (parentOrOwner is mesh data) or makes a new mesh
    // shape under a new transform (parentOrOwner null) or under a given one.
    MObject create(int numVertices, int numPolygons, MPointArray const& vertexArray, MIntArray const& polygonCounts,
                   MIntArray const& polygonConnects, MObject parentOrOwner = MObject::kNullObj,
                   MStatus* status = nullptr);
    MObject create(int numVertices, int numPolygons, MPointArray const& vertexArray, MIntArray const& polygonCounts,
                   MIntArray const& polygonConnects, MFloatArray const& uArray, MFloatArray const& vArray,
                   MObject parentOrOwner = MObject::kNullObj, MStatus* status = nullptr);
    MStatus assignUVs(MIntArray const& uvCounts, MIntArray const& uvIds, MString const* uvSet = nullptr);
    MStatus setPoints(MPointArray const& points, MSpace::Space space = MSpace::kObject);

    int numVertices(MStatus* status = nullptr) const;
    int numPolygons(MStatus* status = nullptr) const;
    int numFaceVertices(MStatus* status = nullptr) const;
    int numNormals(MStatus* status = nullptr) const;
    MStatus getPoints(MPointArray& points, MSpace::Space space = MSpace::kObject) const;
    // Per-vertex normals: the normalised mean of the adjoining face normals
    // (angleWeighted false) in the given space.
    MStatus getVertexNormals(bool angleWeighted, MFloatVectorArray& normals,
                             MSpace::Space space = MSpace::kObject) const;
    MStatus getVertices(MIntArray& vertexCount, MIntArray& vertexList) const;
    MStatus getUVSetNames(MStringArray& names) const;
    MString currentUVSetName(MStatus* status = nullptr, int instance = -1) const;
    MStatus getUVs(MFloatArray& uArray, MFloatArray& vArray, MString const* uvSet = nullptr) const;
    MStatus getAssignedUVs(MIntArray& uvCounts, MIntArray& uvIds, MString const* uvSet = nullptr) const;
    MStatus setUVs(MFloatArray const& uArray, MFloatArray const& vArray, MString const* uvSet = nullptr);

    // The object sets the instance of the mesh belongs to, each with the
    // mesh's members in it: a face or vertex component, or all the faces
    // when the whole mesh (or its transform) is a member. A shading group
    // counts when the instance's instObjGroups element feeds it; with
    // renderableSetsOnly, only shading groups count.
    MStatus getConnectedSetsAndMembers(unsigned int instanceNumber, MObjectArray& sets, MObjectArray& comps,
                                       bool renderableSetsOnly) const;

    // Colour sets: named per face-vertex colours. The edits work on the
    // current colour set; when the mesh has none, they make "colorSet1".
    MStatus getColorSetNames(MStringArray& names) const;
    int numColorSets(MStatus* status = nullptr) const;
    // Fails when the name is taken or empty.
    MString createColorSetWithName(MString const& colorSetName, MDGModifier* modifier = nullptr,
                                   MStatus* status = nullptr);
    MStatus deleteColorSet(MString const& colorSetName);
    MString currentColorSetName(int instance = -1, MStatus* status = nullptr) const;
    MStatus setCurrentColorSetName(MString const& colorSetName);
    // Every face-vertex of the vertex takes the colour.
    MStatus setVertexColor(MColor const& color, int vertexIndex);
    MStatus setFaceVertexColor(MColor const& color, int faceIndex, int vertexIndex);
    // One colour per face-vertex, face after face; unset ones read as
    // defaultUnsetColor, or (-1, -1, -1, -1).
    MStatus getFaceVertexColors(MColorArray& colors, MString const* colorSetName = nullptr,
                                MColor const* defaultUnsetColor = nullptr) const;

    // The first hit of a ray with the mesh's faces (fan-triangulated) within
    // maxParam; false on a miss. Face and triangle lists and acceleration
    // structures are not used by the stand-in.
    bool closestIntersection(MFloatPoint const& raySource, MFloatVector const& rayDirection, MIntArray const* faceIds,
                             MIntArray const* triIds, bool idsSorted, MSpace::Space space, float maxParam,
                             bool testBothDirections, MMeshIsectAccelParams* accelParams, MFloatPoint& hitPoint,
                             float* hitRayParam, int* hitFace, int* hitTriangle, float* hitBary1, float* hitBary2,
                             float tolerance = 1e-6f, MStatus* status = nullptr);
    // The unit normal of the face nearest the point.
    MStatus getClosestNormal(MPoint const& toThisPoint, MVector& theNormal, MSpace::Space space = MSpace::kObject,
                             int* closestPolygon = nullptr, MMeshIsectAccelParams* accelParams = nullptr) const;

private:
    struct Geometry;
    Geometry* meshGeometry(MStatus* status) const;
    // Tells what reads the mesh node's output that its geometry changed.
    void notifyChanged() const;
};
