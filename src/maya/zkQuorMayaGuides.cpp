// Guide sets: object sets of NURBS curves become guide strand objects, each
// curve resampled into points with its rest pose and per-guide settings.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <Imath/ImathVec.h>

#include <maya/MDagPath.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnNurbsCurve.h>
#include <maya/MFnSet.h>
#include <maya/MPlug.h>
#include <maya/MPoint.h>
#include <maya/MRampAttribute.h>
#include <maya/MSelectionList.h>
#include <maya/MUuid.h>

#include "foundation/zkID.h"
#include "foundation/zkMurmurHash.h"
#include "geometry/zkGeoObject.h"
#include "zkQuorMayaContext.h"
#include "zkQuorMayaUtils.h"

namespace
{

using Imath::V3f;
using ZK::AttributeTypes::Dynamic;
using ZK::AttributeTypes::Static;

// One row of the settings table. A limit counts only when its flag is set: the zeros in the limits
// of userFloat mean no limit at all, not a limit of zero.
struct GuideSetting
{
    char const* longName;
    char const* shortName;
    double defaultValue;
    double minimum;       // hard minimum when hasMinimum
    bool hasMinimum;
    double softMinimum;   // when hasSoftMinimum
    bool hasSoftMinimum;
    double softMaximum;   // when hasSoftMaximum
    bool hasSoftMaximum;
};

// The per-guide float settings a guide curve carries, in their order; the
// default is also what the conversion uses when a curve lacks one.
GuideSetting const kGuideSettings[] = {
    {"weight", "wgt", 1, 0, true, 0, false, 1, true},
    {"lengthWeight", "lwgt", 1, 0, true, 0, false, 1, true},
    {"innerRadius", "inr", 0, 0, true, 0, false, 10, true},
    {"outerRadius", "our", 2, 0, true, 0, false, 10, true},
    {"density", "den", 1, 0, true, 0, false, 1, true},
    {"baseAttraction", "bat", 0, 0, false, 0, true, 1, true},
    {"tipAttraction", "tat", 0, 0, false, 0, true, 1, true},
    {"randomAttraction", "rat", 0, 0, false, 0, true, 1, true},
    {"twist", "twt", 0, 0, false, 0, true, 1, true},
    {"randomTwist", "rdtw", 0, 0, false, 0, true, 1, true},
    {"userFloat", "usf", 0, 0, false, 0, false, 0, false},
};

// The order in which the conversion writes the per-guide floats.
char const* const kGuideFloats[] = {"weight",         "lengthWeight",  "innerRadius",      "outerRadius",
                                    "density",        "baseAttraction", "tipAttraction",   "twist",
                                    "randomAttraction", "randomTwist",  "userFloat"};

// Looks a plug up by name and reports whether it can be read. The plug argument is overwritten
// even on failure, so callers use it only after a true result.
bool plugOf(MFnDependencyNode const& node, char const* name, MPlug& plug)
{
    MStatus status;
    plug = node.findPlug(name, true, &status);
    return status == MStatus::kSuccess && !plug.isNull();
}

// Falls back in two stages: a node without the plug gets the table's default, and a name the table
// lacks gets 0. A curve without outerRadius therefore reads 2, one without innerRadius 0.
double floatSetting(MFnDependencyNode const& node, char const* name)
{
    MPlug plug;
    if (plugOf(node, name, plug))
        return plug.asFloat();
    for (GuideSetting const& setting : kGuideSettings)
        if (std::strcmp(setting.longName, name) == 0)
            return setting.defaultValue;
    return 0.0;
}

// Leaves value untouched when the plug is missing or has fewer than three children, so a caller
// can preset its own default.
bool pointPlug(MFnDependencyNode const& node, char const* name, V3f& value)
{
    MPlug plug;
    if (!plugOf(node, name, plug) || plug.numChildren() < 3)
        return false;
    value = V3f(plug.child(0).asFloat(), plug.child(1).asFloat(), plug.child(2).asFloat());
    return true;
}

// The ordering key of a guide: the XOR of the four 32-bit quarters of the
// MurmurHash of its shape's UUID (16 zero bytes when it has none).
std::int32_t guideKey(MObject const& shape)
{
    // The bytes stay zero when the UUID text is empty, a dash or nil, so all such shapes share one
    // key.
    std::uint8_t bytes[16] = {};
    std::string const text = MFnDependencyNode(shape).uuid().asString().str();
    if (!text.empty() && text != "-")
    {
        ZK::ID const id(text);
        if (!id.isNil())
            std::copy(id.bytes().begin(), id.bytes().end(), bytes);
    }
    ZK::MurmurHash hash;
    hash.append(bytes, sizeof bytes, 1);
    // The two 64-bit words folded: their XOR holds the XOR of all four quarters.
    std::uint64_t const folded = hash.key64();
    // Folds the high half onto the low half. For example, 0x0000000100000003 gives 3 ^ 1 = 2. The
    // cast to signed keeps the bits but makes keys with the top bit set sort before the others.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(folded) ^ static_cast<std::uint32_t>(folded >> 32));
}

// The curve ramp "attractionProfile", when the curve has none: two spline
// entries, 1 - base at the root and 1 - tip at the tip.
void addAttractionProfile(MObject const& curveShape, float base, float tip)
{
    MFnDependencyNode node(curveShape);
    if (node.hasAttribute("attractionProfile"))
        return;
    MObject const ramp = MRampAttribute::createCurveRamp("attractionProfile", "atpr");
    if (node.addAttribute(ramp) != MStatus::kSuccess)
        return;
    MStatus status;
    MRampAttribute fn(curveShape, ramp, &status);
    if (!status)
        return;
    MFloatArray positions;
    MFloatArray values;
    MIntArray interps;
    // Each pair is a position and a value. A base of 0.25 and a tip of 0 give 0.75 at position 0
    // and 1 at position 1.
    for (std::pair<float, float> const& entry : {std::make_pair(0.0f, 1.0f - base), std::make_pair(1.0f, 1.0f - tip)})
    {
        positions.append(entry.first);
        values.append(entry.second);
        interps.append(MRampAttribute::kSpline);
    }
    fn.setRamp(values, positions, interps);
}

// Adds the attribute and hands back its sample storage, emptied so that filling starts from
// nothing. retrieveGuideSet holds many of these references while it adds further attributes, so
// adding one must not move the storage of another.
template <typename T>
std::vector<T>& create(ZK::GeoObject& object, std::string const& name, ZK::AttributeTypes::DetailType detail,
                       ZK::AttributeTypes::TemporalType temporal)
{
    auto const attribute = object.addAttribute<T>(name, detail, 0, temporal);
    std::vector<T>& values = attribute->writable(attribute->time());
    values.clear();
    return values;
}

} // namespace

// Calls onCurve for each NURBS curve shape among the members and tells three outcomes apart: an
// empty set returns None silently, a set with members but no curve logs an error, and one curve is
// enough for Found.
zkQuorMayaContext::GuideCurves zkQuorMayaContext::visitGuideCurves(
    MObject set, std::string const& name, std::function<void(MObject curveShape)> const& onCurve)
{
    MSelectionList members;
    // With false, a nested set stays a single member; it has no DAG path, so the loop passes over
    // it.
    MFnSet(set).getMembers(members, false);
    if (members.length() == 0)
        return GuideCurves::None;
    bool curves = false;
    for (unsigned int i = 0; i < members.length(); ++i)
    {
        MDagPath path;
        if (members.getDagPath(i, path) != MStatus::kSuccess)
            continue;
        // A member may be the curve's transform, and the type test below needs the shape
        // underneath it.
        path.extendToShape();
        if (path.node().hasFn(MFn::kNurbsCurve))
        {
            onCurve(path.node());
            curves = true;
        }
    }
    if (curves)
        return GuideCurves::Found;
    ZK::QuorMayaUtils::logError(name + " doesn't contain any guide curves, please check your input!");
    return GuideCurves::NoneAmongMembers;
}

// Each attribute is added only when missing, so calling this again on a prepared set keeps the
// values already there.
void zkQuorMayaContext::addAttributesToGuideSet(MObject set)
{
    MFnDependencyNode node(set);
    if (!node.hasAttribute("maxNumberOfGuideInfluences"))
    {
        MFnNumericAttribute fn;
        MObject const attribute = fn.create("maxNumberOfGuideInfluences", "mng", MFnNumericData::kInt, 3.0);
        fn.setChannelBox(true);
        node.addAttribute(attribute);
    }
    if (!node.hasAttribute("stepSize"))
    {
        MFnNumericAttribute fn;
        MObject const attribute = fn.create("stepSize", "stp", MFnNumericData::kDouble, 0.1);
        // A soft limit only bounds the slider; smaller values can still be typed in, and
        // retrieveGuideSet raises the step size it is given to 0.001 itself.
        fn.setSoftMin(0.001);
        fn.setSoftMax(1.0);
        fn.setChannelBox(true);
        node.addAttribute(attribute);
    }
    if (!node.hasAttribute("minimumNumberOfSteps"))
    {
        MFnNumericAttribute fn;
        MObject const attribute = fn.create("minimumNumberOfSteps", "mst", MFnNumericData::kInt, 10.0);
        fn.setMin(3.0);
        fn.setChannelBox(true);
        node.addAttribute(attribute);
    }
}

// Adds the missing settings in table order. Both attractions are read before the loop, because the
// loop may itself add those attributes; a curve that lacked them starts its ramp from 0, which
// makes it flat at 1.
void zkQuorMayaContext::addAttributesToGuide(MObject curveShape)
{
    MFnDependencyNode node(curveShape);
    // A new attraction ramp starts from the attractions the curve already had.
    float const base = node.hasAttribute("baseAttraction") ? static_cast<float>(floatSetting(node, "baseAttraction")) : 0.0f;
    float const tip = node.hasAttribute("tipAttraction") ? static_cast<float>(floatSetting(node, "tipAttraction")) : 0.0f;
    for (GuideSetting const& setting : kGuideSettings)
    {
        // The attraction profile comes after the tip attraction.
        if (std::strcmp(setting.longName, "randomAttraction") == 0)
            addAttractionProfile(curveShape, base, tip);
        // An existing attribute keeps its value and its limits.
        if (node.hasAttribute(setting.longName))
            continue;
        MFnNumericAttribute fn;
        MObject const attribute =
            fn.create(setting.longName, setting.shortName, MFnNumericData::kFloat, setting.defaultValue);
        if (setting.hasMinimum)
            fn.setMin(setting.minimum);
        if (setting.hasSoftMinimum)
            fn.setSoftMin(setting.softMinimum);
        if (setting.hasSoftMaximum)
            fn.setSoftMax(setting.softMaximum);
        node.addAttribute(attribute);
    }
    if (!node.hasAttribute("userVector"))
    {
        MFnNumericAttribute fn;
        node.addAttribute(fn.createPoint("userVector", "usv"));
    }
}

// Fills the given object and returns that same object, or returns it untouched when the set is
// invalid or the object is null. It empties the attributes first, then orders the members by key,
// then appends one entry per curve to each Uniform array. Those arrays are matched by index, so
// every curve that is kept must add exactly one value to each of them.
std::shared_ptr<ZK::GeoObject> zkQuorMayaContext::retrieveGuideSet(MObject set, std::shared_ptr<ZK::GeoObject> object,
                                                                   double stepSize)
{
    MStatus status;
    MFnSet const fnSet(set, &status);
    if (!status || !object)
        return object;
    MFnDependencyNode const setNode(set);
    MPlug plug;
    int const influences = plugOf(setNode, "maxNumberOfGuideInfluences", plug) ? plug.asInt() : 0;
    // At least 3 steps, whatever the plug holds. The sampling below divides by count - 1, and the
    // fallback normal reads a second point.
    int const minimumSteps = plugOf(setNode, "minimumNumberOfSteps", plug) ? std::max(3, plug.asInt()) : 10;
    // Keeps the division by the step size away from zero and from negative values.
    stepSize = std::max(stepSize, 0.001);

    create<int>(*object, "maxNumberOfGuideInfluences", ZK::AttributeTypes::Constant, Static).push_back(influences);
    create<int>(*object, "system_type", ZK::AttributeTypes::Constant, Static).push_back(1);
    std::vector<int>& explicitReference =
        create<int>(*object, "hasExplicitGuideReference", ZK::AttributeTypes::Constant, Static);
    // One flag for the whole set: it starts at 0 and turns to 1 as soon as a single guide brings
    // both reference plugs.
    explicitReference.push_back(0);
    std::vector<V3f>& P = create<V3f>(*object, "P", ZK::AttributeTypes::Vertex, Dynamic);
    std::vector<V3f>& N = create<V3f>(*object, "N", ZK::AttributeTypes::Uniform, Dynamic);
    std::vector<V3f>& Pundef = create<V3f>(*object, "Pundef", ZK::AttributeTypes::Uniform, Dynamic);
    std::vector<int>& numVertices = create<int>(*object, "numVertices", ZK::AttributeTypes::Uniform, Static);
    std::vector<float>& staticLength = create<float>(*object, "staticLength", ZK::AttributeTypes::Uniform, Static);
    // Runs parallel to kGuideFloats: entry k is the array for name k, which the loop over the
    // curves relies on.
    std::vector<std::vector<float>*> floats;
    for (char const* name : kGuideFloats)
        floats.push_back(&create<float>(*object, name, ZK::AttributeTypes::Uniform, Static));
    std::vector<V3f>& userVector = create<V3f>(*object, "userVector", ZK::AttributeTypes::Uniform, Static);
    std::vector<V3f>& profileIndex =
        create<V3f>(*object, "attractionProfileIndex", ZK::AttributeTypes::Uniform, Static);
    std::vector<V3f>& profile = create<V3f>(*object, "attractionProfile", ZK::AttributeTypes::Varying, Static);

    // Guides in the order of their keys: renaming a curve or reordering the
    // set's members does not change it. A later member with a key already
    // taken is left out.
    MSelectionList members;
    // With true, nested sets are expanded, so their curves count as members too.
    fnSet.getMembers(members, true);
    std::map<std::int32_t, MDagPath> ordered;
    for (unsigned int i = 0; i < members.length(); ++i)
    {
        MDagPath path;
        if (members.getDagPath(i, path) != MStatus::kSuccess)
            continue;
        path.extendToShape();
        ordered.emplace(guideKey(path.node()), path);
    }

    for (auto const& entry : ordered)
    {
        MDagPath const& path = entry.second;
        // Members that are not NURBS curves fail here. The test has to come before the first
        // append, or the Uniform arrays would get out of step.
        MFnNurbsCurve const curve(path, &status);
        if (!status)
            continue;
        MFnDependencyNode const shape(path.node());
        double length = curve.length(0.001);
        // A stored reference length replaces the measured one, both in staticLength and in the
        // step count, so stretching the curve does not change its number of points.
        if (plugOf(shape, "quorReferenceLength", plug))
            length = plug.asDouble();
        staticLength.push_back(static_cast<float>(length));

        // At most a million samples a guide: a huge length cannot exhaust memory.
        double const steps = std::min(std::floor(std::max(length, 0.0) / stepSize), 1.0e6);
        // With a step size of 0.1 and a minimum of 10, a length of 2.55 gives 25 points, while a
        // length of 0.5 would give 5 and is raised to 10.
        int const count = std::max(minimumSteps, static_cast<int>(steps));
        double start = 0.0;
        double end = 1.0;
        curve.getKnotDomain(start, end);
        std::size_t const first = P.size();
        for (int i = 0; i < count; ++i)
        {
            // Runs from 0 to exactly 1, so both ends of the curve are sampled. The spacing is even
            // in the curve's parameter, not in distance: a knot domain of 0 to 4 with 5 points
            // samples 0, 1, 2, 3 and 4.
            double const t = static_cast<double>(i) / static_cast<double>(count - 1);
            float const param = static_cast<float>((1.0 - t) * start + t * end);
            MPoint point;
            // World space needs a function set built from a DAG path, which is why the map stores
            // paths and not bare objects.
            curve.getPointAtParam(param, point, MSpace::kWorld);
            P.emplace_back(static_cast<float>(point.x), static_cast<float>(point.y), static_cast<float>(point.z));
        }
        numVertices.push_back(count);

        V3f restPosition;
        V3f restNormal;
        // Both plugs are required; a position without a normal is ignored and the guide falls back
        // to its sampled shape.
        if (pointPlug(shape, "quorReferencePosition", restPosition) &&
            pointPlug(shape, "quorReferenceNormal", restNormal))
        {
            Pundef.push_back(restPosition);
            N.push_back(restNormal);
            explicitReference[0] = 1;
        }
        else
        {
            // Without a stored rest pose, the root is the first sample and the normal is the
            // direction of the first segment. Two coinciding samples give a zero normal, as Imath
            // returns a zero vector then.
            Pundef.push_back(P[first]);
            N.push_back((P[first + 1] - P[first]).normalized());
        }

        for (std::size_t k = 0; k < floats.size(); ++k)
            floats[k]->push_back(static_cast<float>(floatSetting(shape, kGuideFloats[k])));
        // Preset to zero because pointPlug leaves it alone when the curve has no userVector.
        V3f user(0.0f);
        pointPlug(shape, "userVector", user);
        userVector.push_back(user);
        // The attraction ramp itself (not a networked plug); none counts as no entries.
        std::vector<V3f> entries;
        ZK::QuorMayaUtils::rampEntries(shape.findPlug("attractionProfile", false, &status), entries);
        // Holds where this guide's entries start in the shared profile array and how many there
        // are, so it must be written before they are appended. Guides with 2 and then 3 entries
        // get (0, 2, 0) and (2, 3, 0); one without a ramp gets a count of 0.
        profileIndex.emplace_back(static_cast<float>(profile.size()), static_cast<float>(entries.size()), 0.0f);
        profile.insert(profile.end(), entries.begin(), entries.end());
    }
    return object;
}
