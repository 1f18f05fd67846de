// The points object of one source: merged and sorted accepted candidates,
// relaxed, clipped to the region of interest and written in parallel.

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>

#include <tbb/parallel_for.h>
#include <tbb/parallel_for_each.h>
#include <tbb/parallel_invoke.h>

#include "foundation/zkParallel.h"
#include "foundation/zkPrefault.h"
#include "foundation/zkString.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterQuery.h"
#include "geometry/zkAttributeValues.h"
#include "geometry/zkStrandLayout.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "nodes/zkQuorScatter.h"
#include "nodes/zkQuorScatterParameters.h"
#include "strands/zkQuorStrandSystem.h"

namespace
{

using Vec3f = Imath::V3f;
using namespace ZK::AttributeTypes;

constexpr std::size_t kFillGrain = 2048;
// How many points ahead the mesh assignment asks for the memory of each step
// of its chain: slot -> point -> triangle record. The points land on
// triangles at random, so without it every step waits on the memory.
constexpr std::size_t kPrefetchAhead = 8;

template <typename T>
inline void prefetchLines(T const* object)
{
    char const* const bytes = reinterpret_cast<char const*>(object);
    for (std::size_t offset = 0; offset < sizeof(T); offset += 64)
        __builtin_prefetch(bytes + offset);
}
// Candidate slots per block when the accepted ones are gathered.
constexpr std::size_t kGatherBlock = 16384;

// The points' own attributes; mesh attributes of these names are not copied.
char const* const s_pointAttributes[] = {"P",      "Pundef",        "N",               "Nundef",   "id", "s",
                                         "t",      "motion_offset", "motion_rotation", "faceindex", "du", "dv"};

bool isPointAttribute(std::string const& name)
{
    return std::find(std::begin(s_pointAttributes), std::end(s_pointAttributes), name) != std::end(s_pointAttributes);
}

template <typename T>
std::vector<T>& valuesAt(std::shared_ptr<ZK::GeoObject> const& object, char const* name)
{
    auto const attribute = object->getAttributeAs<T>(name);
    return attribute->writable(attribute->time());
}

} // namespace

// The output object's columns that both sources fill.
struct zkQuorScatter::PointColumns
{
    explicit PointColumns(std::shared_ptr<ZK::GeoObject> const& object)
        : P(valuesAt<Vec3f>(object, "P")), Pundef(valuesAt<Vec3f>(object, "Pundef")), N(valuesAt<Vec3f>(object, "N")),
          Nundef(valuesAt<Vec3f>(object, "Nundef")), ids(valuesAt<float>(object, "id")), s(valuesAt<float>(object, "s")),
          t(valuesAt<float>(object, "t")), offsets(valuesAt<Vec3f>(object, "motion_offset")),
          rotations(valuesAt<float>(object, "motion_rotation")), faces(valuesAt<float>(object, "faceindex"))
    {
    }
    // The rotations of count points, nine values a point, for the
    // assignment to write every one: the largest number array, and zeroing
    // it when it is new is one thread's work.
    void sizeRotations(std::size_t count) const
    {
        rotations = ZK::AttributeContainer::newSample<float>(9 * count, ZK::AttributeContainer::Fill::Overwritten);
    }
    // The other number arrays for count points, each sized on a thread of
    // its own, for the assignment to write every element.
    void sizeSingleNumbers(std::size_t count) const
    {
        std::vector<float>* const numbers[] = {&ids, &s, &t, &faces};
        ZK::parallelForWhole(std::size_t(0), std::size(numbers), [&](std::size_t i) {
            *numbers[i] = ZK::AttributeContainer::newSample<float>(count, ZK::AttributeContainer::Fill::Overwritten);
        });
    }
    std::vector<Vec3f>& P;
    std::vector<Vec3f>& Pundef;
    std::vector<Vec3f>& N;
    std::vector<Vec3f>& Nundef;
    std::vector<float>& ids;
    std::vector<float>& s;
    std::vector<float>& t;
    std::vector<Vec3f>& offsets;
    std::vector<float>& rotations;
    std::vector<float>& faces;
};

// What the assignment of a mesh point reads of its triangle, gathered per
// triangle from the triangle, its corners' vertex records and the vertex
// translations: one record of two cache lines for each pass. The points land
// on triangles at random, and the walk through those records costs a dozen
// cache lines a point; the records are built once per evaluation, in
// triangle order, where neighbouring triangles share their corners in memory.
struct zkQuorScatter::TriangleRecords
{
    // present: bit c when corner c has a translation, bit 3 + c when it has
    // a vertex record.
    struct alignas(64) Vectors
    {
        Vec3f translations[3];
        Vec3f dPdu[3];
        Vec3f dPdv[3];
        std::uint32_t present;
        float face;
    };
    struct alignas(64) Rotations
    {
        float values[27];   // corner c's rest-to-deformed rotation at 9 c, row by row
    };

    explicit TriangleRecords(ZK::GeoTriMeshFn const& mesh)
        : count(mesh.m_triangles.size()), vectors(new Vectors[count]), rotations(new Rotations[count])
    {
        ZK::adviseLargePages(vectors.get(), count * sizeof(Vectors));
        ZK::adviseLargePages(rotations.get(), count * sizeof(Rotations));
        std::vector<ZK::Triangle> const& triangles = mesh.m_triangles;
        std::vector<Vec3f> const& translations = mesh.m_vertexTranslations;
        tbb::parallel_for(Range(0, count, 1024), [&](Range const& range) {
            for (std::size_t i = range.begin(); i != range.end(); ++i)
            {
                ZK::Triangle const& triangle = triangles[i];
                Vectors& v = vectors[i];
                Rotations& r = rotations[i];
                v.present = 0;
                for (int c = 0; c < 3; ++c)
                {
                    std::size_t const vertex = static_cast<std::size_t>(triangle.m_vertexIds[c]);
                    bool const translated = vertex < translations.size();
                    ZK::TriVertex const* const corner = mesh.getVertexPtr(vertex);
                    v.translations[c] = translated ? translations[vertex] : Vec3f(0.0f);
                    v.dPdu[c] = corner ? corner->m_dPdu : Vec3f(0.0f);
                    v.dPdv[c] = corner ? corner->m_dPdv : Vec3f(0.0f);
                    v.present |= (translated ? 1u << c : 0u) | (corner ? 8u << c : 0u);
                    for (int row = 0; row < 3; ++row)
                        for (int column = 0; column < 3; ++column)
                            r.values[9 * c + 3 * row + column] = triangle.m_cornerRotations[c][row][column];
                }
                v.face = static_cast<float>(triangle.m_faceIndex);
            }
        });
    }

    std::size_t count;
    std::unique_ptr<Vectors[]> vectors;
    std::unique_ptr<Rotations[]> rotations;
};

void zkQuorScatter::postObject()
{
    Tables const& tables = m_tables;
    int const seed = readParameters()(ZK::Scatter::parameters().seed);

    // An engine that failed or was cut short may have left slots unwritten.
    if (engineWrittenWhole())
        traceCall("gatherAccepted", [&] { gatherAccepted(); });
    if (!m_accepted.empty() && !isError())
    {
        if (tables.meshSource)
            relax(tables, parameter(ZK::Scatter::parameters().relaxIterations)->asInt(), seed);

        Imath::Box3f region;
        if (regionOfInterest(region))
        {
            // A box test per point: cheap, so thousands per task.
            tbb::parallel_for(Range(0, m_accepted.size(), 4096),
                              [&](Range const& range) { applyROIToGeneratedPoints(tables, range, region); });
            GeneratedPoint* const* const slots = m_outputs.candidates.get();
            m_accepted.erase(std::remove_if(m_accepted.begin(), m_accepted.end(),
                                            [&slots](std::int32_t j) { return !slots[static_cast<std::size_t>(j)]; }),
                             m_accepted.end());
        }

        std::size_t const count = m_accepted.size();
        if (count > 0)
            traceCall("createOutputObject", [&] { m_outputObject = createOutputObject(tables, count); });
        if (m_outputObject)
        {
            traceCall("assign", [&] {
                // Zeroing a new number array is one thread's work, and the
                // rotations are the largest: they are sized while the rest
                // is written. A block of points written once they are ready
                // (at once where an array kept from an earlier evaluation
                // serves) writes its rotations while its points are at hand;
                // the blocks written before are given theirs afterwards.
                // Mesh points are written with their single numbers in the
                // first pass, from the triangle records gathered before it.
                PointColumns const out(m_outputObject);
                std::unique_ptr<TriangleRecords> records;
                std::size_t const blocks = (count + kFillGrain - 1) / kFillGrain;
                auto const block = [count](std::size_t b) {
                    return Range(b * kFillGrain, std::min(count, (b + 1) * kFillGrain));
                };
                std::atomic<bool> rotationsSized{false};
                std::unique_ptr<char[]> const rotationsWritten(new char[blocks]());
                auto const writeRest = [&](Range const& range) {
                    if (tables.meshSource)
                        doMeshRotations(out, *records, range);
                    else
                        doFibresNumbers(tables, out, range);
                };
                tbb::parallel_invoke(
                    [&] {
                        out.sizeRotations(count);
                        rotationsSized.store(true, std::memory_order_release);
                    },
                    [&] {
                        tbb::parallel_invoke([&] { out.sizeSingleNumbers(count); },
                                             [&] {
                                                 if (tables.meshSource)
                                                     records = std::make_unique<TriangleRecords>(*tables.meshFn);
                                             });
                        tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
                            Range const range = block(b);
                            if (tables.meshSource)
                                doMeshPoints(tables, out, *records, range);
                            else
                                doFibresVectors(tables, out, range);
                            bool const ready = rotationsSized.load(std::memory_order_acquire);
                            if (ready)
                                writeRest(range);
                            rotationsWritten[b] = ready;
                        });
                    });
                tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
                    if (!rotationsWritten[b])
                        writeRest(block(b));
                });
            });
        }
    }
    traceCall("clearObjectState", [&] { clearObjectState(); });
}

// The candidates whose slot holds a point, in ascending order: the slots are
// counted block by block, the counts summed in block order, and each block
// writes its own stretch. Both passes run whole: a cancelled evaluation that
// cut the count short would leave the list too short for the writes.
void zkQuorScatter::gatherAccepted()
{
    std::size_t const slots = m_outputs.count;
    std::size_t const blocks = (slots + kGatherBlock - 1) / kGatherBlock;
    std::vector<std::size_t> first(blocks + 1, 0);
    auto const blockRange = [slots](std::size_t b) {
        return Range(b * kGatherBlock, std::min(slots, (b + 1) * kGatherBlock));
    };
    ZK::parallelForWhole(std::size_t(0), blocks, [&](std::size_t b) {
        Range const range = blockRange(b);
        first[b + 1] = static_cast<std::size_t>(std::count_if(m_outputs.candidates.get() + range.begin(),
                                                              m_outputs.candidates.get() + range.end(),
                                                              [](GeneratedPoint const* point) { return point; }));
    });
    for (std::size_t b = 0; b < blocks; ++b)
        first[b + 1] += first[b];
    m_accepted.resize(first[blocks]);
    ZK::parallelForWhole(std::size_t(0), blocks, [&](std::size_t b) {
        Range const range = blockRange(b);
        std::size_t k = first[b];
        for (std::size_t j = range.begin(); j != range.end(); ++j)
            if (m_outputs.candidates[j])
                m_accepted[k++] = static_cast<std::int32_t>(j);
    });
}

void zkQuorScatter::clearObjectState()
{
    m_tables = Tables();
    m_outputObject.reset();
    m_accepted.clear();
    m_userAttributes.clear();
    // The points go with their pools, and the slots that pointed into them
    // with the table; each pool is emptied on a thread of its own.
    m_outputs.releaseSlots();
    tbb::parallel_for_each(m_outputs.pools.begin(), m_outputs.pools.end(),
                           [](PointArena& pool) { std::vector<PointArena::Chunk>().swap(pool.chunks); });
}

std::shared_ptr<ZK::GeoObject> zkQuorScatter::createOutputObject(Tables const& tables, std::size_t count)
{
    std::shared_ptr<ZK::GeoObject> const source = currentObject();
    // "motion_rotation" holds nine floats per point in one int-sized array.
    if (count > static_cast<std::size_t>(std::numeric_limits<int>::max() / 9))
    {
        error("Too many points for " + source->getName() + ", aborting!");
        return nullptr;
    }
    auto object = std::make_shared<ZK::GeoObject>(name() + "_" + source->getName(), ZK::GeometryType::Particles);
    object->setSampleTime(evaluationContext().sampleTimeOr(output()->getSampleTime()));
    object->setMetaDataString("source_object", source->getName());
    object->setXform(source->xform());

    // The vectors are filled, every one of them, by the parallel assignment;
    // the arrays are allocated side by side. The numbers start empty: the
    // assignment sizes them.
    auto const unset = ZK::AttributeContainer::Fill::Unset;
    auto const zero = ZK::AttributeContainer::Fill::Zero;
    std::vector<ZK::AttributeContainer::NewAttribute> list = {
        {"P", Vector, Vertex, count, Dynamic, unset, 0},
        {"Pundef", Vector, Vertex, count, Static, unset, 0},
        {"N", Vector, Vertex, count, Dynamic, unset, 0},
        {"Nundef", Vector, Vertex, count, Static, unset, 0},
        {"id", Float, Vertex, 0, Static, zero, 0},
        {"s", Float, Vertex, 0, Static, zero, 0},
        {"t", Float, Vertex, 0, Static, zero, 0},
        {"motion_offset", Vector, Vertex, count, Static, unset, Hidden},
        {"motion_rotation", Float, Vertex, 0, Static, zero, Hidden},
        {"faceindex", Float, Vertex, 0, Static, zero, Hidden},
    };
    if (tables.meshSource)
    {
        list.push_back({"du", Vector, Vertex, count, Static, unset, 0});
        list.push_back({"dv", Vector, Vertex, count, Static, unset, 0});
    }
    object->addAttributes(list);
    if (tables.meshSource)
        collectUserAttributes(tables, object);
    output()->addObject(object);
    return object;
}

// Mesh attributes named quorAttribute_<name> travel to the points as <name>.
void zkQuorScatter::collectUserAttributes(Tables const& tables, std::shared_ptr<ZK::GeoObject> const& output)
{
    m_userAttributes.clear();
    std::shared_ptr<ZK::GeoObject> const source = currentObject();
    std::size_t const pointCount = tables.meshFn->numVertices();
    int const count = static_cast<int>(m_accepted.size());
    // Walk the names in order, so that the messages come out the same every time.
    std::vector<std::string> names;
    for (auto const& entry : source->attributes())
        if (entry.first.compare(0, 13, "quorAttribute") == 0)
            names.push_back(entry.first);
    std::sort(names.begin(), names.end());
    for (std::string const& sourceName : names)
    {
        std::vector<std::string> pieces;
        ZK::String::tokenize(sourceName, "_", pieces);
        if (pieces.size() < 2)
            continue;
        std::string const& target = pieces[1];
        std::shared_ptr<ZK::AttributeBase> const attribute = source->getAttribute(sourceName);
        ZK::AttributeTypes::DataType const type = attribute->type();
        if (type != ZK::AttributeTypes::Float && type != ZK::AttributeTypes::Vector)
            continue;
        if (isPointAttribute(target) || output->hasAttribute(target))
        {
            message("Mesh attribute " + sourceName + " is not copied: the points already have an attribute " +
                    target + ".");
            continue;
        }
        std::size_t const values = type == ZK::AttributeTypes::Float
                                       ? source->getAttributeAs<float>(sourceName)->readable(attribute->time()).size()
                                       : source->getAttributeAs<Vec3f>(sourceName)->readable(attribute->time()).size();
        if (values < pointCount)
        {
            message("Mesh attribute " + sourceName + " is not copied: it holds " + std::to_string(values) +
                    " values for " + std::to_string(pointCount) + " points.");
            continue;
        }
        std::shared_ptr<ZK::AttributeBase> const copy =
            type == ZK::AttributeTypes::Float
                ? std::static_pointer_cast<ZK::AttributeBase>(output->addAttribute<float>(target, Vertex, count, Static))
                : std::static_pointer_cast<ZK::AttributeBase>(output->addAttribute<Vec3f>(target, Vertex, count, Static));
        m_userAttributes.emplace_back(copy, attribute);
    }
}

void zkQuorScatter::applyROIToGeneratedPoints(Tables const& tables, Range const& range, Imath::Box3f const& box)
{
    std::shared_ptr<ZK::GeoObject> const source = currentObject();
    std::vector<Vec3f> const* P = nullptr;
    std::vector<Vec3f> const* offsets = nullptr;
    if (tables.meshSource)
        P = ZK::readableValues<Vec3f>(*source, "P", tables.meshFn ? tables.meshFn->numVertices() : 0);
    else
        offsets = ZK::readableValues<Vec3f>(*source, "motion_offset", tables.fibresSystem->strands.size());
    for (std::size_t k = range.begin(); k != range.end(); ++k)
    {
        GeneratedPoint*& slot = m_outputs.candidates[static_cast<std::size_t>(m_accepted[k])];
        GeneratedPoint const& point = *slot;
        // The position on the current pose of the source.
        Vec3f position = point.position;
        if (tables.meshSource && P)
        {
            ZK::Triangle const& triangle = tables.meshFn->m_triangles[static_cast<std::size_t>(point.element)];
            position = (*P)[static_cast<std::size_t>(triangle.m_vertexIds[0])] * point.weights.x +
                       (*P)[static_cast<std::size_t>(triangle.m_vertexIds[1])] * point.weights.y +
                       (*P)[static_cast<std::size_t>(triangle.m_vertexIds[2])] * point.weights.z;
        }
        else if (offsets)
        {
            position += (*offsets)[static_cast<std::size_t>(point.element)];
        }
        for (int axis = 0; axis < 3; ++axis)
            if (position[axis] < box.min[axis] || position[axis] > box.max[axis])
                slot = nullptr;
    }
}

template <typename T>
void zkQuorScatter::interpolateUserAttribute(Tables const& tables, Range const& range, UserAttributePair const& pair)
{
    auto const target = std::dynamic_pointer_cast<ZK::Attribute<T>>(pair.first);
    auto const source = std::dynamic_pointer_cast<ZK::Attribute<T>>(pair.second);
    if (!target || !source)
        return;
    std::vector<T>& out = target->writable(target->time());
    std::vector<T> const& in = source->readable(source->time());
    for (std::size_t i = range.begin(); i != range.end(); ++i)
    {
        GeneratedPoint const& point = *m_outputs.candidates[static_cast<std::size_t>(m_accepted[i])];
        ZK::Triangle const& triangle = tables.meshFn->m_triangles[static_cast<std::size_t>(point.element)];
        out[i] = in[static_cast<std::size_t>(triangle.m_vertexIds[0])] * point.weights.x +
                 in[static_cast<std::size_t>(triangle.m_vertexIds[1])] * point.weights.y +
                 in[static_cast<std::size_t>(triangle.m_vertexIds[2])] * point.weights.z;
    }
}

void zkQuorScatter::doMeshPoints(Tables const& tables, PointColumns const& out, TriangleRecords const& records,
                                 Range const& range)
{
    for (UserAttributePair const& pair : m_userAttributes)
    {
        if (pair.first->type() == ZK::AttributeTypes::Float)
            interpolateUserAttribute<float>(tables, range, pair);
        else
            interpolateUserAttribute<Vec3f>(tables, range, pair);
    }

    std::vector<Vec3f>& du = valuesAt<Vec3f>(m_outputObject, "du");
    std::vector<Vec3f>& dv = valuesAt<Vec3f>(m_outputObject, "dv");
    TriangleRecords::Vectors const* const triangles = records.vectors.get();
    std::size_t const accepted = m_accepted.size();

    for (std::size_t i = range.begin(); i != range.end(); ++i)
    {
        if (i + 2 * kPrefetchAhead < accepted)
            __builtin_prefetch(acceptedPoint(i + 2 * kPrefetchAhead));
        if (i + kPrefetchAhead < accepted)
            prefetchLines(&triangles[static_cast<std::size_t>(acceptedPoint(i + kPrefetchAhead)->element)]);
        std::int32_t const index = m_accepted[i];
        GeneratedPoint const& point = *m_outputs.candidates[static_cast<std::size_t>(index)];
        TriangleRecords::Vectors const& corners = triangles[static_cast<std::size_t>(point.element)];
        float const w[3] = {point.weights.x, point.weights.y, point.weights.z};

        out.P[i] = out.Pundef[i] = point.position;
        out.N[i] = out.Nundef[i] = point.normal;

        Vec3f offset(0.0f), dPdu(0.0f), dPdv(0.0f);
        for (int c = 0; c < 3; ++c)
        {
            if (corners.present & (1u << c))
                offset += corners.translations[c] * w[c];
            if (corners.present & (8u << c))
            {
                dPdu += corners.dPdu[c] * w[c];
                dPdv += corners.dPdv[c] * w[c];
            }
        }
        out.offsets[i] = offset;
        du[i] = dPdu.normalize();
        dv[i] = dPdv.normalize();

        out.ids[i] = static_cast<float>(index);
        out.s[i] = point.s;
        out.t[i] = point.t;
        out.faces[i] = corners.face;
    }
}

void zkQuorScatter::doMeshRotations(PointColumns const& out, TriangleRecords const& records, Range const& range)
{
    TriangleRecords::Rotations const* const triangles = records.rotations.get();
    std::size_t const accepted = m_accepted.size();

    for (std::size_t i = range.begin(); i != range.end(); ++i)
    {
        if (i + 2 * kPrefetchAhead < accepted)
            __builtin_prefetch(acceptedPoint(i + 2 * kPrefetchAhead));
        if (i + kPrefetchAhead < accepted)
            prefetchLines(&triangles[static_cast<std::size_t>(acceptedPoint(i + kPrefetchAhead)->element)]);
        GeneratedPoint const& point = *acceptedPoint(i);
        TriangleRecords::Rotations const& corners = triangles[static_cast<std::size_t>(point.element)];
        float const w[3] = {point.weights.x, point.weights.y, point.weights.z};

        float* rotation = &out.rotations[9 * i];
        std::fill(rotation, rotation + 9, 0.0f);
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 9; ++k)
                rotation[k] += corners.values[9 * c + k] * w[c];
    }
}

void zkQuorScatter::doFibresVectors(Tables const& tables, PointColumns const& out, Range const& range)
{
    std::shared_ptr<ZK::GeoObject> const source = currentObject();
    std::size_t const strandCount = tables.fibresSystem->strands.size();
    std::vector<Vec3f> const& sourcePundef = *ZK::readableValues<Vec3f>(*source, "Pundef", strandCount);
    std::vector<Vec3f> const& sourceNundef = *ZK::readableValues<Vec3f>(*source, "Nundef", strandCount);
    std::vector<Vec3f> const* sourceOffsets = ZK::readableValues<Vec3f>(*source, "motion_offset", strandCount);

    for (std::size_t i = range.begin(); i != range.end(); ++i)
    {
        GeneratedPoint const& point = *m_outputs.candidates[static_cast<std::size_t>(m_accepted[i])];
        std::size_t const k = static_cast<std::size_t>(point.element);
        out.P[i] = point.position;
        out.Pundef[i] = sourcePundef[k];
        out.N[i] = point.normal;
        out.Nundef[i] = sourceNundef[k];
        out.offsets[i] = sourceOffsets ? (*sourceOffsets)[k] : Vec3f(0.0f);
    }
}

void zkQuorScatter::doFibresNumbers(Tables const& tables, PointColumns const& out, Range const& range)
{
    std::shared_ptr<ZK::GeoObject> const source = currentObject();
    std::size_t const strandCount = tables.fibresSystem->strands.size();
    std::vector<float> const* sourceS = ZK::readableValues<float>(*source, "s", strandCount);
    std::vector<float> const* sourceT = ZK::readableValues<float>(*source, "t", strandCount);
    std::vector<float> const* sourceRotations = ZK::readableValues<float>(*source, "motion_rotation", 9 * strandCount);
    std::vector<float> const* sourceFaces = ZK::readableValues<float>(*source, "faceindex", strandCount);
    static float const identity[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};

    for (std::size_t i = range.begin(); i != range.end(); ++i)
    {
        std::int32_t const index = m_accepted[i];
        GeneratedPoint const& point = *m_outputs.candidates[static_cast<std::size_t>(index)];
        std::size_t const k = static_cast<std::size_t>(point.element);
        out.ids[i] = static_cast<float>(index);
        out.s[i] = sourceS ? (*sourceS)[k] : 0.0f;
        out.t[i] = sourceT ? (*sourceT)[k] : 0.0f;
        float const* rotation = sourceRotations ? sourceRotations->data() + 9 * k : identity;
        std::copy(rotation, rotation + 9, &out.rotations[9 * i]);
        out.faces[i] = sourceFaces ? (*sourceFaces)[k] : 0.0f;
    }
}
