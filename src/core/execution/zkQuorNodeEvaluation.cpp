#include "execution/zkQuorNodeEvaluation.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <execution>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/partitioner.h>

#include "foundation/zkParallel.h"
#include "framework/zkQuorNodeInfo.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorParameterExpr.h"
#include "geometry/zkAttributeValues.h"
#include "framework/zkQuorParameterQuery.h"
#include "graph/zkQuorGraph.h"
#include "framework/zkQuorSampler.h"
#include "framework/zkQuorSamplerBinding.h"
#include "strands/zkQuorStrandSystem.h"

namespace
{

// The grain every engine runs with while a ScopedEngineGrain lives; 0: each
// node's own.
std::atomic<std::size_t> s_forcedGrain{0};

// What the nodes read of their graph, once per evaluation.
zkQuorNode::EvaluationContext evaluationContext(zkQuorGraph const* graph)
{
    zkQuorNode::EvaluationContext context;
    if (!graph)
        return context;
    context.sampleTime = graph->getSampleTime();
    context.application = graph->getContext();
    context.length = graph->getGlobalFloat("length", context.length);
    context.width = graph->getGlobalFloat("width", context.width);
    context.density = graph->getGlobalFloat("density", context.density);
    context.supportsInstances = graph->getGlobalBoolean("supportsInstances", context.supportsInstances);
    return context;
}

void addNames(char const* const* names, std::set<std::string>& out)
{
    if (names)
        for (; *names; ++names)
            out.insert(*names);
}

// One name to sort: eight of its bytes as a number, the name and its length.
struct NameKey
{
    std::uint64_t key;
    std::string const* name;
    std::size_t size;
};

// The bytes of name from position at on, eight of them big end first, zeros
// past its end: keys compare as the names do, or are equal.
std::uint64_t keyAt(std::string const& name, std::size_t at)
{
    std::uint64_t key = 0;
    for (std::size_t k = 0; k < 8; ++k)
        key = (key << 8) | (at + k < name.size() ? static_cast<unsigned char>(name[at + k]) : 0u);
    return key;
}

// Adds the names of the object's attributes that are not hidden to listed.
// lastNames and lastListed hold the previous object's names in map order and
// whether each is listed: a name met at the same place is settled without
// a look-up, unless it was hidden there.
void gatherAttributeNames(ZK::GeoObject const& object, std::unordered_set<std::string>& listed,
                          std::vector<std::string>& lastNames, std::vector<char>& lastListed)
{
    std::size_t k = 0;
    bool same = true;
    for (auto const& entry : object.attributes())
    {
        bool const shown = entry.second && !entry.second->isHidden();
        if (same && k < lastNames.size() && lastNames[k] == entry.first)
        {
            if (!lastListed[k] && shown)
            {
                listed.insert(entry.first);
                lastListed[k] = 1;
            }
            ++k;
            continue;
        }
        same = false;
        if (shown && listed.count(entry.first) == 0)
            listed.insert(entry.first);
    }
    if (same && k == lastNames.size())
        return;
    lastNames.clear();
    lastListed.clear();
    for (auto const& entry : object.attributes())
    {
        lastNames.push_back(entry.first);
        lastListed.push_back(listed.count(entry.first) ? 1 : 0);
    }
}

// The length of the prefix that a and b share, at most limit.
std::size_t commonPrefix(std::string const& a, std::string const& b, std::size_t limit)
{
    std::size_t const end = std::min({limit, a.size(), b.size()});
    std::size_t k = 0;
    while (k < end && a[k] == b[k])
        ++k;
    return k;
}

// Sorts the names (empty pointers left out) into out, each once; every name
// begins with the same `common` bytes. Generated objects' names share a long
// prefix (object, node, ...): the keys are taken after it, so that nearly
// every comparison of the parallel merge sort decides on numbers held in the
// list instead of reading two strings scattered over the heap.
void sortNames(std::vector<std::string const*> names, std::size_t common, zkQuorSortedNames& out)
{
    names.erase(std::remove(names.begin(), names.end(), nullptr), names.end());
    std::size_t const count = names.size();
    if (count == 0)
    {
        out.assignSorted(nullptr, {});
        return;
    }
    using Range = tbb::blocked_range<std::size_t>;
    constexpr std::size_t kGrain = 4096;
    // Not zeroed first: the keys' pages are first touched on several threads.
    std::unique_ptr<NameKey[]> const keys(new NameKey[count]);
    tbb::parallel_for(Range(0, count, kGrain), [&](Range const& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i)
            keys[i] = NameKey{keyAt(*names[i], common), names[i], names[i]->size()};
    });
    std::sort(std::execution::par, keys.get(), keys.get() + count, [](NameKey const& a, NameKey const& b) {
        return a.key != b.key ? a.key < b.key : *a.name < *b.name;
    });
    // Equal names sit side by side and have equal keys; a container's names
    // all differ, so this only compares strings for shared keys, and the list
    // is only compacted when a name does repeat.
    auto same = [&keys](std::size_t i, std::size_t j) {
        return keys[i].key == keys[j].key && *keys[i].name == *keys[j].name;
    };
    bool const repeats = tbb::parallel_reduce(
        Range(1, count, kGrain), false,
        [&](Range const& range, bool found) {
            for (std::size_t i = range.begin(); i != range.end() && !found; ++i)
                found = same(i, i - 1);
            return found;
        },
        [](bool a, bool b) { return a || b; });
    std::size_t kept = count;
    if (repeats)
    {
        kept = 0;
        for (std::size_t i = 0; i < count; ++i)
            if (kept == 0 || !same(i, kept - 1))
                keys[kept++] = keys[i];
    }
    // The ends of the names in the text: block sums on several threads, then
    // each block from its offset.
    std::size_t const blocks = (kept + kGrain - 1) / kGrain;
    std::vector<std::size_t> offsets(blocks + 1, 0);
    tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
        std::size_t bytes = 0;
        for (std::size_t i = b * kGrain; i < std::min(kept, (b + 1) * kGrain); ++i)
            bytes += keys[i].size;
        offsets[b + 1] = bytes;
    });
    for (std::size_t b = 0; b < blocks; ++b)
        offsets[b + 1] += offsets[b];
    std::vector<std::size_t> ends(kept);
    std::unique_ptr<char[]> text(new char[std::max<std::size_t>(offsets[blocks], 1)]);
    tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
        std::size_t end = offsets[b];
        for (std::size_t i = b * kGrain; i < std::min(kept, (b + 1) * kGrain); ++i)
        {
            std::memcpy(text.get() + end, keys[i].name->data(), keys[i].size);
            ends[i] = end += keys[i].size;
        }
    });
    out.assignSorted(std::move(text), std::move(ends));
}

} // namespace

std::shared_ptr<zkQuorData> zkQuorNodeEvaluation::flow(zkQuorNode& node, zkQuorData::FlowStream const& stream,
                                                      std::shared_ptr<zkQuorExecutionTrace> const& trace)
{
    if (node.isError())
        return nullptr;
    auto const start = std::chrono::steady_clock::now();

    int minInputs = 0;
    int maxInputs = 0;
    bool newStream = false;
    node.requires(minInputs, maxInputs, newStream);
    bool const ignored = node.ignore();
    if (ignored && !newStream)
        maxInputs = 1;
    std::size_t const maximum = static_cast<std::size_t>(std::max(maxInputs, 0));

    std::vector<std::shared_ptr<zkQuorData>> inputs(maximum, nullptr);
    std::size_t const delivered = std::min(stream.data.size(), maximum);
    for (std::size_t i = 0; i < delivered; ++i)
        inputs[i] = stream.data[i];
    node.beginEvaluation(trace, std::move(inputs));

    std::shared_ptr<zkQuorData> const first = node.input(0u);
    if (newStream)
        node.setOutput(first ? node.newDataStream(first) : node.newDataStream());
    else
        node.setOutput(first);
    std::shared_ptr<zkQuorData> result = node.output();

    auto const owner = node.graph();
    int const mode = node.evaluationMode();
    bool const modeMatches = mode <= 0 || mode == (owner ? owner->getGlobalInt("evaluation_mode", 0) : 0);
    if (modeMatches && node.output() && delivered >= static_cast<std::size_t>(std::max(minInputs, 0)) &&
        (!ignored || newStream))
    {
        // The node changes its input in place: objects that share attribute
        // data (instances of one source) each get their own first.
        if (!newStream)
        {
            std::unordered_set<ZK::AttributeBase const*> claimed;
            for (auto const& object : node.output()->objects())
                if (object)
                    object->unshareAttributes(claimed);
        }
        node.traceCall("runEngine", [&] { result = run(node); });
    }

    if (node.isError())
        result.reset();
    if (result)
        // The record outlives the evaluation (every node that ran has one),
        // so a cancellation from a failing node elsewhere must not cut its
        // loops short: names left unsorted or unlisted, keys never written.
        node.traceCall("statistics", [&] { ZK::runWhole([&] { fillStatistics(node, result); }); });

    node.releaseOutput();
    auto const elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
    zkQuorNodeInfo& info = *node.nodeInfo();
    info.hasError = node.isError();
    info.evaluationTime = static_cast<float>(elapsed.count());
    info.errorMessage = node.errorText();
    return result;
}

void zkQuorNodeEvaluation::fillStatistics(zkQuorNode& node, std::shared_ptr<zkQuorData> const& result)
{
    zkQuorNodeInfo& info = *node.nodeInfo();
    if (result->strandSystem)
    {
        if (result->strandSystem->systemType == 0)
            info.strands.insert(result->strandSystem->name);
        else if (result->strandSystem->systemType == 1)
            info.guides.insert(result->strandSystem->name);
    }
    // An output may hold a million objects that share the same few attribute
    // names: the objects are walked on several threads, each keeping its own
    // counts and names, and the object names are sorted and copied in
    // parallel.
    struct Gathered
    {
        std::int64_t fibres = 0;
        std::int64_t particles = 0;
        std::int64_t feathers = 0;
        std::int64_t braids = 0;
        std::unordered_set<std::string> attributes;
        std::size_t sharedPrefix = std::numeric_limits<std::size_t>::max();
        // The attribute names of the object before, in map order, and
        // whether each is in the set already: objects made together list
        // the same names in the same order, which is checked by comparing
        // names rather than hashing each into the set.
        std::vector<std::string> lastNames;
        std::vector<char> lastListed;
    };
    std::vector<std::shared_ptr<ZK::GeoObject>> const& objects = result->objects();
    std::vector<std::string const*> objectNames(objects.size(), nullptr);
    // The names are compared with the first listed one on the way, for the
    // prefix they all share (see sortNames).
    std::string const* firstName = nullptr;
    for (auto const& object : objects)
        if (object && object->getGeometryType() != ZK::GeometryType::Strands)
        {
            firstName = &object->getName();
            break;
        }
    tbb::enumerable_thread_specific<Gathered> gathered;
    node.traceCall("statistics.gather", [&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, objects.size(), 1024),
                          [&](tbb::blocked_range<std::size_t> const& range) {
                              Gathered& mine = gathered.local();
                              for (std::size_t i = range.begin(); i != range.end(); ++i)
                              {
                                  ZK::GeoObject const* const object = objects[i].get();
                                  if (!object)
                                      continue;
                                  ZK::GeometryType const type = object->getGeometryType();
                                  if (type != ZK::GeometryType::Strands)
                                  {
                                      std::string const& name = object->getName();
                                      objectNames[i] = &name;
                                      mine.sharedPrefix = commonPrefix(*firstName, name, mine.sharedPrefix);
                                      switch (type)
                                      {
                                      case ZK::GeometryType::Fibres:
                                          mine.fibres += static_cast<std::int64_t>(
                                              ZK::valueCount<int>(*object, ZK::GeoObject::kNumVertices));
                                          break;
                                      case ZK::GeometryType::Particles:
                                          mine.particles += static_cast<std::int64_t>(
                                              ZK::valueCount<Imath::V3f>(*object, ZK::GeoObject::kPositions));
                                          break;
                                      case ZK::GeometryType::Feather: ++mine.feathers; break;
                                      case ZK::GeometryType::Braid: ++mine.braids; break;
                                      default: break;
                                      }
                                  }
                                  gatherAttributeNames(*object, mine.attributes, mine.lastNames, mine.lastListed);
                              }
                          });
    });
    std::size_t sharedPrefix = firstName ? firstName->size() : 0;
    for (Gathered const& mine : gathered)
    {
        sharedPrefix = std::min(sharedPrefix, mine.sharedPrefix);
        info.fibreCount += mine.fibres;
        info.particleCount += mine.particles;
        info.featherCount += mine.feathers;
        info.braidCount += mine.braids;
        info.attributes.insert(mine.attributes.begin(), mine.attributes.end());
    }
    node.traceCall("statistics.sortNames", [&] { sortNames(std::move(objectNames), sharedPrefix, info.objects); });

    auto const owner = node.graph();
    if (owner)
        owner->getVariableNames(info.globalVariables);
    addNames(node.commonLocalVariables(), info.localVariables);
    addNames(node.getLocalVariables(), info.localVariables);

    std::vector<std::string> mapped;
    for (int type = 0; type < zkQuorData::kNumGeometryTypes; ++type)
    {
        auto const geometryType = static_cast<ZK::GeometryType>(type);
        result->getMappedAttributes(geometryType, mapped);
        for (std::string const& name : mapped)
            info.mappings[static_cast<std::size_t>(type)].insert(name + " -> " +
                                                                 result->getAttributeMapping(geometryType, name));
    }

    // Saturated rather than wrapped: a block of more than 2 GiB reports the
    // largest count the record holds, never a negative one.
    std::uint64_t const graphBytes = owner ? owner->memUsage() : 0;
    std::uint64_t outputBytes = 0;
    node.traceCall("statistics.memUsage", [&] { outputBytes = result->memUsage(); });
    std::uint64_t const total = graphBytes + outputBytes;
    info.memoryUsage = total > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
                           ? std::numeric_limits<std::int32_t>::max()
                           : static_cast<std::int32_t>(total);

    zkQuorTraceInstant(node.trace(), zkQuorExecutionTrace::Key("graphTotalMemUsage", "memUsage"),
                       zkQuorExecutionTraceArgs{{"bytes", static_cast<std::int64_t>(graphBytes)}});
    zkQuorTraceInstant(node.trace(), zkQuorExecutionTrace::Key(node.name() + "MemUsage", "memUsage"),
                       zkQuorExecutionTraceArgs{{"bytes", static_cast<std::int64_t>(outputBytes)}});
}

std::shared_ptr<zkQuorData> zkQuorNodeEvaluation::run(zkQuorNode& node)
{
    if (!node.output())
        return node.output();
    std::shared_ptr<zkQuorData> const strandInput = node.getStrandSystemInput();
    std::shared_ptr<zkQuorData> const upstream = node.getUpstreamInput();

    node.traceCall("prepare", [&] {
        node.setEvaluationContext(evaluationContext(node.graph().get()));
        if (strandInput)
            node.setStrandSystem(strandInput->strandSystem);
        if (std::shared_ptr<zkQuorStrandSystem> const& system = node.strandSystem())
        {
            if (upstream && !upstream->meshFunctionSets.empty() && upstream->meshFunctionSets.front())
                node.traceCall("setSurface", [&] { system->setSurface(upstream->meshFunctionSets.front(), false); });
            node.traceCall("prepareForThreading", [&] { system->prepareForThreading(); });
        }
        for (auto const& parameter : node.uniqueParameters())
            parameter->valid = true;
        node.clearDataBlocks();
    });

    bool proceed = false;
    node.traceCall("pre", [&] { proceed = node.pre(); });

    if (proceed && upstream)
    {
        node.clearDataBlocks();
        int counter = 0;
        for (auto const& object : upstream->objects())
        {
            if (!object || object->getMetaDataBoolean(zkQuorData::kInstanceObjectReference, false))
                continue;
            if (!node.accepts(object->getGeometryType()))
                continue;
            node.setCurrentObject(object, counter);
            if (!node.skipParameterCheck(object->getGeometryType()))
            {
                validateParameters(node, object);
                if (node.isError())
                {
                    node.setCurrentObject(nullptr, counter);
                    continue;
                }
            }
            runObject(node, object);
            node.setCurrentObject(nullptr, counter);
            node.clearDataBlocks();
            ++counter;
        }
        node.traceCall("post", [&] { node.post(); });
    }

    // Blocks made in pre or post would otherwise outlive the evaluation.
    node.clearDataBlocks();
    return node.output();
}

void zkQuorNodeEvaluation::runObject(zkQuorNode& node, std::shared_ptr<ZK::GeoObject> const& object)
{
    bool proceed = false;
    node.traceCall("preObject", [&] { proceed = node.preObject(); });
    if (proceed)
    {
        node.clearDataBlocks();
        node.selectGroup(object);
        std::size_t const count = node.elementCount(object);
        if (count != 0)
        {
            float const countValue = static_cast<float>(count);
            auto const body = [&node, countValue](zkQuorNode::Range const& range) {
                zkQuorNode::DataBlock* block = node.getDataBlock();
                block->createLocalVariable(zkQuorNode::commonLocalVariables()[0])->setFloat(countValue);
                if (node.trace())
                    node.traceCall("engine", [&] { node.engine(range); });
                else
                    node.engine(range);
            };
            std::size_t const forced = s_forcedGrain.load(std::memory_order_relaxed);
            if (forced != 0)
                tbb::parallel_for(zkQuorNode::Range(0, count, forced), body, tbb::simple_partitioner());
            else
                tbb::parallel_for(zkQuorNode::Range(0, count, std::max<std::size_t>(node.engineGrain(), 1)), body,
                                  tbb::auto_partitioner());
        }
        node.clearGroup();
        node.traceCall("postObject", [&] { node.postObject(); });
    }
}

zkQuorNodeEvaluation::ScopedEngineGrain::ScopedEngineGrain(std::size_t grain)
    : m_previous(s_forcedGrain.exchange(std::max<std::size_t>(grain, 1)))
{
}

zkQuorNodeEvaluation::ScopedEngineGrain::~ScopedEngineGrain()
{
    s_forcedGrain.store(m_previous);
}

namespace
{

void refuseBrokenRule(zkQuorNode& node, zkQuorParameter& parameter, ZK::QuorSample const& value)
{
    ZK::ValueRule const& rule = parameter.valueRule;
    bool const scalar = parameter.type() == ZK::kParameterInt || parameter.type() == ZK::kParameterFloat;
    if (scalar ? rule.keeps(value.asFloat()) : rule.keeps(value.asVector()))
        return;
    parameter.valid = false;
    node.error(scalar ? ZK::valueRefusal(parameter.name(), value.asFloat(), rule)
                      : ZK::valueRefusal(parameter.name(), value.asVector(), rule));
}

} // namespace

void zkQuorNodeEvaluation::validateParameters(zkQuorNode& node, std::shared_ptr<ZK::GeoObject> const& object)
{
    auto const owner = node.graph();
    zkQuorAttrVarMap variables;
    zkQuorParameter::getParameterVariablesFromObj(object, variables);
    if (owner)
        zkQuorParameter::getParameterVariablesFromObj(std::as_const(*owner).getVariablesObject(), variables);
    zkQuorLocalVarMap localVariables;
    std::set<std::string> localNames;
    addNames(node.commonLocalVariables(), localNames);
    addNames(node.getLocalVariables(), localNames);
    for (std::string const& name : localNames)
        localVariables[name] = std::make_shared<zkQuorLocalVar>();

    for (auto const& parameter : node.uniqueParameters())
    {
        if (!ZK::parameterTypeIsExpression(parameter->type()) ||
            !parameter->appliesTo(object->getGeometryType()))
            continue;
        auto const parameterContext = std::make_shared<zkQuorParameterContext>(&variables, &localVariables);
        std::shared_ptr<ZK::QuorSampler> const sampler = parameter->sampler();
        if (!sampler)
            continue;
        auto const context = std::make_shared<ValidateSamplerContext>(parameterContext, owner, object);
        std::shared_ptr<ZK::QuorSamplerBinding> const binding = sampler->prepare(context, parameter->samplerOutput());
        if (!binding)
            continue;
        if (!binding->validate())
        {
            parameter->valid = false;
            for (std::string const& text : context->errors)
                node.error("Error evaluating " + parameter->name() + " parameter - " + text);
            continue;
        }
        // A value that is the same at every element is held to the
        // parameter's rule here, once; the node's queries check the others
        // as they read them.
        ZK::QuorSample constant;
        if (binding->constantValue(constant))
            refuseBrokenRule(node, *parameter, constant);
    }
}

