#include "nodes/zkQuorGuide.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

#include <Imath/ImathQuat.h>

#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterQuery.h"
#include "framework/zkQuorTypeRegistry.h"
#include "foundation/zkParallel.h"
#include "geometry/zkCurve.h"
#include "geometry/zkGeoObject.h"
#include "nodes/zkQuorGuideCopies.h"
#include "strands/zkQuorData.h"
#include "strands/zkQuorGroomSampleData.h"
#include "strands/zkQuorStrandSystem.h"

std::shared_ptr<ZK::QuorTypeFactory> zkQuorGuide::factory = ZK::QuorTypeFactory::create<zkQuorGuide>();

namespace
{

using V3f = Imath::V3f;
using Quatf = Imath::Quatf;

char const* const kReadError = "An error has occurred reading the input guide set.";
char const* const kGuideAttributes[] = {"weight", "innerRadius", "outerRadius", "twist", "randomAttraction",
                                        "randomTwist"};

std::vector<float> const* guideValues(zkQuorStrandSystem const& guides, char const* name)
{
    auto const attribute = guides.strandAttributes.getAttributeAs<float>(name);
    return attribute ? &attribute->readable(attribute->time()) : nullptr;
}

// Values of a per-guide table, or fallback for an index past its end.
float valueOr(std::vector<float> const* values, std::size_t i, float fallback)
{
    return values && i < values->size() ? (*values)[i] : fallback;
}

// Whether the profile gives one value at every parameter, and that value: a
// curve of one point between its guards (the guide set's profile for a guide
// without its own), whose guards hold the point's value.
bool flatProfile(ZK::Curve<float> const& profile, float& value)
{
    using Curve = ZK::Curve<float>;
    std::vector<Curve::CV> const& cvs = profile.cvs();
    if (cvs.size() != 3 || cvs[0].parameter != -FLT_MAX || cvs[0].interp != Curve::None ||
        cvs[2].parameter != FLT_MAX || !Curve::interpTypeValid(cvs[1].interp) ||
        !ZK::Modifiers::sameBits(&cvs[0].value, &cvs[1].value, 1))
        return false;
    value = cvs[1].value;
    return true;
}

// The guide's attraction at arc length sigma: 0 where its profile reaches 1 or
// more, reduced at random per fibre.
float attractionAt(zkQuorStrand const& guide, zkQuorGuideTables::Start const& start, float sigma,
                   float randomAttraction, float rho)
{
    // A guide of no length is all tip.
    float const a = start.flatProfile
                        ? start.profile
                        : guide.attractionProfile.getValue(guide.length > 0.0f ? sigma / guide.length : 1.0f);
    float const c = a > 1.0f ? 0.0f : 1.0f - a;
    return c - randomAttraction * c * rho;
}

// The node type, declared once.
struct GuideParameters : ZK::ParameterDeclarations
{
    ZK::DeclaredParameter<float> weight = addFloat("weight", "Weight", 1.0f).soft(0.0f, 1.0f);
    ZK::DeclaredParameter<int> maxClumpInfluences = addInt("maxClumpInfluences", "Max Clump Influences", 1);
};

} // namespace

ZK::NodeDeclaration const& zkQuorGuide::declaration()
{
    static ZK::NodeDeclaration const declaration =
        ZK::Modifiers::declaration<GuideParameters>("guide", "Guide", 2);
    return declaration;
}

zkQuorGuide::zkQuorGuide() = default;
zkQuorGuide::~zkQuorGuide() = default;

bool zkQuorGuide::pre()
{
    m_system.reset();
    if (std::shared_ptr<zkQuorData> const guides = input(1u))
        m_system = guides->strandSystem;
    if (!m_system || m_system->systemType != 1)
    {
        m_system.reset();
        error(kReadError);
        return false;
    }
    bool complete = true;
    for (char const* name : kGuideAttributes)
        if (!m_system->strandAttributes.getAttributeAs<float>(name))
        {
            error(std::string("Input guides are missing the ") + name + " attribute.");
            complete = false;
        }
    if (!complete)
    {
        m_system.reset();
        error(kReadError);
        return false;
    }
    return true;
}

zkQuorGuideTables zkQuorGuide::lookUpTables(ZK::GeoObject const& object, ZK::Modifiers::Strands const& strands,
                                            std::string& problem)
{
    zkQuorGuideTables tables = zkQuorSystemModifier::lookUpTables(object, strands, problem);
    if (tables.system)
    {
        tables.twist = guideValues(*tables.system, "twist");
        tables.randomAttraction = guideValues(*tables.system, "randomAttraction");
        tables.randomTwist = guideValues(*tables.system, "randomTwist");
        tables.weights = tables.system->guideWeightTables();
        std::vector<zkQuorStrand>& guides = tables.system->strands;
        tables.starts.resize(guides.size());
        ZK::parallelForWhole(std::size_t(0), guides.size(), [&](std::size_t g) {
            zkQuorStrand& guide = guides[g];
            zkQuorGuideTables::Start& start = tables.starts[g];
            start.root = guide.interpolateAtParam(0.0f);
            start.tangent = guide.vinterpolateAtParam(0.0f).normalized();
            start.tip = guide.vinterpolateAtParam(1.0f);
            // The table the guide's own queries read, prepared above.
            start.curve = &guide.valuesTable();
            start.flatProfile = flatProfile(guide.attractionProfile, start.profile);
        });
    }
    return tables;
}

void zkQuorGuide::modify(ZK::Modifiers::Strands const& gathered, zkQuorGuideTables const& tables, Range const& range)
{
    if (!ready(gathered, tables))
        return;
    zkQuorStrandSystem& guides = *tables.system;

    Pass const pass(*this, gathered, range);
    auto const& p = ZK::declared<GuideParameters>();
    std::size_t const attracting = static_cast<std::size_t>(std::max(pass.q(p.maxClumpInfluences), 0));

    std::vector<float> const* const twist = tables.twist;
    std::vector<float> const* const randomAttraction = tables.randomAttraction;
    std::vector<float> const* const randomTwist = tables.randomTwist;
    ZK::StrandLayout const& fibres = gathered.layout;
    std::vector<V3f>& P = *gathered.P;
    std::vector<float>* const lengthValues = gathered.length;

    // Fibres are laid along their guides several at a time: their guides'
    // copies side by side in one call, each fibre's in lanes of its own.
    struct Fibre
    {
        std::size_t s = 0;
        ZK::StrandSlice const* strand = nullptr;
        Imath::M33f M;
        V3f o;
        float rho = 0.0f;
        ZK::QuorGroomSampleData result;
        std::vector<float> weight, sigmas;
        std::vector<V3f> B;
        std::size_t lane = 0;  // its first lane in the call
    };
    constexpr std::size_t kMostLanes = 16;
    std::array<Fibre, kMostLanes / 4> batch;
    std::size_t batched = 0;
    std::size_t batchSteps = 0;
    std::size_t batchLanes = 0;

    std::vector<float> segment, rates, cosines, sines, scales;
    std::vector<float> copies, parameters;
    std::vector<unsigned char> chords;
    std::vector<V3f> A, tangents, points, starts, offsets, values;
    ZK::ParameterValues<float> weights;

    // Back to the current placement.
    auto const finish = [&](Fibre const& f) {
        std::size_t const r0 = f.strand->root;
        std::size_t const n = f.strand->count;
        float length = 0.0f;
        if (n >= 2)
        {
            Imath::M33f const inverse = f.M.inverse();
            for (std::size_t j = 1; j < n; ++j)
            {
                P[r0 + j] = (f.B[j] - f.B[0]) * inverse + f.B[0] - f.o;
                length += (P[r0 + j] - P[r0 + j - 1]).length();
            }
        }
        if (lengthValues)
            (*lengthValues)[f.s] = length;
    };

    // The copies of the batch's fibres, blended into each and carried back.
    auto const flush = [&] {
        std::size_t const steps = batchSteps;
        std::size_t const lanes = batchLanes;
        ZK::GuideCopies::Rows const rows = ZK::GuideCopies::rows(lanes, steps);
        tangents.resize(steps);
        points.resize(steps);
        copies.resize(3 * lanes * steps);
        cosines.resize(lanes * steps);
        sines.resize(lanes * steps);
        scales.resize(lanes * steps);
        starts.resize(lanes);
        offsets.resize(lanes);
        chords.resize(lanes);
        parameters.resize(3 * steps);
        values.resize(3 * steps);
        for (std::size_t b = 0; b < batched; ++b)
        {
            Fibre const& f = batch[b];
            std::size_t const guideCount = f.result.count;
            std::vector<float> const& sigmas = f.sigmas;
            float const rho = f.rho;
            // Each guide's tangents and points at the fibre's arc lengths,
            // where the fibre's offset starts, its twist and attraction.
            for (std::size_t i = 0; i < guideCount; ++i)
            {
                std::size_t const lane = f.lane + i;
                auto const g = static_cast<std::size_t>(f.result.guideIndices[i]);
                zkQuorStrand& guide = guides.strands[g];
                zkQuorGuideTables::Start const& start = tables.starts[g];
                starts[lane] = start.tangent;
                offsets[lane] = f.B[0] - start.root;
                chords[lane] = start.curve && !start.curve->empty();
                if (!chords[lane])
                {
                    guide.vinterpolateMany(sigmas.data(), steps, tangents.data());
                    guide.interpolateMany(sigmas.data(), steps, points.data());
                    for (std::size_t j = 0; j < steps; ++j)
                        rows.put(j * lanes + lane, tangents[j], points[j]);
                }
                else
                {
                    // As interpolate and vinterpolate read the curve, in one
                    // read: its values at the lengths' parameters and at
                    // both ends of their tangents' chords, which the copies
                    // normalise; past the tip the point goes on along the
                    // tip's tangent.
                    float const length = guide.length;
                    for (std::size_t j = 0; j < steps; ++j)
                    {
                        float const u = std::min(1.0f, std::max(0.0f, sigmas[j] / length));
                        parameters[j] = u;
                        zkQuorStrand::tangentChord(u, parameters[steps + j], parameters[2 * steps + j]);
                    }
                    start.curve->values(parameters.data(), 3 * steps, values.data());
                    for (std::size_t j = 0; j < steps; ++j)
                    {
                        V3f point = values[j];
                        if (sigmas[j] > length)
                            point += start.tip * (sigmas[j] - length);
                        rows.put(j * lanes + lane, values[2 * steps + j] - values[steps + j], point);
                    }
                }

                // The twist angle's half cosine and sine at each vertex, the
                // same for guides whose turn rate has the same bits.
                float const turns = valueOr(twist, g, 0.0f);
                float const turnsRandom = valueOr(randomTwist, g, 0.0f);
                float const rate = turns - turnsRandom * turns * rho;
                std::size_t twisted = 0;
                while (twisted < i && !ZK::Modifiers::sameBits(&rates[twisted], &rate, 1))
                    ++twisted;
                rates.resize(i + 1);
                rates[i] = rate;
                for (std::size_t j = 0; j < steps; ++j)
                {
                    std::size_t const at = j * lanes + lane;
                    if (twisted < i)
                    {
                        cosines[at] = cosines[j * lanes + f.lane + twisted];
                        sines[at] = sines[j * lanes + f.lane + twisted];
                        continue;
                    }
                    float const u = fibres.strandu(*f.strand, j + 1);
                    float const theta = static_cast<float>(2.0 * M_PI * static_cast<double>(u * rate));
                    cosines[at] = std::cos(0.5f * theta);
                    sines[at] = std::sin(0.5f * theta);
                }

                // The attraction's scale at each vertex, the same at every
                // vertex where the profile is flat.
                float const pullRandom = valueOr(randomAttraction, g, 0.0f);
                auto const scaleAt = [&](float sigma) {
                    float const c = i < attracting ? attractionAt(guide, start, sigma, pullRandom, rho) : 0.0f;
                    return c > 0.0f ? 1.0f - c : 1.0f;
                };
                float const flatScale = scaleAt(0.0f);
                for (std::size_t j = 0; j < steps; ++j)
                    scales[j * lanes + lane] = start.flatProfile || i >= attracting ? flatScale : scaleAt(sigmas[j]);
            }
            // The fibre's lanes past its last guide follow a straight guide
            // from the origin, and are not read.
            for (std::size_t lane = f.lane + guideCount; lane < f.lane + ZK::GuideCopies::lanesFor(guideCount);
                 ++lane)
            {
                starts[lane] = V3f(1.0f, 0.0f, 0.0f);
                offsets[lane] = V3f(0.0f);
                chords[lane] = 0;
                for (std::size_t j = 0; j < steps; ++j)
                {
                    std::size_t const at = j * lanes + lane;
                    rows.put(at, V3f(1.0f, 0.0f, 0.0f), V3f(0.0f));
                    cosines[at] = 1.0f;
                    sines[at] = scales[at] = 0.0f;
                }
            }
        }

        // One copy of each fibre along each of its guides: the offset
        // travels along the guide's bends (a tangent of no direction carries
        // it unturned), twisted about the guide and drawn toward it.
        ZK::GuideCopies::copies(ZK::GuideCopies::Copies{starts.data(), offsets.data(), cosines.data(), sines.data(),
                                                          scales.data(), chords.data()},
                                 lanes, steps, copies.data(), copies.data() + lanes * steps,
                                 copies.data() + 2 * lanes * steps);
        float const* const x = copies.data();
        float const* const y = x + lanes * steps;
        float const* const z = y + lanes * steps;
        for (std::size_t b = 0; b < batched; ++b)
        {
            Fibre& f = batch[b];
            for (std::size_t j = 1; j <= steps; ++j)
                for (std::size_t i = 0; i < f.result.count; ++i)
                {
                    std::size_t const at = (j - 1) * lanes + f.lane + i;
                    f.B[j] += V3f(x[at], y[at], z[at]) * (f.result.weights[i] * f.weight[j]);
                }
            finish(f);
        }
        batched = 0;
        batchLanes = 0;
    };

    for (std::size_t k = 0; k != pass.strands.size(); ++k)
    {
        Fibre& f = batch[batched];
        std::size_t const s = static_cast<std::size_t>(pass.strands.elements[k]);
        ZK::StrandSlice const& strand = pass.strands.slices[k];
        int const e = pass.strands.ids[k];
        std::size_t const r0 = strand.root;
        std::size_t const n = strand.count;
        float const total = guides.getGuideWeightValues(fibres.restRoot(s, strand), fibres.restNormal(s), f.result,
                                                           tables.weights);
        if (!(total > 0.0f))
            continue;

        f.s = s;
        f.strand = &strand;
        f.M = fibres.rotation(s);
        f.o = fibres.offset(s);
        Imath::M33f const& M = f.M;
        V3f const& o = f.o;
        Imath::Rand48 rand = ZK::elementRandom(pass.seed, e);
        if (n > 1)
            pass.q(p.weight, ZK::ElementIndices::vertices(pass.strands.elements[k], static_cast<int>(r0 + 1),
                                                     static_cast<int>(n - 1)),
              weights);

        // Reference shape, and the fibre's own share of the blend.
        V3f const R = P[r0];
        std::vector<float>& weight = f.weight;
        std::vector<V3f>& B = f.B;
        A.resize(n);
        B.resize(n);
        segment.resize(n);
        weight.resize(n);
        A[0] = B[0] = R + o;
        segment[0] = weight[0] = 0.0f;
        for (std::size_t j = 1; j < n; ++j)
        {
            weight[j] = std::min(1.0f, weights[j - 1]);
            A[j] = (P[r0 + j] - R) * M + R + o;
            segment[j] = (A[j] - A[j - 1]).length();
            B[j] = A[j] * (1.0f - weight[j] * total);
        }
        f.rho = ZK::drawUniform(rand);
        std::size_t const steps = n - 1;
        if (steps == 0)
        {
            finish(f);
            continue;
        }
        // The arc lengths the copies read their guides at, the same for
        // every guide.
        f.sigmas.resize(steps);
        float sigma = 0.0f;
        for (std::size_t j = 1; j < n; ++j)
        {
            sigma += segment[j];
            f.sigmas[j - 1] = sigma;
        }

        // Into the batch, which goes first when the fibre does not fit in.
        std::size_t const lanes = ZK::GuideCopies::lanesFor(f.result.count);
        if (batched > 0 && (steps != batchSteps || batchLanes + lanes > kMostLanes))
        {
            std::size_t const waiting = batched;
            flush();
            std::swap(batch[0], batch[waiting]);
        }
        batch[batched].lane = batchLanes;
        batchSteps = steps;
        batchLanes += lanes;
        if (++batched == batch.size() || batchLanes >= kMostLanes)
            flush();
    }
    if (batched > 0)
        flush();
}
