#include "nodes/zkQuorClumping.h"
#include "nodes/zkQuorClumpingParameters.h"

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
#include "foundation/zkConvert.h"
#include "geometry/zkDiskThinning.h"
#include "nodes/zkQuorModifierLanes.h"
#include "strands/zkQuorData.h"

std::shared_ptr<ZK::QuorTypeFactory> zkQuorClumping::factory = ZK::QuorTypeFactory::create<zkQuorClumping>();

ZK::NodeDeclaration const& zkQuorClumping::declaration()
{
    static ZK::NodeDeclaration const declaration{"clumping", "Clumping", 1, 2, false, {"Input", "Clump Sources"},
                                                ZK::Accepts::Fibres, ZK::Clumping::parameters()};
    return declaration;
}

namespace
{

using V3f = Imath::V3f;
using ClumpCurve = zkQuorClumping::ClumpCurve;

constexpr float kMinimumRadius = 1.1920929e-07f;   // 2^-23
constexpr float kSmallestCellFraction = 0.0001f;
constexpr float kOverlapLimit = 0.05f;
// Clumps per task: a weight is one draw, a curve a few dozen points.
constexpr std::size_t kClumpGrain = 1024;
constexpr std::size_t kCurveGrain = 64;

} // namespace

zkQuorClumping::zkQuorClumping() = default;

zkQuorClumping::~zkQuorClumping()
{
    clearData();
}

void zkQuorClumping::clearData()
{
    m_clumps = Clumps();
}

// ---------------------------------------------------------------------------
// The steps: file-local functions that take what they read as const and hand
// back what they build.

namespace
{

using Clumps = zkQuorClumping::Clumps;
using ClumpTables = zkQuorClumping::ClumpTables;

// The k-d tree over the clump centres; it refers to the positions where they
// are, so it is built on the clumps the node keeps, after they were moved there.
void buildTree(Clumps& clumps)
{
    clumps.tree = std::make_unique<ZK::KDTree<float>>();
    clumps.tree->generate(clumps.positions);
}

// The length of strand s: its "length", else its polyline length; 0 for a
// bad strand without "length".
float strandLength(ZK::StrandLayout const& layout, std::size_t s)
{
    ZK::StrandSlice strand;
    return layout.strand(s, strand) || layout.hasLength() ? layout.length(s, strand) : 0.0f;
}

// Every strand of the clump sources is one clump, centred at its "Pundef".
// Positions past the strand count, and strands whose vertices do not lie
// inside "P", are left out.
Clumps clumpsFromSources(std::shared_ptr<ZK::GeoObject> const& source, std::vector<V3f> const& centres)
{
    ZK::StrandLayout const layout(*source, ZK::StrandLayout::Access::Read);
    std::size_t const count = std::min(centres.size(), layout.strandCount());
    Clumps clumps;
    clumps.source = source;
    clumps.positions.reserve(count);
    clumps.lengths.reserve(count);
    clumps.sourceStrands.reserve(count);
    for (std::size_t c = 0; c < count; ++c)
    {
        ZK::StrandSlice strand;
        if (!layout.strand(c, strand))
            continue; // a strand whose vertices lie outside "P" is no clump
        clumps.positions.push_back(centres[c]);
        clumps.lengths.push_back(strandLength(layout, c));
        clumps.sourceStrands.push_back(static_cast<int>(c));
    }
    return clumps;
}

float surfaceArea(ZK::GeoTriMeshFn const& mesh)
{
    float area = 0.0f;
    for (auto const& triangle : mesh.m_triangles)
        area += triangle.area();
    return area;
}

// As many self-clump candidates as the surface holds cells of the smallest
// clump, at most one per strand.
std::size_t candidateCount(float area, float minimumRadius, std::size_t strands)
{
    float const cell = static_cast<float>(std::max(static_cast<double>(area * kSmallestCellFraction),
                                                   M_PI * static_cast<double>(minimumRadius) * minimumRadius));
    float const quotient = area / cell;
    return quotient >= 1.0f ? std::min(strands, static_cast<std::size_t>(quotient)) : std::size_t(0);
}

// Each strand's clump radius, read at its root: one value for all of them
// when the radius is the same at every element.
struct ClumpRadii
{
    std::vector<float> radius;   // one per strand, or one for all (none without strands)

    float operator[](std::size_t i) const { return radius.size() == 1 ? radius[0] : radius[i]; }
    // 3.4028235e38 without strands.
    float smallest() const
    {
        float minimum = std::numeric_limits<float>::max();
        for (float r : radius)
            minimum = std::min(minimum, r);
        return minimum;
    }
};

// Self-clumping: the clump centres are a thinned-out subset of the object's
// first strands, spaced by the clump radius read at each strand's root. A bad
// strand is no candidate.
Clumps selfClumps(std::shared_ptr<ZK::GeoObject> const& object, ZK::StrandLayout const& layout,
                  ZK::GeoTriMeshFn const& mesh, ClumpRadii const& radius)
{
    Clumps clumps;
    clumps.source = object;
    float const minimumRadius = radius.smallest();
    std::size_t const count = candidateCount(surfaceArea(mesh), minimumRadius, layout.strandCount());

    std::vector<std::size_t> candidates;
    std::vector<V3f> centres;
    std::vector<float> radii;
    for (std::size_t i = 0; i < count; ++i)
    {
        ZK::StrandSlice strand;
        if (!layout.strand(i, strand))
            continue;
        candidates.push_back(i);
        centres.push_back(layout.restRoot(i, strand));
        radii.push_back(radius[i]);
    }
    if (candidates.empty())
        return clumps;

    for (std::size_t k : ZK::thinOverlappingDisks(centres, radii, kOverlapLimit))
    {
        std::size_t const i = candidates[k];
        clumps.sourceStrands.push_back(static_cast<int>(i));
        clumps.positions.push_back(centres[k]);
        clumps.lengths.push_back(strandLength(layout, i));
    }
    return clumps;
}

// One weight and one random value per clump, each clump drawing from its own
// generator seeded by its index; the part region of its source strand.
void randomClumpWeights(Clumps const& clumps, std::vector<float> const* partRegion, float weightRandom,
                        std::int64_t seedValue, ClumpTables& tables)
{
    std::size_t const count = clumps.sourceStrands.size();
    tables.weights.assign(count, 1.0f);
    tables.random.assign(count, 0.0f);
    tables.partRegions.assign(partRegion ? count : 0, 0);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, kClumpGrain),
                      [&](tbb::blocked_range<std::size_t> const& range) {
                          for (std::size_t c = range.begin(); c != range.end(); ++c)
                          {
                              Imath::Rand48 rand = ZK::elementRandom(seedValue, static_cast<int>(c));
                              float const rho = ZK::drawUniform(rand);
                              tables.random[c] = rho;
                              tables.weights[c] = 1.0f - weightRandom * rho;
                              auto const l = static_cast<std::size_t>(clumps.sourceStrands[c]);
                              if (partRegion && l < partRegion->size())
                                  tables.partRegions[c] =
                                      static_cast<std::int16_t>(ZK::truncateToInt((*partRegion)[l]));
                          }
                      });
}

// The curve of each clump: its source strand in the reference placement over
// the strand's "strandu", held 0.001 beyond both ends. An empty source strand
// (or one changed since the clumps were chosen) is a clump at its centre.
void clumpCurves(Clumps const& clumps, ZK::StrandLayout const& source, ClumpTables& tables)
{
    std::size_t const count = clumps.sourceStrands.size();
    tables.curves.assign(count, ClumpCurve());
    tables.exact.assign(count, ZK::CurveValues());
    tables.ends.assign(count, V3f(0.0f));
    std::vector<V3f> const& P = source.positions();
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, kCurveGrain),
                      [&](tbb::blocked_range<std::size_t> const& range) {
                          for (std::size_t c = range.begin(); c != range.end(); ++c)
                          {
                              auto const l = static_cast<std::size_t>(clumps.sourceStrands[c]);
                              ZK::StrandSlice strand;
                              bool const usable = source.strand(l, strand) && !strand.empty();
                              ClumpCurve& curve = tables.curves[c] = ClumpCurve(strand.count + 3);
                              if (!usable)
                              {
                                  V3f const centre = clumps.positions[c];
                                  curve.addPoint(-0.001f, centre, ClumpCurve::None);
                                  curve.addPoint(0.0f, centre, ClumpCurve::Monotone);
                                  curve.addPoint(1.001f, centre, ClumpCurve::None);
                                  curve.preparePoints();
                                  tables.exact[c].build(curve);
                                  tables.ends[c] = zkQuorClumping::interpolateCurveTangent(
                                      &curve, clumps.lengths[c], clumps.lengths[c]);
                                  continue;
                              }
                              V3f const R = P[strand.root];
                              V3f last = source.toReference(l, R, R);
                              curve.addPoint(-0.001f, last, ClumpCurve::None);
                              curve.addPoint(0.0f, last, ClumpCurve::Monotone);
                              for (std::size_t j = 1; j < strand.count; ++j)
                              {
                                  last = source.toReference(l, R, P[strand.root + j]);
                                  curve.addPoint(source.strandu(strand, j), last, ClumpCurve::Monotone);
                              }
                              curve.addPoint(1.001f, last, ClumpCurve::None);
                              curve.preparePoints();
                              tables.exact[c].build(curve);
                              tables.ends[c] = zkQuorClumping::interpolateCurveTangent(&curve, clumps.lengths[c],
                                                                                       clumps.lengths[c]);
                          }
                      });
}

// "clumpIndex" (one per strand, all 0) and "clumpCount" on the object, with
// their renames; answers the clump index values.
std::vector<float>& addOutputAttributes(ZK::GeoObject& object, std::size_t strands, std::size_t clumps,
                                        zkQuorData* out)
{
    namespace AT = ZK::AttributeTypes;
    object.removeAttribute("clumpIndex");
    auto const clumpIndex = object.addAttribute<float>("clumpIndex", AT::Uniform, static_cast<int>(strands), AT::Static);
    object.removeAttribute("clumpCount");
    auto const clumpCount = object.addAttribute<float>("clumpCount", AT::Constant, 1, AT::Static);
    clumpCount->writable(clumpCount->time())[0] = static_cast<float>(clumps);
    if (out)
    {
        out->mapAttribute(object.getGeometryType(), "clumpIndex", "clumpIndex");
        out->mapAttribute(object.getGeometryType(), "clumpCount", "clumpCount");
    }
    return clumpIndex->writable(clumpIndex->time());
}

} // namespace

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

    std::vector<V3f> const* const Pundef = ZK::readableValues<V3f>(*source, "Pundef", 1);
    if (!Pundef)
        return false;
    m_clumps = clumpsFromSources(source, *Pundef);
    if (m_clumps.positions.empty())
    {
        clearData();
        message("Clump sources \"" + source->getName() + "\" hold no usable strands; no clumping");
        return false;
    }
    traceCall("generatingKdTree", [&] { buildTree(m_clumps); });
    return true;
}

// ---------------------------------------------------------------------------
// preObject

bool zkQuorClumping::preObject()
{
    std::shared_ptr<ZK::GeoObject> const object = getDataBlock()->object();
    m_strands.clear();
    bool const usable = ZK::Modifiers::acceptStrands(*this, *object, m_strands);
    if (usable && !m_clumps.source)
        traceCall("generatingSelfClumpingData", [&] {
            m_clumps = ownStrandClumps(object);
            if (!m_clumps.positions.empty())
                buildTree(m_clumps);
        });
    if (!usable || m_clumps.empty())
    {
        m_strands.clear();
        // Without clump sources the next object derives its own clumps.
        if (!input(1u))
            clearData();
        return false;
    }

    ZK::StrandLayout const source(*m_clumps.source, ZK::StrandLayout::Access::Read);
    float const weightRandom = readParameters()(ZK::Clumping::parameters().clumpWeightRandom);
    traceCall("applyingRandomClumpWeights", [&] {
        randomClumpWeights(m_clumps, source.partRegion(), weightRandom, ZK::nodeSeedValue(*this), m_tables);
    });
    traceCall("genClumpCurveStorage", [&] {
        m_tables.curves.clear();
        m_tables.exact.clear();
    });
    traceCall("buildClumpCurves", [&] { clumpCurves(m_clumps, source, m_tables); });
    m_clumpIndex = &addOutputAttributes(*object, elementCount(object), m_clumps.sourceStrands.size(), output().get());
    return true;
}

// The object's own clumps, over the surface function set cached for it, with
// radii read at each strand's root.
zkQuorClumping::Clumps zkQuorClumping::ownStrandClumps(std::shared_ptr<ZK::GeoObject> const& object)
{
    DataBlock* const block = getDataBlock();
    std::shared_ptr<zkQuorData> const fibres = input(0u);
    auto const k = static_cast<std::size_t>(std::max(block->objectIndex(), 0));
    if (!fibres || k >= fibres->meshFunctionSets.size() || !fibres->meshFunctionSets[k])
        return Clumps();

    ZK::StrandLayout const& layout = m_strands.layout;
    ClumpRadii radii;
    std::size_t const strands = layout.strandCount();
    // A radius that is the same at every element is read once, at the first
    // strand's root.
    if (strands != 0)
    {
        ZK::StrandSlice strand;
        layout.strand(0, strand);
        int const element = 0;
        int const root = static_cast<int>(strand.root);
        ZK::ParameterValues<float> size;
        readParameters()(ZK::Clumping::parameters().clumpSize, ZK::ElementIndices::strands(&element, &root, 1), size);
        if (size.constant())
        {
            radii.radius.assign(1, std::max(kMinimumRadius, size[0]));
            return selfClumps(object, layout, *fibres->meshFunctionSets[k], radii);
        }
    }
    std::vector<float>& radius = radii.radius;
    radius.assign(strands, kMinimumRadius);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, radius.size(), 2048),
                      [&](tbb::blocked_range<std::size_t> const& range) {
                          ZK::ParameterReader const q = readParameters();
                          std::vector<int> elements, roots;
                          for (std::size_t i = range.begin(); i != range.end(); ++i)
                          {
                              ZK::StrandSlice strand;
                              layout.strand(i, strand);
                              elements.push_back(static_cast<int>(i));
                              roots.push_back(static_cast<int>(strand.root));
                          }
                          ZK::ParameterValues<float> sizes;
                          q(ZK::Clumping::parameters().clumpSize,
                            ZK::ElementIndices::strands(elements.data(), roots.data(),
                                                        static_cast<int>(elements.size())),
                            sizes);
                          for (std::size_t i = range.begin(); i != range.end(); ++i)
                              radius[i] = std::max(kMinimumRadius, sizes[i - range.begin()]);
                      });
    return selfClumps(object, layout, *fibres->meshFunctionSets[k], radii);
}

// ---------------------------------------------------------------------------
// postObject and post

void zkQuorClumping::postObject()
{
    m_strands.clear();
    m_clumpIndex = nullptr;
    m_tables = ClumpTables();
    if (!input(1u))
        clearData();
}

void zkQuorClumping::post()
{
    clearData();
    m_strands.clear();
    m_clumpIndex = nullptr;
    m_tables = ClumpTables();
}

// ---------------------------------------------------------------------------
// Curve sampling

Imath::V3f zkQuorClumping::interpolateCurvePosition(ClumpCurve const* curve, float length, float position)
{
    // A clump of no length is its root point.
    float const t = length > 0.0f ? std::clamp(position / length, 0.0f, 1.0f) : 0.0f;
    V3f p = curve->getValue(t);
    if (position > length && length > 0.0f)
        p += interpolateCurveTangent(curve, length, length) * (position - length);
    return p;
}

namespace
{

// The chord ends of tangentEnds for an arc length that is the fraction a of
// the clump's length.
void chordEnds(float a, float& t0, float& t1)
{
    t0 = 0.0f;
    t1 = 0.0f;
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
}

} // namespace

void zkQuorClumping::tangentEnds(float length, float position, float& t0, float& t1)
{
    chordEnds(length > 0.0f ? position / length : 0.0f, t0, t1);
}

Imath::V3f zkQuorClumping::interpolateCurveTangent(ClumpCurve const* curve, float length, float position)
{
    float t0, t1;
    tangentEnds(length, position, t0, t1);
    return (curve->getValue(t1) - curve->getValue(t0)).normalized();
}

void zkQuorClumping::interpolateCurve(ClumpCurve const* curve, ZK::CurveValues const& exact, float length,
                                      float const* positions, std::size_t count, Imath::V3f* points,
                                      Imath::V3f* tangents, Imath::V3f const* endDirection)
{
    if (exact.empty())
    {
        for (std::size_t j = 0; j < count; ++j)
        {
            points[j] = interpolateCurvePosition(curve, length, positions[j]);
            tangents[j] = interpolateCurveTangent(curve, length, positions[j]);
        }
        return;
    }
    // The parameters of the points, then of the tangents' chord ends, read
    // in one go.
    thread_local std::vector<float> t;
    thread_local std::vector<V3f> values;
    t.resize(3 * count);
    values.resize(3 * count);
    for (std::size_t j = 0; j < count; ++j)
    {
        // The fraction of the clump's length, clamped for the point (0
        // without a length).
        float const a = length > 0.0f ? positions[j] / length : 0.0f;
        t[j] = std::clamp(a, 0.0f, 1.0f);
        chordEnds(a, t[count + j], t[2 * count + j]);
    }
    exact.values(t.data(), 3 * count, values.data());
    // The end direction, for the arc lengths past the tip, worked out once.
    bool ended = endDirection != nullptr;
    V3f end = endDirection ? *endDirection : V3f(0.0f);
    for (std::size_t j = 0; j < count; ++j)
    {
        points[j] = values[j];
        if (positions[j] > length && length > 0.0f)
        {
            if (!ended)
            {
                end = interpolateCurveTangent(curve, length, length);
                ended = true;
            }
            points[j] += end * (positions[j] - length);
        }
        // The chord, in place of its lower end.
        values[count + j] = values[2 * count + j] - values[count + j];
    }
    ZK::Modifiers::normalizedMany(&values[count], count, tangents);
}
