// The braid shape node: samples the connected NURBS curve at even arc-length
// steps and packs the samples, the world transform and every "braid_"
// parameter into one braid geometry object (type Braid) on "outputData".
// The braid strands themselves are made from that object by the braid
// generator, in graph evaluation and in the viewport drawing; readers call
// getBraid for a copy of their own.
//
// The braid object: "P" (world-space samples, keyed by time), "numVertices"
// (one value, the sample count), the "braid_" parameters (numbers as one
// float, "braid_upvector" as one vector, ramps as sorted (position, value, 0)
// lists plus their "_scalar" floats), optional "staticLength" and "Pundef",
// and the node's world matrix as the transform "ws".
#pragma once

#include <memory>

#include <maya/MPxSurfaceShapeUI.h>
#include <maya/MString.h>
#include <maya/MTypeId.h>

#include "zkQuorMayaGeoObjectData.h"
#include "zkQuorMayaObjectShape.h"

class zkQuorMayaBraid : public zkQuorMayaObjectShape<zkQuorMayaBraidData>
{
public:
    static void* creator();
    static MStatus initialize();
    void postConstructor() override;
    MStatus compute(MPlug const& plug, MDataBlock& block) override;
    MStatus setDependentsDirty(MPlug const& plug, MPlugArray& affected) override;
    MSelectionMask getShapeSelectionMask() const override;

    // A deep copy of the current braid object (evaluated when out of date);
    // empty when there is none.
    std::shared_ptr<ZK::GeoObject> getBraid();

    static MTypeId const id;
    static MString const drawDbClassification;
    static MString const drawRegistrantId;

    static MObject m_inputCurve;
    static MObject m_braid_profile;
    static MObject m_braid_rotation;
    static MObject m_braid_step_size;
    static MObject m_braid_density;
    static MObject m_braid_diameter;
    static MObject m_braid_length_variation;
    static MObject m_braid_phase;
    static MObject m_braid_curve_width;
    static MObject m_braid_curve_width_ramp;
    static MObject m_braid_seed;
    static MObject m_braid_upvector;

private:
    // The curve's samples (and those of its reference curve) at even
    // arc-length steps, and the world transform.
    void sampleCurve(MDataBlock& block, ZK::GeoObject& object, float time);
};

// The legacy drawing class registering the shape asks for; all drawing goes
// through the shape's geometry override.
class zkQuorMayaBraidUI : public MPxSurfaceShapeUI
{
public:
    ~zkQuorMayaBraidUI() override;
    static void* creator();
};
