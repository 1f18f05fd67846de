// Scattering along fibres: strands chosen by length, points placed at a
// random parameter along them with a root-to-tip density blend.

#include <algorithm>

#include <Imath/ImathQuat.h>

#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterQuery.h"
#include "geometry/zkStrandLayout.h"
#include "nodes/zkQuorNodeSupport.h"
#include "nodes/zkQuorNodeRandom.h"
#include "nodes/zkQuorScatter.h"
#include "nodes/zkQuorScatterParameters.h"
#include "strands/zkQuorGroomSampleData.h"
#include "strands/zkQuorStrandSystem.h"

namespace
{

using Vec3f = Imath::V3f;

} // namespace

bool zkQuorScatter::preFibresObject(Tables& tables)
{
    std::shared_ptr<ZK::GeoObject> const object = currentObject();

    tables.fibresSystem = std::make_shared<zkQuorStrandSystem>(object);
    tables.fibresSystem->prepareForThreading();

    // The engine reads the strands' roots and rest frames per strand: the
    // groom is asked there, so substitutes will not do.
    std::size_t const strandCount = tables.fibresSystem->strands.size();
    tables.fibresLayout = std::make_unique<ZK::StrandLayout>(*object, ZK::StrandLayout::Access::Read);
    ZK::StrandLayout const& layout = *tables.fibresLayout;
    char const* missing = nullptr;
    // pick returns strand numbers up to strandCount - 1, so a layout with fewer strands would be
    // read past its end.
    if (!layout.hasRestRoots() || layout.strandCount() < strandCount)
        missing = "Missing PRef data, aborting!";
    else if (!layout.hasRestNormals())
        missing = "Missing NRef data, aborting!";
    if (missing)
    {
        error(missing);
        return false;
    }

    tables.totalSize = 0.0f;
    tables.cumulative.clear();
    tables.cumulative.reserve(strandCount);
    for (zkQuorStrand const& strand : tables.fibresSystem->strands)
    {
        // A strand's share of the table is its length: lengths 1, 3 and 4 get 1/8, 3/8 and 4/8 of
        // the draws.
        tables.totalSize += strand.length;
        tables.cumulative.push_back(tables.totalSize);
    }
    tables.normalizeCumulative();
    // normalizeCumulative leaves totalSize as the real length: a total of 8 at density 5 asks for
    // 40 candidates, and a total of 0 at a finite density asks for none without an error.
    return setCandidateCount(tables, candidateDensity());
}

// Works in three passes so that parameters are read for whole batches: pick the strands, work out
// the density values, then build the points. A candidate draws in a fixed order, namely strand,
// parameter, whatever the groom takes, then angle; changing that order changes the scattered
// result.
void zkQuorScatter::fibresEngine(Tables const& tables, Groom const& groom, Range const& range, Outputs& outputs)
{
    ZK::StrandLayout const& layout = *tables.fibresLayout;
    ZK::ParameterReader const q = readParameters();
    ZK::Scatter::Parameters const& declared = ZK::Scatter::parameters();
    std::int32_t const base = ZK::NodeRandom::baseSeed(q(declared.seed), id());
    bool const groomModulation = groom.modulates();
    ZK::QuorGroomSampleData sample;
    std::vector<zkQuorStrand>& strands = tables.fibresSystem->strands;
    float const groomMaximum = groom.maximum;
    std::size_t const count = range.size();

    // Each candidate's strand, at its root: the densities are read there.
    std::vector<int> elements(count), roots(count);
    for (std::size_t c = range.begin(); c != range.end(); ++c)
    {
        Imath::Rand48 generator = ZK::elementRandom(base, static_cast<std::int32_t>(c));
        std::size_t const k = tables.pick(generator.nextf());
        ZK::StrandSlice strand;
        layout.strand(k, strand);
        elements[c - range.begin()] = static_cast<int>(k);
        roots[c - range.begin()] = static_cast<int>(strand.root);
    }
    ZK::ElementIndices const atCandidates =
        ZK::ElementIndices::strands(elements.data(), roots.data(), static_cast<int>(count));
    ZK::ParameterValues<float> tips, bases, densities;
    q(declared.tipDensity, atCandidates, tips);
    q(declared.baseDensity, atCandidates, bases);
    q(declared.density, atCandidates, densities);

    // The candidates' density values and draws so far; the up vector is read
    // where the value is above zero.
    struct Candidate
    {
        // Carries the state on to the last pass, so that the angle draw follows anything the groom
        // query has consumed.
        Imath::Rand48 generator;
        float p;
        float value;
        Vec3f position;
        Vec3f normal;
    };
    std::vector<Candidate> candidates(count);
    std::vector<int> upElements, upRoots, upSlot(count, -1);
    GeneratedPoint probe;
    for (std::size_t i = 0; i != count; ++i)
    {
        Candidate& candidate = candidates[i];
        candidate.generator = ZK::elementRandom(base, static_cast<std::int32_t>(range.begin() + i));
        // Spends the draw that picked the strand in the first pass, so that p is the second number
        // and not a repeat of it.
        candidate.generator.nextf();
        std::size_t const k = static_cast<std::size_t>(elements[i]);
        float const p = static_cast<float>(candidate.generator.nextf());
        candidate.p = p;
        // The blend runs from base at p = 0 to tip at p = 1. With p 0.25, tip 1, base 0.2 and
        // density 0.5 it is 0.4 and the value 0.2; a groom maximum of 4 makes that 0.05, to offset
        // the fourfold candidates that candidateDensity asked for.
        float value = (p * tips[i] + (1.0f - p) * bases[i]) * (densities[i] / groomMaximum);
        if (groomModulation)
        {
            ZK::StrandSlice strand;
            layout.strand(k, strand);
            probe.element = k;
            probe.weights = Vec3f(p, 0.0f, 0.0f);
            // The groom is queried at the strand's rest root whatever p is, so its guides are
            // weighted for the root and not for the point's place along the strand.
            probe.position = layout.restRoot(k, strand);
            probe.normal = layout.restNormal(k);
            candidate.position = probe.position;
            candidate.normal = probe.normal;
            value *= groom.factor(probe, candidate.generator, sample);
        }
        candidate.value = value;
        // The negated test drops NaN as well. The last pass repeats it on the same value, so a
        // slot of -1 is not used as an index there.
        if (!(value > 0.0f))
            continue;
        // Numbers only the candidates that are kept: values 0.4, 0 and 0.7 give the slots 0, -1
        // and 1, and two up vectors are read.
        upSlot[i] = static_cast<int>(upElements.size());
        upElements.push_back(elements[i]);
        upRoots.push_back(roots[i]);
    }
    ZK::ParameterValues<Vec3f> ups;
    q(declared.upVector,
      ZK::ElementIndices::strands(upElements.data(), upRoots.data(), static_cast<int>(upElements.size())), ups);

    PointRun points(outputs.pools.local(), range.size());
    for (std::size_t i = 0; i != count; ++i)
    {
        std::int32_t const j = static_cast<std::int32_t>(range.begin() + i);
        Candidate& candidate = candidates[i];
        GeneratedPoint& point = points.next();
        std::size_t const k = static_cast<std::size_t>(elements[i]);
        point.element = k;
        point.weights = Vec3f(candidate.p, 0.0f, 0.0f);
        if (groomModulation)
        {
            point.position = candidate.position;
            point.normal = candidate.normal;
        }
        float const value = candidate.value;
        point.densityValue = value;
        if (!(value > 0.0f))
        {
            outputs.settle(j, points, false);
            continue;
        }

        float const p = candidate.p;
        Imath::Rand48& generator = candidate.generator;
        zkQuorStrand& fibre = strands[k];
        point.position = fibre.interpolateAtParam(p);
        // The normal: the up vector crossed with the strand's direction at p,
        // turned about that direction by a random angle.
        Vec3f const axis = fibre.vinterpolateAtParam(p);
        float const angle = static_cast<float>(generator.nextf() * 3.141592653589793 * 2.0);
        // A rotation quaternion takes half the angle and a unit axis: a draw of 0.25 is a quarter
        // turn, so its real part is cos(pi/4), about 0.707.
        Imath::Quatf const turn(std::cos(angle * 0.5f), axis.normalized() * std::sin(angle * 0.5f));
        Vec3f const up = ups[static_cast<std::size_t>(upSlot[i])];
        point.normal = turn.rotateVector(axis.cross(up));
        outputs.settle(j, points, acceptanceDraw(j, base, value));
    }
    // Must come after the last settle, since it drops a point left spare; the thread's next range
    // can then use the room.
    points.finish();
}
