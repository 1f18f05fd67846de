// The feather shape node: a grid of control points in three rows (edited in
// the viewport as mesh vertices) and the "feather_" parameters, evaluated
// into one feather geometry object on "outputData". Instead of the grid the
// node can take its outline from a geometry cache file (custom geometry).
//
// Readers (the main shape node, the viewport drawing) call getFeather for a
// copy of the feather object of their own; the drawing also reads the
// control points through getCVs and the custom outline through
// wantsCustomGeometry, getCustomGeometryFileName and getCustomGeometry.
#pragma once

#include <cstdint>
#include <memory>

#include <maya/MPxSurfaceShapeUI.h>
#include <maya/MPoint.h>
#include <maya/MPxGeometryIterator.h>
#include <maya/MString.h>
#include <maya/MTypeId.h>
#include <maya/MVectorArray.h>

#include "zkQuorMayaGeoObjectData.h"
#include "zkQuorMayaObjectShape.h"

class zkQuorMayaFeather : public zkQuorMayaObjectShape<zkQuorMayaFeatherData>
{
public:
    static void* creator();
    static MStatus initialize();
    void postConstructor() override;

    // ---- evaluation
    MStatus compute(MPlug const& plug, MDataBlock& block) override;
    // A deep copy of the current feather object (evaluated when out of date);
    // empty when there is none.
    std::shared_ptr<ZK::GeoObject> getFeather();

    // ---- control points: 3 x n points, row r point j at r n + j, n = "feather_num_divisions"
    MStatus getCVs(MVectorArray& cvs);
    MStatus setCVs(MVectorArray const& cvs);
    MPoint getCV(unsigned long index);
    void setCV(unsigned long index, MPoint const& point);
    void updateBoundingBox();

    // ---- custom geometry
    bool wantsCustomGeometry() const;
    MString getCustomGeometryFileName() const;
    float getCustomGeometryDensity() const;
    // The fibres object of the custom geometry, shared with the node.
    std::shared_ptr<ZK::GeoObject> getCustomGeometry();

    // ---- refresh
    void force_update();

    // ---- host overrides
    MStatus setDependentsDirty(MPlug const& plug, MPlugArray& affected) override;

    // ---- components: control points as mesh vertices
    // The control-point plugs (element e of mControlPoints and its x, y, z
    // children) read and write control point e.
    bool getInternalValue(MPlug const& plug, MDataHandle& handle) override;
    bool setInternalValue(MPlug const& plug, MDataHandle const& handle) override;
    void transformUsing(MMatrix const& matrix, MObjectArray const& componentList) override;
    void transformUsing(MMatrix const& matrix, MObjectArray const& componentList, MVertexCachingMode cachingMode,
                        MPointArray* pointCache) override;
    void tweakUsing(MMatrix const& matrix, MObjectArray const& componentList, MVertexCachingMode cachingMode,
                    MPointArray* pointCache, MArrayDataHandle& handle) override;
    void componentToPlugs(MObject& component, MSelectionList& list) const override;
    // "vtx[lower:upper]" into a mesh-vertex component of those control points.
    MatchResult matchComponent(MSelectionList const& item, MAttributeSpecArray const& spec,
                               MSelectionList& list) override;
    bool match(MSelectionMask const& mask, MObjectArray const& componentList) const override;
    MSelectionMask getShapeSelectionMask() const override;
    MSelectionMask getComponentSelectionMask() const override;
    MPxGeometryIterator* geometryIteratorSetup(MObjectArray& componentList, MObject& components,
                                               bool forReadOnly = false) override;
    bool acceptsGeometryIterator(bool writeable = true) override;
    bool acceptsGeometryIterator(MObject& component, bool writeable = true, bool forReadOnly = false) override;

    static MTypeId const id;
    static MString const drawDbClassification;
    static MString const drawRegistrantId;

    static MObject m_vertices;
    static MObject m_feather_num_divisions;
    static MObject m_feather_barb_detail;
    static MObject m_feather_profile;
    static MObject m_feather_barb_density;
    static MObject m_feather_barb_density_curve;
    static MObject m_feather_barb_spacing;
    static MObject m_feather_barb_curvature;
    static MObject m_feather_barb_curvature_mult;
    static MObject m_feather_barb_linearity;
    static MObject m_feather_barb_linearity_mult;
    static MObject m_feather_barb_width;
    static MObject m_feather_barb_width_mult;
    static MObject m_feather_barb_start;
    static MObject m_feather_barb_end;
    static MObject m_feather_tip_start;
    static MObject m_feather_tip_end;
    static MObject m_feather_barb_length_variation;
    static MObject m_feather_barb_length_variation_mult;
    static MObject m_feather_barb_direction_variation;
    static MObject m_feather_barb_direction_variation_mult;
    static MObject m_feather_barb_azimuth_variation;
    static MObject m_feather_barb_azimuth_variation_mult;
    static MObject m_feather_barb_tearing;
    static MObject m_feather_barb_tear_count;
    static MObject m_feather_barb_tear_size;
    static MObject m_feather_barb_tear_seed;
    static MObject m_feather_rachii_width;
    static MObject m_feather_projection_type;
    static MObject m_feather_custom_geometry;
    static MObject m_feather_custom_geometry_file;
    static MObject m_feather_custom_geometry_density;
    static MObject m_update;

private:
    // Stores the points on "cvPositions" as new vector array data.
    MStatus storeCVs(MVectorArray const& cvs);
    // The custom geometry flags, the control points as "P" and "Pundef",
    // normals facing +z, and the world transform.
    void fillObject(ZK::GeoObject& object);

    std::shared_ptr<ZK::GeoObject> m_customGeometry;
    std::uint64_t m_customGeometryKey = 0;
};

// The legacy drawing class registering the shape asks for; all drawing goes
// through the shape's geometry override.
class zkQuorMayaFeatherUI : public MPxSurfaceShapeUI
{
public:
    ~zkQuorMayaFeatherUI() override;
    static void* creator();
};

// Visits the feather's control points for deformers.
class zkQuorMayaFeatherIterator : public MPxGeometryIterator
{
public:
    zkQuorMayaFeatherIterator(void* userGeometry, MObjectArray& components);
    zkQuorMayaFeatherIterator(void* userGeometry, MObject& components);

    void reset() override;
    MPoint point() const override;
    void setPoint(MPoint const& point) const override;
    int iteratorCount() const override;
    bool hasPoints() const override;

private:
    zkQuorMayaFeather* m_feather;
};
