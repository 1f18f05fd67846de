/*
 * Turns one source object at a time into tables and slots, and holds the machinery that the mesh
 * and fibre engines share. Element sizes become a cumulative table, and the total size times a
 * density becomes the candidate count, which sizes the slots. For a candidate, a random draw finds
 * an element through the table, the point is built in a run cut from the thread's arena, and its
 * slot gets the address or null. The tables and groom must be finished before an engine starts,
 * and the arenas must outlive any use of the slots.
 */
#include "nodes/zkQuorScatter.h"

#include "foundation/zkValueChecks.h"
#include "nodes/zkQuorScatterParameters.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <new>
#include <random>

#include <tbb/parallel_for.h>

#include "foundation/zkParallel.h"
#include "foundation/zkPrefault.h"
#include "framework/zkQuorApplicationContext.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorTypeRegistry.h"
#include "geometry/zkGeoTriMeshFn.h"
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
    return static_cast<std::size_t>(std::max(m_tables.candidateCount, 0));
}

// ---------------------------------------------------------------------------
// pre: the groom input

bool zkQuorScatter::pre()
{
    // The early returns below leave this empty groom in place: modulates() is false and maximum is
    // 1, so densities stay unscaled.
    m_groom = Groom();

    auto const groomInput = input(1u);
    if (!groomInput || !groomInput->strandSystem)
        return true;
    std::string const attributeName = parameter(ZK::Scatter::parameters().groomAttribute)->asString();
    if (attributeName.empty())
        return true;

    std::shared_ptr<zkQuorStrandSystem> const system = groomInput->strandSystem;
    Groom groom;
    if (attributeName == "length")
    {
        groom.attribute = std::make_shared<ZK::Attribute<float>>(ZK::AttributeTypes::Uniform,
                                                                 ZK::AttributeTypes::Static);
        auto& lengths = groom.attribute->writable(0.0f);
        lengths.reserve(system->strands.size());
        for (zkQuorStrand const& strand : system->strands)
            lengths.push_back(strand.length);
    }
    else
    {
        groom.attribute = system->strandAttributes.getAttributeAs<float>(attributeName);
    }
    if (!groom.attribute)
    {
        error("Input groom is missing the required attribute.");
        return false;
    }
    // The maximum starts at 1, so values of 0.2 to 0.8 leave it there, while a largest value of 4
    // raises it to 4.
    for (float value : groom.attribute->readable(groom.attribute->time()))
        groom.maximum = std::max(groom.maximum, value);
    // Weight queries run from many threads during the engines.
    system->prepareForThreading();
    groom.system = system;
    m_groom = std::move(groom);
    return true;
}

// ---------------------------------------------------------------------------
// Per-object dispatch

bool zkQuorScatter::preObject()
{
    std::shared_ptr<ZK::GeoObject> const object = currentObject();
    if (!object)
        return false;
    // Built aside and moved into m_tables only when nothing has refused the object, so a failure
    // leaves no partial tables behind.
    Tables tables;
    tables.meshSource = object->getGeometryType() == ZK::GeometryType::Mesh;
    bool proceed = false;
    if (tables.meshSource)
        proceed = preMeshObject(tables);
    else if (object->getGeometryType() == ZK::GeometryType::Fibres)
        proceed = preFibresObject(tables);

    Imath::Box3f region;
    if (regionOfInterest(region))
    {
        Imath::Box3f const bounds = object->boundingBox(true);
        // Boxes apart on a single axis cannot meet. Boxes that only touch still pass: 0..1 against
        // 1..2 goes ahead.
        for (int axis = 0; axis < 3; ++axis)
            if (bounds.min[axis] > region.max[axis] || region.min[axis] > bounds.max[axis])
                proceed = false;
    }
    if (!proceed)
    {
        m_tables = Tables();
        return false;
    }
    m_tables = std::move(tables);
    m_outputs.reset(static_cast<std::size_t>(m_tables.candidateCount));
    m_accepted.clear();
    return true;
}

void zkQuorScatter::engine(Range const& range)
{
    if (m_tables.meshSource)
        meshEngine(m_tables, m_groom, range, m_outputs);
    else
        fibresEngine(m_tables, m_groom, range, m_outputs);
}

bool zkQuorScatter::regionOfInterest(Imath::Box3f& box) const
{
    std::shared_ptr<zkQuorApplicationContext> const& context = evaluationContext().application;
    if (!context || !context->useRegionOfInterest || parameter(ZK::Scatter::parameters().ignoreROI)->asBoolean())
        return false;
    box = context->regionOfInterest;
    return true;
}

float zkQuorScatter::candidateDensity()
{
    float density = readParameters()(ZK::Scatter::parameters().densityMultiplier);
    if (!parameter(ZK::Scatter::parameters().lockDensity)->asBoolean())
        density *= evaluationContext().density;
    // The maximum raises the candidate count because fibresEngine divides its acceptance value by
    // it. With a density of 10 and a maximum of 4 there are 40 candidates per unit of size; a
    // groom factor of 2 then accepts 2/4 of them, about 20. A negative or NaN density becomes 0.
    return std::max(0.0f, density) * m_groom.maximum;
}

namespace
{

bool below(float entry, double value)
{
    // Widening the float is exact, whereas rounding the draw to float could move it across an
    // entry.
    return static_cast<double>(entry) < value;
}

} // namespace

void zkQuorScatter::Tables::normalizeCumulative()
{
    // Sizes 1, 3 and 4 run up to 1, 4 and 8 and become 0.125, 0.5 and 1. A zero total is skipped,
    // as 0 / 0 is NaN.
    if (totalSize > 0.0f)
        for (float& entry : cumulative)
            entry /= totalSize;

    // The guide: a power of two of buckets, about one per two entries, so
    // that a draw times the count is exact. A table that is not ascending
    // (a NaN size) is searched whole.
    guide.clear();
    if (cumulative.size() < 2 || !std::is_sorted(cumulative.begin(), cumulative.end(), below))
        return;
    std::size_t buckets = 1;
    while (2 * buckets < cumulative.size())
        buckets *= 2;
    // One entry more than there are buckets, so that the last bucket has an end too. For 0.125,
    // 0.5, 1 there are 2 buckets and the guide is 0, 1, 2.
    guide.resize(buckets + 1);
    ZK::parallelForWhole(Range(0, buckets + 1, 4096), [&](Range const& range) {
        auto from = cumulative.cbegin();
        for (std::size_t b = range.begin(); b != range.end(); ++b)
        {
            // Bucket starts ascend, so a search can begin where the previous one ended; a new
            // range starts over from the front.
            from = std::lower_bound(from, cumulative.cend(), static_cast<double>(b) / static_cast<double>(buckets),
                                    below);
            guide[b] = static_cast<std::size_t>(from - cumulative.cbegin());
        }
    });
}

bool zkQuorScatter::setCandidateCount(Tables& tables, float density)
{
    // The single-precision product, truncated: grooms made under this rule
    // scatter the same points. A product past the int range is refused
    // rather than wrapped.
    float const count = std::max(0.0f, density) * tables.totalSize;
    // Negated so that a NaN product is refused too. The limit is 2^31, and floats below it fit the
    // cast that follows.
    if (!(count < 2147483648.0f))
    {
        error("Too many candidate points for " + currentObject()->getName() + ", aborting!");
        tables.candidateCount = 0;
        return false;
    }
    // Every candidate takes a slot and, once accepted (density 1 accepts
    // all), a point: refused before any of it is made when that cannot fit.
    constexpr std::uint64_t kCandidateBytes = sizeof(GeneratedPoint*) + sizeof(GeneratedPoint) + sizeof(std::int32_t);
    std::int32_t const candidates = static_cast<std::int32_t>(count);
    std::string const why = ZK::Check::memoryFor(static_cast<std::uint64_t>(candidates), kCandidateBytes);
    if (!why.empty())
    {
        error("Parameter \"densityMultiplier\" asks for " + std::to_string(candidates) + " candidate points on " +
              currentObject()->getName() + ": " + why);
        tables.candidateCount = 0;
        return false;
    }
    tables.candidateCount = candidates;
    return true;
}

// ---------------------------------------------------------------------------
// Candidate bookkeeping shared by the engines

std::size_t zkQuorScatter::Tables::pick(double r) const
{
    auto first = cumulative.begin();
    auto last = cumulative.end();
    if (!guide.empty())
    {
        // The entries before the guide of r's bucket lie below the bucket's
        // start, so below r; the guide of the next bucket is not below its
        // start, so not below r: the answer lies between the two.
        std::size_t const buckets = guide.size() - 1;
        // A draw of 0 or less goes to the first bucket, and the clamp keeps a draw of 1 in the
        // last one.
        std::size_t const b = r > 0.0 ? std::min(static_cast<std::size_t>(r * static_cast<double>(buckets)), buckets - 1) : 0;
        last = first + static_cast<std::ptrdiff_t>(guide[b + 1]);
        first += static_cast<std::ptrdiff_t>(guide[b]);
    }
    // With the table 0.125, 0.5, 1, a draw of 0.7 falls in bucket 1 and searches only entry 1; 0.5
    // is below it, so the result is the exclusive end, entry 2, which is the answer. The first of
    // equal entries wins, so an element of size 0 behind another is passed over.
    auto const found = std::lower_bound(first, last, r, below);
    return std::min(static_cast<std::size_t>(found - cumulative.begin()), cumulative.size() - 1);
}

void zkQuorScatter::Outputs::reset(std::size_t slots)
{
    candidates.reset(slots > 0 ? new GeneratedPoint*[slots] : nullptr);
    ZK::adviseLargePages(candidates.get(), slots * sizeof(GeneratedPoint*));
    count = slots;
    // Frees the previous object's points but keeps the per-thread arenas. It walks other threads'
    // arenas, so no engine may be running.
    for (PointArena& pool : pools)
        pool.chunks.clear();
}

namespace
{

// Arena arrays of 8 MB in large pages: a thread's points of an object of a
// million points fit one, and its memory is first touched on its thread.
constexpr std::size_t kChunkBytes = std::size_t(8) << 20;
constexpr std::align_val_t kChunkAlignment{std::size_t(2) << 20};

} // namespace

// Memory from the aligned operator new has to go back through the aligned delete with the same
// alignment.
void zkQuorScatter::PointArena::Free::operator()(GeneratedPoint* points) const
{
    ::operator delete(static_cast<void*>(points), kChunkAlignment);
}

zkQuorScatter::GeneratedPoint* zkQuorScatter::PointArena::take(std::size_t count)
{
    // A run never spans chunks: when the newest lacks room, its rest stays unused. Point memory
    // does not move when the vector grows, so addresses in slots stay valid.
    if (chunks.empty() || chunks.back().capacity - chunks.back().used < count)
    {
        Chunk chunk;
        chunk.capacity = std::max(count, kChunkBytes / sizeof(GeneratedPoint));
        std::size_t const bytes = chunk.capacity * sizeof(GeneratedPoint);
        chunk.points.reset(static_cast<GeneratedPoint*>(::operator new(bytes, kChunkAlignment)));
        ZK::adviseLargePages(chunk.points.get(), bytes);
        chunks.push_back(std::move(chunk));
    }
    Chunk& chunk = chunks.back();
    GeneratedPoint* const run = chunk.points.get() + chunk.used;
    chunk.used += count;
    return run;
}

void zkQuorScatter::PointArena::giveBack(GeneratedPoint* run, std::size_t taken, std::size_t kept)
{
    if (chunks.empty())
        return;
    Chunk& chunk = chunks.back();
    // With 256 taken and 40 kept, used drops by 216 and the next run starts right behind the 40th
    // point. If another run was taken since, nothing is handed back.
    if (run + taken == chunk.points.get() + chunk.used)
        chunk.used -= taken - kept;
}

// Takes room for the whole range at once; next does not check, so it must not need more points
// than that.
zkQuorScatter::PointRun::PointRun(PointArena& from, std::size_t candidates)
    : arena(from), points(from.take(candidates)), taken(candidates)
{
}

zkQuorScatter::GeneratedPoint& zkQuorScatter::PointRun::next()
{
    // A rejected point is cleared and reused: accept, reject, reject, accept constructs two
    // points, lying side by side.
    if (spare)
        return last() = GeneratedPoint();
    new (points + count) GeneratedPoint();
    ++count;
    spare = true;
    return last();
}

void zkQuorScatter::PointRun::finish()
{
    if (spare)
    {
        --count;
        spare = false;
    }
    arena.giveBack(points, taken, count);
    taken = count;
}

void zkQuorScatter::Outputs::settle(std::int32_t j, PointRun& run, bool accepted)
{
    // Must follow the next() call for j, since it files whatever point is last. A rejected j is
    // written too, because the slots start out unwritten.
    candidates[static_cast<std::size_t>(j)] = accepted ? &run.last() : nullptr;
    if (accepted)
        run.spare = false;
}

void zkQuorScatter::Outputs::releaseSlots()
{
    candidates.reset();
    count = 0;
}

float zkQuorScatter::Groom::factor(GeneratedPoint const& point, Imath::Rand48& generator,
                                   ZK::QuorGroomSampleData& sample) const
{
    float total = 0.0f;
    // Type 1 is not handed the generator, so it leaves the candidate's later draws unshifted. An
    // unknown type yields 0, which fibresEngine turns into a rejection.
    switch (system->systemType)
    {
    case 0: total = system->getGroomWeightValues(point.position, point.normal, generator, sample); break;
    case 1: total = system->getGuideWeightValues(point.position, point.normal, sample); break;
    default: return 0.0f;
    }
    return ZK::weightedGuideValue(attribute->readable(attribute->time()), sample.guideIndices, sample.weights,
                                  sample.count, total);
}

// The acceptance number of candidate j is the first draw of element j + 1.
bool zkQuorScatter::acceptanceDraw(std::int32_t j, std::int32_t base, float value) const
{
    Imath::Rand48 acceptance;
    acceptance = ZK::elementRandom(base, j + 1);
    // Draws lie in [0, 1), so a value of 0 accepts nothing and 1 or more always accepts. The
    // separate generator makes the outcome independent of how many numbers the candidate itself
    // has drawn.
    return acceptance.nextf() < static_cast<double>(value);
}

// ---------------------------------------------------------------------------
// post

void zkQuorScatter::post()
{
    m_groom = Groom();
    m_tables = Tables();
    zkQuorUnfilledVector<std::int32_t>().swap(m_accepted);
    std::vector<UserAttributePair>().swap(m_userAttributes);
    std::vector<ZK::WalkFace>().swap(m_relaxFaces);
    std::vector<Imath::V3f>().swap(m_forces);
    std::vector<Imath::V3f>().swap(m_relaxPositions);
    m_outputs.releaseSlots();
    // Comes after the slots, which point into this memory. Unlike Outputs::reset, this drops the
    // per-thread arenas as well.
    m_outputs.pools.clear();
}
