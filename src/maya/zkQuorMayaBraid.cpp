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
#include "zkQuorMayaBraidData.h"
#include "zkQuorMayaShapeSupport.h"
#include "zkQuorMayaUtils.h"

namespace S = zkQuorMayaShapeSupport;

MTypeId const zkQuorMayaBraid::id(0x1158D7);
MString const zkQuorMayaBraid::drawDbClassification("drawdb/geometry/zkQuorMayaBraid");
MString const zkQuorMayaBraid::drawRegistrantId("zkQuorMayaBraidPlugin");

MObject zkQuorMayaBraid::m_inputCurve;
MObject zkQuorMayaBraid::m_uuid;
MObject zkQuorMayaBraid::m_outputData;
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

std::string failure(char const* member)
{
    return std::string("zkQuorMayaBraid : error adding ") + member + " attribute";
}

unsigned const kParameter = S::Storable | S::ChannelBox | S::AffectsAppearance;

bool addDouble(MObject& handle, char const* longName, char const* shortName, double value, double minimum,
               double maximum, bool softMaximum, char const* member)
{
    return S::addDouble(handle, longName, shortName, value, minimum, maximum, softMaximum, kParameter,
                        failure(member));
}

bool addRamp(MObject& handle, char const* longName, char const* shortName, char const* member)
{
    return S::addRamp(handle, longName, shortName, failure(member));
}

// A non-negative seed folded from a fresh random UUID.
int randomSeed()
{
    boost::uuids::uuid const uuid = ZK::uuidGenerator::generate();
    std::uint64_t h = 0;
    for (std::uint8_t const byte : uuid)
        h ^= static_cast<std::uint64_t>(byte) + 0x9e3779b9u + (h << 6) + (h >> 2);
    std::int32_t const folded = static_cast<std::int32_t>(static_cast<std::uint32_t>(h));
    // The lowest int has no positive counterpart: it maps to the highest.
    return folded == std::numeric_limits<std::int32_t>::min() ? std::numeric_limits<std::int32_t>::max()
                                                               : std::abs(folded);
}

} // namespace

zkQuorMayaBraid::zkQuorMayaBraid() = default;

zkQuorMayaBraid::~zkQuorMayaBraid() = default;

void* zkQuorMayaBraid::creator()
{
    return new zkQuorMayaBraid;
}

void* zkQuorMayaBraidUI::creator()
{
    return new zkQuorMayaBraidUI;
}

MStatus zkQuorMayaBraid::initialize()
{
    bool ok = true;
    {
        MFnGenericAttribute fn;
        fn.create("inputCurve", "inc");
        fn.addDataAccept(MFnData::kNurbsCurve);
        fn.setArray(false);
        ok = S::add(fn, m_inputCurve,
                    S::NotReadable | S::IndexDoesNotMatter | S::DeleteOnDisconnect | S::AffectsAppearance |
                        S::AffectsWorldSpace,
                    failure("inputCurve"));
    }
    ok = ok && S::addUuid(m_uuid, failure("m_uuid"));
    ok = ok && S::addOutputData(m_outputData, zkQuorMayaBraidData::id, failure("m_outputData") + ".");
    ok = ok && addRamp(m_braid_profile, "braid_profile", "prof", "m_braid_profile");
    ok = ok && addRamp(m_braid_rotation, "braid_rotation", "brt", "m_braid_rotation");
    ok = ok && addDouble(m_braid_step_size, "braid_step_size", "bss", 0.3, 0.001, 2, true, "m_braid_step_size");
    ok = ok && addDouble(m_braid_density, "braid_density", "bdn", 10, 0.001, 50, true, "m_braid_density");
    ok = ok && addDouble(m_braid_diameter, "braid_diameter", "bdm", 1, 0.001, 10, true, "m_braid_diameter");
    ok = ok && addDouble(m_braid_length_variation, "braid_length_variation", "blv", static_cast<double>(0.3f), 0, 1,
                         false, "m_braid_length_variation");
    ok = ok && addDouble(m_braid_phase, "braid_phase", "bdp", 10, 0, 40, true, "m_braid_phase");
    ok = ok && addDouble(m_braid_curve_width, "braid_curve_width", "bcw", 0.02, 0.0001, 2, true,
                         "m_braid_curve_width");
    ok = ok && addRamp(m_braid_curve_width_ramp, "braid_curve_width_ramp", "bcr", "m_braid_curve_width_ramp");
    ok = ok && S::addNumber(m_braid_seed, "braid_seed", "bsd", MFnNumericData::kInt, -1, S::Range(), kParameter,
                            failure("m_braid_seed"));
    if (ok)
    {
        MFnNumericAttribute fn;
        fn.createPoint("braid_upvector", "bup");
        fn.setDefault(0.0, 1.0, 0.0);
        ok = S::add(fn, m_braid_upvector, kParameter, failure("m_braid_upvector"));
    }
    if (!ok)
        return MStatus::kFailure;
    for (MObject const* input : {&m_braid_profile, &m_braid_step_size, &m_braid_density, &m_braid_diameter,
                                 &m_braid_rotation, &m_braid_length_variation, &m_braid_phase, &m_braid_curve_width,
                                 &m_braid_curve_width_ramp, &m_braid_seed, &m_braid_upvector, &m_inputCurve})
        attributeAffects(*input, m_outputData);
    return MStatus::kSuccess;
}

void zkQuorMayaBraid::postConstructor()
{
    MObject const self = thisMObject();
    S::assignUuid(MPlug(self, m_uuid));
    MPlug seed(self, m_braid_seed);
    if (seed.asInt() == -1)
        seed.setValue(randomSeed());
    m_boundingBox = MBoundingBox(MPoint(-0.25, 0.0, -1.0), MPoint(0.25, 1.0, 1.0));
    if (!S::setRamp(self, m_braid_profile, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}, {0.0f, 0.75f, 0.91f, 0.75f, 0.0f}))
        std::cerr << "zkQuorMayaBraid : error setting default profile curve" << std::endl;
    if (!S::setRamp(self, m_braid_rotation, {0.0f, 1.0f}, {0.0f, 1.0f}))
        std::cerr << "zkQuorMayaBraid : error setting default rotation curve" << std::endl;
    if (!S::setRamp(self, m_braid_curve_width_ramp, {0.0f, 1.0f}, {1.0f, 0.5f}))
        std::cerr << "zkQuorMayaBraid : error setting default curve width curve" << std::endl;
}

MStatus zkQuorMayaBraid::compute(MPlug const& plug, MDataBlock& block)
{
    if (plug.partialName(false, false, false, false, false, true) != "outputData")
        return MStatus::kUnknownParameter;
    float const time = static_cast<float>(MAnimControl::currentTime().value());

    MDataHandle handle;
    MObject dataObject;
    auto* data = dynamic_cast<zkQuorMayaBraidData*>(S::newOutputData(
        block, m_outputData, zkQuorMayaBraidData::id, "zkQuorMayaBraid", "zkQuorMayaBraidData", handle, dataObject));
    if (!data)
        return MStatus::kFailure;

    auto object = std::make_shared<ZK::GeoObject>(name().str(), ZK::GeometryType::Braid);
    object->setSampleTime(time);
    getBraidAttributes(object);
    auto positions = object->addAttribute<Imath::V3f>("P", ZK::AttributeTypes::Vertex, 0, ZK::AttributeTypes::Dynamic);
    auto numVertices = object->addAttribute<int>("numVertices", ZK::AttributeTypes::Uniform, 0,
                                                 ZK::AttributeTypes::Static);

    MObject const curve = block.inputValue(m_inputCurve).asNurbsCurve();
    if (!curve.isNull())
    {
        MStatus status;
        MFnNurbsCurve const curveFn(curve);
        double const length = curveFn.length(0.001);
        double reference = length;
        MObject referenceCurve;
        MPlug const input(thisMObject(), m_inputCurve);
        MPlug const source = input.source();
        if (input.isConnected() && !source.isNull())
        {
            MFnDependencyNode const shape(source.node());
            MPlug const referencePlug = shape.findPlug("referenceObject", true, &status);
            if (status && referencePlug.isConnected() && !referencePlug.source().isNull())
            {
                referenceCurve = referencePlug.source().node();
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
                reference = lengthPlug.asDouble();
                auto staticLength = object->addAttribute<float>("staticLength", ZK::AttributeTypes::Uniform, 0,
                                                                ZK::AttributeTypes::Static);
                staticLength->writable(staticLength->time()).push_back(static_cast<float>(reference));
            }
        }
        float const step = MPlug(thisMObject(), m_braid_step_size).asFloat();
        double const steps = step > 0.0f ? std::floor(reference / step) : 0.0;
        int const n = std::isfinite(steps) && steps > 9.0 ? static_cast<int>(std::min(steps, 1.0e6)) : 10;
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
            double const param = curveFn.findParamFromLength(std::min(arc, length));
            MPoint point;
            curveFn.getPointAtParam(param, point, MSpace::kWorld);
            p.emplace_back(static_cast<float>(point.x), static_cast<float>(point.y), static_cast<float>(point.z));
            m_boundingBox.expand(point);
            if (hasReference)
            {
                MPoint restPoint;
                referenceFn.getPointAtParam(param, restPoint, MSpace::kWorld);
                rest.emplace_back(static_cast<float>(restPoint.x), static_cast<float>(restPoint.y),
                                  static_cast<float>(restPoint.z));
            }
        }
        numVertices->writable(numVertices->time()).push_back(n);
        if (hasReference)
        {
            auto restAttribute = object->addAttribute<Imath::V3f>("Pundef", ZK::AttributeTypes::Vertex, 0,
                                                                  ZK::AttributeTypes::Static);
            restAttribute->writable(restAttribute->time()) = std::move(rest);
        }
    }
    S::setWorldTransform(thisMObject(), *object);
    // A scene may hold any text here; the object then keeps its own fresh UUID.
    S::setUuid(MPlug(thisMObject(), m_uuid).asString(), *object);

    data->setBraid(object);
    S::publishOutput(*this, block, plug, handle, dataObject);
    return MStatus::kSuccess;
}

void zkQuorMayaBraid::getBraidAttributes(std::shared_ptr<ZK::GeoObject> object)
{
    if (object)
        S::copyPrefixedAttributes(thisMObject(), "braid", *object);
}

std::shared_ptr<ZK::GeoObject> zkQuorMayaBraid::getBraid()
{
    MObject const self = thisMObject();
    if (self.isNull())
        return {};
    std::lock_guard<std::mutex> const lock(m_outputMutex);
    MObject holder;
    auto const* data = dynamic_cast<zkQuorMayaBraidData const*>(S::evaluatedData(self, m_outputData, holder));
    if (!data || !data->getBraid())
        return {};
    return data->getBraid()->deepCopy();
}

MStatus zkQuorMayaBraid::setDependentsDirty(MPlug const& plug, MPlugArray&)
{
    std::string const name = plug.partialName(false, false, false, false, false, true).str();
    if (plug.attribute() == m_inputCurve || name.compare(0, 6, "braid_") == 0)
        signalDirtyToViewport();
    return MStatus::kSuccess;
}

MBoundingBox zkQuorMayaBraid::boundingBox() const
{
    return m_boundingBox;
}

MSelectionMask zkQuorMayaBraid::getShapeSelectionMask() const
{
    return MSelectionMask(MSelectionMask::kSelectMeshes);
}
