// Scattering on meshes: triangles chosen by area from a shuffled cumulative
// table, points placed uniformly inside them in the rest pose.

#include <algorithm>
#include <limits>

#include <tbb/parallel_for.h>

#include "foundation/zkConvert.h"
#include "foundation/zkParallel.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterExpr.h"
#include "framework/zkQuorParameterQuery.h"
#include "framework/zkQuorSampler.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "nodes/zkQuorNodeSupport.h"
#include "nodes/zkQuorNodeRandom.h"
#include "nodes/zkQuorScatter.h"
#include "nodes/zkQuorScatterParameters.h"
#include "strands/zkQuorGroomSampleData.h"
#include "strands/zkQuorStrandSystem.h"

namespace
{

using Vec3f = Imath::V3f;

std::vector<Vec3f> const* valuesOf(std::shared_ptr<ZK::Attribute<Vec3f>> const& attribute)
{
    return attribute ? &attribute->readable(attribute->time()) : nullptr;
}

// Triangle indices 0 .. n - 1 shuffled with the stream of element 0: for each
// i, entry i is exchanged with a later one chosen by nrand48. The draw is
// below 2^31, so while the rest fits 32 bits the remainder is taken in 32
// bits, the same value at a fraction of the cost of a 64-bit division.
zkQuorUnfilledVector<std::uint64_t> shuffledTriangleOrder(std::size_t n, std::int32_t base)
{
    zkQuorUnfilledVector<std::uint64_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    Imath::Rand48 shuffle = ZK::elementRandom(base, 0);
    for (std::size_t i = 0; n > 1 && i + 1 < n; ++i)
    {
        std::uint64_t const k = static_cast<std::uint64_t>(shuffle.nexti());
        std::size_t const rest = n - i;
        std::size_t const offset =
            rest <= std::numeric_limits<std::uint32_t>::max()
                ? static_cast<std::size_t>(static_cast<std::uint32_t>(k) % static_cast<std::uint32_t>(rest))
                : static_cast<std::size_t>(k % rest);
        std::swap(order[i], order[i + offset]);
    }
    return order;
}

} // namespace

bool zkQuorScatter::preMeshObject(Tables& tables)
{
    // Under "First" later meshes are never used, so they are passed over
    // before their data are checked.
    if (parameter(ZK::Scatter::parameters().sourceObjects)->asInt() == 0 && objectIndex() > 0)
        return false;
    std::shared_ptr<ZK::GeoObject> const object = currentObject();
    if (!prepareMeshFunctionSet(tables, object) || !selectFaceSet(tables, *object))
        return false;
    int const seed = readParameters()(ZK::Scatter::parameters().seed);
    zkQuorUnfilledVector<std::uint64_t> order;
    traceCall("shuffle", [&] {
        order = shuffledTriangleOrder(tables.meshFn->m_triangles.size(), ZK::NodeRandom::baseSeed(seed, id()));
    });
    traceCall("areaTable", [&] { buildAreaTable(tables, order); });
    tables.density = candidateDensity();
    return setCandidateCount(tables, tables.density);
}

// The object's function set over its rest pose, with the offsets, corner
// rotations and derivatives the output needs; false (with the node's error
// where the object is unusable) when the engine cannot run on it.
bool zkQuorScatter::prepareMeshFunctionSet(Tables& tables, std::shared_ptr<ZK::GeoObject> const& object)
{
    auto const Pundef = object->getAttributeAs<Vec3f>("Pundef");
    auto const Nundef = object->getAttributeAs<Vec3f>("Nundef");
    if (!Pundef)
    {
        error("Missing PRef data, aborting!");
        return false;
    }
    if (!Nundef)
    {
        error("Missing NRef data, aborting!");
        return false;
    }
    std::shared_ptr<zkQuorData> const source = input(0u);
    tables.meshFn = source ? source->getTriMeshFn(object) : nullptr;
    if (!tables.meshFn || !tables.meshFn->isValid())
    {
        error("Error retrieving input mesh.");
        return false;
    }
    std::size_t const pointCount = tables.meshFn->numVertices();
    if (pointCount <= 2)
        return false;
    // The engine indexes the rest data by the function set's point numbers.
    if (valuesOf(Pundef)->size() < pointCount || valuesOf(Nundef)->size() < pointCount)
    {
        error(valuesOf(Pundef)->size() < pointCount ? "Missing PRef data, aborting!" : "Missing NRef data, aborting!");
        return false;
    }
    tables.meshFn->buildTransforms();
    return true;
}

// The faces of the "faceSet" set when one is named; false when the object has
// no such set.
bool zkQuorScatter::selectFaceSet(Tables& tables, ZK::GeoObject const& object)
{
    tables.faceSetOn = false;
    tables.faceSet.clear();
    std::string const faceSetName = parameter(ZK::Scatter::parameters().faceSet)->asString();
    if (faceSetName.empty())
        return true;
    std::set<int> members;
    if (!object.getSet(faceSetName, members))
    {
        error("Face set not found!");
        return false;
    }
    tables.faceSet.insert(members.begin(), members.end());
    tables.faceSetOn = true;
    return true;
}

// The running areas of the triangles in the given order (those of the face
// set only), normalised to end at 1, and the total area; beside them, what
// the engine reads of each triangle, so that a pick lands on one compact
// entry. The areas and the entries are written in place in parallel; only
// the running sum, in the shuffled order, is serial, over the areas already
// in table order.
void zkQuorScatter::buildAreaTable(Tables& tables, zkQuorUnfilledVector<std::uint64_t> const& order)
{
    std::vector<ZK::Triangle> const& triangles = tables.meshFn->m_triangles;
    zkQuorUnfilledVector<std::uint64_t> members;
    if (tables.faceSetOn)
    {
        members.reserve(order.size());
        for (std::uint64_t index : order)
            if (tables.faceSet.count(static_cast<std::int32_t>(triangles[static_cast<std::size_t>(index)].m_faceIndex)))
                members.push_back(index);
    }
    // The areas in triangle order, where neighbouring triangles share
    // their points in memory; the table picks them up in its own order.
    zkQuorUnfilledVector<float> areas(triangles.size());
    ZK::parallelForWhole(Range(0, triangles.size(), 1024), [&](Range const& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i)
            areas[i] = triangles[i].area();
    });
    zkQuorUnfilledVector<std::uint64_t> const& entries = tables.faceSetOn ? members : order;
    std::size_t const count = entries.size();
    tables.cumulative.resize(count);
    tables.triangles.resize(count);
    ZK::parallelForWhole(Range(0, count, 1024), [&](Range const& range) {
        for (std::size_t k = range.begin(); k != range.end(); ++k)
        {
            TableTriangle& entry = tables.triangles[k];
            entry.index = entries[k];
            ZK::Triangle const& triangle = triangles[static_cast<std::size_t>(entry.index)];
            tables.cumulative[k] = areas[static_cast<std::size_t>(entry.index)];
            std::copy(std::begin(triangle.m_vertexIds), std::end(triangle.m_vertexIds), entry.vertexIds);
            std::copy(std::begin(triangle.m_u), std::end(triangle.m_u), entry.u);
            std::copy(std::begin(triangle.m_v), std::end(triangle.m_v), entry.v);
        }
    });
    float total = 0.0f;
    for (float& entry : tables.cumulative)
    {
        total += entry;
        entry = total;
    }
    tables.totalSize = total;
    tables.normalizeCumulative();
}

void zkQuorScatter::meshEngine(Tables const& tables, Groom const& groom, Range const& range, Outputs& outputs)
{
    DataBlock* const block = getDataBlock();
    ZK::ParameterReader const q = readParameters();
    int const seed = q(ZK::Scatter::parameters().seed);
    zkQuorParameterQuery const* const density = q.query(ZK::Scatter::parameters().density);
    std::shared_ptr<ZK::GeoObject> const object = currentObject();
    std::vector<Vec3f> const& Pundef = *valuesOf(object->getAttributeAs<Vec3f>("Pundef"));
    std::vector<Vec3f> const& Nundef = *valuesOf(object->getAttributeAs<Vec3f>("Nundef"));
    std::shared_ptr<ZK::QuorSamplerBinding> groomBinding;
    if (density && density->sampler() && density->sampler()->samplerTypeName() == "groom")
        groomBinding = density->binding();
    bool const groomModulation = groom.modulates();

    std::int32_t base = ZK::NodeRandom::baseSeed(seed, id());
    if (auto const idAttribute = object->getAttributeAs<float>("id"))
    {
        std::vector<float> const& ids = idAttribute->readable(idAttribute->time());
        if (!ids.empty())
            base = static_cast<std::int32_t>(static_cast<std::uint32_t>(base) +
                                              static_cast<std::uint32_t>(ZK::truncateToInt(ids[0])));
    }
    auto const sVariable = block->createLocalVariable("s");
    auto const tVariable = block->createLocalVariable("t");
    // A density that is the same for every candidate is read once; asked
    // only now that "s" and "t" exist, which the density may read.
    bool const constantDensity = !groomBinding && (!density || density->isConstant());
    float const constantValue = constantDensity && density ? density->asFloat() : 1.0f;
    ZK::QuorGroomSampleData sample;
    float const groomMaximum = groom.maximum;

    // Element e's generator after its first draw, and that draw. Candidate
    // j's acceptance number is the first draw of element j + 1, and candidate
    // j + 1 picks its triangle with the same draw: the last two elements'
    // are kept, so that each element's generator is seeded and first drawn
    // once.
    struct Seeded
    {
        Imath::Rand48 generator;
        double first = 0.0;
    };
    Seeded seededCache[2];
    std::size_t seededElement[2] = {std::numeric_limits<std::size_t>::max(), std::numeric_limits<std::size_t>::max()};
    auto const seeded = [&](std::size_t e) -> Seeded const& {
        Seeded& entry = seededCache[e & 1];
        if (seededElement[e & 1] != e)
        {
            entry.generator = ZK::elementRandom(base, static_cast<std::int32_t>(e));
            entry.first = entry.generator.nextf();
            seededElement[e & 1] = e;
        }
        return entry;
    };
    // The acceptance of candidate j at the given density value.
    auto const accepts = [&](std::int32_t j, float value) {
        return seeded(static_cast<std::size_t>(j) + 1).first < static_cast<double>(value);
    };

    // Candidate c: a point on a triangle picked by area, its "s" and "t"
    // and its place, drawn from the candidate's own generator.
    auto const place = [&](std::size_t c, GeneratedPoint& point, Imath::Rand48& generator) {
        Seeded const& own = seeded(c);
        generator = own.generator;
        TableTriangle const& triangle = tables.triangles[tables.pick(own.first)];
        point.element = triangle.index;

        float u = static_cast<float>(generator.nextf(0.0, 1.0));
        float v = static_cast<float>(generator.nextf(0.0, 1.0));
        if (u + v > 1.0f)
        {
            u = 1.0f - u;
            v = 1.0f - v;
        }
        float const w = 1.0f - u - v;
        point.weights = Vec3f(u, v, w);
        point.s = u * triangle.u[0] + v * triangle.u[1] + w * triangle.u[2];
        point.t = u * triangle.v[0] + v * triangle.v[1] + w * triangle.v[2];

        std::size_t const i0 = static_cast<std::size_t>(triangle.vertexIds[0]);
        std::size_t const i1 = static_cast<std::size_t>(triangle.vertexIds[1]);
        std::size_t const i2 = static_cast<std::size_t>(triangle.vertexIds[2]);
        point.position = Pundef[i0] * u + Pundef[i1] * v + Pundef[i2] * w;
        point.normal = (Nundef[i0] * u + Nundef[i1] * v + Nundef[i2] * w).normalize();
    };

    // The density of every candidate, evaluated before they are drawn: by
    // the groom sampler at the candidate's point, or with "s" and "t" bound
    // to the candidate's (the block stays on element 0).
    Imath::Rand48 generator;
    std::vector<float> densities;
    if (!constantDensity)
    {
        densities.resize(range.size());
        GeneratedPoint point;
        std::vector<float> s, t;
        for (std::size_t c = range.begin(); c != range.end(); ++c)
        {
            place(c, point, generator);
            if (groomBinding)
                densities[c - range.begin()] = groomBinding->evaluate(&point).asFloat();
            s.push_back(point.s);
            t.push_back(point.t);
        }
        if (!groomBinding)
        {
            auto const bind = [&](int i) {
                sVariable->setFloat(s[static_cast<std::size_t>(i)]);
                tVariable->setFloat(t[static_cast<std::size_t>(i)]);
            };
            std::vector<int> const zeros(range.size(), 0);
            ZK::ParameterValues<float> values;
            q(ZK::Scatter::parameters().density,
              ZK::ElementIndices::strands(zeros.data(), zeros.data(), static_cast<int>(range.size())).bound(bind),
              values);
            for (std::size_t i = 0; i != range.size(); ++i)
                densities[i] = values[i];
        }
    }

    PointRun points(outputs.pools.local(), range.size());
    for (std::size_t c = range.begin(); c != range.end(); ++c)
    {
        std::int32_t const j = static_cast<std::int32_t>(c);
        float value = constantDensity ? constantValue : densities[c - range.begin()];
        value /= groomMaximum;
        // Without the groom the value is known before the point, and the
        // acceptance draw has a generator of its own: a candidate turned down
        // is not placed at all.
        if (!groomModulation && !(value > 0.0f && accepts(j, value)))
        {
            outputs.settle(j, points, false);
            continue;
        }
        GeneratedPoint& point = points.next();
        place(c, point, generator);
        if (groomModulation)
            value *= groom.factor(point, generator, sample);
        point.densityValue = value;
        outputs.settle(j, points, !groomModulation || (value > 0.0f && accepts(j, value)));
    }
    points.finish();
}
