/*
 * Defines the braid node's attributes, gives a new node its seed and ramps, and samples the input
 * curve into a braid object. Evaluation enters through compute, which passes sampleCurve as a
 * callback to the base class's computeObject. The sample count comes from a reference length and
 * the spacing from the current length, so an animated curve with a fixed reference length keeps
 * its vertex count. Dirtiness takes two routes: attributeAffects for the output data and
 * setDependentsDirty for the viewport.
 */
#include "zkQuorMayaBraid.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>

#include <boost/uuid/uuid.hpp>

#include <maya/MAnimControl.h>
#include <maya/MDagPath.h>
#include <maya/MEvaluationNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnGenericAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnNurbsCurve.h>
#include <maya/MFnPluginData.h>
#include <maya/MFnStringData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MNodeCacheSetupInfo.h>
#include <maya/MPlugArray.h>
#include <maya/MRampAttribute.h>
#include <maya/MViewport2Renderer.h>

#include "foundation/zkUuid.h"
#include "geometry/zkGeoObject.h"
#include "zkQuorMayaShapeSupport.h"
#include "zkQuorMayaUtils.h"

namespace S = zkQuorMayaShapeSupport;

// Maya writes this number into binary scenes to identify the node type, so changing it makes saved
// nodes unreadable.
MTypeId const zkQuorMayaBraid::id(0x1158D7);
MString const zkQuorMayaBraid::drawDbClassification("drawdb/geometry/zkQuorMayaBraid");
MString const zkQuorMayaBraid::drawRegistrantId("zkQuorMayaBraidPlugin");

MObject zkQuorMayaBraid::m_inputCurve;
MObject zkQuorMayaBraid::m_braid_profile;
MObject zkQuorMayaBraid::m_braid_rotation;
MObject zkQuorMayaBraid::m_braid_step_size;
MObject zkQuorMayaBraid::m_braid_density;
MObject zkQuorMayaBraid::m_braid_diameter;
MObject zkQuorMayaBraid::m_braid_length_variation;
MObject zkQuorMayaBraid::m_braid_phase;
MObject zkQuorMayaBraid::m_braid_curve_width;
MObject zkQuorMayaBraid::m_braid_curve_width_ramp;
MObject zkQuorMayaBraid::m_braid_seed;
MObject zkQuorMayaBraid::m_braid_upvector;

namespace
{

// Flags shared by the braid parameters, along with the node name used in failure messages. The
// input curve, uuid and output data are added without these flags.
S::Parameters const kParameters{"zkQuorMayaBraid", S::Storable | S::ChannelBox | S::AffectsAppearance};

// A non-negative seed folded from a fresh random UUID.
int randomSeed()
{
    boost::uuids::uuid const uuid = ZK::uuidGenerator::generate();
    // Each byte is mixed with the shifted running value, so the order of the bytes matters as well
    // as their values.
    std::uint64_t h = 0;
    for (std::uint8_t const byte : uuid)
        h ^= static_cast<std::uint64_t>(byte) + 0x9e3779b9u + (h << 6) + (h >> 2);
    // Only the low 32 bits are kept, read as signed: 0xFFFFFFFE becomes -2 and is returned as 2.
    // The result is therefore never -1, the value postConstructor takes to mean that no seed has
    // been chosen.
    std::int32_t const folded = static_cast<std::int32_t>(static_cast<std::uint32_t>(h));
    // The lowest int has no positive counterpart: it maps to the highest.
    return folded == std::numeric_limits<std::int32_t>::min() ? std::numeric_limits<std::int32_t>::max()
                                                               : std::abs(folded);
}

} // namespace

zkQuorMayaBraidUI::~zkQuorMayaBraidUI() = default;

void* zkQuorMayaBraidUI::creator()
{
    return new zkQuorMayaBraidUI;
}

void* zkQuorMayaBraid::creator()
{
    return new zkQuorMayaBraid;
}

MStatus zkQuorMayaBraid::initialize()
{
    // Every later step is guarded by ok, so the first failure skips the remaining attributes and
    // initialize returns kFailure.
    bool ok = true;
    {
        MFnGenericAttribute fn;
        fn.create("inputCurve", "inc");
        fn.addDataAccept(MFnData::kNurbsCurve);
        fn.setArray(false);
        ok = S::add(fn, m_inputCurve,
                    S::NotReadable | S::IndexDoesNotMatter | S::DeleteOnDisconnect | S::AffectsAppearance |
                        S::AffectsWorldSpace,
                    kParameters.failure("inputCurve"));
    }
    ok = ok && S::addUuid(m_uuid, kParameters.failure("m_uuid"));
    ok = ok && S::addOutputData(m_outputData, zkQuorMayaBraidData::id, kParameters.failure("m_outputData") + ".");
    ok = ok && kParameters.addRamp(m_braid_profile, "braid_profile", "prof", "m_braid_profile");
    ok = ok && kParameters.addRamp(m_braid_rotation, "braid_rotation", "brt", "m_braid_rotation");
    ok = ok && kParameters.addDouble(m_braid_step_size, "braid_step_size", "bss", 0.3, 0.001, 2, true, "m_braid_step_size");
    ok = ok && kParameters.addDouble(m_braid_density, "braid_density", "bdn", 10, 0.001, 50, true, "m_braid_density");
    ok = ok && kParameters.addDouble(m_braid_diameter, "braid_diameter", "bdm", 1, 0.001, 10, true, "m_braid_diameter");
    // The default is the float 0.3 widened to double, slightly above the double 0.3 used for the
    // step size.
    ok = ok && kParameters.addDouble(m_braid_length_variation, "braid_length_variation", "blv", static_cast<double>(0.3f), 0, 1,
                         false, "m_braid_length_variation");
    ok = ok && kParameters.addDouble(m_braid_phase, "braid_phase", "bdp", 10, 0, 40, true, "m_braid_phase");
    ok = ok && kParameters.addDouble(m_braid_curve_width, "braid_curve_width", "bcw", 0.02, 0.0001, 2, true,
                         "m_braid_curve_width");
    ok = ok && kParameters.addRamp(m_braid_curve_width_ramp, "braid_curve_width_ramp", "bcr", "m_braid_curve_width_ramp");
    // The default of -1 marks a seed that is still to be drawn; postConstructor replaces it.
    ok = ok && S::addNumber(m_braid_seed, "braid_seed", "bsd", MFnNumericData::kInt, -1, S::Range(), kParameters.flags,
                            kParameters.failure("m_braid_seed"));
    if (ok)
    {
        MFnNumericAttribute fn;
        fn.createPoint("braid_upvector", "bup");
        fn.setDefault(0.0, 1.0, 0.0);
        ok = S::add(fn, m_braid_upvector, kParameters.flags, kParameters.failure("m_braid_upvector"));
    }
    if (!ok)
        return MStatus::kFailure;
    // Runs after all attributes have been added, as attributeAffects needs both ends to exist on
    // the node type. A new parameter must be listed here too, or editing it leaves outputData with
    // its old value.
    for (MObject const* input : {&m_braid_profile, &m_braid_step_size, &m_braid_density, &m_braid_diameter,
                                 &m_braid_rotation, &m_braid_length_variation, &m_braid_phase, &m_braid_curve_width,
                                 &m_braid_curve_width_ramp, &m_braid_seed, &m_braid_upvector, &m_inputCurve})
        attributeAffects(*input, m_outputData);
    return MStatus::kSuccess;
}

// Plugs need the node's MObject, which does not exist yet while the C++ constructor runs, so
// per-node defaults are set here. A ramp that cannot be set is only reported, and the node is
// still created.
void zkQuorMayaBraid::postConstructor()
{
    MObject const self = thisMObject();
    S::assignUuid(MPlug(self, m_uuid));
    MPlug seed(self, m_braid_seed);
    if (seed.asInt() == -1)
        seed.setValue(randomSeed());
    // Symmetric profile: zero at both ends, 0.75 at the quarter points and 0.91 in the middle.
    if (!S::setRamp(self, m_braid_profile, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}, {0.0f, 0.75f, 0.91f, 0.75f, 0.0f}))
        std::cerr << "zkQuorMayaBraid : error setting default profile curve" << std::endl;
    if (!S::setRamp(self, m_braid_rotation, {0.0f, 1.0f}, {0.0f, 1.0f}))
        std::cerr << "zkQuorMayaBraid : error setting default rotation curve" << std::endl;
    if (!S::setRamp(self, m_braid_curve_width_ramp, {0.0f, 1.0f}, {1.0f, 0.5f}))
        std::cerr << "zkQuorMayaBraid : error setting default curve width curve" << std::endl;
}

MStatus zkQuorMayaBraid::compute(MPlug const& plug, MDataBlock& block)
{
    // The lambda captures block by reference, so it must not be kept beyond this compute call.
    return computeObject(plug, block, ZK::GeometryType::Braid, "zkQuorMayaBraid", "braid",
                         [&](ZK::GeoObject& object, float time) { sampleCurve(block, object, time); });
}

// Walks the curve by arc length and writes one position per step. Without a curve, "P" and
// "numVertices" are still added but get no values here, and the world transform is set all the
// same.
void zkQuorMayaBraid::sampleCurve(MDataBlock& block, ZK::GeoObject& object, float time)
{
    auto positions = object.addAttribute<Imath::V3f>("P", ZK::AttributeTypes::Vertex, 0, ZK::AttributeTypes::Dynamic);
    auto numVertices = object.addAttribute<int>("numVertices", ZK::AttributeTypes::Uniform, 0,
                                                ZK::AttributeTypes::Static);

    MObject const curve = block.inputValue(m_inputCurve).asNurbsCurve();
    if (!curve.isNull())
    {
        MStatus status;
        MFnNurbsCurve const curveFn(curve);
        double const length = curveFn.length(0.001);
        // Without a quorReferenceLength attribute the current length is the reference, so the
        // sample count changes when the curve stretches.
        double reference = length;
        MObject referenceCurve;
        MPlug const input(thisMObject(), m_inputCurve);
        MPlug const source = input.source();
        if (input.isConnected() && !source.isNull())
        {
            // The reference data is looked up on the node that feeds inputCurve, not on the braid
            // node itself.
            MFnDependencyNode const shape(source.node());
            MPlug const referencePlug = shape.findPlug("referenceObject", true, &status);
            if (status && referencePlug.isConnected() && !referencePlug.source().isNull())
            {
                referenceCurve = referencePlug.source().node();
                // The curve functions below need a NURBS curve, so anything else is logged and
                // dropped; the braid is then built without "Pundef".
                if (!referenceCurve.hasFn(MFn::kNurbsCurve))
                {
                    ZK::QuorMayaUtils::logMessage("Reference object for " + shape.name().str() +
                                                  " isn't valid, it should be a nurbsCurve but is actually a " +
                                                  referenceCurve.apiTypeStr() + ", defaulting to NO reference object.");
                    referenceCurve = MObject();
                }
            }
            MPlug const lengthPlug = shape.findPlug("quorReferenceLength", true, &status);
            if (status && !lengthPlug.isNull())
            {
                // This length replaces the measured one for the sample count only; spacing below
                // still uses the current length.
                reference = lengthPlug.asDouble();
                auto staticLength = object.addAttribute<float>("staticLength", ZK::AttributeTypes::Uniform, 0,
                                                               ZK::AttributeTypes::Static);
                staticLength->writable(staticLength->time()).push_back(static_cast<float>(reference));
            }
        }
        float const step = MPlug(thisMObject(), m_braid_step_size).asFloat();
        // A reference length of 6 with step 0.5 gives 12 samples; a length of 3 gives 6 steps and
        // is raised to the minimum of 10. A step of zero or less also ends at 10. The finite test
        // and the cap of one million keep the conversion to int in range.
        double const steps = step > 0.0f ? std::floor(reference / step) : 0.0;
        int const n = std::isfinite(steps) && steps > 9.0 ? static_cast<int>(std::min(steps, 1.0e6)) : 10;
        // There are n - 1 gaps between n samples, so 12 samples on a curve of length 7.7 lie 0.7
        // apart. As n is at least 10, the divisor cannot be zero.
        double const spacing = length / static_cast<double>(n - 1);

        MFnNurbsCurve referenceFn;
        bool const hasReference = !referenceCurve.isNull() && referenceFn.setObject(referenceCurve);
        std::vector<Imath::V3f> rest;
        auto& p = positions->writable(time);
        p.reserve(static_cast<std::size_t>(n));
        m_boundingBox.clear();
        double arc = 0.0;
        for (int i = 0; i < n; ++i, arc += spacing)
        {
            // Repeated addition can carry arc slightly past the end through rounding, so it is
            // clamped to the curve's length.
            double const param = curveFn.findParamFromLength(std::min(arc, length));
            MPoint point;
            curveFn.getPointAtParam(param, point, MSpace::kWorld);
            p.emplace_back(static_cast<float>(point.x), static_cast<float>(point.y), static_cast<float>(point.z));
            m_boundingBox.expand(point);
            if (hasReference)
            {
                MPoint restPoint;
                // Uses the parameter found on the deformed curve, not an arc length of the
                // reference. Sample i of both lists thus refers to the same parameter, which
                // presumes that the two curves share a parameter range.
                referenceFn.getPointAtParam(param, restPoint, MSpace::kWorld);
                rest.emplace_back(static_cast<float>(restPoint.x), static_cast<float>(restPoint.y),
                                  static_cast<float>(restPoint.z));
            }
        }
        // Must equal the number of positions just written, since it tells readers how many entries
        // of "P" belong to the curve.
        numVertices->writable(numVertices->time()).push_back(n);
        if (hasReference)
        {
            auto restAttribute = object.addAttribute<Imath::V3f>("Pundef", ZK::AttributeTypes::Vertex, 0,
                                                                 ZK::AttributeTypes::Static);
            restAttribute->writable(restAttribute->time()) = std::move(rest);
        }
    }
    S::setWorldTransform(thisMObject(), object);
}

std::shared_ptr<ZK::GeoObject> zkQuorMayaBraid::getBraid()
{
    return evaluatedObject();
}

MStatus zkQuorMayaBraid::setDependentsDirty(MPlug const& plug, MPlugArray&)
{
    // The last argument asks for long names. With short names a parameter such as "braid_density"
    // would arrive as "bdn" and miss the prefix test.
    std::string const name = plug.partialName(false, false, false, false, false, true).str();
    // Only the viewport is told here; the affected-plugs array stays untouched because
    // attributeAffects already links the inputs to outputData.
    if (plug.attribute() == m_inputCurve || name.compare(0, 6, "braid_") == 0)
        signalDirtyToViewport();
    return MStatus::kSuccess;
}

MSelectionMask zkQuorMayaBraid::getShapeSelectionMask() const
{
    // Makes the braid selectable under Maya's mesh filter, although its input is a curve.
    return MSelectionMask(MSelectionMask::kSelectMeshes);
}
