// The per-fibre work of the Clumping node: assignment of each fibre to a
// clump and the pull of its vertices toward the clump's curve, done in the
// fibre's reference placement, where the clump curves live.

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

#include <Imath/ImathQuat.h>

#include "foundation/zkConvert.h"
#include "framework/zkQuorParameterQuery.h"
#include "nodes/zkQuorNodeSupport.h"
#include "geometry/zkGeoObject.h"
#include "nodes/zkQuorClumping.h"
#include "nodes/zkQuorClumpingParameters.h"
#include "geometry/zkStrandLayout.h"

namespace
{

using V3f = Imath::V3f;
using Quatf = Imath::Quatf;
using Clumps = zkQuorClumping::Clumps;
using ClumpTables = zkQuorClumping::ClumpTables;
using ClumpCurve = zkQuorClumping::ClumpCurve;

constexpr std::size_t kMaxPartingCandidates = 64;

// The axis the flattening plane starts from: perpendicular to t, preferring x.
V3f flatAxis(V3f const& t)
{
    V3f e0 = (t % V3f(1.0f, 0.0f, 0.0f)).normalized();
    if (e0 != V3f(0.0f))
        return e0;
    V3f axis(1.0f, 0.0f, 0.0f);
    float smallest = std::fabs(t.x);
    if (std::fabs(t.y) <= smallest)
    {
        axis = V3f(0.0f, 1.0f, 0.0f);
        smallest = std::fabs(t.y);
    }
    if (smallest > std::fabs(t.z))
        axis = V3f(0.0f, 0.0f, 1.0f);
    return (t % axis).normalized();
}

// u remapped by the attraction bias: u^(ln(0.5 (1 - g)) / ln 0.5). The bias
// is held to [-1, 1], where the base stays in [0, 1].
float biasedParameter(float u, float bias)
{
    float const g = std::clamp(bias, -1.0f, 1.0f);
    if (!(std::fabs(g) * FLT_EPSILON < std::fabs(g)))
        return u;
    float const x = std::max(u, 0.0f);
    return std::pow(0.5f * (1.0f - g), std::log(x) / -0.6931472f);
}


// What the engine reads once per call: the node-wide switches and the clumps.
struct EngineSetup
{
    ZK::ParameterReader const& q;
    ZK::Clumping::Parameters const& params;
    zkQuorNode::DataBlock& block;
    Clumps const& clumps;
    ClumpTables const& tables;
    std::vector<float> const* partRegion;   // the fibres' part regions when parting is obeyed
    std::size_t candidates;                 // clumps asked for per fibre
    int selection;                          // "clumpSelection"
    int lengthHandling;                     // "lengthHandling"
    bool opposing;                          // "enableOpposingAttraction"
};

// The clump fibre i joins, or false when it joins none: the nearest clump
// centre to its rest root, subject to the clump selection, or with parting
// the nearest of the first candidates in the fibre's own part region.
bool chooseClump(EngineSetup const& setup, ZK::StrandLayout const& fibres, std::size_t i,
                 ZK::StrandSlice const& strand, std::size_t& clump)
{
    std::array<std::size_t, kMaxPartingCandidates> nearest{};
    std::array<float, kMaxPartingCandidates> distance{};
    V3f const root = fibres.restRoot(i, strand);
    std::size_t const found =
        setup.clumps.tree->index()->knnSearch(root.getValue(), setup.candidates, nearest.data(), distance.data());
    if (found == 0)
        return false;
    float const d = std::sqrt(distance[0]);
    int const selection = setup.selection;
    if (selection == ZK::Clumping::kByFibreLength && d > fibres.length(i, strand))
        return false;
    if (selection == ZK::Clumping::kWithinRadius && d > setup.q(setup.params.clumpSize))
        return false;

    clump = nearest[0];
    if (setup.partRegion)
    {
        auto const region = static_cast<std::int16_t>(ZK::truncateToInt((*setup.partRegion)[i]));
        for (std::size_t h = 0; h < found; ++h)
            if (setup.tables.partRegions[nearest[h]] == region)
            {
                clump = nearest[h];
                break;
            }
    }
    return true;
}

// A fibre longer than its clump is scaled down to the clump's length, segment
// by segment (unless its weight keeps it as it is).
void conformLength(EngineSetup const& setup, float rho, float clumpLength, V3f* P, std::size_t n)
{
    if (setup.lengthHandling != ZK::Clumping::kConformIfLonger)
        return;
    if (setup.q(setup.params.obeyWeight))
    {
        float const w = std::min(1.0f, setup.q(setup.params.weight));
        if (!(w - setup.q(setup.params.weightRandom) * w * rho > 0.0f))
            return;
    }
    if (!(clumpLength > 0.0f))
        return;
    float const lambda = ZK::polylineLength(P, n);
    if (!(lambda > clumpLength))
        return;
    float const scale = clumpLength / lambda;
    V3f previous = P[0];
    for (std::size_t j = 1; j < n; ++j)
    {
        V3f const segment = P[j] - previous;
        previous = P[j];
        P[j] = P[j - 1] + segment.normalized() * (segment.length() * scale);
    }
}

// The fibre in its reference placement (r_A) and its segment lengths there (r_ell).
void referenceShape(V3f const* P, std::size_t n, Imath::M33f const& M, V3f const& o, std::vector<V3f>& r_A,
                    std::vector<float>& r_ell)
{
    V3f const R = P[0];
    r_A.resize(n);
    r_ell.resize(n);
    r_A[0] = R + o;
    r_ell[0] = 0.0f;
    for (std::size_t j = 1; j < n; ++j)
    {
        r_A[j] = (P[j] - R) * M + R + o;
        r_ell[j] = (r_A[j] - r_A[j - 1]).length();
    }
}

// Pulls every vertex after the root toward the clump curve at its arc
// length: its offset from the curve is turned (rotation, twist), flattened,
// shrunk by the attraction profile, and blended in by the fibre's weight.
void pullTowardClump(EngineSetup const& setup, ZK::StrandLayout const& fibres, ZK::StrandSlice const& strand,
                     std::size_t clump, float rho, std::vector<float> const& ell, std::vector<V3f>& A)
{
    ZK::ParameterReader const& q = setup.q;
    ZK::Clumping::Parameters const& params = setup.params;
    ClumpCurve const* const curve = &setup.tables.curves[clump];
    float const clumpLength = setup.clumps.lengths[clump];
    float const clumpWeight = setup.tables.weights[clump];
    float const clumpRandom = setup.tables.random[clump];
    bool const opposing = setup.opposing;
    float sigma = 0.0f;
    for (std::size_t j = 1; j < strand.count; ++j)
    {
        setup.block.updateParametersVertexIndex(static_cast<int>(strand.root + j));
        float u = fibres.strandu(strand, j);
        sigma += ell[j];

        V3f const p = zkQuorClumping::interpolateCurvePosition(curve, clumpLength, sigma);
        V3f const t = zkQuorClumping::interpolateCurveTangent(curve, clumpLength, sigma);
        V3f const tHat = t.normalized();
        V3f const delta = A[j] - p;

        float const rotationTurns = q(params.rotation);
        float const twistTurns = q(params.twist);
        float const a = rotationTurns - rotationTurns * q(params.rotationRandom) * clumpRandom;
        float const b = twistTurns - twistTurns * q(params.twistRandom) * clumpRandom;
        float const alpha = static_cast<float>(static_cast<double>(2.0f * a) * M_PI) * 0.5f;
        float const beta = static_cast<float>(static_cast<double>(u) * (static_cast<double>(2.0f * b) * M_PI)) * 0.5f;
        Quatf const qr(std::cos(alpha), tHat * std::sin(alpha));
        Quatf const qt(std::cos(beta), tHat * std::sin(beta));

        V3f const twisted = ZK::rotate(qt, delta);
        V3f const e = ZK::rotate(qt, ZK::rotate(qr, flatAxis(t)));
        float const f = opposing ? std::fabs(twisted.normalized().dot(e)) : 0.0f;

        float const flatness = q(params.flatness);
        float const phi = flatness * (1.0f - q(params.flatnessRandom) * clumpRandom);
        V3f offset = (twisted - e * twisted.dot(e)) * phi + twisted * (1.0f - phi);

        u = biasedParameter(u, q(params.attractionBias));
        float const m = q(params.opposingAttraction) * f + (1.0f - f) * q(params.attraction);
        float const kappa = (q(params.attractionTip) * u + (1.0f - u) * q(params.attractionBase)) * m;
        if (kappa > 0.0f)
            offset *= 1.0f - kappa;

        float const w = std::min(1.0f, q(params.weight));
        float const omega = clumpWeight * (w - w * q(params.weightRandom) * rho);
        A[j] = (p + offset) * omega + A[j] * (1.0f - omega);
    }
}

// Every vertex back at its reference arc length along the pulled shape; past
// the shape's end it continues along the last segment.
void keepArcLengths(std::vector<float> const& ell, V3f* P, std::size_t n, ClumpCurve& pulled)
{
    pulled.empty();
    pulled.addPoint(-FLT_MAX, V3f(0.0f), ClumpCurve::None);
    pulled.addPoint(FLT_MAX, V3f(0.0f), ClumpCurve::None);
    ZK::strandCurveWithLength(P, n, pulled);
    float const newLength = ZK::polylineLength(P, n);
    V3f const tip = P[n - 1];
    V3f const end = (P[n - 1] - P[n - 2]).normalized();
    float target = 0.0f;
    for (std::size_t j = 1; j < n; ++j)
    {
        target += ell[j];
        P[j] = target <= newLength ? pulled.getValue(target) : tip + end * (target - newLength);
    }
}

} // namespace

void zkQuorClumping::engine(Range const& range)
{
    if (!m_strands.P || m_clumps.empty() || m_tables.curves.empty() || !m_clumps.tree->index())
        return;

    // Once per call.
    ZK::ParameterReader const q = readParameters();
    ZK::Clumping::Parameters const& params = ZK::Clumping::parameters();
    ZK::StrandLayout const& fibres = m_strands.layout;
    bool const parting = fibres.partRegion() && !m_tables.partRegions.empty() && q(params.obeyParting);
    EngineSetup const setup{q,
                            params,
                            *getDataBlock(),
                            m_clumps,
                            m_tables,
                            parting ? fibres.partRegion() : nullptr,
                            parting ? std::min(m_clumps.positions.size(), kMaxPartingCandidates) : 1,
                            q(params.clumpSelection),
                            q(params.lengthHandling),
                            q(params.enableOpposingAttraction)};
    bool const maintainLength = q(params.maintainLength);
    std::int64_t const seedValue = ZK::nodeSeedValue(*this);
    std::vector<V3f>& P = *m_strands.P;
    std::vector<float>* const lengths = m_strands.length;

    std::vector<V3f> A;
    std::vector<float> ell;
    ClumpCurve pulled;
    for (std::size_t i = range.begin(); i != range.end(); ++i)
    {
        ZK::StrandSlice strand;
        int e = 0;
        if (!m_strands.selected(*this, i, strand, e))
            continue;
        V3f* const points = P.data() + strand.root;
        std::size_t const n = strand.count;

        ZK::selectElement(setup.block, i, strand.root);
        Imath::Rand48 rand = ZK::elementRandom(seedValue, e);
        float const rho = ZK::drawUniform(rand);
        if (q(params.flyAway) >= rho)
            continue;

        std::size_t clump = 0;
        if (!chooseClump(setup, fibres, i, strand, clump))
            continue;
        conformLength(setup, rho, m_clumps.lengths[clump], points, n);
        Imath::M33f const M = fibres.rotation(i);
        V3f const o = fibres.offset(i);
        referenceShape(points, n, M, o, A, ell);
        pullTowardClump(setup, fibres, strand, clump, rho, ell, A);

        // Back to the current placement.
        if (n >= 2)
        {
            Imath::M33f const inverse = M.inverse();
            for (std::size_t j = 1; j < n; ++j)
                points[j] = (A[j] - A[0]) * inverse + A[0] - o;
            if (maintainLength)
                keepArcLengths(ell, points, n, pulled);
        }
        if (!maintainLength && lengths)
            (*lengths)[i] = ZK::polylineLength(points, n);
        (*m_clumpIndex)[i] = static_cast<float>(clump + 1);
    }
}
