#include "nodes/zkQuorClumping.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterQuery.h"
#include "framework/zkQuorTypeRegistry.h"
#include "geometry/zkGeoObject.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "nodes/zkQuorFibreTables.h"
#include "strands/zkQuorData.h"

std::shared_ptr<ZK::QuorTypeFactory> zkQuorClumping::factory = ZK::QuorTypeFactory::create<zkQuorClumping>();

namespace
{

using V3f = Imath::V3f;
using ClumpCurve = zkQuorClumping::ClumpCurve;

char const* const kClumpSelectionOptions[] = {"By Fibre Length", "Always", "Within Radius", nullptr};
char const* const kLengthHandlingOptions[] = {"Do Nothing", "Conform If Longer", nullptr};

constexpr float kMinimumRadius = 1.1920929e-07f;   // 2^-23
constexpr float kSmallestCellFraction = 0.0001f;
constexpr float kOverlapLimit = 0.05f;

} // namespace

zkQuorClumping::zkQuorClumping() = default;

zkQuorClumping::~zkQuorClumping()
{
    clearData();
}

void zkQuorClumping::initialize()
{
    ZK::softRange(createParameterFloat("weight", 1.0f, "Weight"), 0.0f, 1.0f);
    ZK::softRange(createParameterFloat("weightRandom", 0.0f, "Weight Random"), 0.0f, 1.0f);
    ZK::softRange(createParameterFloat("clumpWeightRandom", 0.0f, "Clump Weight Random"), 0.0f, 1.0f);
    ZK::softRange(createParameterFloat("clumpSize", 0.2f, "Clump Radius"), 0.01f, 3.0f);
    createParameterInt("clumpSelection", 0, "Clump Selection")->setEnumOptions(kClumpSelectionOptions);
    ZK::softRange(createParameterFloat("flyAway", 0.0f, "Fly Away"), 0.0f, 1.0f);
    createParameterBoolean("obeyParting", true, "Obey Parting");

    setTab("Shape");
    ZK::softRange(createParameterFloat("attraction", 1.0f, "Attraction"), 0.0f, 1.0f);
    createParameterBoolean("enableOpposingAttraction", false, "Enable Opposing Attraction");
    ZK::softRange(createParameterFloat("opposingAttraction", 1.0f, "Opposing Attraction"), 0.0f, 1.0f);
    ZK::softRange(createParameterFloat("flatness", 0.0f, "Flatness"), 0.0f, 1.0f);
    ZK::softRange(createParameterFloat("flatnessRandom", 0.0f, "Flatness Random"), 0.0f, 1.0f);
    ZK::softRange(createParameterFloat("attractionBase", 0.0f, "Base Attraction"), 0.0f, 1.0f);
    ZK::softRange(createParameterFloat("attractionTip", 1.0f, "Tip Attraction"), 0.0f, 1.0f);
    ZK::softRange(createParameterFloat("attractionBias", 0.0f, "Attraction Bias"), -1.0f, 1.0f);
    ZK::softRange(createParameterFloat("twist", 0.0f, "Twist"), -1.0f, 1.0f);
    ZK::softRange(createParameterFloat("twistRandom", 0.0f, "Twist Random"), 0.0f, 1.0f);
    ZK::softRange(createParameterFloat("rotation", 0.0f, "Rotation"), -1.0f, 1.0f);
    ZK::softRange(createParameterFloat("rotationRandom", 0.0f, "Rotation Random"), 0.0f, 1.0f);

    setTab("Geometry");
    createParameterInt("lengthHandling", 0, "Length Handling")->setEnumOptions(kLengthHandlingOptions);
    createParameterBoolean("maintainLength", false, "Maintain Length");
    createParameterBoolean("obeyWeight", false, "Obey Weight");
}

void zkQuorClumping::requires(int& minInputs, int& maxInputs, bool& newStream) const
{
    minInputs = 1;
    maxInputs = 2;
    newStream = false;
}

std::string zkQuorClumping::inputName(int index) const
{
    switch (index)
    {
    case 0: return "Input";
    case 1: return "Clump Sources";
    default: return std::string();
    }
}

void zkQuorClumping::clearData()
{
    m_clumpSource.reset();
    m_kdTree.reset();   // before the positions it refers to
    m_clumpPositions.clear();
    m_clumpLengths.clear();
    m_clumpSourceList.clear();
}

// ---------------------------------------------------------------------------
// pre: clumps from the "Clump Sources" input

bool zkQuorClumping::pre()
{
    clearData();
    std::shared_ptr<zkQuorData> const sources = input(1u);
    if (!sources)
        return true;
    if (sources->numObjects() == 0)
        return false;
    std::shared_ptr<ZK::GeoObject> const source = sources->getObject(0);
    if (!source || source->getGeometryType() != ZK::GeometryType::Fibres)
        return false;

    auto const Pundef = source->getAttributeAs<V3f>("Pundef");
    if (!Pundef || Pundef->readable(Pundef->time()).empty())
    {
        message("Clump sources \"" + source->getName() + "\" have no \"Pundef\"; no clumping");
        return false;
    }

    // A clump needs its source strand: positions past the strand count are
    // left out, and strands without a usable "length" get their polyline length.
    ZK::FibreTables const tables(source);
    std::vector<V3f> const& positions = Pundef->readable(Pundef->time());
    std::size_t const count = std::min(positions.size(), tables.strandCount());
    if (count == 0)
    {
        message("Clump sources \"" + source->getName() + "\" hold no usable strands; no clumping");
        return false;
    }
    m_clumpPositions.assign(positions.begin(), positions.begin() + static_cast<std::ptrdiff_t>(count));
    m_clumpLengths.assign(count, 0.0f);
    for (std::size_t c = 0; c < count; ++c)
    {
        std::size_t root = 0, vertices = 0;
        if (tables.hasLength())
            m_clumpLengths[c] = (*tables.lengthValues())[c];
        else if (tables.strand(c, root, vertices))
            m_clumpLengths[c] = tables.length(c, root, vertices);
    }
    ZK::reportSubstitutes(*this, *source, tables);

    m_clumpSource = source;
    traceCall("generatingKdTree", [&] { m_buildKdTree(); });
    m_clumpSourceList.resize(count);
    for (std::size_t c = 0; c < count; ++c)
        m_clumpSourceList[c] = static_cast<int>(c);
    return true;
}

void zkQuorClumping::m_buildKdTree()
{
    m_kdTree = std::make_unique<ZK::KDTree<float>>();
    m_kdTree->generate(m_clumpPositions);
}

// ---------------------------------------------------------------------------
// preObject

bool zkQuorClumping::preObject()
{
    m_fibres = ZK::fibreTablesFor(*this, getDataBlock()->object(), "not clumped");
    if (!m_clumpSource && m_fibres)
        traceCall("generatingSelfClumpingData", [&] { m_selfClump(); });
    if (!m_fibres || !m_clumpSource || !m_kdTree || m_clumpSourceList.empty())
    {
        m_fibres.reset();
        // Without clump sources the next object derives its own clumps.
        if (!input(1u))
            clearData();
        return false;
    }

    std::size_t const count = m_clumpSourceList.size();
    m_clumpWeights.assign(count, 1.0f);
    m_clumpRandom.assign(count, 0.0f);
    m_clumpPartRegions.clear();
    if (m_clumpSource->getAttributeAs<float>("partRegion"))
        m_clumpPartRegions.assign(count, 0);

    traceCall("applyingRandomClumpWeights", [&] { m_applyRandomClumpWeights(); });
    traceCall("genClumpCurveStorage", [&] { m_clumpCurves.assign(count, ClumpCurve()); });
    traceCall("buildClumpCurves", [&] { m_buildClumpCurves(); });
    m_addOutputAttributes();
    return true;
}

// One weight and one random value per clump, each clump drawing from its own
// generator seeded by its index.
void zkQuorClumping::m_applyRandomClumpWeights()
{
    zkQuorParameterQuery* const query = getDataBlock()->getParameter("clumpWeightRandom");
    float const weightRandom = query ? query->asFloat() : 0.0f;
    std::int64_t const seedValue = ZK::nodeSeedValue(*this);

    std::vector<float> const* partRegion = nullptr;
    if (!m_clumpPartRegions.empty())
    {
        auto const attribute = m_clumpSource->getAttributeAs<float>("partRegion");
        partRegion = &attribute->readable(attribute->time());
    }

    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, m_clumpSourceList.size(), 1),
                      [&](tbb::blocked_range<std::size_t> const& range) {
                          for (std::size_t c = range.begin(); c != range.end(); ++c)
                          {
                              Imath::Rand48 rand = ZK::elementRandom(seedValue, static_cast<int>(c));
                              float const rho = ZK::drawUniform(rand);
                              m_clumpRandom[c] = rho;
                              m_clumpWeights[c] = 1.0f - weightRandom * rho;
                              if (partRegion)
                              {
                                  float const region = ZK::valueOr(
                                      partRegion, static_cast<std::size_t>(m_clumpSourceList[c]), 0.0f);
                                  m_clumpPartRegions[c] = static_cast<std::int16_t>(static_cast<int>(region));
                              }
                          }
                      });
}

// The curve of each clump: its source strand in the reference placement over
// the strand's "strandu", held 0.001 beyond both ends.
void zkQuorClumping::m_buildClumpCurves()
{
    ZK::FibreTables const tables(m_clumpSource);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, m_clumpSourceList.size(), 1),
                      [&](tbb::blocked_range<std::size_t> const& range) {
                          for (std::size_t c = range.begin(); c != range.end(); ++c)
                          {
                              auto const l = static_cast<std::size_t>(m_clumpSourceList[c]);
                              std::size_t root = 0, count = 0;
                              bool const usable = tables.valid() && tables.strand(l, root, count) && count > 0;
                              ClumpCurve& curve = m_clumpCurves[c] = ClumpCurve(count + 3);
                              if (!usable)
                              {
                                  // A strand without vertices is a clump at its centre.
                                  curve.addPoint(-0.001f, m_clumpPositions[c], ClumpCurve::None);
                                  curve.addPoint(0.0f, m_clumpPositions[c], ClumpCurve::Monotone);
                                  curve.addPoint(1.001f, m_clumpPositions[c], ClumpCurve::None);
                                  curve.preparePoints();
                                  m_clumpSourceList[c] = static_cast<int>(c);
                                  continue;
                              }
                              std::vector<V3f> const& P = tables.P();
                              V3f const R = P[root];
                              Imath::M33f const M = tables.rotation(l);
                              V3f const o = tables.offset(l);
                              V3f last = R + o;
                              curve.addPoint(-0.001f, last, ClumpCurve::None);
                              curve.addPoint(0.0f, last, ClumpCurve::Monotone);
                              for (std::size_t j = 1; j < count; ++j)
                              {
                                  last = (P[root + j] - R) * M + R + o;
                                  curve.addPoint(tables.strandu(root, j, count), last, ClumpCurve::Monotone);
                              }
                              curve.addPoint(1.001f, last, ClumpCurve::None);
                              curve.preparePoints();
                              m_clumpSourceList[c] = static_cast<int>(c);
                          }
                      });
}

void zkQuorClumping::m_addOutputAttributes()
{
    namespace AT = ZK::AttributeTypes;
    std::shared_ptr<ZK::GeoObject> const object = getDataBlock()->object();
    ZK::GeometryType const type = object->getGeometryType();

    object->removeAttribute("clumpIndex");
    auto const clumpIndex =
        object->addAttribute<float>("clumpIndex", AT::Uniform, static_cast<int>(elementCount(object)), AT::Static);
    m_clumpIndex = &clumpIndex->writable(clumpIndex->time());
    object->removeAttribute("clumpCount");
    auto const clumpCount = object->addAttribute<float>("clumpCount", AT::Constant, 1, AT::Static);
    clumpCount->writable(clumpCount->time())[0] = static_cast<float>(m_clumpSourceList.size());

    if (std::shared_ptr<zkQuorData> const out = output())
    {
        out->mapAttribute(type, "clumpIndex", "clumpIndex");
        out->mapAttribute(type, "clumpCount", "clumpCount");
    }
}

// ---------------------------------------------------------------------------
// Self-clumping: the clump centres are a thinned-out subset of the object's
// first strands. Each candidate is scored by how much the clump disks of the
// others cover it; the most covered candidate is removed, one at a time, until
// none is covered by more than a small amount.

namespace
{

// A max-heap of candidates keyed by score, positions 1 to size, that knows
// where each candidate sits.
class CandidateHeap
{
public:
    CandidateHeap(std::vector<float> const& scores) : m_scores(scores)
    {
        std::size_t const n = scores.size();
        m_heap.resize(n + 1);
        m_position.resize(n);
        for (std::size_t i = 0; i < n; ++i)
        {
            m_heap[i + 1] = i;
            m_position[i] = i + 1;
        }
        m_size = n;
        for (std::size_t q = n / 2; q >= 1; --q)
            siftDown(q);
    }

    std::size_t size() const { return m_size; }
    std::size_t top() const { return m_heap[1]; }
    std::size_t at(std::size_t position) const { return m_heap[position]; }
    float topScore() const { return m_scores[m_heap[1]]; }

    // Moves the top candidate behind the heap and returns it.
    std::size_t pop()
    {
        std::size_t const p = m_heap[1];
        m_swap(1, m_size);
        --m_size;
        siftDown(1);
        return p;
    }

    // Sifts a candidate whose score fell; removed candidates stay put.
    void lowered(std::size_t candidate)
    {
        std::size_t const q = m_position[candidate];
        if (q <= m_size)
            siftDown(q);
    }

    void siftDown(std::size_t q)
    {
        for (;;)
        {
            std::size_t child = 2 * q;
            if (child > m_size)
                return;
            if (child + 1 <= m_size && m_scores[m_heap[child + 1]] > m_scores[m_heap[child]])
                ++child;
            if (!(m_scores[m_heap[child]] > m_scores[m_heap[q]]))
                return;
            m_swap(q, child);
            q = child;
        }
    }

private:
    void m_swap(std::size_t a, std::size_t b)
    {
        std::swap(m_heap[a], m_heap[b]);
        m_position[m_heap[a]] = a;
        m_position[m_heap[b]] = b;
    }

    std::vector<float> const& m_scores;
    std::vector<std::size_t> m_heap;
    std::vector<std::size_t> m_position;
    std::size_t m_size = 0;
};

float surfaceArea(ZK::GeoTriMeshFn const& mesh)
{
    float area = 0.0f;
    for (auto const& triangle : mesh.m_triangles)
        area += triangle.area();
    return area;
}

} // namespace

bool zkQuorClumping::m_selfClump()
{
    DataBlock* const block = getDataBlock();
    std::shared_ptr<ZK::GeoObject> const object = block->object();
    std::shared_ptr<zkQuorData> const fibres = input(0u);
    auto const k = static_cast<std::size_t>(std::max(block->objectIndex(), 0));
    if (!fibres || !object || k >= fibres->meshFunctionSets.size() || !fibres->meshFunctionSets[k])
        return false;
    ZK::GeoTriMeshFn const& mesh = *fibres->meshFunctionSets[k];

    m_clumpSource = object;
    ZK::FibreTables const& tables = *m_fibres;
    std::size_t const strands = tables.strandCount();

    // Radii, read per strand at its root.
    std::vector<float> radius(strands, kMinimumRadius);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, strands, 2048),
                      [&](tbb::blocked_range<std::size_t> const& range) {
                          DataBlock* const local = getDataBlock();
                          zkQuorParameterQuery* const clumpSize = local->getParameter("clumpSize");
                          for (std::size_t i = range.begin(); i != range.end(); ++i)
                          {
                              std::size_t root = 0, count = 0;
                              tables.strand(i, root, count);
                              ZK::selectElement(*local, i, root);
                              float const size = clumpSize ? clumpSize->asFloat() : 0.0f;
                              radius[i] = std::max(kMinimumRadius, size);
                          }
                      });
    float minimumRadius = std::numeric_limits<float>::max();
    for (float r : radius)
        minimumRadius = std::min(minimumRadius, r);

    // As many candidates as the surface holds cells of the smallest clump.
    float const area = surfaceArea(mesh);
    float const cell = static_cast<float>(std::max(static_cast<double>(area * kSmallestCellFraction),
                                                   M_PI * static_cast<double>(minimumRadius) * minimumRadius));
    float const quotient = area / cell;
    std::size_t const candidates =
        quotient >= 1.0f ? std::min(strands, static_cast<std::size_t>(quotient)) : std::size_t(0);
    if (candidates == 0)
    {
        m_clumpSourceList.clear();
        return true;
    }

    std::vector<V3f> centres(candidates);
    for (std::size_t i = 0; i < candidates; ++i)
    {
        std::size_t root = 0, count = 0;
        tables.strand(i, root, count);
        centres[i] = tables.restRoot(i, root);
    }
    ZK::KDTree<float> tree;
    tree.generate(centres);

    // Overlap scores: each candidate's disk adds a weight, falling from 1 at
    // its centre to 0 at its rim, to every other candidate it covers.
    std::vector<float> score(candidates, 0.0f);
    std::vector<ZK::TDistancedIndex<float>> hits;
    for (std::size_t i = 0; i < candidates; ++i)
    {
        hits.clear();
        float const r = radius[i];
        tree.radiusQuery(centres[i], r, hits);
        for (auto const& hit : hits)
            if (hit.index != i)
                score[hit.index] += 1.0f - hit.distance / (r * r);
    }

    // Thinning: removing a candidate takes back exactly what its disk added.
    CandidateHeap heap(score);
    while (heap.size() > 0 && heap.topScore() > kOverlapLimit)
    {
        std::size_t const p = heap.pop();
        hits.clear();
        float const r = radius[p];
        tree.radiusQuery(centres[p], r, hits);
        for (auto const& hit : hits)
            if (hit.index != p)
                score[hit.index] -= 1.0f - hit.distance / (r * r);
        for (auto const& hit : hits)
            if (hit.index != p)
                heap.lowered(hit.index);
    }

    std::vector<float> const* lengths = tables.lengthValues();
    std::size_t const clumps = heap.size();
    m_clumpSourceList.resize(clumps);
    m_clumpPositions.resize(clumps);
    m_clumpLengths.resize(clumps);
    for (std::size_t c = 0; c < clumps; ++c)
    {
        std::size_t const i = heap.at(c + 1);
        std::size_t root = 0, count = 0;
        tables.strand(i, root, count);
        m_clumpSourceList[c] = static_cast<int>(i);
        m_clumpPositions[c] = centres[i];
        m_clumpLengths[c] = lengths ? (*lengths)[i] : tables.length(i, root, count);
    }
    m_buildKdTree();
    return true;
}

// ---------------------------------------------------------------------------
// postObject and post

void zkQuorClumping::postObject()
{
    m_fibres.reset();
    m_clumpIndex = nullptr;
    m_clumpCurves.clear();
    m_clumpRandom.clear();
    m_clumpWeights.clear();
    m_clumpPartRegions.clear();
    if (!input(1u))
        clearData();
}

void zkQuorClumping::post()
{
    clearData();
    m_fibres.reset();
    m_clumpIndex = nullptr;
    m_clumpSourceList.shrink_to_fit();
    m_clumpRandom.shrink_to_fit();
    m_clumpWeights.shrink_to_fit();
    m_clumpPartRegions.shrink_to_fit();
    m_clumpCurves.shrink_to_fit();
    m_clumpPositions.shrink_to_fit();
    m_clumpLengths.shrink_to_fit();
}

// ---------------------------------------------------------------------------
// Curve sampling

Imath::V3f zkQuorClumping::interpolateCurvePosition(ClumpCurve const* curve, float const& length,
                                                    float const& position) const
{
    // A clump of no length is its root point.
    float const t = length > 0.0f ? std::clamp(position / length, 0.0f, 1.0f) : 0.0f;
    V3f p = curve->getValue(t);
    if (position > length && length > 0.0f)
        p += interpolateCurveTangent(curve, length, length) * (position - length);
    return p;
}

Imath::V3f zkQuorClumping::interpolateCurveTangent(ClumpCurve const* curve, float const& length,
                                                   float const& position) const
{
    float const a = length > 0.0f ? position / length : 0.0f;
    float t0 = 0.0f, t1 = 0.0f;
    if (a > 1.0f)
    {
        t0 = 0.98f;
        t1 = 1.0f;
    }
    else if (a < 0.0f)
    {
        t0 = 0.0f;
        t1 = 0.01f;
    }
    else
    {
        t1 = a + 0.01f;
        if (t1 > 1.0f)
        {
            t0 = 0.98f;
            t1 = 1.0f;
        }
        else
            t0 = std::clamp(t1 - 0.02f, 0.0f, 1.0f);
    }
    return (curve->getValue(t1) - curve->getValue(t0)).normalized();
}
