// The node evaluation sequence over fibres: one modifier that reads an
// expression parameter per strand and writes it into a per-strand attribute,
// at 100 thousand and 1 million strands.
#include <benchmark/benchmark.h>

#include "execution/zkQuorNodeEvaluation.h"
#include "framework/zkQuorNode.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterQuery.h"
#include "framework/zkQuorTypeRegistry.h"
#include "graph/zkQuorGraph.h"

namespace
{

// preObject must have found the width array before engine runs, because engine writes through
// m_width without testing it.
class ScaleNode : public zkQuorNode
{
public:
    static std::shared_ptr<ZK::QuorTypeFactory> factory;

    std::string nodeTypeName() const override { return "benchscale"; }
    std::string niceName() const override { return "Bench Scale"; }
    std::shared_ptr<ZK::QuorTypeFactory> getFactory() const override { return factory; }
    // The $id term gives every strand its own value, so one evaluation cannot serve a whole range.
    // With $id 10 and $elementCount 100000 the result is 5 + 100 = 105.
    void initialize() override { createParameterFloat("scale", "$id * 0.5 + $elementCount * 0.001"); }
    void requires(int& minInputs, int& maxInputs, bool& newStream) const override
    {
        minInputs = 1;
        maxInputs = 1;
        newStream = false;
    }

    bool preObject() override
    {
        auto width = currentObject()->getAttributeAs<float>("width");
        // Points into the attribute's own storage at the attribute's own time, so what engine
        // writes needs no copying back. An object without a float "width" gives null, and the
        // method then returns false.
        m_width = width ? &width->writable(width->time()) : nullptr;
        return m_width != nullptr;
    }

    void engine(Range const& range) override
    {
        DataBlock* block = getDataBlock();
        zkQuorParameterQuery* scale = block->getParameter("scale");
        std::vector<float>& width = *m_width;
        for (unsigned long i = range.begin(); i != range.end(); ++i)
        {
            // Must come before the read: asFloat takes no index, so the block has to be moved to
            // strand i first.
            block->updateParametersUniformIndex(static_cast<int>(i));
            width[i] = scale->asFloat();
        }
    }

private:
    // Borrowed from the current object and never freed here; preObject sets it anew on each call.
    std::vector<float>* m_width = nullptr;
};

std::shared_ptr<ZK::QuorTypeFactory> ScaleNode::factory = ZK::QuorTypeFactory::create<ScaleNode>();

std::shared_ptr<zkQuorData> fibres(int strands)
{
    using namespace ZK::AttributeTypes;
    auto object = std::make_shared<ZK::GeoObject>("fur", ZK::GeometryType::Fibres);
    auto& counts = object->addAttribute<int>("numVertices", Uniform, strands, Static)->writable(0.0f);
    auto& ids = object->addAttribute<int>("id", Uniform, strands, Static)->writable(0.0f);
    object->addAttribute<float>("width", Uniform, strands, Static);
    // Four points per strand, in step with the 4 written to each numVertices entry below: 100000
    // strands need 400000 points.
    object->addAttribute<Imath::V3f>("P", Vertex, strands * 4, Static);
    for (int i = 0; i < strands; ++i)
    {
        counts[static_cast<std::size_t>(i)] = 4;
        ids[static_cast<std::size_t>(i)] = i;
    }
    auto block = std::make_shared<zkQuorData>();
    block->addObject(object);
    return block;
}

void BM_ModifierOverFibres(benchmark::State& state)
{
    auto graph = std::make_shared<zkQuorGraph>();
    // The cast is unchecked and holds because this factory was created for ScaleNode.
    auto node = std::static_pointer_cast<ScaleNode>(ScaleNode::factory->instantiate());
    node->setGraph(graph);
    node->setName("scale1");
    zkQuorData::FlowStream stream;
    // Built once ahead of the loop, so making the strands is not timed.
    stream.data.push_back(fibres(static_cast<int>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(zkQuorNodeEvaluation::flow(*node, stream, nullptr));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_ModifierOverFibres)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
