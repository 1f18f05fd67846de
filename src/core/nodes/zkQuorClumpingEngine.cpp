// The per-fibre work of the Clumping node: assignment of each fibre to a
// clump and the pull of its vertices toward the clump's curve, done in the
// fibre's reference placement, where the clump curves live.

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>


#include "foundation/zkConvert.h"
#include "framework/zkQuorParameterQuery.h"
#include "nodes/zkQuorNodeSupport.h"
#include "geometry/zkGeoObject.h"
#include "nodes/zkQuorClumping.h"
#include "nodes/zkQuorClumpingParameters.h"
#include "nodes/zkQuorClumpingPull.h"
#include "geometry/zkStrandLayout.h"

namespace
{

using V3f = Imath::V3f;
using Clumps = zkQuorClumping::Clumps;
using ClumpTables = zkQuorClumping::ClumpTables;
using ClumpCurve = zkQuorClumping::ClumpCurve;

constexpr std::size_t kMaxPartingCandidates = 64;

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


// The sine and cosine of an angle kept per vertex number, for angles that
// repeat from one fibre to the next: recomputed only where the angle's bits
// change.
class TurnCache
{
public:
    struct Entry
    {
        float angle = 0.0f;
        float cosine = 1.0f;   // of 0
        float sine = 0.0f;
    };

    Entry& at(std::size_t j, float angle)
    {
        if (j >= m_entries.size())
            m_entries.resize(j + 1);
        Entry& entry = m_entries[j];
        if (std::memcmp(&angle, &entry.angle, sizeof angle) != 0)
        {
            entry.angle = angle;
            entry.cosine = std::cos(angle);
            entry.sine = std::sin(angle);
        }
        return entry;
    }

private:
    std::vector<Entry> m_entries;
};

// The vertices after the root of a run of fibres, one fibre after the other:
// their reference shape (pulled in place), arc lengths, clump curve points
// and directions, and the per-vertex entries of the pull (see
// ClumpingPull::Vertices), so that the pull runs over all of them at once.
struct PullScratch
{
    std::vector<V3f> A, points, tangents;
    std::vector<float> sigmas, cosAlpha, sinAlpha, cosBeta, sinBeta, flatness, u, attraction, opposingAttraction,
        attractionTip, attractionBase, weight;

    // Room for count entries at least.
    void reserve(std::size_t count)
    {
        if (count <= A.size())
            return;
        for (std::vector<V3f>* entries : {&A, &points, &tangents})
            entries->resize(count);
        for (std::vector<float>* entries : {&sigmas, &cosAlpha, &sinAlpha, &cosBeta, &sinBeta, &flatness, &u,
                                            &attraction, &opposingAttraction, &attractionTip, &attractionBase,
                                            &weight})
            entries->resize(count);
    }

    // The first count entries.
    ZK::ClumpingPull::Vertices vertices(std::size_t count)
    {
        ZK::ClumpingPull::Vertices v;
        v.count = count;
        v.A = A.data();
        v.points = points.data();
        v.tangents = tangents.data();
        v.cosAlpha = cosAlpha.data();
        v.sinAlpha = sinAlpha.data();
        v.cosBeta = cosBeta.data();
        v.sinBeta = sinBeta.data();
        v.flatness = flatness.data();
        v.u = u.data();
        v.attraction = attraction.data();
        v.opposingAttraction = opposingAttraction.data();
        v.attractionTip = attractionTip.data();
        v.attractionBase = attractionBase.data();
        v.weight = weight.data();
        return v;
    }
};

// What the engine reads once per call: the node-wide switches and the clumps.
struct EngineSetup
{
    Clumps const& clumps;
    ClumpTables const& tables;
    std::vector<float> const* partRegion;   // the fibres' part regions when parting is obeyed
    std::size_t candidates;                 // clumps asked for per fibre
    int selection;                          // "clumpSelection"
    int lengthHandling;                     // "lengthHandling"
    bool opposing;                          // "enableOpposingAttraction"
    bool obeyWeight;                        // "obeyWeight"
};

// The values pullTowardClump reads at the vertices 1 .. n - 1 of a fibre.
struct PullValues
{
    ZK::ParameterValues<float> rotation, twist, rotationRandom, twistRandom, flatness, flatnessRandom,
        attractionBias, opposingAttraction, attraction, attractionTip, attractionBase, weight, weightRandom;

    void evaluate(ZK::ParameterReader const& q, ZK::Clumping::Parameters const& params, ZK::ElementIndices const& at)
    {
        q(params.rotation, at, rotation);
        q(params.twist, at, twist);
        q(params.rotationRandom, at, rotationRandom);
        q(params.twistRandom, at, twistRandom);
        q(params.flatness, at, flatness);
        q(params.flatnessRandom, at, flatnessRandom);
        q(params.attractionBias, at, attractionBias);
        q(params.opposingAttraction, at, opposingAttraction);
        q(params.attraction, at, attraction);
        q(params.attractionTip, at, attractionTip);
        q(params.attractionBase, at, attractionBase);
        q(params.weight, at, weight);
        q(params.weightRandom, at, weightRandom);
    }

    // Whether every value is the same at every element, and so stays from
    // fibre to fibre.
    bool constant() const
    {
        return rotation.constant() && twist.constant() && rotationRandom.constant() && twistRandom.constant() &&
               flatness.constant() && flatnessRandom.constant() && attractionBias.constant() &&
               opposingAttraction.constant() && attraction.constant() && attractionTip.constant() &&
               attractionBase.constant() && weight.constant() && weightRandom.constant();
    }
};

// The clump fibre i joins, or false when it joins none: the nearest clump
// centre to its rest root, subject to the clump selection, or with parting
// the nearest of the first candidates in the fibre's own part region.
bool chooseClump(EngineSetup const& setup, ZK::StrandLayout const& fibres, std::size_t i,
                 ZK::StrandSlice const& strand, float clumpSize, std::size_t& clump)
{
    // Written by the search for the clumps it finds, and read only there.
    std::array<std::size_t, kMaxPartingCandidates> nearest;
    std::array<float, kMaxPartingCandidates> distance;
    V3f const root = fibres.restRoot(i, strand);
    std::size_t const found =
        setup.clumps.tree->nearestQuery(root, setup.candidates, nearest.data(), distance.data());
    if (found == 0)
        return false;
    float const d = std::sqrt(distance[0]);
    int const selection = setup.selection;
    if (selection == ZK::Clumping::kByFibreLength && d > fibres.length(i, strand))
        return false;
    if (selection == ZK::Clumping::kWithinRadius && d > clumpSize)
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
// weight and weightRandom: the fibre's values at its root, read when its
// weight is obeyed.
void conformLength(EngineSetup const& setup, float rho, float clumpLength, float weight, float weightRandom, V3f* P,
                   std::size_t n)
{
    if (setup.lengthHandling != ZK::Clumping::kConformIfLonger)
        return;
    if (setup.obeyWeight)
    {
        float const w = std::min(1.0f, weight);
        if (!(w - weightRandom * w * rho > 0.0f))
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

// The fibre's vertices after the root in its reference placement, from
// entry `first` of the scratch on, with their arc lengths there; answers the
// root's reference point.
V3f referenceShape(V3f const* P, std::size_t n, Imath::M33f const& M, V3f const& o, PullScratch& scratch,
                   std::size_t first)
{
    V3f const R = P[0];
    V3f const root = R + o;
    V3f previous = root;
    float sigma = 0.0f;
    for (std::size_t j = 1; j < n; ++j)
    {
        V3f const a = (P[j] - R) * M + R + o;
        sigma += (a - previous).length();
        previous = a;
        scratch.A[first + j - 1] = a;
        scratch.sigmas[first + j - 1] = sigma;
    }
    return root;
}

// What the pull of a fibre's vertices after the root toward the clump curve
// at their arc lengths takes, into the scratch from entry `first` on, where
// referenceShape put the fibre: the curve's points and directions, the
// rotation's and twist's turns, and the amounts by which the offset from the
// curve is flattened, shrunk by the attraction profile and blended in by the
// fibre's weight.
void preparePull(EngineSetup const& setup, ZK::StrandLayout const& fibres, ZK::StrandSlice const& strand,
                 std::size_t clump, float rho, PullValues const& values, PullScratch& scratch, std::size_t first)
{
    ClumpCurve const* const curve = &setup.tables.curves[clump];
    float const clumpLength = setup.clumps.lengths[clump];
    float const clumpWeight = setup.tables.weights[clump];
    float const clumpRandom = setup.tables.random[clump];
    std::size_t const n = strand.count;
    if (n < 2)
        return;
    // The clump curve at every vertex's arc length, read in one go.
    zkQuorClumping::interpolateCurve(curve, setup.tables.exact[clump], clumpLength, &scratch.sigmas[first], n - 1,
                                     &scratch.points[first], &scratch.tangents[first], &setup.tables.ends[clump]);
    // The angles and amounts of every vertex; the pull itself depends on each
    // vertex's own entries alone.
    thread_local TurnCache twistCache;
    float lastAlpha = 0.0f;
    float cosAlpha = 1.0f;
    float sinAlpha = 0.0f;
    // The rotation's angle mostly stays from vertex to vertex (its values
    // are the fibre's own): its sine and cosine are kept while its bits do.
    auto const turnBy = [&](float alpha) {
        if (std::memcmp(&alpha, &lastAlpha, sizeof alpha) != 0)
        {
            lastAlpha = alpha;
            cosAlpha = std::cos(alpha);
            sinAlpha = std::sin(alpha);
        }
    };
    // The twist's angle at a vertex mostly repeats from fibre to fibre (the
    // same twist at the same "strandu"): its sine and cosine are kept per
    // vertex number while its bits do.
    auto const twistBy = [&](std::size_t j, float beta) {
        TurnCache::Entry const& twistTurn = twistCache.at(j, beta);
        std::size_t const k = first + j - 1;
        scratch.cosAlpha[k] = cosAlpha;
        scratch.sinAlpha[k] = sinAlpha;
        scratch.cosBeta[k] = twistTurn.cosine;
        scratch.sinBeta[k] = twistTurn.sine;
    };
    auto const rotationOf = [&](std::size_t k) {
        float const rotationTurns = values.rotation[k];
        float const a = rotationTurns - rotationTurns * values.rotationRandom[k] * clumpRandom;
        return static_cast<float>(static_cast<double>(2.0f * a) * M_PI) * 0.5f;
    };
    // The twist's full angle in turns times 2 pi; a vertex's half angle is
    // its "strandu" times that.
    auto const twistOf = [&](std::size_t k) {
        float const twistTurns = values.twist[k];
        float const b = twistTurns - twistTurns * values.twistRandom[k] * clumpRandom;
        return static_cast<double>(2.0f * b) * M_PI;
    };
    auto const halfTwist = [](float u, double twist) {
        return static_cast<float>(static_cast<double>(u) * twist) * 0.5f;
    };
    auto const amounts = [&](std::size_t j, std::size_t at, float u) {
        std::size_t const k = first + j;
        scratch.flatness[k] = values.flatness[at] * (1.0f - values.flatnessRandom[at] * clumpRandom);
        scratch.u[k] = biasedParameter(u, values.attractionBias[at]);
        scratch.attraction[k] = values.attraction[at];
        scratch.opposingAttraction[k] = values.opposingAttraction[at];
        scratch.attractionTip[k] = values.attractionTip[at];
        scratch.attractionBase[k] = values.attractionBase[at];
        float const w = std::min(1.0f, values.weight[at]);
        scratch.weight[k] = clumpWeight * (w - w * values.weightRandom[at] * rho);
    };
    if (values.constant())
    {
        // The same values at every vertex: the rotation, the twist's full
        // angle and the amounts are worked out once, and only the twist's
        // angle and the attraction profile's parameter follow the vertex.
        turnBy(rotationOf(0));
        double const twist = twistOf(0);
        amounts(0, 0, fibres.strandu(strand, 1));
        std::size_t const count = n - 1;
        for (std::vector<float>* entries : {&scratch.flatness, &scratch.attraction, &scratch.opposingAttraction,
                                            &scratch.attractionTip, &scratch.attractionBase, &scratch.weight})
            std::fill_n(entries->begin() + std::ptrdiff_t(first + 1), count - 1, (*entries)[first]);
        std::fill_n(scratch.cosAlpha.begin() + std::ptrdiff_t(first), count, cosAlpha);
        std::fill_n(scratch.sinAlpha.begin() + std::ptrdiff_t(first), count, sinAlpha);
        float const bias = values.attractionBias[0];
        for (std::size_t j = 1; j < n; ++j)
        {
            float const u = fibres.strandu(strand, j);
            TurnCache::Entry const& twistTurn = twistCache.at(j, halfTwist(u, twist));
            std::size_t const k = first + j - 1;
            scratch.cosBeta[k] = twistTurn.cosine;
            scratch.sinBeta[k] = twistTurn.sine;
            scratch.u[k] = biasedParameter(u, bias);
        }
    }
    else
        for (std::size_t j = 1; j < n; ++j)
        {
            std::size_t const k = j - 1;
            float const u = fibres.strandu(strand, j);
            turnBy(rotationOf(k));
            twistBy(j, halfTwist(u, twistOf(k)));
            amounts(k, k, u);
        }
}

// Every vertex back at its reference arc length along the pulled shape; past
// the shape's end it continues along the last segment.
// sigmas: the reference arc lengths of vertices 1 .. n - 1.
void keepArcLengths(float const* sigmas, V3f* P, std::size_t n, ClumpCurve& pulled)
{
    pulled.empty();
    pulled.addPoint(-FLT_MAX, V3f(0.0f), ClumpCurve::None);
    pulled.addPoint(FLT_MAX, V3f(0.0f), ClumpCurve::None);
    ZK::strandCurveWithLength(P, n, pulled);
    float const newLength = ZK::polylineLength(P, n);
    V3f const tip = P[n - 1];
    V3f const end = (P[n - 1] - P[n - 2]).normalized();
    for (std::size_t j = 1; j < n; ++j)
    {
        float const target = sigmas[j - 1];
        P[j] = target <= newLength ? pulled.getValue(target) : tip + end * (target - newLength);
    }
}

} // namespace

void zkQuorClumping::engine(Range const& range)
{
    if (!m_strands.P || !m_clumpIndex || m_clumps.empty() || m_tables.curves.empty() || !m_clumps.tree->index())
        return;
    pullFibres(m_clumps, m_tables, m_strands, range, *m_clumpIndex);
}

void zkQuorClumping::pullFibres(Clumps const& clumpSet, ClumpTables const& tables,
                                  ZK::Modifiers::Strands const& gathered, Range const& range,
                                  std::vector<float>& clumpIndex)
{

    // Once per call.
    ZK::ParameterReader const q = readParameters();
    ZK::Clumping::Parameters const& params = ZK::Clumping::parameters();
    ZK::StrandLayout const& fibres = gathered.layout;
    bool const parting = fibres.partRegion() && !tables.partRegions.empty() && q(params.obeyParting);
    EngineSetup const setup{clumpSet,
                            tables,
                            parting ? fibres.partRegion() : nullptr,
                            parting ? std::min(clumpSet.positions.size(), kMaxPartingCandidates) : 1,
                            q(params.clumpSelection),
                            q(params.lengthHandling),
                            q(params.enableOpposingAttraction),
                            q(params.obeyWeight)};
    bool const maintainLength = q(params.maintainLength);
    std::int64_t const seedValue = ZK::nodeSeedValue(*this);
    std::vector<V3f>& P = *gathered.P;
    std::vector<float>* const lengths = gathered.length;

    // The fibres that stay (not fly-aways), then the clumps they join.
    ZK::Modifiers::SelectedStrands strands;
    strands.gather(*this, gathered, range.begin(), range.end());
    ZK::ParameterValues<float> flyAways;
    q(params.flyAway, strands.atRoots(), flyAways);
    std::vector<float> rhos;
    std::size_t kept = 0;
    for (std::size_t k = 0; k != strands.size(); ++k)
    {
        Imath::Rand48 rand = ZK::elementRandom(seedValue, strands.ids[k]);
        float const rho = ZK::drawUniform(rand);
        if (flyAways[k] >= rho)
            continue;
        strands.elements[kept] = strands.elements[k];
        strands.roots[kept] = strands.roots[k];
        strands.slices[kept] = strands.slices[k];
        strands.ids[kept] = strands.ids[k];
        rhos.push_back(rho);
        ++kept;
    }
    strands.elements.resize(kept);
    strands.roots.resize(kept);
    strands.slices.resize(kept);
    strands.ids.resize(kept);
    ZK::ParameterValues<float> clumpSizes;
    if (setup.selection == ZK::Clumping::kWithinRadius)
        q(params.clumpSize, strands.atRoots(), clumpSizes);
    std::vector<std::size_t> clumps;
    std::vector<float> joining;
    kept = 0;
    for (std::size_t k = 0; k != strands.size(); ++k)
    {
        std::size_t clump = 0;
        std::size_t const i = static_cast<std::size_t>(strands.elements[k]);
        if (!chooseClump(setup, fibres, i, strands.slices[k],
                         setup.selection == ZK::Clumping::kWithinRadius ? clumpSizes[k] : 0.0f, clump))
            continue;
        strands.elements[kept] = strands.elements[k];
        strands.roots[kept] = strands.roots[k];
        strands.slices[kept] = strands.slices[k];
        joining.push_back(rhos[k]);
        clumps.push_back(clump);
        ++kept;
    }
    strands.elements.resize(kept);
    strands.roots.resize(kept);
    strands.slices.resize(kept);
    ZK::ParameterValues<float> rootWeights, rootWeightRandoms;
    if (setup.lengthHandling == ZK::Clumping::kConformIfLonger && setup.obeyWeight)
    {
        q(params.weight, strands.atRoots(), rootWeights);
        q(params.weightRandom, strands.atRoots(), rootWeightRandoms);
    }

    // The fibres go in runs of about kRunVertices vertices: each is put in
    // its reference placement and its pull prepared, the pull runs over the
    // whole run's vertices at once, and each fibre goes back to its current
    // placement.
    constexpr std::size_t kRunVertices = 512;
    struct Pending
    {
        std::size_t k;       // its number among the fibres that join a clump
        std::size_t first;   // its first entry in the scratch
        V3f root;            // its root in the reference placement
    };
    thread_local PullScratch scratch;
    thread_local std::vector<Pending> pending;
    pending.clear();
    std::size_t used = 0;
    ClumpCurve pulled;
    auto const finish = [&] {
        ZK::ClumpingPull::pull(scratch.vertices(used), setup.opposing);
        for (Pending const& f : pending)
        {
            std::size_t const i = static_cast<std::size_t>(strands.elements[f.k]);
            ZK::StrandSlice const& strand = strands.slices[f.k];
            V3f* const points = P.data() + strand.root;
            std::size_t const n = strand.count;
            // Back to the current placement.
            if (n >= 2)
            {
                Imath::M33f const inverse = fibres.rotation(i).inverse();
                V3f const o = fibres.offset(i);
                V3f const* const A = &scratch.A[f.first];
                for (std::size_t j = 1; j < n; ++j)
                    points[j] = (A[j - 1] - f.root) * inverse + f.root - o;
                if (maintainLength)
                    keepArcLengths(&scratch.sigmas[f.first], points, n, pulled);
            }
            if (!maintainLength && lengths)
                (*lengths)[i] = ZK::polylineLength(points, n);
            clumpIndex[i] = static_cast<float>(clumps[f.k] + 1);
        }
        pending.clear();
        used = 0;
    };
    PullValues values;
    bool constantValues = false;
    for (std::size_t k = 0; k != strands.size(); ++k)
    {
        std::size_t const i = static_cast<std::size_t>(strands.elements[k]);
        ZK::StrandSlice const& strand = strands.slices[k];
        V3f* const points = P.data() + strand.root;
        std::size_t const n = strand.count;
        float const rho = joining[k];
        std::size_t const clump = clumps[k];
        bool const weighed = setup.lengthHandling == ZK::Clumping::kConformIfLonger && setup.obeyWeight;
        conformLength(setup, rho, clumpSet.lengths[clump], weighed ? rootWeights[k] : 0.0f,
                      weighed ? rootWeightRandoms[k] : 0.0f, points, n);
        std::size_t const first = used;
        used += n - 1;
        scratch.reserve(used);
        V3f const root = referenceShape(points, n, fibres.rotation(i), fibres.offset(i), scratch, first);
        // Read after the length is conformed: the values may follow the
        // fibre's vertices as they are now. Values that are the same at every
        // element are read once.
        if (n > 1 && !constantValues)
        {
            values.evaluate(q, params,
                            ZK::ElementIndices::vertices(static_cast<int>(i), static_cast<int>(strand.root + 1),
                                                         static_cast<int>(n - 1)));
            constantValues = values.constant();
        }
        preparePull(setup, fibres, strand, clump, rho, values, scratch, first);
        pending.push_back({k, first, root});
        if (used >= kRunVertices)
            finish();
    }
    finish();
}
