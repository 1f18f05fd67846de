// Feather objects: the fibres view of their rows, procedural barbs and custom
// feathers bent onto the rows.
#include "feathers/zkQuorFeather.h"
#include "feathers/zkQuorObjectSettings.h"

#include "foundation/zkUtils.h"
#include "geometry/zkAttribute.h"
#include "geometry/zkCurve.h"
#include "geometry/zkGeoFibresFn.h"
#include "geometry/zkGeoObject.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "geometry/zkRampCurve.h"

#include <Imath/ImathMatrix.h>
#include <Imath/ImathQuat.h>
#include <Imath/ImathRandom.h>
#include <KSeExpr/Curve.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <xxhash.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace
{

using V3f = Imath::V3f;
using Ramp = KSeExpr::Curve<double>;
using RowCurve = ZK::Curve<V3f>;
namespace AT = ZK::AttributeTypes;

constexpr double kPi = 3.14159265358979323846;
constexpr float kPiF = 3.1415927410125732f;
constexpr float kEpsilon = 1.1920929e-07f;
// 0.9 as a float, widened: the barb wave is computed in double from it.
constexpr double kNineTenthsF = 0.8999999761581421;
// Bounds on what scene values may ask for: barbs per side and vertices per
// strand. Beyond them a feather would only exhaust memory.
constexpr int kMaxBarbsPerSide = 100000;
constexpr int kMaxDetail = 1000;

// An attribute stored with another type is read through the float overload and cut toward zero, so
// a float 1.9 counts as 1. Only an attribute of type int takes the direct path.
int firstInt(ZK::GeoObject const& object, char const* name, int fallback)
{
    if (!object.getAttributeAs<int>(name))
        return static_cast<int>(object.firstValue(name, static_cast<float>(fallback)));
    return object.firstValue(name, fallback);
}

// A ramp attribute of the feather, or a constant ramp of value `fallback`
// when the feather lacks it.
Ramp rampOf(ZK::GeoObject const& object, std::string const& name, double fallback)
{
    // A ramp that exists but holds no control points is treated like a missing one. A found ramp
    // is combined with its optional "_scalar" attribute.
    auto ramp = object.getAttributeAs<V3f>(name);
    if (ramp && !ramp->readable(ramp->time()).empty())
        return ZK::rampToCurveWithScalar(ramp, object.getAttributeAs<float>(name + "_scalar"));
    // Two linear points of equal value give the same answer at every parameter from 0 to 1.
    // preparePoints has to follow the last addPoint, before the curve is evaluated.
    Ramp constant;
    constant.addPoint(0.0, fallback, Ramp::kLinear);
    constant.addPoint(1.0, fallback, Ramp::kLinear);
    constant.preparePoints();
    return constant;
}

// The 64-bit seed of a float: truncation toward zero, negative values
// wrapping; values that do not fit count as 0.
std::uint64_t seedOf(float value)
{
    // The bound lies just below 2^63, so the cast to a signed 64-bit integer is defined. For
    // example 2.7 gives 2, and -1.0 gives the largest unsigned 64-bit value.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18f)
        return 0;
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
}

// Imath's normalized() answers the zero vector for a zero-length input, so a degenerate direction
// stays zero here instead of turning into NaN.
V3f safeNormalized(V3f const& v)
{
    return v.normalized();
}

// v rotated by the unit quaternion q (q v q^-1).
V3f rotate(Imath::Quatf const& q, V3f const& v)
{
    // The cross-product form of the quaternion turn holds only for unit q. With a zero vector
    // part, as from a zero tangent, t is zero and v comes back unturned.
    V3f const u = q.v;
    V3f const t = 2.0f * (u % v);
    return v + q.r * t + (u % t);
}

// A notch in one vane edge: its centre and half width are in edge parameters, and side is 0 or 1
// like the index of Rows::sideP. drawTears makes them and tornTipParameter applies them.
struct Tear
{
    double centre = 0.0;
    float halfWidth = 0.0f;
    int side = 0;
};

// Narrows a width to float with a floor of 0.0001, so strands never get a zero or negative width.
// A product of -0.2 and a NaN both give 0.0001.
float widthValue(double product)
{
    float const value = static_cast<float>(product);
    if (std::isnan(value))
        return 0.0001f;
    return std::max(0.0001f, value);
}

// The output arrays of a procedural feather, filled in order.
struct Output
{
    // These point at vectors held by the attributes of the output object, which must outlive this
    // struct. Each vertex needs one entry in every per-vertex array and each strand one entry in
    // every per-strand array, or the arrays fall out of step.
    std::vector<V3f>* P;
    std::vector<V3f>* Pref;
    std::vector<V3f>* Pundef;
    std::vector<int>* numVertices;
    std::vector<float>* id;
    std::vector<float>* strandu;
    std::vector<float>* length;
    std::vector<V3f>* N;
    std::vector<V3f>* Nundef;
    std::vector<float>* s;
    std::vector<float>* t;
    std::vector<float>* param;
    std::vector<float>* part;
    std::vector<int>* rootID;
    std::vector<float>* width;
    std::vector<float>* u;
    std::vector<float>* v;
    std::vector<V3f>* orientations;

    // Any earlier values are cleared and only capacity is set aside. The final size comes from the
    // push_backs, since the density curve may leave out barbs. The pointer is to the vector
    // itself, so it stays good if the vector grows.
    template <typename T>
    static std::vector<T>* add(ZK::GeoObject& out, char const* name, AT::DetailType detail, AT::TemporalType temporal,
                               std::size_t reserve)
    {
        auto attribute = out.addAttribute<T>(name, detail, 0, temporal);
        std::vector<T>& values = attribute->writable(attribute->time());
        values.clear();
        values.reserve(reserve);
        return &values;
    }

    // The two counts are upper bounds for reserving: every strand written, each with its full
    // number of vertices.
    Output(ZK::GeoObject& out, std::size_t vertices, std::size_t strands)
    {
        P = add<V3f>(out, "P", AT::Vertex, AT::Dynamic, vertices);
        Pref = add<V3f>(out, "Pref", AT::Vertex, AT::Static, vertices);
        Pundef = add<V3f>(out, "Pundef", AT::Uniform, AT::Static, strands);
        numVertices = add<int>(out, "numVertices", AT::Uniform, AT::Static, strands);
        id = add<float>(out, "id", AT::Uniform, AT::Static, strands);
        strandu = add<float>(out, "strandu", AT::Vertex, AT::Static, vertices);
        length = add<float>(out, "length", AT::Uniform, AT::Static, strands);
        N = add<V3f>(out, "N", AT::Uniform, AT::Dynamic, strands);
        Nundef = add<V3f>(out, "Nundef", AT::Uniform, AT::Static, strands);
        s = add<float>(out, "s", AT::Uniform, AT::Static, strands);
        t = add<float>(out, "t", AT::Uniform, AT::Static, strands);
        param = add<float>(out, "feather_param", AT::Uniform, AT::Static, strands);
        part = add<float>(out, "feather_part", AT::Uniform, AT::Static, strands);
        rootID = add<int>(out, "rootID", AT::Uniform, AT::Static, strands);
        width = add<float>(out, "width", AT::Varying, AT::Static, vertices);
        u = add<float>(out, "feather_u", AT::Varying, AT::Static, vertices);
        v = add<float>(out, "feather_v", AT::Varying, AT::Static, vertices);
        orientations = add<V3f>(out, "orientations", AT::Vertex, AT::Static, vertices);
    }

    // Completes a strand by adding its single entry to each per-strand array; the caller pushes
    // the nd vertices itself. `first` is the index of the strand's first vertex, so it must be
    // taken before those vertices are pushed. The same normal serves as current and rest normal.
    void strand(int nd, V3f const& root, V3f const& normal, int first, float len, float featherParam,
                float featherPart, float parentS, float parentT, float parentId)
    {
        numVertices->push_back(nd);
        Pundef->push_back(root);
        N->push_back(normal);
        Nundef->push_back(normal);
        rootID->push_back(first);
        length->push_back(len);
        param->push_back(featherParam);
        part->push_back(featherPart);
        s->push_back(parentS);
        t->push_back(parentT);
        id->push_back(parentId);
    }
};

// The settings of a procedural feather, read once.
struct Settings
{
    float density = 1.0f;
    float spacing = 0.01f;
    float curvatureMult = 1.0f;
    float linearityMult = 1.0f;
    float widthMult = 1.0f;
    float barbStart = 0.1f;
    float barbEnd = 0.9f;
    float tipStart = 0.1f;
    float tipEnd = 0.9f;
    float lengthVariationMult = 1.0f;
    float directionVariationMult = 1.0f;
    float azimuthVariationMult = 1.0f;
    float tearing = 0.0f;
    float tearCount = 10.0f;
    float tearSize = 0.3f;
    float tearSeed = 1.0f;
    int detail = 8;
    int projection = 0;
    float parentS = 0.0f;
    float parentT = 0.0f;
    float parentId = 0.0f;
    float seed = 0.0f;
    Ramp densityCurve, curvature, linearity, barbWidth, lengthVariation, directionVariation, azimuthVariation,
        rachisWidth, profile;

    // Reads every setting and forces the ranges that later divisions rely on: spacing above zero,
    // each end above its start, and at least two vertices per strand.
    explicit Settings(ZK::GeoObject const& o)
    {
        density = std::max(0.001f, o.firstValue("feather_barb_density", 1.0f));
        // The scene value is in hundredths, so the default 1.0 means a spacing of 0.01. Layout
        // divides by it, hence the floor; the negated comparison sends a NaN to the floor as well.
        spacing = 0.01f * o.firstValue("feather_barb_spacing", 1.0f);
        if (!(spacing > 0.0001f))
            spacing = 0.0001f;
        curvatureMult = o.firstValue("feather_barb_curvature_mult", 1.0f);
        linearityMult = o.firstValue("feather_barb_linearity_mult", 1.0f);
        widthMult = o.firstValue("feather_barb_width_mult", 1.0f);
        barbStart = o.firstValue("feather_barb_start", 0.1f);
        barbEnd = o.firstValue("feather_barb_end", 0.9f);
        // An empty or reversed range becomes a very short one: start 0.5 with end 0.5 gives an end
        // of 0.501.
        if (!(barbEnd > barbStart))
            barbEnd = barbStart + 0.001f;
        tipStart = o.firstValue("feather_tip_start", 0.1f);
        tipEnd = o.firstValue("feather_tip_end", 0.9f);
        if (!(tipEnd > tipStart))
            tipEnd = tipStart + 0.001f;
        lengthVariationMult = o.firstValue("feather_barb_length_variation_mult", 1.0f);
        directionVariationMult = o.firstValue("feather_barb_direction_variation_mult", 1.0f);
        azimuthVariationMult = o.firstValue("feather_barb_azimuth_variation_mult", 1.0f);
        tearing = o.firstValue("feather_barb_tearing", 0.0f);
        tearCount = o.firstValue("feather_barb_tear_count", 10.0f);
        tearSize = o.firstValue("feather_barb_tear_size", 0.3f);
        tearSeed = o.firstValue("feather_barb_tear_seed", 1.0f);
        float const detailValue = o.firstValue("feather_barb_detail", 8.0f);
        // Clamping comes before the cast, so a huge value cannot overflow the int. The lower bound
        // of 2 keeps the divisor nd - 1 in Layout and writeRachis above zero.
        detail = std::isfinite(detailValue) ? static_cast<int>(std::clamp(detailValue, 2.0f, float(kMaxDetail))) : 8;
        projection = firstInt(o, "feather_projection_type", 0);
        // The parent's surface coordinates are taken only as a pair; with one of them missing both
        // stay 0.
        if (o.hasAttribute("parent_s") && o.hasAttribute("parent_t"))
        {
            parentS = o.firstValue("parent_s", 0.0f);
            parentT = o.firstValue("parent_t", 0.0f);
        }
        parentId = o.firstValue("parent_id", 0.0f);
        seed = o.firstValue("feather_seed", 0.0f);
        // The fallbacks are neutral. A density of 1 keeps every barb, because the draw compared
        // with it is below 1; widths and profile of 1 leave sizes unscaled; curvature, linearity
        // and the variations of 0 have no effect.
        densityCurve = rampOf(o, "feather_barb_density_curve", 1.0);
        curvature = rampOf(o, "feather_barb_curvature", 0.0);
        linearity = rampOf(o, "feather_barb_linearity", 0.0);
        barbWidth = rampOf(o, "feather_barb_width", 1.0);
        lengthVariation = rampOf(o, "feather_barb_length_variation", 0.0);
        directionVariation = rampOf(o, "feather_barb_direction_variation", 0.0);
        azimuthVariation = rampOf(o, "feather_barb_azimuth_variation", 0.0);
        rachisWidth = rampOf(o, "feather_rachii_width", 1.0);
        profile = rampOf(o, "feather_profile", 1.0);
    }
};

// Without a rest pose the current points stand in for it, the same choice featherToFibresObject
// makes for its view.
std::shared_ptr<ZK::Attribute<V3f>> restAttribute(ZK::GeoObject const& object)
{
    auto rest = object.getAttributeAs<V3f>("Pundef");
    return rest ? rest : object.getAttributeAs<V3f>("P");
}

bool finite(V3f const& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and dispatch

zkQuorFeather::zkQuorFeather(std::shared_ptr<ZK::GeoObject> object_, float rank_)
    : object(std::move(object_)), worldBox(ZK::GeoObject::emptyBox()), rank(rank_)
{
    // The custom flag and file name are read from the metadata once, here; generate relies on the
    // stored flag and does not look at the metadata again.
    if (object)
    {
        custom = object->getMetaDataBoolean("customFeatherGeometry", false);
        customFileName = object->getMetaDataString("customFeatherGeometryFileName", "");
    }
}

zkQuorFeather::~zkQuorFeather() = default;

// Answers an empty string when the rows can be used, otherwise a phrase written to follow the
// object's name. generate stops on any such phrase, so the generators can rely on these
// conditions.
std::string zkQuorFeather::checkRows(ZK::GeoObject const& object)
{
    auto P = object.getAttributeAs<V3f>("P");
    if (!P)
        return "has no \"P\"";
    auto const& points = P->readable(P->time());
    // The points are stored row after row, each row a third of the array: 12 points are three rows
    // of 4. Fewer than 6 would leave a row without a direction.
    if (points.size() < 6 || points.size() % 3 != 0)
        return "holds " + std::to_string(points.size()) +
               " points, which are not three rows of at least two points";
    auto rest = object.getAttributeAs<V3f>("Pundef");
    if (rest && rest->readable(rest->time()).size() != points.size())
        return "has a rest pose \"Pundef\" of another size than \"P\"";
    for (V3f const& p : points)
        if (!finite(p))
            return "has points that are not finite";
    if (rest)
        for (V3f const& p : rest->readable(rest->time()))
            if (!finite(p))
                return "has rest points that are not finite";
    return std::string();
}

// Checks the feather, builds the strands by the custom or the procedural route, then adds the
// feather's remaining attributes. An empty pointer means nothing was made; the reason is filled in
// when one is wanted, except for a missing object.
std::shared_ptr<ZK::GeoObject> zkQuorFeather::generate(float time, bool writeUvw, std::string* reason)
{
    if (!object)
        return nullptr;
    object->setSampleTime(time);
    if (custom && !customObject)
    {
        if (reason)
            *reason = "has no custom feather geometry";
        return nullptr;
    }
    // A problem with the rows takes precedence over a bad setting, so only one reason is reported
    // at a time.
    std::string problem = checkRows(*object);
    std::string const setting = firstNonFiniteSetting(*object, "feather_");
    if (problem.empty() && !setting.empty())
        problem = "has a setting \"" + setting + "\" that is not a finite number";
    if (!problem.empty())
    {
        if (reason)
            *reason = problem;
        return nullptr;
    }

    auto out = std::make_shared<ZK::GeoObject>(object->getName() + "_generated_feather", ZK::GeometryType::Fibres);
    out->setSampleTime(time);
    out->setXform(object->xform());
    if (custom)
        generateCustom(out, time);
    else
        generateProcedural(out, time, writeUvw);

    // Every other attribute, hidden ones too, shared as it is.
    for (auto const& [name, attribute] : object->attributes())
    {
        // Positions, normals and motion of the source describe its three rows, not the generated
        // strands, and the "feather_" settings have been used up. Whatever the generators have
        // already written wins through hasAttribute, which is why this loop must run after them.
        if (name == "ws" || name == "seed" || name == "P" || name == "Pundef" || name == "N" || name == "Nundef" ||
            name == "motion_offset" || name == "motion_rotation" || name.rfind("feather_", 0) == 0 ||
            out->hasAttribute(name))
            continue;
        out->addAttribute(name, attribute);
    }
    return out;
}

// Presents the feather as three strands of k vertices, so that GeoFibresFn can evaluate its rows
// as curves. The object must not be null. The view always has a "Pundef": a feather without a rest
// pose gets its "P" under that name.
std::shared_ptr<ZK::GeoObject> zkQuorFeather::featherToFibresObject(std::shared_ptr<ZK::GeoObject> const& object,
                                                                    float time)
{
    auto P = object->getAttribute("P");
    auto rest = object->getAttribute("Pundef");
    if (!object->getAttributeAs<V3f>("Pundef"))
        rest = P;
    auto view = std::make_shared<ZK::GeoObject>(object->getName() + "_fibresObject", ZK::GeometryType::Fibres);
    view->setSampleTime(time);
    view->addAttribute("P", P);
    view->addAttribute("Pundef", rest);

    auto positions = object->getAttributeAs<V3f>("P");
    std::size_t const count = positions ? positions->readable(positions->time()).size() : 0;
    // Each row gets a third of the points; checkRows has already refused counts that do not divide
    // by three on the way through generate.
    int const k = static_cast<int>(count / 3);
    auto numVertices = view->addAttribute<int>("numVertices", AT::Uniform, 0, AT::Static);
    numVertices->writable(numVertices->time()) = {k, k, k};
    auto strandu = view->addAttribute<float>("strandu", AT::Vertex, 0, AT::Static);
    std::vector<float>& u = strandu->writable(strandu->time());
    u.clear();
    u.reserve(static_cast<std::size_t>(3 * k));
    // Five points per row give a step of 0.25 and parameters 0, 0.25, 0.5, 0.75 and 1. A single
    // point per row gets a step of 0, which avoids dividing by zero.
    float const step = k > 1 ? 1.0f / static_cast<float>(k - 1) : 0.0f;
    for (int row = 0; row < 3; ++row)
    {
        float value = 0.0f;
        for (int i = 0; i < k; ++i)
        {
            u.push_back(value);
            // The parameter is a running sum, so with steps that floats cannot hold exactly the
            // last value may differ slightly from 1.
            value += step;
        }
    }
    return view;
}

// Takes the mesh point the feather is rooted at and carries it through the inverse of the
// feather's transform into the feather's own space. The object must be set when there is a mesh.
Imath::V3f zkQuorFeather::getLocalRootPosition() const
{
    // The cast turns a negative root index into a huge one, so this one comparison rejects indices
    // on both ends. The origin is the answer then, and also when there is no mesh.
    if (!meshFn || static_cast<std::size_t>(rootIndex) >= meshFn->m_positions.size())
        return V3f(0.0f);
    Imath::M44f const inverse = object->xform().inverse();
    V3f result;
    inverse.multVecMatrix(meshFn->m_positions[static_cast<std::size_t>(rootIndex)], result);
    return result;
}

// ---------------------------------------------------------------------------
// Procedural barbs

namespace
{

// The feather's rows as curves, current and at rest: the rachis in the
// middle and a vane edge on either side; and the rachis's lengths.
struct Rows
{
    RowCurve rachisP, rachisRest;
    // Index 0 is row 0 and index 1 is row 2, so a barb's side number can be used directly here, in
    // BarbPair::E and in Tear::side.
    RowCurve sideP[2], sideRest[2];
    float restLength, length;

    explicit Rows(ZK::GeoFibresFn const& fibres)
        : rachisP(fibres.getStrandAttributeAsCurve<V3f>(1, "P")),
          rachisRest(fibres.getStrandAttributeAsCurve<V3f>(1, "Pundef")),
          sideP{fibres.getStrandAttributeAsCurve<V3f>(0, "P"), fibres.getStrandAttributeAsCurve<V3f>(2, "P")},
          sideRest{fibres.getStrandAttributeAsCurve<V3f>(0, "Pundef"),
                   fibres.getStrandAttributeAsCurve<V3f>(2, "Pundef")},
          restLength(fibres.computeStrandLength(1, "Pundef")), length(fibres.computeStrandLength(1, "P"))
    {
    }
};

// How the barbs are laid out: barbs per side, vertices per strand, the
// width unit and the parameter step between vertices.
struct Layout
{
    int nb;
    int nd;
    float W;
    float du;

    Layout(Settings const& p, Rows const& rows)
    {
        // The count follows the rest length, so it does not change while the feather deforms. A
        // rest length of 5 with barbs from 0.25 to 0.75, spacing 0.01 and density 1 gives 250
        // barbs per side.
        float const barbsValue = rows.restLength * (p.barbEnd - p.barbStart) / p.spacing * p.density;
        // A count that is not finite leaves no barbs, only the rachis. Clamping before the cast
        // keeps the value within the range of int.
        nb = std::isfinite(barbsValue)
                 ? static_cast<int>(std::clamp(barbsValue, 0.0f, static_cast<float>(kMaxBarbsPerSide)))
                 : 0;
        nd = p.detail;
        // The width unit uses the current rachis length, unlike the count, so strands get wider as
        // the rachis stretches. With no barbs the divisor is held at 1.
        W = rows.length / static_cast<float>(std::max(nb, 1)) * (1.0f - p.spacing) * p.widthMult;
        du = 1.0f / static_cast<float>(nd - 1);
    }

    // Both sides plus the rachis: 250 barbs per side make 501 strands. It is the most that can be
    // written, as the density curve may drop some barbs.
    std::size_t strands() const { return 2 * static_cast<std::size_t>(nb) + 1; }
};

// The feather uvs: the rest positions projected onto the box of the rest
// pose in x and y, or the place along the rachis and across the vane.
struct Projection
{
    bool projected;
    float minX = FLT_MAX, maxX = -FLT_MAX, minY = FLT_MAX, maxY = -FLT_MAX;
    float invW, invH;

    Projection(ZK::GeoObject const& object, Settings const& p) : projected(p.projection != 0)
    {
        // The box spans the three rest rows only, so a barb vertex that bends beyond them gets a
        // uv outside 0 to 1.
        auto rest = restAttribute(object);
        for (V3f const& q : rest->readable(rest->time()))
        {
            minX = std::min(minX, q.x);
            maxX = std::max(maxX, q.x);
            minY = std::min(minY, q.y);
            maxY = std::max(maxY, q.y);
        }
        // An axis without extent gets a scale of 0, so its coordinate is 0 everywhere instead of a
        // division by zero. For x from 2 to 6 the scale is 0.25, and x = 3 maps to 0.25.
        invW = maxX < minX || !(maxX - minX > 0.0f) ? 0.0f : 1.0f / (maxX - minX);
        invH = minY > maxY || !(maxY - minY > 0.0f) ? 0.0f : 1.0f / (maxY - minY);
    }

    // The uv of a vertex at rest position ref, `u` and `v` where unprojected.
    void write(Output& o, V3f const& ref, float u, float v) const
    {
        // Each branch adds exactly one u and one v, so this is to be called once per vertex;
        // writeFeatherUvw depends on the two arrays having equal length.
        if (projected)
        {
            o.u->push_back((ref.x - minX) * invW);
            o.v->push_back((ref.y - minY) * invH);
        }
        else
        {
            o.u->push_back(u);
            o.v->push_back(v);
        }
    }
};

// The rachis strand, up to the last barb root.
void writeRachis(Settings const& p, Rows const& rows, Layout const& layout, V3f const& Nf,
                 Projection const& projection, Output& o)
{
    int const nd = layout.nd;
    for (int i = 0; i < nd; ++i)
    {
        // With 5 vertices and a barb end of 0.8 the parameters are 0, 0.2, 0.4, 0.6 and 0.8. The
        // same value is stored as "strandu", which therefore ends at the barb end and not at 1.
        float const t = static_cast<float>(i) / static_cast<float>(nd - 1) * p.barbEnd;
        V3f const ref = rows.rachisRest.getValue(t);
        o.P->push_back(rows.rachisP.getValue(t));
        o.Pref->push_back(ref);
        o.strandu->push_back(t);
        o.orientations->push_back(Nf);
        projection.write(o, ref, 0.5f, t);
        o.width->push_back(widthValue(p.rachisWidth.getValue(t) * layout.W));
    }
    // The first vertex is given as 0, which holds only because the rachis is written before any
    // barb. A feather part of 0 marks the rachis; barbs carry 1 or 2.
    o.strand(nd, rows.rachisP.getValue(0.0f), Nf, 0, rows.restLength, 0.0f, 0.0f, p.parentS, p.parentT,
             p.parentId);
}

// Tears along the vane edges, drawn from the parent's id and the tear seed.
std::vector<Tear> drawTears(Settings const& p)
{
    std::vector<Tear> tears;
    // The key is the parent id without its fraction, so ids 3.2 and 3.8 share a key. An id that is
    // not finite counts as 0.
    std::int32_t const key = static_cast<std::int32_t>(std::isfinite(p.parentId) ? p.parentId : 0.0f);
    XXH64_hash_t const hash = XXH64(&key, sizeof(key), static_cast<XXH64_hash_t>(seedOf(p.tearSeed + p.seed)));
    // Tears have a generator of their own, so changing their count or seed does not shift the
    // random draws of the barbs.
    Imath::Rand48 random(static_cast<unsigned long>(hash));
    float const countValue = p.tearCount * p.tearing;
    // One tear more than this count is drawn: count 10 with tearing 0.5 gives 6. With tearing 0 a
    // single tear of zero width remains, which moves nothing; a count of -1 or less gives none.
    int const tc = std::isfinite(countValue)
                       ? static_cast<int>(std::clamp(countValue, -1.0f, static_cast<float>(kMaxBarbsPerSide)))
                       : 0;
    float const tearSize = p.tearSize * p.tearing;
    for (int i = 0; i < tc + 1; ++i)
    {
        Tear tear;
        // The order of the three draws (centre, width, side) decides which tears a seed produces,
        // so it has to stay as it is.
        tear.centre = random.nextf();
        tear.halfWidth = static_cast<float>(tearSize * random.nextf() * 0.5);
        tear.side = static_cast<int>(random.nexti() % 2);
        tears.push_back(tear);
    }
    return tears;
}

// What the two barbs of one place along the vane share: that place f, their
// root on the rachis and the tip parameter tt, the rachis tangent, the
// direction across the vane and their cross product, current and at rest.
struct BarbPair
{
    // Here f runs from 0 to 1 over the barbs of a side, half is half the rachis width at f, and g
    // is how far the tips are pulled from the vane edge to the rachis.
    float f, half, tt, g;
    V3f rootP, rootRest;
    V3f E[2];
    // The cross products are perpendicular to both the rachis and the direction across the vane,
    // and give the barbs their bend direction and orientation. Inside this struct AT names such a
    // vector and hides the namespace alias.
    V3f T, AT, Trest, ATrest;

    BarbPair(Settings const& p, ZK::GeoFibresFn const& fibres, Rows const& rows, Layout const& layout, int k)
    {
        int const nb = layout.nb;
        // A lone barb sits at f = 0, which also avoids dividing by nb - 1 = 0.
        f = nb > 1 ? static_cast<float>(k) / static_cast<float>(nb - 1) : 0.0f;
        float const rw = static_cast<float>(p.rachisWidth.getValue(f) * layout.W);
        half = 0.5f * rw;
        // Roots and tips have separate ranges along the rachis, so barbs can slant. With a range
        // of 0.1 to 0.9, f = 0.5 lands at 0.5; the clamp keeps scene ranges beyond the curve's
        // ends on the curve.
        float const tb = std::clamp(p.barbStart + (p.barbEnd - p.barbStart) * f, 0.0f, 1.0f);
        tt = std::clamp(p.tipStart + (p.tipEnd - p.tipStart) * f, 0.0f, 1.0f);
        g = 0.0f;
        // Tips that reach past the last barb root are drawn in toward the rachis, which closes the
        // feather's tip. With barb end 0.8 and tip end 1, a tip at 0.9 gives x = 0.5 and g = 0.25.
        // The test also keeps the divisor above zero.
        if (p.tipEnd > p.barbEnd)
        {
            float const x = (tt - p.barbEnd) / (p.tipEnd - p.barbEnd);
            g = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x * x);
        }
        rootP = rows.rachisP.getValue(tb);
        rootRest = rows.rachisRest.getValue(tb);
        E[0] = rows.sideP[0].getValue(tt);
        E[1] = rows.sideP[1].getValue(tt);
        T = safeNormalized(fibres.strandTangent(1, tb, "P"));
        V3f const A = safeNormalized(E[1] - E[0]);
        AT = A % T;
        Trest = safeNormalized(fibres.strandTangent(1, tb, "Pundef"));
        V3f const Arest = safeNormalized(rows.sideRest[1].getValue(tt) - rows.sideRest[0].getValue(tt));
        ATrest = Arest % Trest;
    }
};

// A random direction inside the unit ball, drawn until one is found.
V3f drawInBall(Imath::Rand48& random, float& length)
{
    // Points are drawn in the cube from -1 to 1 until one falls inside the ball, so the number of
    // draws varies. The zero vector is rejected because the caller divides by the length; the
    // result itself is not normalised.
    V3f v;
    do
    {
        double r = random.nextf();
        v.x = static_cast<float>(r - (1.0 - r));
        r = random.nextf();
        v.y = static_cast<float>(r - (1.0 - r));
        r = random.nextf();
        v.z = static_cast<float>(r - (1.0 - r));
        length = v.length();
    } while (!(length > 0.0f && length <= 1.0f));
    return v;
}

// The parameter along the vane edge where a barb at tj ends, moved by the
// tears of its side.
float tornTipParameter(std::vector<Tear> const& tears, int side, float tj, float dLength, float restLength)
{
    float cU = 0.0f;
    for (Tear const& tear : tears)
    {
        if (tear.side != side)
            continue;
        // x is the distance from the tear's centre in half widths, so only barbs with |x| below 1
        // are touched. A tear of zero half width makes x infinite, and the max below turns that
        // into no shift.
        float const x = static_cast<float>((tj - tear.centre) / tear.halfWidth);
        float const sign = x < 0.0f ? -1.0f : 1.0f;
        float const w = tear.halfWidth * sign * std::max(0.0f, 1.0f - std::fabs(x));
        // Only positive shifts count: barbs past the centre move toward the tip and those before
        // it stay, which opens a gap. With centre 0.5, half width 0.1, tj 0.55 and length 2, w is
        // 0.05 and the shift 0.1. Overlapping tears add up.
        if (w * dLength > 0.0f)
            cU += w * dLength;
    }
    float const tpValue = (tj + cU) * restLength;
    return std::isfinite(tpValue) ? std::clamp(tpValue, 0.0f, 1.0f) : 0.0f;
}

// One barb of a pair, on side 0 or 1, with its random draws in the order the
// stored feathers were made with; a barb the density curve leaves out is
// drawn for but not written.
void writeBarb(Settings const& p, Rows const& rows, Layout const& layout, BarbPair const& pair, int side,
               std::vector<Tear> const& tears, Projection const& projection, Imath::Rand48& random, Output& o)
{
    float const tt = pair.tt;
    float const g = pair.g;
    float vLength = 0.0f;
    // This direction is needed only for a barb of almost no length, yet it is drawn for every
    // barb. Both sides of all barbs share one random stream, so making any draw conditional would
    // change all barbs after it.
    V3f const v = drawInBall(random, vLength);

    double const dv = p.directionVariation.getValue(tt) * p.directionVariationMult;
    // The draw is mapped to -1 to 1, so a variation of 1 moves the tip by at most 0.01 along the
    // edge. The ramps are still read at the unmoved tt.
    float const tj = static_cast<float>(tt + (2.0 * random.nextf() - 1.0) * dv * 0.009999999776482582);
    float const tp = tornTipParameter(tears, side, tj, (pair.E[side] - pair.rootP).length(), rows.restLength);

    // With g = 0 the tip lies on the vane edge, with g = 1 on the rachis at the same parameter.
    V3f const tipP = (1.0f - g) * rows.sideP[side].getValue(tp) + g * rows.rachisP.getValue(tp);
    V3f const tipRest = (1.0f - g) * rows.sideRest[side].getValue(tp) + g * rows.rachisRest.getValue(tp);

    double const pv = p.profile.getValue(tt);
    V3f B = tipP - pair.rootP;
    V3f Brest = tipRest - pair.rootRest;
    float lenB = B.length();
    float lenRest = Brest.length();
    // A barb whose tip meets its root has no usable direction, so a random unit vector and a tiny
    // length replace it, in both poses alike.
    if (lenB < 0.001f)
    {
        B = Brest = v / vLength;
        lenB = lenRest = 0.001f;
    }
    double const lv = p.lengthVariation.getValue(tt) * p.lengthVariationMult;
    // The random draw only shortens a barb when the variation is positive: a profile of 1,
    // variation 0.5 and draw 0.4 give 0.8.
    float const prof = static_cast<float>(pv * (1.0 - lv * random.nextf()));
    // The barb starts half a rachis width out from the centre line, so that half is taken off its
    // length. With lenB 2, prof 1 and half 0.1 the barb is 1.9 long and its tip still lies 2 from
    // the centre line.
    float const barbLength = lenB * prof - pair.half;

    // A variation of 1 turns the barb by up to a quarter turn either way about the rachis tangent.
    // The quaternions below take half the angle, and the same angle is used about the rest tangent
    // so both poses match.
    float const theta = static_cast<float>(p.azimuthVariation.getValue(tt) * (2.0 * random.nextf() - 1.0) *
                                           p.azimuthVariationMult * kPi * 0.5);
    float const halfAngle = theta * 0.5f;
    float const sinHalf = std::sin(halfAngle);
    float const cosHalf = std::cos(halfAngle);
    Imath::Quatf const q(cosHalf, sinHalf * safeNormalized(pair.T));
    Imath::Quatf const qRest(cosHalf, sinHalf * safeNormalized(pair.Trest));
    V3f const Bn = safeNormalized(rotate(q, B));
    V3f const Brn = safeNormalized(rotate(qRest, Brest));

    // The double cross product yields the direction perpendicular to the barb in the plane it
    // shares with the rachis tangent, pointing back toward the rachis root. The wave is added
    // along it.
    V3f const Nb = safeNormalized((pair.T % Bn) % Bn);
    V3f const Nrest = safeNormalized((pair.Trest % Brn) % Brn);
    V3f const root = pair.rootP + pair.half * Bn;
    V3f const tip = root + barbLength * Bn;
    V3f const rootR = pair.rootRest + pair.half * Brn;
    // Taken before this barb pushes a vertex, so it is the index of the barb's first vertex.
    int const first = static_cast<int>(o.P->size());

    float const lin = static_cast<float>(p.linearityMult * p.linearity.getValue(tt));
    // This test comes after the last draw, so a dropped barb uses up as many random numbers as a
    // kept one. A density of 0.25 keeps about a quarter of the barbs; a NaN keeps none.
    if (!(random.nextf() <= p.densityCurve.getValue(tp)))
        return;

    float const restLen = lenRest * prof - pair.half;
    V3f const tipR = rootR + restLen * Brn;
    double const curvature = p.curvature.getValue(tt);
    float u = 0.0f;
    for (int j = 0; j < layout.nd; ++j)
    {
        // The sine is zero at the tip (u = 1), and the factor u in c makes the wave zero at the
        // root. The barb's ends therefore stay in place whatever the linearity is.
        double const a = std::sin((1.0 - static_cast<double>(u)) * 2.0 * static_cast<double>(kPiF) * kNineTenthsF);
        float const b = std::sin(u * kPiF);
        float const c = static_cast<float>(a * 0.20000000298023224 * lin * u);
        // b is zero at both ends and 1 halfway, so the bend moves only the inside of the barb.
        // With curvature and multiplier 1, the middle is displaced by about 0.318 of the barb's
        // length.
        float const bend = static_cast<float>(curvature * b * p.curvatureMult * 0.31830987334251404);
        V3f const P = (1.0f - u) * root + u * tip + (barbLength * bend) * pair.AT + (barbLength * c) * Nb;
        V3f const ref = (1.0f - u) * rootR + u * tipR + (restLen * bend) * pair.ATrest + (restLen * c) * Nrest;
        o.P->push_back(P);
        o.Pref->push_back(ref);
        o.strandu->push_back(u);
        o.orientations->push_back(pair.AT);
        // Side 0 runs from 0.5 at the rachis to 0 at the edge and side 1 from 0.5 to 1, meeting
        // the rachis strand at 0.5. The other coordinate is the barb's place along the vane.
        projection.write(o, ref, side == 0 ? 0.5f * (1.0f - u) : 0.5f * u + 0.5f, pair.f);
        // A barb is never made wider than it is long, except where the floor in widthValue
        // applies; that floor also covers a negative length.
        o.width->push_back(widthValue(std::min(static_cast<double>(barbLength), p.barbWidth.getValue(u) * layout.W)));
        u += layout.du;
    }
    o.strand(layout.nd, root, pair.AT, first, barbLength, pair.f, static_cast<float>(side + 1), p.parentS,
             p.parentT, p.parentId);
}

// The feather uvs as one three-float attribute beside the two floats.
void writeFeatherUvw(ZK::GeoObject& out, Output const& o)
{
    if (o.u->size() != o.v->size())
        return;
    // Built from the finished "feather_u" and "feather_v" arrays, so it has to run after the last
    // strand is written. The third component is always 0.
    std::vector<V3f>* uvw = Output::add<V3f>(out, "feather_uvw", AT::Varying, AT::Static, o.u->size());
    for (std::size_t i = 0; i < o.u->size(); ++i)
        uvw->push_back(V3f((*o.u)[i], (*o.v)[i], 0.0f));
}

} // namespace

// Sets up the rows, layout and output, then writes the rachis and the barbs pair by pair. The
// rachis must come first because its first vertex is recorded as 0.
void zkQuorFeather::generateProcedural(std::shared_ptr<ZK::GeoObject> const& out, float time,
                                       bool writeUvw) const
{
    Settings const p(*object);
    auto view = featherToFibresObject(object, time);
    ZK::GeoFibresFn fibres(view, "P", "N");
    Rows const rows(fibres);
    Layout const layout(p, rows);
    Output o(*out, static_cast<std::size_t>(layout.nd) * layout.strands(), layout.strands());

    auto const& points = object->getAttributeAs<V3f>("P")->readable(object->getAttributeAs<V3f>("P")->time());
    V3f const Nf = safeNormalized(rows.sideP[0].getValue(0.5f) - rows.rachisP.getValue(0.5f)) %
                   safeNormalized(points[4] - points[0]);
    Projection const projection(*object, p);

    writeRachis(p, rows, layout, Nf, projection, o);
    std::vector<Tear> const tears = drawTears(p);
    // One stream, seeded from the parent's id and the feather's seed, serves all barbs. The loops
    // below therefore have to run in order, along the vane and then side 0 before side 1; running
    // them in parallel would change the result.
    Imath::Rand48 random(static_cast<unsigned long>(seedOf(p.parentId + p.seed)));
    for (int k = 0; k < layout.nb; ++k)
    {
        BarbPair const pair(p, fibres, rows, layout, k);
        for (int side = 0; side < 2; ++side)
            writeBarb(p, rows, layout, pair, side, tears, projection, random, o);
    }
    if (writeUvw)
        writeFeatherUvw(*out, o);
}

// ---------------------------------------------------------------------------
// Custom feathers

void zkQuorFeather::generateCustom(std::shared_ptr<ZK::GeoObject> const& out, float time)
{
    if (!customObject)
        return;
    auto customP = customObject->getAttributeAs<V3f>("P");
    // Holds three coordinates per point of the custom geometry: x is the place across the vane
    // from 0 to 1 with the rachis at 0.5, y the place along the rows, z the height off the vane.
    auto deformation = customObject->getAttributeAs<V3f>("CustomDeformationData");
    auto P = out->addAttribute<V3f>("P", AT::Vertex, 0, AT::Dynamic);
    std::vector<V3f>& points = P->writable(P->time());
    // The points are copied, so bending them leaves the custom object's own positions unchanged.
    points = customP ? customP->readable(customP->time()) : std::vector<V3f>();
    std::vector<V3f> const* data = deformation ? &deformation->readable(deformation->time()) : nullptr;
    // Points without template coordinates cannot be placed on the feather.
    if (!data || data->size() < points.size())
        points.clear();

    auto view = featherToFibresObject(object, time);
    ZK::GeoFibresFn fibres(view, "P", "N");
    RowCurve const rows[3] = {fibres.getStrandAttributeAsCurve<V3f>(0, "P"),
                              fibres.getStrandAttributeAsCurve<V3f>(1, "P"),
                              fibres.getStrandAttributeAsCurve<V3f>(2, "P")};

    if (!points.empty())
    {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, points.size(), 1),
                          [&](tbb::blocked_range<std::size_t> const& range) {
                              // Each task writes only the points of its own range and just reads
                              // the rows and template coordinates, so no locking is needed.
                              for (std::size_t a = range.begin(); a != range.end(); ++a)
                              {
                                  V3f const uvh = (*data)[a];
                                  float const u = uvh.x;
                                  float const v = uvh.y;
                                  V3f position[3];
                                  V3f tangent[3];
                                  for (int i = 0; i < 3; ++i)
                                  {
                                      position[i] = rows[i].getValue(v);
                                      // The row's direction is taken between two points 0.05
                                      // either side of v. The limits at 0 and 1 make it one-sided
                                      // at the ends: at v = 0 it spans 0 to 0.05.
                                      tangent[i] = safeNormalized(rows[i].getValue(std::min(1.0f, v + 0.05f)) -
                                                                  rows[i].getValue(std::max(0.0f, v - 0.05f)));
                                  }
                                  // Picks four control rows for the half the point lies in: rows
                                  // 0, 0, 1, 2 between side 0 and the rachis, rows 0, 1, 2, 2
                                  // beyond it. The outer row is repeated where there is no further
                                  // neighbour. s restarts in each half, so u = 0.25 and u = 0.75
                                  // both give 0.5.
                                  int const c[4] = {u < 0.5f ? 0 : 0, u < 0.5f ? 0 : 1, u < 0.5f ? 1 : 2, 2};
                                  float const s = u < 0.5f ? 2.0f * u : 2.0f * (u - 0.5f);
                                  V3f const base = ZK::cubicInterpolate(position[c[0]], position[c[1]],
                                                                        position[c[2]], position[c[3]], s);
                                  V3f const Tn = safeNormalized(ZK::cubicInterpolate(
                                      tangent[c[0]], tangent[c[1]], tangent[c[2]], tangent[c[3]], s));
                                  V3f const An = safeNormalized(ZK::cubicInterpolateTangent(
                                      position[c[0]], position[c[1]], position[c[2]], position[c[3]], s));
                                  V3f const Nn = safeNormalized(Tn % An);
                                  Imath::Quatf q1, q2, q3;
                                  // The rotation is built in three turns: z onto the normal, then
                                  // the turned y onto the tangent along the feather, then the
                                  // turned x onto the direction across. Each turn starts from the
                                  // result of the one before, so the product order q3 * q2 * q1
                                  // matters.
                                  q1.setRotation(V3f(0.0f, 0.0f, 1.0f), Nn);
                                  V3f const Y1 = rotate(q1, V3f(0.0f, 1.0f, 0.0f));
                                  q2.setRotation(Y1, Tn);
                                  Imath::Quatf const q21 = q2 * q1;
                                  V3f const X2 = rotate(q21, V3f(1.0f, 0.0f, 0.0f));
                                  q3.setRotation(X2, An);
                                  Imath::Quatf const R = q3 * q21;
                                  // The base point already accounts for the template's x and y, so
                                  // only the height is turned and added.
                                  V3f placed = base + rotate(R, V3f(0.0f, 0.0f, uvh.z));
                                  // Degenerate rows can give a rotation that is not finite. The
                                  // point then falls back to its place on the vane without height,
                                  // or to the origin if that is not finite either.
                                  points[a] = finite(placed) ? placed : (finite(base) ? base : V3f(0.0f));
                              }
                          });
    }

    // The custom geometry supplies everything but the positions, including its topology. This runs
    // before generate adds the feather's own attributes, so on a shared name the custom geometry's
    // attribute is kept.
    for (auto const& [name, attribute] : customObject->attributes())
    {
        if (name == "ws" || name == "seed" || name == "P" || out->hasAttribute(name))
            continue;
        out->addAttribute(name, attribute);
    }
}
