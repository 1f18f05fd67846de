// The application context of every evaluation inside the host, and the
// conversion of host meshes into core mesh objects.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <maya/MObject.h>
#include <maya/MString.h>

#include "framework/zkQuorApplicationContext.h"

class zkQuorMaya;

namespace ZK
{
class GeoObject;
}

class zkQuorMayaContext : public zkQuorApplicationContext
{
public:
    zkQuorMayaContext() = default;
    ~zkQuorMayaContext() override = default;

    // Nodes whose evaluation mode is "Render" do not run inside the host.
    int evaluationMode() const override { return 1; }
    int subdivisionEvaluation() const override { return subdivisionEvaluationValue; }

    // The name without its namespaces: the part after the last ":".
    static MString handleObjectNames(MString name);
    // Adds quorSubdivision, quorSubdivisionIterations and quorUVSetName to a
    // mesh node that lacks them.
    static void addAttributesToMesh(MObject mesh);
    // Fills object (or a new mesh object) from the mesh node in world space,
    // with reference (a mesh node or null) as its rest pose. Empty when the
    // mesh is null or rejected for its UVs.
    static std::shared_ptr<ZK::GeoObject> retrieveObject(MObject mesh, MObject reference,
                                                         std::shared_ptr<ZK::GeoObject> object);

    // Fills object (or a new Fibres object named after the node) from the
    // binary spline data of a spline node. Empty when the node is null or the
    // data cannot be read (a logged error).
    static std::shared_ptr<ZK::GeoObject> retrieveXGenSplines(MObject node, std::string& data,
                                                              std::shared_ptr<ZK::GeoObject> object);

    // Guide sets: the attributes sets and guide curves carry (added when
    // missing), and one set's curves as a guide strand object filled into
    // object (returned untouched when set is no object set).
    static void addAttributesToGuideSet(MObject set);
    static void addAttributesToGuide(MObject curveShape);
    // Hands each NURBS-curve shape among a guide set's members to onCurve.
    // A set with members but no curves is reported (logged) as such.
    enum class GuideCurves { None, NoneAmongMembers, Found };
    static GuideCurves visitGuideCurves(MObject set, std::string const& name,
                                        std::function<void(MObject curveShape)> const& onCurve);
    static std::shared_ptr<ZK::GeoObject> retrieveGuideSet(MObject set, std::shared_ptr<ZK::GeoObject> object,
                                                           double stepSize);

    zkQuorMaya* node = nullptr;
    int subdivisionEvaluationValue = 2;
};
