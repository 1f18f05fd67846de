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

} // namespace

void zkQuorClumping::engine(Range const& range)
{
    if (!m_strands.P || m_clumps.empty() || m_tables.curves.empty())
        return;
    ZK::KDTree<float>::Index const* const index = m_clumps.tree->index();
    if (!index)
        return;

    // Once per call.
    DataBlock* const block = getDataBlock();
    ZK::ParameterReader const q = readParameters();
    ZK::Clumping::Parameters const& params = ZK::Clumping::parameters();
    bool const opposing = q(params.enableOpposingAttraction);
    int const selection = q(params.clumpSelection);
    int const lengthHandling = q(params.lengthHandling);
    bool const maintainLength = q(params.maintainLength);

    ZK::StrandLayout const& fibres = m_strands.layout;
    std::vector<V3f>& P = *m_strands.P;
    std::vector<float>* const lengthValues = m_strands.length;
    std::vector<float> const* const partRegion = fibres.partRegion();
    ClumpTables const& tables = m_tables;
    Clumps const& clumps = m_clumps;
    std::int64_t const seedValue = ZK::nodeSeedValue(*this);

    bool const parting = partRegion && !tables.partRegions.empty() && q(params.obeyParting);
    std::size_t const k = parting ? std::min(clumps.positions.size(), kMaxPartingCandidates) : 1;

    std::array<std::size_t, kMaxPartingCandidates> nearest{};
    std::array<float, kMaxPartingCandidates> nearestDistance{};
    std::vector<V3f> A;
    std::vector<float> ell;
    ClumpCurve pulled;

    for (unsigned long i = range.begin(); i != range.end(); ++i)
    {
        ZK::StrandSlice strand;
        int e = 0;
        if (!m_strands.selected(*this, i, strand, e))
            continue;
        std::size_t const r0 = strand.root;
        std::size_t const n = strand.count;

        // Seed and fly-away.
        ZK::selectElement(*block, i, r0);
        Imath::Rand48 rand = ZK::elementRandom(seedValue, e);
        Imath::M33f const M = fibres.rotation(i);
        V3f const o = fibres.offset(i);
        float const rho = ZK::drawUniform(rand);
        if (q(params.flyAway) >= rho)
            continue;

        // Clump query and selection.
        V3f const root = fibres.restRoot(i, strand);
        std::size_t const found = index->knnSearch(root.getValue(), k, nearest.data(), nearestDistance.data());
        if (found == 0)
            continue;
        float const d = std::sqrt(nearestDistance[0]);
        if (selection == ZK::Clumping::kByFibreLength && d > fibres.length(i, strand))
            continue;
        if (selection == ZK::Clumping::kWithinRadius && d > q(params.clumpSize))
            continue;

        std::size_t c = nearest[0];
        if (parting)
        {
            auto const region = static_cast<std::int16_t>(ZK::truncateToInt((*partRegion)[i]));
            for (std::size_t h = 0; h < found; ++h)
                if (tables.partRegions[nearest[h]] == region)
                {
                    c = nearest[h];
                    break;
                }
        }
        ClumpCurve const* const curve = &tables.curves[c];
        float const clumpLength = clumps.lengths[c];

        // Length conforming: a fibre longer than its clump is scaled down to it.
        if (lengthHandling == ZK::Clumping::kConformIfLonger)
        {
            bool conform = true;
            if (q(params.obeyWeight))
            {
                float const w = std::min(1.0f, q(params.weight));
                conform = w - q(params.weightRandom) * w * rho > 0.0f;
            }
            if (conform && clumpLength > 0.0f)
            {
                float lambda = 0.0f;
                for (std::size_t j = 1; j < n; ++j)
                    lambda += (P[r0 + j] - P[r0 + j - 1]).length();
                if (lambda > clumpLength)
                {
                    float const scale = clumpLength / lambda;
                    V3f previous = P[r0];
                    for (std::size_t j = 1; j < n; ++j)
                    {
                        V3f const segment = P[r0 + j] - previous;
                        previous = P[r0 + j];
                        P[r0 + j] = P[r0 + j - 1] + segment.normalized() * (segment.length() * scale);
                    }
                }
            }
        }

        // Reference shape.
        V3f const R = P[r0];
        A.resize(n);
        ell.resize(n);
        A[0] = R + o;
        ell[0] = 0.0f;
        for (std::size_t j = 1; j < n; ++j)
        {
            A[j] = (P[r0 + j] - R) * M + R + o;
            ell[j] = (A[j] - A[j - 1]).length();
        }

        // Pull.
        float const clumpWeight = tables.weights[c];
        float const clumpRandom = tables.random[c];
        float sigma = 0.0f;
        for (std::size_t j = 1; j < n; ++j)
        {
            block->updateParametersVertexIndex(static_cast<int>(r0 + j));
            float u = fibres.strandu(strand, j);
            sigma += ell[j];

            V3f const p = interpolateCurvePosition(curve, clumpLength, sigma);
            V3f const t = interpolateCurveTangent(curve, clumpLength, sigma);
            V3f const tHat = t.normalized();
            V3f const delta = A[j] - p;

            float const rotationTurns = q(params.rotation);
            float const twistTurns = q(params.twist);
            float const a = rotationTurns - rotationTurns * q(params.rotationRandom) * clumpRandom;
            float const b = twistTurns - twistTurns * q(params.twistRandom) * clumpRandom;
            float const alpha = static_cast<float>(static_cast<double>(2.0f * a) * M_PI) * 0.5f;
            float const beta =
                static_cast<float>(static_cast<double>(u) * (static_cast<double>(2.0f * b) * M_PI)) * 0.5f;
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
            float const kappa =
                (q(params.attractionTip) * u + (1.0f - u) * q(params.attractionBase)) * m;
            if (kappa > 0.0f)
                offset *= 1.0f - kappa;

            float const w = std::min(1.0f, q(params.weight));
            float const omega = clumpWeight * (w - w * q(params.weightRandom) * rho);
            A[j] = (p + offset) * omega + A[j] * (1.0f - omega);
        }

        // Back to the current placement.
        if (n >= 2)
        {
            Imath::M33f const inverse = M.inverse();
            for (std::size_t j = 1; j < n; ++j)
                P[r0 + j] = (A[j] - A[0]) * inverse + A[0] - o;
            if (!maintainLength)
            {
                if (lengthValues)
                {
                    float sum = 0.0f;
                    for (std::size_t j = 1; j < n; ++j)
                        sum += (P[r0 + j] - P[r0 + j - 1]).length();
                    (*lengthValues)[i] = sum;
                }
            }
            else
            {
                // Every vertex back at its reference arc length along the new
                // shape; past the shape's end it continues along the last segment.
                pulled.empty();
                pulled.addPoint(-FLT_MAX, V3f(0.0f), ClumpCurve::None);
                pulled.addPoint(FLT_MAX, V3f(0.0f), ClumpCurve::None);
                ZK::strandCurveWithLength(P.data() + r0, n, pulled);
                float newLength = 0.0f;
                for (std::size_t j = 1; j < n; ++j)
                    newLength += (P[r0 + j] - P[r0 + j - 1]).length();
                V3f const tip = P[r0 + n - 1];
                V3f const end = (P[r0 + n - 1] - P[r0 + n - 2]).normalized();
                float target = 0.0f;
                for (std::size_t j = 1; j < n; ++j)
                {
                    target += ell[j];
                    P[r0 + j] = target <= newLength ? pulled.getValue(target) : tip + end * (target - newLength);
                }
            }
        }
        else if (!maintainLength && lengthValues)
            (*lengthValues)[i] = 0.0f;

        (*m_clumpIndex)[i] = static_cast<float>(c + 1);
    }
}
