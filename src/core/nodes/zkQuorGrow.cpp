/*
 * Grows fibres in two stages: the engine works out a length and a direction for each point, then
 * postObject counts the points long enough to grow, sizes one output object and fills it block by
 * block. The test in grows() decides which points count, and the counting, both writing passes and
 * the inherited copies must share it, or values land on the wrong fibre. The tables and outputs of
 * one object live from preObject to the end of postObject, while the strand system is held from
 * pre to post.
 */
#include "nodes/zkQuorGrow.h"

#include "geometry/zkFibreSchema.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>

#include "foundation/zkString.h"
#include "foundation/zkConvert.h"
#include "foundation/zkPrefault.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterQuery.h"
#include "framework/zkQuorTypeRegistry.h"
#include "nodes/zkQuorNodeRandom.h"
#include "nodes/zkQuorNodeSupport.h"
#include "strands/zkQuorGroomSampleData.h"
#include "strands/zkQuorStrandSystem.h"

std::shared_ptr<ZK::QuorTypeFactory> zkQuorGrow::factory = ZK::QuorTypeFactory::create<zkQuorGrow>();

namespace
{

using Vec3f = Imath::V3f;
using namespace ZK::AttributeTypes;

// Lengths at or below this grow nothing, which also keeps the division by length in
// writeBlockNumbers away from zero.
constexpr float kShortestLength = 1.1920929e-7f;
// Natural logarithm of 0.5, the divisor that makes a length bias of 0 leave the random number
// unchanged.
constexpr float kLogHalf = -0.6931472f;
// Points per block of the output pass: each block's fibres are counted, the
// counts summed in block order, and each block written from its sum.
constexpr std::size_t kBlockPoints = 4096;

// The point attributes the engine and the output read for every point.
char const* const s_requiredVectors[] = {"P", "N", "Pundef", "Nundef"};

// Does no size check for its callers: preObject compares sizes itself, and the output pass relies
// on preObject having done so.
template <typename T>
std::vector<T> const* valuesOf(ZK::GeoObject const& object, char const* name)
{
    return ZK::readableValues<T>(object, name, 0);
}

// Whether a point grows a fibre of that length.
inline bool grows(float length)
{
    // A NaN length compares false, so such a point grows nothing, just like one with a zero or
    // negative length.
    return length > kShortestLength;
}

// Calls visit(k, along) for each vertex k of a fibre of that length: its
// distance from the root, the last vertex at the tip.
template <typename Visit>
inline void forEachVertex(float length, int segments, std::size_t vertexCount, Visit const& visit)
{
    // With 0 segments this division gives infinity, but vertexCount is then 1 and the only visit
    // happens at distance 0, before the infinity is added. A length of 2 with 4 segments visits 0,
    // 0.5, 1, 1.5 and 2.
    float const segmentLength = length / static_cast<float>(segments);
    float distance = 0.0f;
    for (std::size_t k = 0; k < vertexCount; ++k)
    {
        // The distance is a running sum, so rounding can carry it past the length; the clamp keeps
        // a vertex from lying beyond the tip.
        visit(k, length < distance ? length : distance);
        distance += segmentLength;
    }
}

// The points of a block, [begin, end) of count.
inline std::size_t blockBegin(std::size_t block)
{
    return block * kBlockPoints;
}
inline std::size_t blockEnd(std::size_t block, std::size_t count)
{
    // The last block is usually short: 10000 points make blocks starting at 0, 4096 and 8192, the
    // last one ending at 10000 and not 12288.
    return std::min(count, (block + 1) * kBlockPoints);
}

// Copies the inherited per-point values of one pair onto the fibres of the
// points [begin, end), the first at fibre f.
template <typename T>
void copyInherited(std::shared_ptr<ZK::AttributeBase> const& to, std::shared_ptr<ZK::AttributeBase> const& from,
                   float const* lengths, std::size_t begin, std::size_t end, std::size_t f)
{
    // T must match the type held by both attributes; on a mismatch the casts give null and nothing
    // is copied. writeBlockNumbers picks T from the target's type, and collectInheritedAttributes
    // creates the target with the source's type.
    auto const target = std::dynamic_pointer_cast<ZK::Attribute<T>>(to);
    auto const source = std::dynamic_pointer_cast<ZK::Attribute<T>>(from);
    if (!target || !source)
        return;
    std::vector<T>& out = target->writable(target->time());
    std::vector<T> const& in = source->readable(source->time());
    // The fibre index moves on only for points that grow, so starting at the block's first fibre
    // it reaches the same fibres as the loops writing the schema's own arrays. With lengths 1, 0,
    // 2 and f = 5, points 0 and 2 go to fibres 5 and 6.
    for (std::size_t p = begin; p != end; ++p)
        if (grows(lengths[p]))
            out[f++] = in[p];
}

// The node type, declared once.
struct GrowParameters : ZK::ParameterDeclarations
{
    // Defaults to the point's normal through an expression; growPoints normalizes the result, so
    // its magnitude does not affect fibre length.
    ZK::DeclaredParameter<Imath::V3f> direction = addVector("direction", "Direction", "$N");
    ZK::DeclaredParameter<float> lengthMin = addFloat("lengthMin", "Minimum Length", 1.0f).soft(0.0f, 2.0f);
    ZK::DeclaredParameter<float> lengthMax = addFloat("lengthMax", "Maximum Length", 1.0f).soft(0.0f, 2.0f);
    ZK::DeclaredParameter<float> lengthMultiplier = addFloat("lengthMultiplier", "Length Multiplier", 1.0f);
    // Shifts the random draw between the two bounds: -1 gives the minimum, 0 an even spread and 1
    // the maximum. The formula is in growPoints.
    ZK::DeclaredParameter<float> lengthBias = addFloat("lengthBias", "Length Bias", 0.0f).soft(-1.0f, 1.0f);
    ZK::DeclaredParameter<int> segmentCount = addInt("segmentCount", "Segement Count", 10);
    // Attribute names separated by spaces; empty inherits nothing.
    ZK::DeclaredParameter<std::string> inherit = addString("inherit", "Inherit Attributes", "");
};

} // namespace

ZK::NodeDeclaration const& zkQuorGrow::declaration()
{
    // A function-local static, built on the first call and shared by later ones, so the returned
    // reference stays valid after the call.
    static ZK::NodeDeclaration const declaration{"grow", "Grow", 1, 2, true, {"Source Points"},
                                                ZK::Accepts::Particles, ZK::declared<GrowParameters>(), ZK::TypeInfo::kGeneratorNode};
    return declaration;
}

zkQuorGrow::zkQuorGrow() = default;
zkQuorGrow::~zkQuorGrow() = default;

bool zkQuorGrow::pre()
{
    m_system.reset();
    if (auto const second = input(1u))
        m_system = second->strandSystem;
    // A system without strands is treated as no system, so lengths stay unscaled; keeping it could
    // let growPoints scale them by a groom with nothing in it.
    if (m_system && m_system->strands.empty())
        m_system.reset();
    // Weight queries run from many threads during the engine.
    if (m_system)
        m_system->prepareForThreading();
    return true;
}

bool zkQuorGrow::preObject()
{
    std::shared_ptr<ZK::GeoObject> const object = currentObject();
    std::size_t const count = elementCount(object);
    // Cleared before the checks below, so a return of false leaves pointCount at 0 and a
    // postObject that follows would count no fibres instead of reading the unset lengths.
    m_tables = Tables();
    // Left unset: the engine writes every point of its range.
    m_outputs.lengths.reset(new float[count]);
    m_outputs.directions.reset(new Vec3f[count]);
    ZK::adviseLargePages(m_outputs.lengths.get(), count * sizeof(float));
    ZK::adviseLargePages(m_outputs.directions.get(), count * sizeof(Vec3f));
    Tables tables;
    tables.pointCount = count;
    tables.segments = segmentCount();

    // Every point needs its rest frame and id; a short attribute would be
    // read past its end.
    for (char const* name : s_requiredVectors)
    {
        // P and N are not used by the engine, but they are checked here as well because
        // writeBlockVectors dereferences all four arrays without a test.
        std::vector<Vec3f> const* values = valuesOf<Vec3f>(*object, name);
        if (!values || values->size() < count)
        {
            error(std::string("Input points are missing the \"") + name + "\" attribute.");
            return false;
        }
    }
    std::vector<float> const* ids = valuesOf<float>(*object, "id");
    if (!ids || ids->size() < count)
    {
        error("Input points are missing the \"id\" attribute.");
        return false;
    }
    tables.Pundef = valuesOf<Vec3f>(*object, "Pundef");
    tables.Nundef = valuesOf<Vec3f>(*object, "Nundef");
    tables.ids = ids;
    // The shared pointer keeps the system alive while lengthWeights points into one of its
    // attributes.
    tables.system = m_system;
    if (m_system)
        if (auto const attribute = m_system->strandAttributes.getAttributeAs<float>("lengthWeight"))
            tables.lengthWeights = &attribute->readable(attribute->time());
    tables.seed = ZK::nodeSeedValue(*this);
    tables.globalLength = evaluationContext().length;
    // Stored only once each check has passed, so m_tables is either empty or complete.
    m_tables = std::move(tables);
    return true;
}

int zkQuorGrow::segmentCount()
{
    // Zero is accepted and gives a fibre of one vertex at the root, since the vertex count is the
    // segment count plus one.
    int const segments = parameter(ZK::declared<GrowParameters>().segmentCount)->asInt();
    if (segments >= 0)
        return segments;
    message("Segment count " + std::to_string(segments) + " is negative; fibres are grown with one vertex.");
    return 0;
}

void zkQuorGrow::engine(Range const& range)
{
    growPoints(m_tables, range, m_outputs);
}

void zkQuorGrow::growPoints(Tables const& tables, Range const& range, Outputs& outputs)
{
    ZK::ParameterReader const q = readParameters();
    auto const& p = ZK::declared<GrowParameters>();
    std::vector<Vec3f> const& Pundef = *tables.Pundef;
    std::vector<Vec3f> const& Nundef = *tables.Nundef;
    std::vector<float> const& ids = *tables.ids;
    float const globalLength = tables.globalLength;
    std::int64_t const base = tables.seed;
    std::vector<float> const* const lengthWeights = tables.lengthWeights;
    zkQuorStrandSystem* const system = tables.system.get();
    ZK::QuorGroomSampleData sample;
    float* const lengths = outputs.lengths.get();
    Vec3f* const directions = outputs.directions.get();
    // The points grown, then their settings.
    std::vector<int> points;
    for (std::size_t i = range.begin(); i != range.end(); ++i)
    {
        // Written before the group test so that points outside the group hold a length of 0 and
        // grow nothing. Their directions stay unset, which is harmless because the output reads a
        // direction only after grows() has passed.
        lengths[i] = 0.0f;
        if (inGroup(ZK::truncateToInt(ids[i])))
            points.push_back(static_cast<int>(i));
    }
    int const count = static_cast<int>(points.size());
    // When the whole range is in the group the points are consecutive, and a start and count
    // describe them; otherwise the collected indices are passed. Either way the values come back
    // in the order of the points list, so they are read with k and not with the point index i.
    ZK::ElementIndices const at = points.size() == range.size()
                                      ? ZK::ElementIndices::points(static_cast<int>(range.begin()), count)
                                      : ZK::ElementIndices::strands(points.data(), points.data(), count);
    ZK::ParameterValues<Vec3f> dirs;
    ZK::ParameterValues<float> minimums, maximums, biases, multipliers;
    q(p.direction, at, dirs);
    q(p.lengthMin, at, minimums);
    q(p.lengthMax, at, maximums);
    q(p.lengthBias, at, biases);
    q(p.lengthMultiplier, at, multipliers);

    Imath::Rand48 generator;
    for (std::size_t k = 0; k != points.size(); ++k)
    {
        std::size_t const i = static_cast<std::size_t>(points[k]);
        std::int32_t const pointId = ZK::truncateToInt(ids[i]);
        // Started afresh from the node seed and the point's id, so a draw does not depend on how
        // the points are split into ranges. Points sharing an id start from the same state.
        generator = ZK::elementRandom(base, pointId);
        if (system)
        {
            // The groom query is handed the generator before the length is drawn from it, so
            // moving that draw ahead of the query could change the lengths.
            if (system->systemType != 0)
                system->getGuideWeightValues(Pundef[i], Nundef[i], sample);
            else
                system->getGroomWeightValues(Pundef[i], Nundef[i], generator, sample);
        }

        Vec3f dir = dirs[k];
        // Imath leaves a zero vector as it is, so a zero direction puts all the fibre's vertices
        // at its root.
        dir.normalize();
        float const minimum = minimums[k];
        float const maximum = maximums[k];
        float const bias = biases[k];
        float const multiplier = multipliers[k];

        // Maps a bias of -1 to 1 onto 0 to 1. This b is the value u takes when r is 0.5: a bias of
        // 0.5 gives b = 0.75, and r = 0.5 then gives u = 0.75. With a bias of 0, b is 0.5 and u
        // equals r.
        float const b = (1.0f + bias) * 0.5f;
        float const r = static_cast<float>(generator.nextf());
        // A draw of exactly 0 makes the logarithm minus infinity and the exponent plus infinity,
        // so u becomes 0 for b between 0 and 1 exclusive, and the length falls on the minimum.
        float const u = std::pow(b, std::log(r) / kLogHalf);

        // Stays 1 when there is no system or the query finds no strands. If strands are found but
        // each index is skipped below, the sum is 0 and the point grows nothing.
        float groom = 1.0f;
        if (system && sample.count > 0)
        {
            float num = 0.0f;
            float den = 0.0f;
            // Bounded by both arrays as well as the reported count, so neither is read past its
            // end.
            std::size_t const count = std::min({sample.count, sample.guideIndices.size(), sample.weights.size()});
            for (std::size_t j = 0; j < count; ++j)
            {
                // This k is a strand of the system and hides the outer k, which is a position in
                // the points list.
                int const k = sample.guideIndices[j];
                if (k < 0 || static_cast<std::size_t>(k) >= system->strands.size())
                    continue;
                float const weight = sample.weights[j];
                // A strand without a "lengthWeight" value counts fully.
                float const lambda = lengthWeights && static_cast<std::size_t>(k) < lengthWeights->size()
                                         ? (*lengthWeights)[static_cast<std::size_t>(k)]
                                         : 1.0f;
                num += system->strands[static_cast<std::size_t>(k)].length * lambda * weight;
                den += lambda * weight * weight;
            }
            // Dividing only above 1 leaves small weights free to shorten the fibre. Strands of
            // length 2 and 4 weighted 0.5 each give num = 3 and den = 0.5, so groom is 3; weighted
            // 1 each they give 6 and 2, again 3.
            groom = den > 1.0f ? num / den : num;
        }

        // With bounds 1 and 3, u = 0.5, a multiplier of 2 and the other factors 1, the length is 2
        // * 2 = 4.
        float const length = ((1.0f - u) * minimum + maximum * u) * multiplier * globalLength * groom;
        lengths[i] = length;
        directions[i] = dir;
    }
}

void zkQuorGrow::post()
{
    m_system.reset();
    m_tables = Tables();
    m_outputs = Outputs();
    // Swapping with an empty vector also gives back its storage, which the clear() in postObject
    // does not have to do.
    std::vector<AttributePair>().swap(m_inherited);
}

// ---------------------------------------------------------------------------
// Output

void zkQuorGrow::postObject()
{
    // Fibres per block of points, then each block's first fibre: the fibres
    // come out in point order whatever the threads did.
    float const* const lengths = m_outputs.lengths.get();
    // An engine that failed or was cut short may have left points unwritten.
    std::size_t const pointCount = engineWrittenWhole() ? m_tables.pointCount : 0;
    // Rounds up so that a partial block is counted; no points means no blocks, and the fibre count
    // below is then 0.
    std::size_t const blocks = (pointCount + kBlockPoints - 1) / kBlockPoints;
    std::vector<std::size_t> firstFibre(blocks + 1, 0);
    tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
        std::size_t grown = 0;
        for (std::size_t p = blockBegin(b), end = blockEnd(b, pointCount); p != end; ++p)
            grown += grows(lengths[p]);
        // Each count goes one slot above its block, so tasks write separate slots and the running
        // sum turns counts into starting places. Counts 3, 0, 5 are stored as 0, 3, 0, 5 and
        // become 0, 3, 3, 8: the blocks start at 0, 3 and 3, and 8 is the total.
        firstFibre[b + 1] = grown;
    });
    for (std::size_t b = 0; b < blocks; ++b)
        firstFibre[b + 1] += firstFibre[b];
    std::size_t const fibreCount = firstFibre[blocks];
    // Worked out in 64 bits so that the limit test sees the true total: a million fibres of 3000
    // segments need 3001000000 vertices, more than an int holds. The casts to int further down
    // depend on that test.
    std::int64_t const vertexTotal =
        static_cast<std::int64_t>(fibreCount) * (static_cast<std::int64_t>(m_tables.segments) + 1);

    // Vertex offsets are 32-bit, and "motion_rotation" holds nine floats a fibre.
    bool const fits = fibreCount <= static_cast<std::size_t>(std::numeric_limits<int>::max() / 9) &&
                      vertexTotal <= static_cast<std::int64_t>(std::numeric_limits<int>::max());
    if (fibreCount > 0 && !fits)
        error("Too many fibre vertices for " + currentObject()->getName() + ", aborting!");
    if (fibreCount > 0 && fits && !isError())
    {
        traceCall("createOutputObject", [&] {
            m_outputObject = createOutputObject(static_cast<int>(fibreCount), static_cast<int>(vertexTotal));
        });
        // Needs m_outputObject, and has to finish before the parallel passes, which only fill the
        // attributes it adds and must not find the object changing under them.
        collectInheritedAttributes(fibreCount);
        traceCall("writeBlocks", [&] {
            // Zeroing a new number array is one thread's work: the numbers
            // are sized while the vectors are written, then written.
            ZK::FibreSchema::Arrays const out(*m_outputObject);
            tbb::parallel_invoke(
                [&] { ZK::FibreSchema::addNumbers(*m_outputObject, fibreCount, std::size_t(vertexTotal)); },
                [&] {
                    tbb::parallel_for(std::size_t(0), blocks,
                                      [&](std::size_t b) { writeBlockVectors(out, b, firstFibre[b]); });
                });
            // Starts only after parallel_invoke has returned, when both the vectors are written
            // and the number arrays have their size; writeBlockNumbers takes raw pointers into
            // those arrays.
            tbb::parallel_for(std::size_t(0), blocks,
                              [&](std::size_t b) { writeBlockNumbers(out, b, firstFibre[b]); });
        });
    }
    // The object was added to output() when it was created; only this node's own reference is
    // dropped here.
    m_outputObject.reset();
    m_inherited.clear();
    m_tables = Tables();
    m_outputs = Outputs();
}

std::shared_ptr<ZK::GeoObject> zkQuorGrow::createOutputObject(int fibreCount, int vertexCount)
{
    std::shared_ptr<ZK::GeoObject> const source = currentObject();
    auto object = std::make_shared<ZK::GeoObject>(source->getName() + "_" + name(), ZK::GeometryType::Fibres);
    object->setSampleTime(evaluationContext().sampleTimeOr(output()->getSampleTime()));
    object->setMetaDataString("source_object", source->getMetaDataString("source_object", std::string()));
    // Roots are copied from the points' own P without a transform, so the fibres need the same
    // transform as their source.
    object->setXform(source->xform());
    output()->addObject(object);

    // Every element is written by the parallel passes that follow, which
    // size the number arrays.
    ZK::FibreSchema::add(*object, static_cast<std::size_t>(fibreCount), static_cast<std::size_t>(vertexCount), true,
                         true);

    ZK::mapFibreHostNames(*output());
    return object;
}

// The point attributes named in "inherit", as constants or per fibre.
void zkQuorGrow::collectInheritedAttributes(std::size_t fibreCount)
{
    m_inherited.clear();
    std::string const text = parameter(ZK::declared<GrowParameters>().inherit)->asString();
    if (text.empty())
        return;
    std::vector<std::string> names;
    ZK::String::tokenize(text, " ", names);
    std::shared_ptr<ZK::GeoObject> const source = currentObject();
    std::size_t const pointCount = elementCount(source);
    int const F = static_cast<int>(fibreCount);
    for (std::string const& name : names)
    {
        // Names that are not found, and types other than float and vector, are passed over without
        // a message.
        std::shared_ptr<ZK::AttributeBase> const attribute = source->getAttribute(name);
        if (!attribute)
            continue;
        ZK::AttributeTypes::DataType const type = attribute->type();
        if (type != ZK::AttributeTypes::Float && type != ZK::AttributeTypes::Vector)
            continue;
        // A clash with the schema's names is refused so that an inherited attribute cannot take
        // the place of an array the writing passes fill.
        if (ZK::FibreSchema::contains(name))
        {
            message("Attribute " + name + " is not inherited: the fibres have their own " + name + ".");
            continue;
        }
        std::size_t const values = type == ZK::AttributeTypes::Float
                                       ? valuesOf<float>(*source, name.c_str())->size()
                                       : valuesOf<Vec3f>(*source, name.c_str())->size();
        // One value becomes a constant, and at least one per point is copied per fibre. Anything
        // between cannot be matched to points: 500 values for 1000 points are reported and
        // skipped.
        if (values == 0 || (values > 1 && values < pointCount))
        {
            message("Attribute " + name + " is not inherited: it holds " + std::to_string(values) + " values for " +
                    std::to_string(pointCount) + " points.");
            continue;
        }
        if (type == ZK::AttributeTypes::Float)
        {
            if (values == 1)
                m_outputObject->addAttribute<float>(name, Constant, 1, Static)->writable(0.0f)[0] =
                    valuesOf<float>(*source, name.c_str())->front();
            else
                m_inherited.emplace_back(m_outputObject->addAttribute<float>(name, Uniform, F, Static), attribute);
        }
        else
        {
            if (values == 1)
                m_outputObject->addAttribute<Vec3f>(name, Constant, 1, Static)->writable(0.0f)[0] =
                    valuesOf<Vec3f>(*source, name.c_str())->front();
            else
                m_inherited.emplace_back(m_outputObject->addAttribute<Vec3f>(name, Uniform, F, Static), attribute);
        }
    }
}

void zkQuorGrow::writeBlockVectors(ZK::FibreSchema::Arrays const& out, std::size_t block, std::size_t firstFibre)
{
    ZK::GeoObject const& source = *currentObject();
    std::size_t const pointCount = m_tables.pointCount;
    std::size_t const end = blockEnd(block, pointCount);
    float const* const lengths = m_outputs.lengths.get();
    Vec3f const* const directions = m_outputs.directions.get();
    std::size_t const vertexCount = static_cast<std::size_t>(m_tables.segments) + 1;
    // Dereferenced without a test because preObject has refused objects where these are absent or
    // too short.
    std::vector<Vec3f> const& inP = *valuesOf<Vec3f>(source, "P");
    std::vector<Vec3f> const& inPundef = *valuesOf<Vec3f>(source, "Pundef");
    std::vector<Vec3f> const& inN = *valuesOf<Vec3f>(source, "N");
    std::vector<Vec3f> const& inNundef = *valuesOf<Vec3f>(source, "Nundef");
    std::vector<Vec3f> const* inOffset = ZK::readableValues<Vec3f>(source, "motion_offset", pointCount);
    Vec3f* const P = out.P->data();
    Vec3f* const Pundef = out.Pundef->data();
    Vec3f* const N = out.N->data();
    Vec3f* const Nundef = out.Nundef->data();
    Vec3f* const offsets = out.offset->data();

    // Must start at the block's sum and advance only for points that grow. The fibre ranges of
    // different blocks then never overlap, which is why the tasks can write to shared arrays
    // without locks.
    std::size_t i = firstFibre;
    for (std::size_t p = blockBegin(block); p != end; ++p)
    {
        float const length = lengths[p];
        if (!grows(length))
            continue;
        Vec3f const direction = directions[p];
        // All fibres have the same vertex count, so the place follows from the fibre index: with
        // 10 segments, fibre 3 starts at vertex 33.
        Vec3f* const vertices = P + i * vertexCount;
        Vec3f const& root = inP[p];
        forEachVertex(length, m_tables.segments, vertexCount,
                      [&](std::size_t k, float along) { vertices[k] = root + direction * along; });
        N[i] = inN[p];
        Pundef[i] = inPundef[p];
        Nundef[i] = inNundef[p];
        offsets[i] = inOffset ? (*inOffset)[p] : Vec3f(0.0f);
        ++i;
    }
}

void zkQuorGrow::writeBlockNumbers(ZK::FibreSchema::Arrays const& out, std::size_t block, std::size_t firstFibre)
{
    ZK::GeoObject const& source = *currentObject();
    std::size_t const pointCount = m_tables.pointCount;
    std::size_t const begin = blockBegin(block);
    std::size_t const end = blockEnd(block, pointCount);
    float const* const lengths = m_outputs.lengths.get();
    std::size_t const vertexCount = static_cast<std::size_t>(m_tables.segments) + 1;
    std::vector<float> const& inId = *valuesOf<float>(source, "id");
    // Nine floats a point, a 3 by 3 matrix. Unlike the id, this and the arrays below are optional:
    // a null result falls back to the identity or to 0.
    std::vector<float> const* inRotation = ZK::readableValues<float>(source, "motion_rotation", 9 * pointCount);
    std::vector<float> const* inS = ZK::readableValues<float>(source, "s", pointCount);
    std::vector<float> const* inT = ZK::readableValues<float>(source, "t", pointCount);
    std::vector<float> const* inFace = ZK::readableValues<float>(source, "faceindex", pointCount);
    static float const identity[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    int* const numVertices = out.numVertices->data();
    float* const ids = out.id->data();
    float* const strandu = out.strandu->data();
    float* const outLength = out.length->data();
    float* const s = out.s->data();
    float* const t = out.t->data();
    int* const rootIDs = out.rootID->data();
    float* const rotations = out.rotation->data();
    float* const faces = out.faceindex->data();

    for (AttributePair const& pair : m_inherited)
    {
        if (pair.first->type() == ZK::AttributeTypes::Float)
            copyInherited<float>(pair.first, pair.second, lengths, begin, end, firstFibre);
        else
            copyInherited<Vec3f>(pair.first, pair.second, lengths, begin, end, firstFibre);
    }

    std::size_t i = firstFibre;
    for (std::size_t p = begin; p != end; ++p)
    {
        float const length = lengths[p];
        if (!grows(length))
            continue;
        std::size_t const first = i * vertexCount;
        // The position along the fibre as a fraction, 0 at the root: 4 segments give 0, 0.25, 0.5,
        // 0.75 and 1 whatever the length.
        forEachVertex(length, m_tables.segments, vertexCount,
                      [&](std::size_t k, float along) { strandu[first + k] = std::min(1.0f, along / length); });
        numVertices[i] = static_cast<int>(vertexCount);
        ids[i] = inId[p];
        outLength[i] = length;
        s[i] = inS ? (*inS)[p] : 0.0f;
        t[i] = inT ? (*inT)[p] : 0.0f;
        faces[i] = inFace ? (*inFace)[p] : 0.0f;
        float const* rotation = inRotation ? inRotation->data() + 9 * p : identity;
        std::copy(rotation, rotation + 9, rotations + 9 * i);
        // Holds the index of the fibre's root vertex, not of the fibre or its source point. The
        // cast fits because postObject has limited the vertex total to an int.
        rootIDs[i] = static_cast<int>(first);
        ++i;
    }
}
