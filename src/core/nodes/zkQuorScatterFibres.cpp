// Scattering along fibres: strands chosen by length, points placed at a
// random parameter along them with a root-to-tip density blend.

#include <algorithm>

#include <Imath/ImathQuat.h>

#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterQuery.h"
#include "graph/zkQuorGraph.h"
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

bool zkQuorScatter::preFibresObject()
{
    std::shared_ptr<ZK::GeoObject> const object = currentObject();

    m_fibresSystem = std::make_shared<zkQuorStrandSystem>(object);
    m_fibresSystem->prepareForThreading();

    // The engine reads the strands' roots and rest frames per strand: the
    // groom is asked there, so substitutes will not do.
    std::size_t const strandCount = m_fibresSystem->strands.size();
    m_fibresLayout = std::make_unique<ZK::StrandLayout>(*object, ZK::StrandLayout::Access::Read);
    ZK::StrandLayout const& layout = *m_fibresLayout;
    char const* missing = nullptr;
    if (!layout.hasRestRoots() || layout.strandCount() < strandCount)
        missing = "Missing PRef data, aborting!";
    else if (!layout.hasRestNormals())
        missing = "Missing NRef data, aborting!";
    if (missing)
    {
        m_fibresSystem.reset();
        m_fibresLayout.reset();
        error(missing);
        return false;
    }

    m_totalSize = 0.0f;
    m_cumulative.clear();
    m_cumulative.reserve(strandCount);
    for (zkQuorStrand const& strand : m_fibresSystem->strands)
    {
        m_totalSize += strand.length;
        m_cumulative.push_back(m_totalSize);
    }
    m_normalizeCumulative();
    return m_setCandidateCount(m_candidateDensity());
}

void zkQuorScatter::fibresEngine(Range const& range)
{
    DataBlock* const block = getDataBlock();
    ZK::StrandLayout const& layout = *m_fibresLayout;
    ZK::ParameterReader const q = readParameters();
    ZK::Scatter::Parameters const& declared = ZK::Scatter::parameters();
    std::int32_t const base = ZK::NodeRandom::baseSeed(q(declared.seed), id());
    bool const groomModulation = m_groomSystem && m_groomAttribute;
    ZK::QuorGroomSampleData sample;
    std::vector<zkQuorStrand>& strands = m_fibresSystem->strands;
    float const groomMaximum = m_groomMaximum;

    PointPool& pool = m_pointPools.local();
    Imath::Rand48 generator;
    for (std::size_t c = range.begin(); c != range.end(); ++c)
    {
        std::int32_t const j = static_cast<std::int32_t>(c);
        generator = ZK::elementRandom(base, j);
        GeneratedPoint& point = pool.next();

        std::size_t const k = m_pick(generator.nextf());
        point.element = k;
        block->updateParametersUniformIndex(static_cast<int>(k));
        ZK::StrandSlice strand;
        layout.strand(k, strand);
        block->updateParametersVertexIndex(static_cast<int>(strand.root));

        float const p = static_cast<float>(generator.nextf());
        point.weights = Vec3f(p, 0.0f, 0.0f);
        float const tip = q(declared.tipDensity);
        float const root = q(declared.baseDensity);
        float value = (p * tip + (1.0f - p) * root) * (q(declared.density) / groomMaximum);
        if (groomModulation)
        {
            point.position = layout.restRoot(k, strand);
            point.normal = layout.restNormal(k);
            value *= m_groomFactor(point, generator, sample);
        }
        point.densityValue = value;
        if (!(value > 0.0f))
            continue;

        zkQuorStrand& fibre = strands[k];
        point.position = fibre.interpolateAtParam(p);
        // The normal: the up vector crossed with the strand's direction at p,
        // turned about that direction by a random angle.
        Vec3f const axis = fibre.vinterpolateAtParam(p);
        float const angle = static_cast<float>(generator.nextf() * 3.141592653589793 * 2.0);
        Imath::Quatf const turn(std::cos(angle * 0.5f), axis.normalized() * std::sin(angle * 0.5f));
        Vec3f const up = q(declared.upVector);
        point.normal = turn.rotateVector(axis.cross(up));
        if (m_acceptanceDraw(j, base, value))
            m_accept(j, pool);
    }
    pool.release();
}
