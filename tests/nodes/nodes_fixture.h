#pragma once

// A live graph with a context, nodes made through their factories, and the
// meshes, fibres and groom inputs the generator tests scatter and grow on.

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include "execution/zkQuorNodeEvaluation.h"
#include "foundation/zkID.h"
#include "foundation/zkMurmurHash.h"
#include "framework/zkQuorApplicationContext.h"
#include "framework/zkQuorNode.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorSampler.h"
#include "framework/zkQuorSamplerBinding.h"
#include "framework/zkQuorTypeRegistry.h"
#include "geometry/mesh_fixtures.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "strands/strand_fixtures.h"
#include "strands/zkQuorData.h"

namespace nodetest
{

using V3 = Imath::V3f;
namespace AT = ZK::AttributeTypes;

using strandtest::setValues;
using strandtest::valuesOf;

// An ID with fixed bytes, so that seeds are the same in every run.
inline ZK::ID fixedId(std::uint8_t salt)
{
    ZK::ID id;
    for (std::size_t i = 0; i < 16; ++i)
        id.bytes()[i] = static_cast<std::uint8_t>(salt * 17 + i);
    return id;
}

// A grid mesh of nx by ny unit quads with a rest pose; "P" is the rest pose
// moved by offset.
inline std::shared_ptr<ZK::GeoObject> restGrid(int nx, int ny, std::string const& name = "grid",
                                               V3 const& offset = V3(0.0f))
{
    auto const data = meshfixture::gridData(nx, ny);
    auto mesh = meshfixture::makeMesh(data, name);
    std::vector<V3> moved = data.P;
    for (V3& p : moved)
        p += offset;
    setValues(*mesh, "P", moved, AT::Vertex);
    setValues(*mesh, "Pundef", data.P, AT::Vertex);
    setValues(*mesh, "Nundef", data.N, AT::Vertex);
    return mesh;
}

// Fibres standing along +z from roots (i, 0, 0), one per entry of lengths,
// each with `vertices` evenly spaced vertices and the per-strand data Scatter
// reads.
inline std::shared_ptr<ZK::GeoObject> standingFibres(std::vector<float> const& lengths, int vertices = 5,
                                                     std::string const& name = "fur")
{
    auto object = std::make_shared<ZK::GeoObject>(name, ZK::GeometryType::Fibres);
    std::vector<V3> P, N, roots;
    std::vector<int> counts, rootIDs;
    std::vector<float> s, t;
    for (std::size_t i = 0; i < lengths.size(); ++i)
    {
        rootIDs.push_back(static_cast<int>(P.size()));
        for (int k = 0; k < vertices; ++k)
            P.emplace_back(float(i), 0.0f, lengths[i] * float(k) / float(vertices - 1));
        counts.push_back(vertices);
        N.emplace_back(0.0f, 0.0f, 1.0f);
        roots.emplace_back(float(i), 0.0f, 0.0f);
        s.push_back(0.1f * float(i));
        t.push_back(0.5f);
    }
    setValues(*object, "P", P, AT::Vertex);
    setValues(*object, "numVertices", counts, AT::Uniform);
    setValues(*object, "N", N, AT::Uniform);
    setValues(*object, "Pundef", roots, AT::Uniform);
    setValues(*object, "Nundef", N, AT::Uniform);
    setValues(*object, "rootID", rootIDs, AT::Uniform);
    setValues(*object, "s", s, AT::Uniform);
    setValues(*object, "t", t, AT::Uniform);
    return object;
}

// A groom-type sampler answering 1 that cancels the given evaluation on its
// given call, as a node failing elsewhere in the graph does.
class CancellingSampler : public ZK::QuorSampler
{
public:
    CancellingSampler(tbb::task_group_context& evaluation, int call) : m_evaluation(evaluation), m_call(call) {}

    class Binding : public ZK::QuorSamplerBinding
    {
    public:
        Binding(std::shared_ptr<ZK::QuorSampler> const& sampler, std::shared_ptr<ZK::QuorSamplerContext> const& context,
                int output, CancellingSampler& owner)
            : ZK::QuorSamplerBinding(sampler, context, output), m_owner(owner)
        {
        }
        ZK::QuorSample evaluate() override { return evaluate(nullptr); }
        ZK::QuorSample evaluate(ZK::QuorDataType*) override
        {
            if (++m_owner.calls == m_owner.m_call)
                m_owner.m_evaluation.cancel_group_execution();
            return ZK::QuorSample(V3(1.0f));
        }
        bool validateSelf() override { return true; }

    private:
        CancellingSampler& m_owner;
    };
    std::shared_ptr<ZK::QuorSamplerBinding> prepare(std::shared_ptr<ZK::QuorSamplerContext> const& context,
                                                    int output) override
    {
        return std::make_shared<Binding>(shared_from_this(), context, output, *this);
    }
    std::string samplerTypeName() const override { return "groom"; }
    std::string niceName() const override { return "Cancelling"; }

    std::atomic<int> calls{0};

private:
    tbb::task_group_context& m_evaluation;
    int const m_call;
};

// A live graph with a base context, holding the nodes the test makes.
struct GraphFixture
{
    GraphFixture()
    {
        graph = std::make_shared<zkQuorGraph>();
        context = std::make_shared<zkQuorApplicationContext>();
        graph->setContext(context);
        graph->setGlobalInt("seed", 1976);
        graph->setGlobalInt("evaluation_mode", 2);
    }

    template <typename T>
    std::shared_ptr<T> add(std::string const& name, std::uint8_t salt = 1)
    {
        auto node = std::static_pointer_cast<T>(T::factory->instantiate());
        node->setGraph(graph);
        node->setName(name);
        node->setId(fixedId(salt));
        graph->nodeInstances[node->id()] = node;
        return node;
    }

    static std::shared_ptr<zkQuorData> run(std::shared_ptr<zkQuorNode> const& node,
                                           std::vector<std::shared_ptr<zkQuorData>> inputs = {})
    {
        zkQuorData::FlowStream stream;
        stream.data = std::move(inputs);
        return zkQuorNodeEvaluation::flow(*node, stream, nullptr);
    }

    std::shared_ptr<zkQuorGraph> graph;
    std::shared_ptr<zkQuorApplicationContext> context;
};

// A block holding the objects; Scatter builds the mesh function sets it needs.
inline std::shared_ptr<zkQuorData> blockWith(std::vector<std::shared_ptr<ZK::GeoObject>> const& objects)
{
    auto block = std::make_shared<zkQuorData>();
    for (auto const& object : objects)
        block->addObject(object);
    return block;
}

inline ZK::MurmurHash hashOf(std::shared_ptr<zkQuorData> const& block)
{
    ZK::MurmurHash hash;
    if (block)
        block->hash(hash);
    return hash;
}

// Allocates blocks of many sizes, fills them with every bit set (NaN as a
// float, -1 as an int) and frees them: arrays allocated next are likely to
// reuse that memory, so that an element a node leaves unwritten shows.
inline void dirtyFreedMemory()
{
    std::vector<std::unique_ptr<unsigned char[]>> blocks;
    for (std::size_t bytes = 256; bytes <= (std::size_t(4) << 20); bytes *= 2)
        for (int copy = 0; copy < 4; ++copy)
        {
            blocks.emplace_back(new unsigned char[bytes]);
            std::memset(blocks.back().get(), 0xff, bytes);
        }
}

// The first int, float or vector attribute of object holding a value that
// memory left as dirtyFreedMemory leaves it would hold (an int of -1, a float
// that is not finite); empty when there is none.
inline std::string firstUnwrittenAttribute(ZK::GeoObject const& object)
{
    auto const finite = [](float value) { return std::isfinite(value); };
    for (auto const& entry : object.attributes())
    {
        bool written = true;
        if (auto const ints = object.getAttributeAs<int>(entry.first))
            for (int value : ints->readable(ints->time()))
                written = written && value != -1;
        if (auto const floats = object.getAttributeAs<float>(entry.first))
            for (float value : floats->readable(floats->time()))
                written = written && finite(value);
        if (auto const vectors = object.getAttributeAs<V3>(entry.first))
            for (V3 const& value : vectors->readable(vectors->time()))
                written = written && finite(value.x) && finite(value.y) && finite(value.z);
        if (!written)
            return entry.first;
    }
    return std::string();
}

// Runs body with at most threads worker threads.
template <typename Body>
auto withThreads(int threads, Body const& body)
{
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
    return body();
}

// Runs the node's evaluation (body) on at most threads threads, its engine
// in ranges of 8 elements, inside an evaluation that a CancellingSampler on
// the node's parameter cancels on its given call. Returns what body returned;
// the run must have been cancelled, after the sampler's call.
template <typename Body>
std::shared_ptr<zkQuorData> runCancelledOnCall(zkQuorNode& node, std::string const& parameter, int call, int threads,
                                               Body const& body)
{
    tbb::task_group_context evaluation;
    auto const sampler = std::make_shared<CancellingSampler>(evaluation, call);
    node.getParameterPtr(parameter)->setSampler(sampler);
    std::shared_ptr<zkQuorData> result;
    withThreads(threads, [&] {
        zkQuorNodeEvaluation::ScopedEngineGrain const forced(8);
        tbb::parallel_for(
            tbb::blocked_range<int>(0, 1), [&](tbb::blocked_range<int> const&) { result = body(); },
            tbb::auto_partitioner(), evaluation);
        return 0;
    });
    // The sampler holds the evaluation, which ends here.
    node.getParameterPtr(parameter)->setSampler(nullptr);
    EXPECT_TRUE(evaluation.is_group_execution_cancelled());
    EXPECT_GE(sampler->calls.load(), call);
    return result;
}

} // namespace nodetest
