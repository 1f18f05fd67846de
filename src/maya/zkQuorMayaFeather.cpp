// The feather node: attributes, creation, control points, custom geometry,
// bounding box and dirty propagation.
#include "zkQuorMayaFeather.h"

#include <cmath>
#include <filesystem>

#include <sys/stat.h>
#include <iostream>

#include <maya/MAnimControl.h>
#include <maya/MEvaluationNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnEnumAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnStringData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MFnVectorArrayData.h>
#include <maya/MGlobal.h>
#include <maya/MNodeCacheSetupInfo.h>
#include <maya/MRampAttribute.h>
#include <maya/MViewport2Renderer.h>

#include "execution/zkQuorGraphExecution.h"
#include "foundation/zkFilePath.h"
#include "foundation/zkMurmurHash.h"
#include "framework/zkQuorApplicationContext.h"
#include "geometry/zkGeoFibresFn.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "graph/zkQuorGraphStatistics.h"
#include "strands/zkQuorData.h"
#include "zkQuorMayaShapeSupport.h"

namespace S = zkQuorMayaShapeSupport;

// Maya binary scenes refer to a node type by this number, so changing it cuts saved feathers off
// from this class.
MTypeId const zkQuorMayaFeather::id(0x1158D6);
// Viewport 2.0 pairs a shape with its geometry override through this classification and the
// registrant id below, so registering and deregistering have to use the same two strings.
MString const zkQuorMayaFeather::drawDbClassification("drawdb/geometry/zkQuorMayaFeather");
MString const zkQuorMayaFeather::drawRegistrantId("zkQuorMayaFeatherPlugin");

MObject zkQuorMayaFeather::m_vertices;
MObject zkQuorMayaFeather::m_feather_num_divisions;
MObject zkQuorMayaFeather::m_feather_barb_detail;
MObject zkQuorMayaFeather::m_feather_profile;
MObject zkQuorMayaFeather::m_feather_barb_density;
MObject zkQuorMayaFeather::m_feather_barb_density_curve;
MObject zkQuorMayaFeather::m_feather_barb_spacing;
MObject zkQuorMayaFeather::m_feather_barb_curvature;
MObject zkQuorMayaFeather::m_feather_barb_curvature_mult;
MObject zkQuorMayaFeather::m_feather_barb_linearity;
MObject zkQuorMayaFeather::m_feather_barb_linearity_mult;
MObject zkQuorMayaFeather::m_feather_barb_width;
MObject zkQuorMayaFeather::m_feather_barb_width_mult;
MObject zkQuorMayaFeather::m_feather_barb_start;
MObject zkQuorMayaFeather::m_feather_barb_end;
MObject zkQuorMayaFeather::m_feather_tip_start;
MObject zkQuorMayaFeather::m_feather_tip_end;
MObject zkQuorMayaFeather::m_feather_barb_length_variation;
MObject zkQuorMayaFeather::m_feather_barb_length_variation_mult;
MObject zkQuorMayaFeather::m_feather_barb_direction_variation;
MObject zkQuorMayaFeather::m_feather_barb_direction_variation_mult;
MObject zkQuorMayaFeather::m_feather_barb_azimuth_variation;
MObject zkQuorMayaFeather::m_feather_barb_azimuth_variation_mult;
MObject zkQuorMayaFeather::m_feather_barb_tearing;
MObject zkQuorMayaFeather::m_feather_barb_tear_count;
MObject zkQuorMayaFeather::m_feather_barb_tear_size;
MObject zkQuorMayaFeather::m_feather_barb_tear_seed;
MObject zkQuorMayaFeather::m_feather_rachii_width;
MObject zkQuorMayaFeather::m_feather_projection_type;
MObject zkQuorMayaFeather::m_feather_custom_geometry;
MObject zkQuorMayaFeather::m_feather_custom_geometry_file;
MObject zkQuorMayaFeather::m_feather_custom_geometry_density;
MObject zkQuorMayaFeather::m_update;

namespace
{

// Carries the node name for failure messages and the flags addInt hands on, so an integer added
// through it is storable and shown in the channel box.
S::Parameters const kParameters{"zkQuorMayaFeather", S::Storable | S::ChannelBox};

// Packs the limits into an S::Range and adds the number with the shared flags. With hasSoftMaximum
// false the softMaximum argument is marked as not in use, so a caller can pass a filler:
// feather_barb_tear_seed gives a minimum of 1 and a maximum of 0.
bool addInt(MObject& handle, char const* longName, char const* shortName, int value, double minimum,
            double softMaximum, bool hasSoftMaximum, char const* member)
{
    S::Range range;
    range.hasMinimum = true;
    range.minimum = minimum;
    range.hasMaximum = hasSoftMaximum;
    range.maximum = softMaximum;
    return S::addNumber(handle, longName, shortName, MFnNumericData::kInt, value, range, kParameters.flags, kParameters.failure(member));
}

// The default grid: rows at x = -0.25, 0 and 0.25 from y = 0 to y = 1.
MVectorArray defaultGrid(int n, float minX, float maxX, float minY, float maxY)
{
    // Points go in row by row, point j of row r at r * n + j. The callers keep n at 3 or more, as
    // n - 1 is a divisor here. With n = 6 the step is 0.2, so row 1, point 2 lands at index 8 with
    // y = 0.4 on the unit grid.
    MVectorArray cvs;
    cvs.setLength(static_cast<unsigned int>(3 * n));
    float const step = 1.0f / static_cast<float>(n - 1);
    for (int r = 0; r < 3; ++r)
    {
        // Row 0 lies on minX, row 1 halfway and row 2 on maxX: for -1 to 3 the rows stand at x =
        // -1, 1 and 3.
        float const x = minX + static_cast<float>(r) * 0.5f * (maxX - minX);
        float t = 0.0f;
        for (int j = 0; j < n; ++j, t += step)
            cvs[static_cast<unsigned int>(r * n + j)] = MVector(x, minY + t * (maxY - minY), 0.0);
    }
    return cvs;
}

// The three stored rows resampled to n points each on the cubic curve
// through each row. The 13-point layout keeps its middle row first.
MVectorArray resample(MVectorArray const& stored, int n)
{
    // The rows are packed into a throwaway fibres object with three strands, so that GeoFibresFn
    // can supply the curves. At least 6 stored points are needed for every row to have two; getCVs
    // checks this before it calls.
    unsigned int const count = stored.length();
    auto temp = std::make_shared<ZK::GeoObject>("temp", ZK::GeometryType::Fibres);
    auto positions = temp->addAttribute<Imath::V3f>("P", ZK::AttributeTypes::Vertex, 0, ZK::AttributeTypes::Static);
    auto& p = positions->writable(positions->time());
    std::vector<int> counts;
    auto add = [&](unsigned int from, unsigned int to) {
        for (unsigned int i = from; i < to; ++i)
            p.emplace_back(static_cast<float>(stored[i].x), static_cast<float>(stored[i].y),
                           static_cast<float>(stored[i].z));
        counts.push_back(static_cast<int>(to - from));
    };
    // Points 0 to 4 are the middle row here, 5 to 8 and 9 to 12 the outer two. Adding them in the
    // order 5-8, 0-4, 9-12 makes strand s match row s of the result.
    if (count == 13)
    {
        add(5, 9);
        add(0, 5);
        add(9, 13);
    }
    else
    {
        // Integer division drops a remainder: 20 stored points give m = 6, and the last two are
        // not used.
        unsigned int const m = count / 3;
        add(0, m);
        add(m, 2 * m);
        add(2 * m, 3 * m);
    }
    auto numVertices = temp->addAttribute<int>("numVertices", ZK::AttributeTypes::Uniform, 0,
                                               ZK::AttributeTypes::Static);
    // One count per strand, in the order the points were added; this is what splits the flat list
    // of positions into rows.
    numVertices->writable(numVertices->time()) = counts;
    auto strandU = temp->addAttribute<float>("strandu", ZK::AttributeTypes::Vertex, 0, ZK::AttributeTypes::Static);
    auto& u = strandU->writable(strandU->time());
    for (int c : counts)
    {
        // The parameters run evenly from 0 to 1 whatever the row's length: five points get 0,
        // 0.25, 0.5, 0.75 and 1. A row of one point would divide by zero, hence the zero step.
        float const step = c > 1 ? 1.0f / static_cast<float>(c - 1) : 0.0f;
        float value = 0.0f;
        for (int i = 0; i < c; ++i, value += step)
            u.push_back(value);
    }
    ZK::GeoFibresFn const fibres(temp, "P", "N");
    MVectorArray cvs;
    cvs.setLength(static_cast<unsigned int>(3 * n));
    // Each row is read at n evenly spaced parameters from 0 to 1, the same span as strandu, so
    // both ends of a row are kept. For n = 6 these are 0, 0.2, 0.4 and so on.
    float const step = 1.0f / static_cast<float>(n - 1);
    for (int s = 0; s < 3; ++s)
    {
        ZK::Curve<Imath::V3f> const curve = fibres.getStrandAttributeAsCurve<Imath::V3f>(s, positions);
        float t = 0.0f;
        for (int j = 0; j < n; ++j, t += step)
        {
            Imath::V3f const v = curve.getValue(t);
            cvs[static_cast<unsigned int>(s * n + j)] = MVector(v.x, v.y, v.z);
        }
    }
    return cvs;
}

} // namespace

zkQuorMayaFeatherUI::~zkQuorMayaFeatherUI() = default;

void* zkQuorMayaFeatherUI::creator()
{
    return new zkQuorMayaFeatherUI;
}

// Maya takes ownership of the returned node. Setup that needs the node's MObject waits for
// postConstructor.
void* zkQuorMayaFeather::creator()
{
    return new zkQuorMayaFeather;
}

// Runs when the plug-in registers the node type and fills the static attribute handles that all
// feather nodes share. The first attribute that fails turns ok false, which skips the remaining
// adds, and the method returns kFailure before any dependency is declared.
MStatus zkQuorMayaFeather::initialize()
{
    bool ok = S::addUuid(m_uuid, kParameters.failure("m_uuid"));
    ok = ok && S::addOutputData(m_outputData, zkQuorMayaFeatherData::id, kParameters.failure("m_outputData") + ".");
    if (ok)
    {
        // Its result is not checked: a failure shows when the dependencies are declared.
        MFnTypedAttribute fn;
        // Holds the control points as one vector array and is where they are saved with the scene.
        // It has no default value, so a new node reads back null data, which getCVs takes as the
        // cue to store the default grid.
        fn.create("cvPositions", "cvs", MFnData::kVectorArray);
        fn.setAffectsWorldSpace(true);
        fn.setAffectsAppearance(true);
        fn.setStorable(true);
        fn.setWritable(true);
        m_vertices = fn.object();
        MPxNode::addAttribute(m_vertices);
    }
    // The default of 6 gives 3 x 6 = 18 control points. The minimum of 3 returns as a clamp in
    // getCVs, which also refuses counts above kMaxDivisions.
    ok = ok && addInt(m_feather_num_divisions, "feather_num_divisions", "fdiv", 6, 3, 10, true,
                      "m_feather_num_divisions");
    ok = ok && addInt(m_feather_barb_detail, "feather_barb_detail", "fbdt", 8, 5, 15, true, "m_feather_barb_detail");
    // The "feather_" prefix of the long names is more than style: setDependentsDirty uses it to
    // decide whether a change is signalled to the viewport.
    ok = ok && kParameters.addRamp(m_feather_profile, "feather_profile", "prof", "m_feather_profile");
    ok = ok && kParameters.addDouble(m_feather_barb_density, "feather_barb_density", "bden", 1, 0.001, 10, true,
                         "m_feather_barb_density");
    ok = ok && kParameters.addRamp(m_feather_barb_density_curve, "feather_barb_density_curve", "bdnc",
                       "m_feather_barb_density_curve");
    ok = ok && kParameters.addDouble(m_feather_barb_spacing, "feather_barb_spacing", "bsp", 1, 0.001, 10, true,
                         "m_feather_barb_spacing");
    ok = ok && kParameters.addRamp(m_feather_barb_curvature, "feather_barb_curvature", "bcu", "m_feather_barb_curvature");
    ok = ok && kParameters.addDouble(m_feather_barb_curvature_mult, "feather_barb_curvature_mult", "bcrm", 1, 0.0001, 2, true,
                         "m_feather_barb_curvature_mult");
    ok = ok && kParameters.addRamp(m_feather_barb_linearity, "feather_barb_linearity", "bln", "m_feather_barb_linearity");
    ok = ok && kParameters.addDouble(m_feather_barb_linearity_mult, "feather_barb_linearity_mult", "blnm", 1, 0.0001, 2, true,
                         "m_feather_barb_linearity_mult");
    ok = ok && kParameters.addRamp(m_feather_barb_width, "feather_barb_width", "brbw", "m_feathter_barb_width");
    ok = ok && kParameters.addDouble(m_feather_barb_width_mult, "feather_barb_width_mult", "bwm", 1, 0.0001, 2, true,
                         "m_feather_barb_width_mult");
    ok = ok && kParameters.addDouble(m_feather_barb_start, "feather_barb_start", "bst", 0.1, 0, 1, false, "m_feather_barb_start");
    ok = ok && kParameters.addDouble(m_feather_barb_end, "feather_barb_end", "ben", 0.68, 0, 1, false, "m_feather_barb_end");
    ok = ok && kParameters.addDouble(m_feather_tip_start, "feather_tip_start", "tst", 0.064, 0, 1, false, "m_feather_tip_start");
    ok = ok && kParameters.addDouble(m_feather_tip_end, "feather_tip_end", "ten", 1, 0, 1, false, "m_feather_tip_end");
    ok = ok && kParameters.addRamp(m_feather_barb_length_variation, "feather_barb_length_variation", "blv",
                       "m_feather_barb_length_variation");
    ok = ok && kParameters.addDouble(m_feather_barb_length_variation_mult, "feather_barb_length_variation_mult", "blvm", 1,
                         0.0001, 2, true, "m_feather_barb_length_variation_mult");
    ok = ok && kParameters.addRamp(m_feather_barb_direction_variation, "feather_barb_direction_variation", "bdv",
                       "m_feather_barb_direction_variation");
    ok = ok && kParameters.addDouble(m_feather_barb_direction_variation_mult, "feather_barb_direction_variation_mult", "bdvm", 1,
                         0.0001, 2, true, "m_feather_barb_direction_variation_mult");
    ok = ok && kParameters.addRamp(m_feather_barb_azimuth_variation, "feather_barb_azimuth_variation", "bav",
                       "m_feather_barb_azimuth_variation");
    ok = ok && kParameters.addDouble(m_feather_barb_azimuth_variation_mult, "feather_barb_azimuth_variation_mult", "bavm", 1,
                         0.0001, 2, true, "m_feather_barb_azimuth_variation_mult");
    ok = ok && kParameters.addDouble(m_feather_barb_tearing, "feather_barb_tearing", "btr", 0.4, 0, 1, false,
                         "m_feather_barb_tearing");
    ok = ok && addInt(m_feather_barb_tear_count, "feather_barb_tear_count", "btc", 20, 0, 100, true,
                      "m_feather_barb_tear_count");
    ok = ok && kParameters.addDouble(m_feather_barb_tear_size, "feather_barb_tear_size", "bts", 0.3, 0, 1, false,
                         "m_feather_barb_tear_size");
    ok = ok && addInt(m_feather_barb_tear_seed, "feather_barb_tear_seed", "btsd", 20, 1, 0, false,
                      "m_feather_barb_tear_seed");
    ok = ok && kParameters.addRamp(m_feather_rachii_width, "feather_rachii_width", "racw", "m_feather_rachii_width");
    if (ok)
    {
        // The third argument makes Projected (1) the default. Scenes store the number and not the
        // label, so the numbers of existing entries have to stay as they are.
        MFnEnumAttribute fn;
        fn.create("feather_projection_type", "fproj", 1);
        fn.addField("Parametric", 0);
        fn.addField("Projected", 1);
        ok = S::add(fn, m_feather_projection_type, 0, kParameters.failure("m_feather_projection_type"));
    }
    if (ok)
    {
        MFnNumericAttribute fn;
        fn.create("customGeometry", "ctg", MFnNumericData::kBoolean, 0);
        ok = S::add(fn, m_feather_custom_geometry, S::Storable | S::ChannelBox | S::AffectsAppearance,
                    kParameters.failure("m_feather_custom_geometry"));
    }
    if (ok)
    {
        MFnTypedAttribute fn;
        fn.create("customGeometryFileName", "cgfn", MFnData::kString);
        ok = S::add(fn, m_feather_custom_geometry_file, S::UsedAsFilename | S::Storable | S::AffectsAppearance,
                    kParameters.failure("m_feather_custom_geometry_file"));
    }
    ok = ok && kParameters.addDouble(m_feather_custom_geometry_density, "customGeometryDensity", "cgdn", 1, 0.001, 10, true,
                         "m_feather_custom_geometry_density");
    if (ok)
    {
        // A counter whose value means nothing: force_update changes it, and because it affects
        // outputData the change marks the feather for evaluation. It is not stored, so a loaded
        // scene starts from 5 again.
        MFnNumericAttribute fn;
        fn.create("update", "upd", MFnNumericData::kInt, 5);
        ok = S::add(fn, m_update, S::Hidden | S::NotStorable, kParameters.failure("m_update"));
    }
    if (!ok)
        return MStatus::kFailure;

    // An input left out of this list would not mark outputData dirty when it changes. The
    // attributes have to exist first, so this follows the adds. mControlPoints and its x, y and z
    // children are inherited from Maya's shape class.
    for (MObject const* input :
         {&mControlPoints, &mControlValueX, &mControlValueY, &mControlValueZ, &m_vertices, &m_update, &m_feather_barb_density, &m_feather_barb_density_curve, &m_feather_barb_spacing,
          &m_feather_barb_curvature, &m_feather_barb_curvature_mult, &m_feather_barb_linearity,
          &m_feather_barb_linearity_mult, &m_feather_barb_width, &m_feather_barb_width_mult, &m_feather_barb_start,
          &m_feather_barb_end, &m_feather_tip_start, &m_feather_tip_end, &m_feather_barb_length_variation,
          &m_feather_barb_length_variation_mult, &m_feather_barb_direction_variation,
          &m_feather_barb_direction_variation_mult, &m_feather_barb_azimuth_variation,
          &m_feather_barb_azimuth_variation_mult, &m_feather_barb_tearing, &m_feather_barb_tear_count,
          &m_feather_barb_tear_size, &m_feather_barb_tear_seed, &m_feather_rachii_width, &m_feather_num_divisions,
          &m_feather_profile, &m_feather_barb_detail, &m_feather_projection_type, &m_feather_custom_geometry,
          &m_feather_custom_geometry_file, &m_feather_custom_geometry_density})
        attributeAffects(*input, m_outputData);
    return MStatus::kSuccess;
}

// Maya calls this once the node's MObject is valid, which it is not yet in the constructor. The
// ramp values serve as defaults; when a scene is loaded, its saved values are applied afterwards
// on top of them.
void zkQuorMayaFeather::postConstructor()
{
    MObject const self = thisMObject();
    S::assignUuid(MPlug(self, m_uuid));
    // The two lists pair up by index, so 0.18 goes with 0.76 and 0.5 with 0.92; they have to be of
    // equal length.
    S::setRamp(self, m_feather_profile, {0.0f, 0.18f, 0.5f, 0.82f, 1.0f}, {0.0f, 0.76f, 0.92f, 0.94f, 1.0f});
    // A ramp with a single entry has one value along its whole length, here 0.1.
    S::setRamp(self, m_feather_barb_length_variation, {1.0f}, {0.1f});
    S::setRamp(self, m_feather_barb_direction_variation, {1.0f}, {0.06f});
    S::setRamp(self, m_feather_barb_azimuth_variation, {1.0f}, {0.0f});
    S::setRamp(self, m_feather_barb_curvature, {1.0f}, {0.07f});
    S::setRamp(self, m_feather_barb_linearity, {1.0f}, {0.12f});
    S::setRamp(self, m_feather_barb_density_curve, {1.0f}, {1.0f});
    S::setRamp(self, m_feather_rachii_width, {0.0f, 1.0f}, {1.0f, 0.3f});
    if (!S::setRamp(self, m_feather_barb_width, {0.0f, 1.0f}, {1.0f, 0.6f}))
        std::cerr << "zkQuorMayaFeather : error setting default profile curve" << std::endl;
}

// ---- control points

namespace
{

// The most points a row of the control grid takes: far past any feather's
// need, and small enough that three rows (3 n, an unsigned int) and the
// grids made from them stay cheap.
constexpr int kMaxDivisions = 10000;

} // namespace

// Delivers the grid from the custom geometry's bounds, from the stored points or from the
// defaults. On success cvs holds exactly 3 n points in row order; on failure it keeps what the
// caller passed in. This is not a pure read: on a node without stored points the first call writes
// the default grid to "cvPositions".
MStatus zkQuorMayaFeather::getCVs(MVectorArray& cvs)
{
    int const divisions = getMayaIntAttribute("feather_num_divisions");
    if (divisions > kMaxDivisions)
    {
        MGlobal::displayError(MFnDependencyNode(thisMObject()).name() + ": \"feather_num_divisions\" is " +
                              std::to_string(divisions).c_str() + "; it must be at most " +
                              std::to_string(kMaxDivisions).c_str());
        return MStatus(MStatus::kInvalidParameter, "too many feather divisions");
    }
    // Counts below 3 are raised, not refused, so 0 and 2 both give a grid of 9 points.
    int const n = std::max(divisions, 3);
    if (wantsCustomGeometry())
    {
        // The grid is laid flat over the file's bounds at z = 0 and worked out anew on each call.
        // It is never stored, so the user's own points are still there once custom geometry is
        // switched off. Without a loaded object the default bounds stay. Bounds of x -1 to 1 and y
        // 0 to 4 with n = 3 give rows at x = -1, 0 and 1 with points at y = 0, 2 and 4.
        float minX = -0.25f;
        float maxX = 0.25f;
        float minY = 0.0f;
        float maxY = 1.0f;
        if (std::shared_ptr<ZK::GeoObject> const geometry = getCustomGeometry())
        {
            Imath::Box3f const box = geometry->boundingBox(true);
            minX = box.min.x;
            maxX = box.max.x;
            minY = box.min.y;
            maxY = box.max.y;
        }
        cvs = defaultGrid(n, minX, maxX, minY, maxY);
        return MStatus::kSuccess;
    }
    MPlug plug(thisMObject(), m_vertices);
    MObject data;
    plug.getValue(data);
    if (data.isNull())
    {
        // Nothing is stored yet. The caller gets the grid only if storing it worked, so the points
        // it sees are also those on the node.
        MVectorArray const grid = defaultGrid(n, -0.25f, 0.25f, 0.0f, 1.0f);
        MStatus const status = storeCVs(grid);
        if (status)
            cvs = grid;
        return status;
    }
    MStatus status;
    MFnVectorArrayData fn(data, &status);
    if (!status)
        return status;
    // A resampled grid is not written back. With 18 stored points and n raised from 6 to 8, each
    // call makes 24 points from the same 18, and going back to 6 returns the 18 unchanged. An edit
    // made at n = 8 stores all 24, which are the source from then on.
    MVectorArray const stored = fn.array();
    // A grid of exactly 3 n points is used as stored. Any other length (the
    // legacy 13-point grid among them) is resampled, as long as every row
    // holds two points or more; fewer give no curve to sample, so the default
    // grid stands in.
    if (stored.length() == static_cast<unsigned int>(3 * n))
        cvs = stored;
    else if (stored.length() >= 6)
        cvs = resample(stored, n);
    else
        cvs = defaultGrid(n, -0.25f, 0.25f, 0.0f, 1.0f);
    return MStatus::kSuccess;
}

// The attribute written here feeds outputData, so a successful store also marks the feather for
// evaluation. The length is not checked; callers pass complete grids.
MStatus zkQuorMayaFeather::storeCVs(MVectorArray const& cvs)
{
    MStatus status;
    MFnVectorArrayData fn;
    MObject const data = fn.create(cvs, &status);
    if (!status)
        return status;
    return MPlug(thisMObject(), m_vertices).setValue(data);
}

// Replaces all points at once, but not under custom geometry, where the file sets the outline. The
// current grid is fetched for its length: with n = 6 an array of 17 points fails, while one of 20
// has its first 18 used and the rest ignored.
MStatus zkQuorMayaFeather::setCVs(MVectorArray const& array)
{
    if (wantsCustomGeometry())
        return MStatus::kFailure;
    MVectorArray cvs;
    MStatus const status = getCVs(cvs);
    if (!status)
        return status;
    if (array.length() < cvs.length())
        return MStatus::kFailure;
    for (unsigned int i = 0; i < cvs.length(); ++i)
        cvs[i] = array[i];
    return storeCVs(cvs);
}

// Gives the origin for an index past the grid or a grid that cannot be read, which looks the same
// as a real point at the origin. Each call fetches the whole grid, resampling it if need be, so a
// loop over many points does better with one getCVs.
MPoint zkQuorMayaFeather::getCV(unsigned long index)
{
    MVectorArray cvs;
    if (!getCVs(cvs) || index >= cvs.length())
        return MPoint(0.0, 0.0, 0.0, 1.0);
    MVector const& v = cvs[static_cast<unsigned int>(index)];
    return MPoint(v.x, v.y, v.z, 1.0);
}

// Reads the full grid, changes one point and stores everything again. No point moves when the
// index lies past the grid or custom geometry is on, and the caller is not told.
void zkQuorMayaFeather::setCV(unsigned long index, MPoint const& point)
{
    if (wantsCustomGeometry())
        return;
    MVectorArray cvs;
    if (!getCVs(cvs) || index >= cvs.length())
        return;
    cvs[static_cast<unsigned int>(index)] = MVector(point.x, point.y, point.z);
    storeCVs(cvs);
}

// Encloses the control points, not the barbs. If the grid cannot be read, the former box stays.
// The box is cleared first because expand can only enlarge it, so points moved inwards would
// otherwise leave it too big.
void zkQuorMayaFeather::updateBoundingBox()
{
    MVectorArray cvs;
    if (!getCVs(cvs))
        return;
    m_boundingBox.clear();
    for (unsigned int i = 0; i < cvs.length(); ++i)
        m_boundingBox.expand(MPoint(cvs[i].x, cvs[i].y, cvs[i].z));
}

// ---- custom geometry

bool zkQuorMayaFeather::wantsCustomGeometry() const
{
    return MPlug(thisMObject(), m_feather_custom_geometry).asBool();
}

MString zkQuorMayaFeather::getCustomGeometryFileName() const
{
    return MPlug(thisMObject(), m_feather_custom_geometry_file).asString();
}

float zkQuorMayaFeather::getCustomGeometryDensity() const
{
    return MPlug(thisMObject(), m_feather_custom_geometry_density).asFloat();
}

// Loads the outline on demand and keeps it; the graph runs again only when the key differs from
// that of the last good load. Callers get the node's own object, so changing it would change the
// kept outline. With custom geometry switched off nothing is loaded and an object kept from before
// can still come back, so callers ask wantsCustomGeometry as well.
std::shared_ptr<ZK::GeoObject> zkQuorMayaFeather::getCustomGeometry()
{
    std::string const name = getCustomGeometryFileName().str();
    if (wantsCustomGeometry() && !name.empty())
    {
        std::string const path = ZK::FilePath::resolve(name);
        // The overload with an error code does not throw, so a path that cannot be examined is
        // reported like a missing file. That return leaves the kept object and its key alone: if
        // the file comes back with the same time, no new load is needed.
        std::error_code error;
        bool const exists = std::filesystem::exists(path, error);
        if (!exists || error)
        {
            MGlobal::displayError(MString("File ") + path.c_str() + " does not exist!");
            return {};
        }
        struct stat info{};
        // When the time cannot be read, 0 stands in and the key rests on path and density alone.
        std::int64_t const seconds = ::stat(path.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_mtime) : 0;
        float const density = getCustomGeometryDensity();
        ZK::MurmurHash hash;
        // The length takes in the closing null character. Density is hashed along with path and
        // time because the graph is executed with it, so another density can give other fibres.
        hash.append(path.c_str(), path.size() + 1, 1);
        std::uint32_t const low = static_cast<std::uint32_t>(seconds);
        hash.append(&low, 4, 4);
        hash.append(&density, 4, 4);
        std::uint64_t const key = hash.key64();
        if (key != m_customGeometryKey)
        {
            // The key is kept only once the file gave a fibres object, so a
            // failed load is tried again and never leaves an older file's
            // outline standing for this one.
            std::shared_ptr<ZK::GeoObject> found;
            if (std::shared_ptr<zkQuorGraph> const graph = zkQuorGraph::fromCache(path))
            {
                auto context = std::make_shared<zkQuorApplicationContext>();
                context->density = density;
                zkQuorGraphExecution execution(graph);
                // The time goes into this run but not into the key, so the outline stays as it was
                // at the frame of loading until the path, the file or the density changes.
                float const time = static_cast<float>(MAnimControl::currentTime().value());
                if (std::shared_ptr<zkQuorData> const data =
                        execution.execute(context, time, std::make_shared<zkQuorGraphStatistics>(), false))
                    for (std::shared_ptr<ZK::GeoObject> const& object : data->objects())
                        if (object && object->getGeometryType() == ZK::GeometryType::Fibres)
                        {
                            // The first fibres object wins. The shared pointer keeps it alive
                            // after the execution and its data are gone.
                            found = object;
                            break;
                        }
            }
            if (found)
            {
                m_customGeometry = found;
                m_customGeometryKey = key;
            }
            else
            {
                MGlobal::displayError(MString("File ") + path.c_str() + " holds no fibres to shape the feather");
                m_customGeometry.reset();
            }
        }
    }
    // Key 0 stands for nothing loaded. Suppose file A loaded and file B then failed: the object is
    // gone but A's key would remain, and on going back to A the keys would match and an empty
    // pointer would be returned without a load.
    if (!m_customGeometry)
        m_customGeometryKey = 0;
    return m_customGeometry;
}

// ---- refresh and host overrides

void zkQuorMayaFeather::force_update()
{
    MPlug plug(thisMObject(), m_update);
    int value = plug.asInt() + 1;
    if (value >= 21)
        value = 0;
    plug.setValue(value);
    signalDirtyToViewport();
}

// Only signals the viewport and adds no plugs to the array, since the dependencies themselves come
// from attributeAffects. The last argument of partialName asks for the long name, which the prefix
// test relies on. The "update" counter does not match, which is why force_update signals for
// itself.
MStatus zkQuorMayaFeather::setDependentsDirty(MPlug const& plug, MPlugArray&)
{
    std::string const name = plug.partialName(false, false, false, false, false, true).str();
    MObject const attribute = plug.attribute();
    // Eight characters is the length of "feather_"; a shorter name compares as unequal. Plugs of
    // ramp entries match too, as their names begin with the ramp's own.
    if (name == "cvPositions" || name.compare(0, 8, "feather_") == 0 || attribute == mControlPoints ||
        attribute == mControlValueX || attribute == mControlValueY || attribute == mControlValueZ)
        signalDirtyToViewport();
    return MStatus::kSuccess;
}
