#include "nodes/zkQuorScatter.h"
#include "nodes/zkQuorScatterParameters.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <random>

#include <tbb/parallel_for.h>

#include "framework/zkQuorApplicationContext.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorTypeRegistry.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "graph/zkQuorGraph.h"
#include "strands/zkQuorGroomSampleData.h"
#include "strands/zkQuorStrandSystem.h"
#include "geometry/zkGuideWeights.h"
#include "geometry/zkStrandLayout.h"
#include "nodes/zkQuorNodeSupport.h"
#include "nodes/zkQuorNodeRandom.h"

std::shared_ptr<ZK::QuorTypeFactory> zkQuorScatter::factory = ZK::QuorTypeFactory::create<zkQuorScatter>();

ZK::NodeDeclaration const& zkQuorScatter::declaration()
{
    static ZK::NodeDeclaration const declaration{"scatter", "Scatter", 1, 2, true, {},
                                                ZK::Accepts::MeshesAndFibres, ZK::Scatter::parameters(),
                                                ZK::TypeInfo::kGeneratorNode};
    return declaration;
}

namespace
{

char const* const s_scatterVariables[] = {"s", "t", nullptr};

} // namespace

zkQuorScatter::zkQuorScatter() = default;
zkQuorScatter::~zkQuorScatter() = default;

char const* const* zkQuorScatter::getLocalVariables() const
{
    return s_scatterVariables;
}

std::size_t zkQuorScatter::elementCount(std::shared_ptr<ZK::GeoObject> const&) const
{
    return static_cast<std::size_t>(std::max(m_candidateCount, 0));
}

// ---------------------------------------------------------------------------
// pre: the groom input

bool zkQuorScatter::pre()
{
    m_groomSystem.reset();
    m_groomAttribute.reset();
    m_groomMaximum = 1.0f;

    auto const groomInput = input(1u);
    if (!groomInput || !groomInput->strandSystem)
        return true;
    std::string const attributeName = parameter(ZK::Scatter::parameters().groomAttribute)->asString();
    if (attributeName.empty())
        return true;

    std::shared_ptr<zkQuorStrandSystem> const system = groomInput->strandSystem;
    if (attributeName == "length")
    {
        m_groomAttribute = std::make_shared<ZK::Attribute<float>>(ZK::AttributeTypes::Uniform,
                                                                  ZK::AttributeTypes::Static);
        auto& lengths = m_groomAttribute->writable(0.0f);
        lengths.reserve(system->strands.size());
        for (zkQuorStrand const& strand : system->strands)
            lengths.push_back(strand.length);
    }
    else
    {
        m_groomAttribute = system->strandAttributes.getAttributeAs<float>(attributeName);
    }
    if (!m_groomAttribute)
    {
        error("Input groom is missing the required attribute.");
        return false;
    }
    for (float value : m_groomAttribute->readable(m_groomAttribute->time()))
        m_groomMaximum = std::max(m_groomMaximum, value);
    // Weight queries run from many threads during the engines.
    system->prepareForThreading();
    m_groomSystem = system;
    return true;
}

// ---------------------------------------------------------------------------
// Per-object dispatch

bool zkQuorScatter::preObject()
{
    std::shared_ptr<ZK::GeoObject> const object = currentObject();
    if (!object)
        return false;
    m_meshSource = object->getGeometryType() == ZK::GeometryType::Mesh;
    bool proceed = false;
    if (m_meshSource)
        proceed = preMeshObject();
    else if (object->getGeometryType() == ZK::GeometryType::Fibres)
        proceed = preFibresObject();

    Imath::Box3f region;
    if (m_regionOfInterest(region))
    {
        Imath::Box3f const bounds = object->boundingBox(true);
        for (int axis = 0; axis < 3; ++axis)
            if (bounds.min[axis] > region.max[axis] || region.min[axis] > bounds.max[axis])
                proceed = false;
    }
    if (!proceed)
        m_candidateCount = 0;
    return proceed;
}

void zkQuorScatter::engine(Range const& range)
{
    if (m_meshSource)
        meshEngine(range);
    else
        fibresEngine(range);
}

bool zkQuorScatter::m_regionOfInterest(Imath::Box3f& box) const
{
    auto const owner = graph();
    auto const context = owner ? owner->getContext() : nullptr;
    if (!context || !context->useRegionOfInterest || parameter(ZK::Scatter::parameters().ignoreROI)->asBoolean())
        return false;
    box = context->regionOfInterest;
    return true;
}

float zkQuorScatter::m_candidateDensity()
{
    float density = readParameters()(ZK::Scatter::parameters().densityMultiplier);
    if (!parameter(ZK::Scatter::parameters().lockDensity)->asBoolean())
        density *= evaluationContext().density;
    return std::max(0.0f, density) * m_groomMaximum;
}

namespace
{

bool below(float entry, double value)
{
    return static_cast<double>(entry) < value;
}

} // namespace

void zkQuorScatter::m_normalizeCumulative()
{
    if (m_totalSize > 0.0f)
        for (float& entry : m_cumulative)
            entry /= m_totalSize;

    // The guide: a power of two of buckets, about one per two entries, so
    // that a draw times the count is exact. A table that is not ascending
    // (a NaN size) is searched whole.
    m_guide.clear();
    if (m_cumulative.size() < 2 || !std::is_sorted(m_cumulative.begin(), m_cumulative.end(), below))
        return;
    std::size_t buckets = 1;
    while (2 * buckets < m_cumulative.size())
        buckets *= 2;
    m_guide.resize(buckets + 1);
    tbb::parallel_for(Range(0, buckets + 1, 4096), [&](Range const& range) {
        auto from = m_cumulative.begin();
        for (std::size_t b = range.begin(); b != range.end(); ++b)
        {
            from = std::lower_bound(from, m_cumulative.end(), static_cast<double>(b) / static_cast<double>(buckets),
                                    below);
            m_guide[b] = static_cast<std::size_t>(from - m_cumulative.begin());
        }
    });
}

bool zkQuorScatter::m_setCandidateCount(float density)
{
    // The single-precision product, truncated: grooms made under this rule
    // scatter the same points. A product past the int range is refused
    // rather than wrapped.
    float const count = std::max(0.0f, density) * m_totalSize;
    if (!(count < 2147483648.0f))
    {
        error("Too many candidate points for " + currentObject()->getName() + ", aborting!");
        m_candidateCount = 0;
        return false;
    }
    m_candidateCount = static_cast<std::int32_t>(count);
    m_candidates.assign(static_cast<std::size_t>(m_candidateCount), nullptr);
    for (auto& pool : m_pointPools)
    {
        pool.points.clear();
        pool.spare = false;
    }
    m_accepted.clear();
    return true;
}

// ---------------------------------------------------------------------------
// Candidate bookkeeping shared by the engines

std::size_t zkQuorScatter::m_pick(double r) const
{
    auto first = m_cumulative.begin();
    auto last = m_cumulative.end();
    if (!m_guide.empty())
    {
        // The entries before the guide of r's bucket lie below the bucket's
        // start, so below r; the guide of the next bucket is not below its
        // start, so not below r: the answer lies between the two.
        std::size_t const buckets = m_guide.size() - 1;
        std::size_t const b = r > 0.0 ? std::min(static_cast<std::size_t>(r * static_cast<double>(buckets)), buckets - 1) : 0;
        last = first + static_cast<std::ptrdiff_t>(m_guide[b + 1]);
        first += static_cast<std::ptrdiff_t>(m_guide[b]);
    }
    auto const found = std::lower_bound(first, last, r, below);
    return std::min(static_cast<std::size_t>(found - m_cumulative.begin()), m_cumulative.size() - 1);
}

zkQuorScatter::GeneratedPoint& zkQuorScatter::PointPool::next()
{
    if (!spare)
    {
        points.emplace_back();
        spare = true;
    }
    else
    {
        points.back() = GeneratedPoint();
    }
    return points.back();
}

void zkQuorScatter::PointPool::release()
{
    if (spare)
    {
        points.pop_back();
        spare = false;
    }
}

void zkQuorScatter::m_accept(std::int32_t j, PointPool& pool)
{
    m_candidates[static_cast<std::size_t>(j)] = &pool.points.back();
    pool.spare = false;
}

float zkQuorScatter::m_groomFactor(GeneratedPoint const& point, Imath::Rand48& generator,
                                   ZK::QuorGroomSampleData& sample) const
{
    float total = 0.0f;
    switch (m_groomSystem->systemType)
    {
    case 0: total = m_groomSystem->getGroomWeightValues(point.position, point.normal, generator, sample); break;
    case 1: total = m_groomSystem->getGuideWeightValues(point.position, point.normal, sample); break;
    default: return 0.0f;
    }
    return ZK::weightedGuideValue(m_groomAttribute->readable(m_groomAttribute->time()), sample.guideIndices,
                                  sample.weights, sample.count, total);
}

// The acceptance number of candidate j is the first draw of element j + 1.
bool zkQuorScatter::m_acceptanceDraw(std::int32_t j, std::int32_t base, float value) const
{
    Imath::Rand48 acceptance;
    acceptance = ZK::elementRandom(base, j + 1);
    return acceptance.nextf() < static_cast<double>(value);
}

// ---------------------------------------------------------------------------
// post

void zkQuorScatter::post()
{
    m_groomSystem.reset();
    m_groomAttribute.reset();
    std::vector<float>().swap(m_cumulative);
    std::vector<std::size_t>().swap(m_guide);
    std::vector<std::int32_t>().swap(m_accepted);
    std::vector<TableTriangle>().swap(m_tableTriangles);
    std::vector<UserAttributePair>().swap(m_userAttributes);
    std::vector<ZK::WalkFace>().swap(m_relaxFaces);
    std::vector<Imath::V3f>().swap(m_forces);
    std::vector<Imath::V3f>().swap(m_relaxPositions);
    std::vector<GeneratedPoint*>().swap(m_candidates);
    m_pointPools.clear();
}
