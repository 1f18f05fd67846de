// Braid generation: the woven braid strands and the fibres laid along them.
#include "feathers/zkQuorBraidFn.h"
#include "feathers/zkQuorObjectSettings.h"

#include "geometry/zkAttribute.h"
#include "geometry/zkGeoObject.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "geometry/zkRampCurve.h"
#include "strands/zkQuorStrand.h"

#include <Imath/ImathMatrix.h>
#include <Imath/ImathQuat.h>
#include <Imath/ImathRandom.h>
#include <Imath/ImathVec.h>
#include <KSeExpr/Curve.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <xxhash.h>

#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

namespace
{

using V3f = Imath::V3f;
using M33f = Imath::M33f;
using Curve = KSeExpr::Curve<double>;
namespace AT = ZK::AttributeTypes;

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPiThirds = 2.0943951023931953;
// Fibres per parallel task: each fibre walks its whole length.
constexpr std::size_t kFibreGrain = 8;

// The braid's description, read once before anything is generated.
struct BraidParameters
{
    Curve profile;
    Curve rotation;
    Curve width;
    float diameter = 1.0f;
    float phase = 10.0f;
    float lengthVariation = 0.3f;
    float stepSize = 0.3f;
    float density = 1.0f;
    float curveWidth = 0.02f;
    float seed = 0.0f;
    V3f up{0.0f, 1.0f, 0.0f};
};

// The placement of the braid on its surface and its rest centre line.
struct BraidFrame
{
    M33f rotation;      // root frame M (identity without a surface)
    float s = 0.0f;
    float t = 0.0f;
    V3f restRoot{0.0f}; // R0
    V3f offset{0.0f};   // first point of "P" - R0
};

// Fibre counts: F fibres of n vertices each.
struct FibreCounts
{
    std::size_t fibres = 0;
    std::size_t steps = 0;
    float du = 0.0f;
};

bool fail(std::string* reason, std::string const& text)
{
    if (reason)
        *reason = text;
    return false;
}

// A ramp attribute that exists and has at least one control point.
std::shared_ptr<ZK::Attribute<V3f>> rampAttribute(ZK::GeoObject const& object, char const* name)
{
    auto ramp = object.getAttributeAs<V3f>(name);
    if (!ramp || ramp->readable(ramp->time()).empty())
        return nullptr;
    return ramp;
}

bool readParameters(ZK::GeoObject const& object, BraidParameters& p, std::string* reason)
{
    std::string const setting = firstNonFiniteSetting(object, "braid_");
    if (!setting.empty())
        return fail(reason, "the braid's \"" + setting + "\" is not a finite number");
    auto profile = rampAttribute(object, "braid_profile");
    auto rotation = rampAttribute(object, "braid_rotation");
    auto width = rampAttribute(object, "braid_curve_width_ramp");
    if (!profile)
        return fail(reason, "the braid has no \"braid_profile\" ramp");
    if (!rotation)
        return fail(reason, "the braid has no \"braid_rotation\" ramp");
    if (!width)
        return fail(reason, "the braid has no \"braid_curve_width_ramp\" ramp");
    p.profile = ZK::rampToCurveWithScalar(profile, object.getAttributeAs<float>("braid_profile_scalar"));
    p.rotation = ZK::rampToCurveWithScalar(rotation, object.getAttributeAs<float>("braid_rotation_scalar"));
    p.width = ZK::rampToCurve(width);

    p.diameter = object.firstValue("braid_diameter", 1.0f);
    p.phase = object.firstValue("braid_phase", 10.0f);
    // A variation outside [0, 1] would give fibres of negative length.
    float const variation = object.firstValue("braid_length_variation", 0.3f);
    p.lengthVariation = variation > 0.0f ? std::min(variation, 1.0f) : 0.0f;
    p.stepSize = object.firstValue("braid_step_size", 0.3f);
    p.density = object.firstValue("braid_density", 1.0f);
    p.curveWidth = object.firstValue("braid_curve_width", 0.02f);
    p.seed = object.firstValue("braid_seed", 0.0f);
    if (auto up = object.getAttributeAs<V3f>("braid_upvector"))
    {
        auto const& values = up->readable(up->time());
        if (!values.empty())
            p.up = values[0];
    }
    if (!(p.stepSize > 0.0f))
        return fail(reason, "the braid's \"braid_step_size\" must be greater than 0");
    return true;
}

// The current centre line and the rest one ("Pundef", else the earliest
// sample of "P").
bool readCentreLines(ZK::GeoObject const& object, std::vector<V3f>& current, std::vector<V3f>& rest,
                     std::string* reason)
{
    auto P = object.getAttributeAs<V3f>(ZK::GeoObject::kPositions);
    if (!P || P->readable(P->time()).empty())
        return fail(reason, "the braid has no centre line (\"P\" is missing or empty)");
    current = P->readable(P->time());
    if (auto Pundef = object.getAttributeAs<V3f>("Pundef"))
        rest = Pundef->readable(Pundef->time());
    else
        rest = P->readable(-FLT_MAX);
    if (rest.size() != current.size())
        return fail(reason, "the braid's rest pose \"Pundef\" has " + std::to_string(rest.size()) +
                                " points where \"P\" has " + std::to_string(current.size()));
    return true;
}

// Root frame and surface coordinates from the closest facing triangle of the
// mesh; the identity and (0, 0) without one.
void findRootFrame(zkQuorStrand& rest, ZK::GeoTriMeshFn* mesh, BraidFrame& frame)
{
    frame.rotation.makeIdentity();
    if (!mesh || !mesh->isValid())
        return;
    // The corner frames are built once per function set; a caller may hand
    // over one that has not built them yet.
    mesh->buildTransforms();
    V3f direction = rest.vinterpolateAtParam(0.0f).normalized();
    V3f closest, normal, bary;
    int face = -1;
    if (!mesh->closestPoint(frame.restRoot, closest, normal, bary, face, &direction) || face < 0 ||
        static_cast<std::size_t>(face) >= mesh->numTriangles())
        return;
    ZK::Triangle const& triangle = mesh->m_triangles[static_cast<std::size_t>(face)];
    M33f blend(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    for (int c = 0; c < 3; ++c)
    {
        blend += triangle.m_cornerRotations[c] * bary[c];
        frame.s += bary[c] * triangle.m_u[c];
        frame.t += bary[c] * triangle.m_v[c];
    }
    frame.rotation = blend;
}

// Carries an up vector along a strand: at its first point it is made
// perpendicular to the tangent T, further on it turns with the tangent (by the
// shortest rotation from the previous tangent), without renormalising.
//
// An up vector along the tangent (or of zero length) has no perpendicular
// part and would leave the weave or the fibres without an offset; the axis
// most across the tangent stands in for it then.
void transportUp(V3f& up, V3f& previous, V3f const& T, bool first)
{
    if (first)
    {
        V3f across = T.cross(up.cross(T));
        if (across == V3f(0.0f) && T != V3f(0.0f))
        {
            V3f const a(std::fabs(T.x), std::fabs(T.y), std::fabs(T.z));
            V3f const axis = a.x <= a.y && a.x <= a.z ? V3f(1, 0, 0) : (a.y <= a.z ? V3f(0, 1, 0) : V3f(0, 0, 1));
            across = T.cross(axis.cross(T));
        }
        up = across.normalized();
    }
    else
    {
        Imath::Quatf turn;
        turn.setRotation(previous, T);
        up = turn.rotateVector(up);
    }
    previous = T;
}

// Weaves the three braid strands around the rest-frame centre line.
void weaveStrands(std::vector<V3f> const& centre, zkQuorStrand const& rest, BraidParameters const& p,
                  std::array<zkQuorStrand, 3>& strands)
{
    std::size_t const count = centre.size();
    std::vector<V3f> woven(count);
    for (int k = 0; k < 3; ++k)
    {
        zkQuorStrand& strand = strands[static_cast<std::size_t>(k)];
        V3f U = p.up;
        V3f previous(0.0f);
        for (std::size_t j = 0; j < count; ++j)
        {
            float const u = rest.arcLengths[j] / rest.length;
            V3f const T = strand.vinterpolateAtParam(u);
            transportUp(U, previous, T, j == 0);
            V3f const Bn = U.cross(T).normalized();
            float const phi = static_cast<float>(double(p.phase) * p.rotation.getValue(u) +
                                                 (double(k) / 3.0) * kTwoPiThirds);
            float const a = p.diameter * static_cast<float>(p.profile.getValue(u)) * 0.25f;
            float const s1 = static_cast<float>(std::sin(kPi * double(phi)));
            float const s2 = static_cast<float>(std::sin(2.0 * kPi * double(phi)));
            woven[j] = centre[j] + (U * s1 + Bn * s2) * a;
        }
        strand.setAllRawPositions(woven);
        strand.prepareCurve();
    }
}

bool countFibres(float density, float restLength, BraidParameters const& p, FibreCounts& counts,
                 std::string* reason)
{
    double const radiusTerm = kPi * double(p.diameter) * 0.5;
    double const fibres = std::trunc(double(density) * double(p.density) * radiusTerm * radiusTerm);
    // The count of two floats, divided as floats.
    double const steps = std::trunc(double(restLength / p.stepSize));
    // Fewer than two steps would leave a fibre without a direction.
    double const n = steps >= 2.0 ? steps : 2.0;
    double const f = fibres >= 1.0 ? fibres : 1.0;
    if (f * n > double(INT_MAX))
        return fail(reason, "the braid would need more than " + std::to_string(INT_MAX) +
                                " fibre vertices; lower its density or raise its step size");
    counts.fibres = static_cast<std::size_t>(f);
    counts.steps = static_cast<std::size_t>(n);
    counts.du = 1.0f / static_cast<float>(counts.steps - 1);
    return true;
}

// The random stream of fibre i.
Imath::Rand48 fibreRandom(std::size_t i, float seed)
{
    std::int32_t const key = static_cast<std::int32_t>(static_cast<std::uint32_t>(i) * 125u);
    // Seeds beyond the 64-bit range (or not numbers) have no truncation.
    std::int64_t const seedValue =
        (seed > -9.2e18f && seed < 9.2e18f) ? static_cast<std::int64_t>(seed) : std::int64_t(0);
    XXH64_hash_t const hash = XXH64(&key, sizeof(key), static_cast<XXH64_hash_t>(seedValue));
    return Imath::Rand48(static_cast<unsigned long>(hash));
}

// The output arrays, sized for every fibre; fibre i owns vertices
// i * steps to (i + 1) * steps - 1.
struct FibreArrays
{
    V3f* P;
    float* strandu;
    V3f* orientations;
    float* width;
    V3f* Pundef;
    int* numVertices;
    float* id;
    float* length;
    V3f* N;
    V3f* Nundef;
    float* s;
    float* t;
    int* rootID;
    V3f* motionOffset;
    float* motionRotation;
};

template <typename T>
T* sized(ZK::GeoObject& out, char const* name, AT::DetailType detail, AT::TemporalType temporal,
         std::size_t count)
{
    auto attribute = out.addAttribute<T>(name, detail, 0, temporal);
    auto& values = attribute->writable(attribute->time());
    values.resize(count);
    return values.data();
}

FibreArrays allocate(ZK::GeoObject& out, FibreCounts const& counts)
{
    std::size_t const F = counts.fibres;
    std::size_t const V = counts.fibres * counts.steps;
    FibreArrays a{};
    a.P = sized<V3f>(out, "P", AT::Vertex, AT::Dynamic, V);
    a.Pundef = sized<V3f>(out, "Pundef", AT::Uniform, AT::Static, F);
    a.numVertices = sized<int>(out, "numVertices", AT::Uniform, AT::Static, F);
    a.id = sized<float>(out, "id", AT::Uniform, AT::Static, F);
    a.strandu = sized<float>(out, "strandu", AT::Vertex, AT::Static, V);
    a.length = sized<float>(out, "length", AT::Uniform, AT::Static, F);
    a.N = sized<V3f>(out, "N", AT::Uniform, AT::Dynamic, F);
    a.Nundef = sized<V3f>(out, "Nundef", AT::Uniform, AT::Static, F);
    a.s = sized<float>(out, "s", AT::Uniform, AT::Static, F);
    a.t = sized<float>(out, "t", AT::Uniform, AT::Static, F);
    a.width = sized<float>(out, "width", AT::Varying, AT::Static, V);
    a.orientations = sized<V3f>(out, "orientations", AT::Vertex, AT::Static, V);
    a.rootID = sized<int>(out, "rootID", AT::Uniform, AT::Static, F);
    a.motionOffset = sized<V3f>(out, "motion_offset", AT::Uniform, AT::Static, F);
    a.motionRotation = sized<float>(out, "motion_rotation", AT::Uniform, AT::Static, F * 9);
    return a;
}

// Lays fibres [begin, end) along the braid strands.
void layFibres(std::size_t begin, std::size_t end, std::array<zkQuorStrand, 3>& strands, BraidParameters const& p,
               BraidFrame const& frame, FibreCounts const& counts, float restLength, FibreArrays const& out)
{
    // The curves are evaluated through copies of this task's own.
    Curve const profile = p.profile;
    Curve const width = p.width;

    Imath::Quatf q0;
    q0.setRotation(V3f(0.0f, 1.0f, 0.0f), V3f(0.57735f, 0.57735f, 0.57735f));
    V3f const V0 = q0.rotateVector(p.up);
    std::size_t const n = counts.steps;
    float const reach = 0.25f * p.diameter;

    for (std::size_t i = begin; i < end; ++i)
    {
        Imath::Rand48 random = fibreRandom(i, p.seed);
        zkQuorStrand& strand = strands[random.nexti() % 3];
        float const theta = static_cast<float>(2.0 * kPi * random.nextf());
        float const halfCos = std::cos(theta / 2);
        float const halfSin = std::sin(theta / 2);
        float const rho = static_cast<float>(random.nextf());
        float const lambda =
            (1.0f - p.lengthVariation) + p.lengthVariation * static_cast<float>(random.nextf());

        std::size_t const first = i * n;
        V3f V = V0;
        V3f previous(0.0f);
        for (std::size_t j = 0; j < n; ++j)
        {
            float const u = static_cast<float>(j) * counts.du * lambda;
            V3f const T = strand.vinterpolateAtParam(u);
            transportUp(V, previous, T, j == 0);
            V3f const W = V.cross(T).normalized();
            // The turn by theta about T (Quatf::setAxisAngle, with the sine
            // and cosine of the fibre's half angle worked out once).
            Imath::Quatf const spin(halfCos, T.normalized() * halfSin);
            V3f const D = spin.rotateVector(W);
            float const radius = reach * static_cast<float>(profile.getValue(u)) * rho;
            float w = p.curveWidth * static_cast<float>(width.getValue(u));
            if (!(w >= 0.0001f))
                w = 0.0001f;

            std::size_t const v = first + j;
            out.P[v] = strand.interpolateAtParam(u) + D * radius;
            out.strandu[v] = u;
            out.orientations[v] = D;
            out.width[v] = w;
        }

        out.Pundef[i] = frame.restRoot;
        out.numVertices[i] = static_cast<int>(n);
        out.N[i] = V3f(0.0f, 1.0f, 0.0f);
        out.Nundef[i] = V3f(0.0f, 1.0f, 0.0f);
        out.length[i] = lambda * restLength;
        out.s[i] = frame.s;
        out.t[i] = frame.t;
        out.id[i] = static_cast<float>(i);
        out.rootID[i] = static_cast<int>(first);
        out.motionOffset[i] = frame.offset;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                out.motionRotation[i * 9 + static_cast<std::size_t>(r * 3 + c)] = frame.rotation[r][c];
    }
}

} // namespace

zkQuorBraidFn::zkQuorBraidFn(std::shared_ptr<ZK::GeoObject> braid) : object(std::move(braid)) {}

namespace
{

// Everything the fibres are laid along: the braid's description, its root
// frame and the three woven strands.
struct Braid
{
    BraidParameters parameters;
    BraidFrame frame;
    float restLength = 0.0f;
    std::array<zkQuorStrand, 3> strands;
};

bool prepareBraid(ZK::GeoObject& object, float time, ZK::GeoTriMeshFn* mesh, Braid& braid, std::string* reason)
{
    object.setSampleTime(time);
    std::vector<V3f> current, restLine;
    if (!readParameters(object, braid.parameters, reason) || !readCentreLines(object, current, restLine, reason))
        return false;

    zkQuorStrand rest;
    rest.setAllRawPositions(restLine);
    braid.restLength = rest.length;
    if (!(braid.restLength > 0.0f))
        return fail(reason, "the braid's centre line has no length");
    braid.frame.restRoot = restLine[0];
    braid.frame.offset = current[0] - braid.frame.restRoot;
    findRootFrame(rest, mesh, braid.frame);

    // The current centre line brought into the rest frame.
    M33f const inverse = braid.frame.rotation.inverse();
    std::vector<V3f> centre(current.size());
    centre[0] = braid.frame.restRoot;
    for (std::size_t m = 1; m < current.size(); ++m)
        centre[m] = braid.frame.restRoot + (current[m] - current[0]) * inverse;

    for (zkQuorStrand& strand : braid.strands)
        strand.setAllRawPositions(centre);
    weaveStrands(centre, rest, braid.parameters, braid.strands);
    return true;
}

} // namespace

bool zkQuorBraidFn::weave(float time, std::shared_ptr<ZK::GeoTriMeshFn> mesh,
                          std::array<std::vector<Imath::V3f>, 3>& strands, std::string* reason)
{
    if (!object)
        return fail(reason, "there is no braid object");
    Braid braid;
    if (!prepareBraid(*object, time, mesh.get(), braid, reason))
        return false;
    for (std::size_t k = 0; k < 3; ++k)
        strands[k] = braid.strands[k].positions;
    return true;
}

std::shared_ptr<ZK::GeoObject> zkQuorBraidFn::generate(float density, float time,
                                                       std::shared_ptr<ZK::GeoTriMeshFn> mesh, std::string* reason)
{
    if (!object)
    {
        fail(reason, "there is no braid object");
        return nullptr;
    }
    Braid braid;
    FibreCounts counts;
    if (!prepareBraid(*object, time, mesh.get(), braid, reason) ||
        !countFibres(density, braid.restLength, braid.parameters, counts, reason))
        return nullptr;

    auto out = std::make_shared<ZK::GeoObject>(object->getName() + "_generated_braid", ZK::GeometryType::Fibres);
    out->setSampleTime(time);
    out->setXform(object->xform());
    FibreArrays arrays;
    try
    {
        arrays = allocate(*out, counts);
    }
    catch (std::bad_alloc const&)
    {
        fail(reason, "not enough memory for the braid's " + std::to_string(counts.fibres) + " fibres of " +
                         std::to_string(counts.steps) + " vertices");
        return nullptr;
    }

    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, counts.fibres, kFibreGrain),
        [&](tbb::blocked_range<std::size_t> const& range) {
            layFibres(range.begin(), range.end(), braid.strands, braid.parameters, braid.frame, counts,
                      braid.restLength, arrays);
        },
        tbb::auto_partitioner());
    return out;
}
