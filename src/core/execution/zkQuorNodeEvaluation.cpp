#include "execution/zkQuorNodeEvaluation.h"

#include <algorithm>
#include <chrono>
#include <execution>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include "execution/zkQuorNodeInfo.h"
#include "framework/zkQuorParameter.h"
#include "geometry/zkAttributeValues.h"
#include "framework/zkQuorParameterQuery.h"
#include "graph/zkQuorGraph.h"
#include "samplers/zkQuorSampler.h"
#include "samplers/zkQuorSamplerBinding.h"
#include "strands/zkQuorStrandSystem.h"

namespace
{

// Elements per engine task.
constexpr unsigned long kEngineGrain = 2048;

void addNames(char const* const* names, std::set<std::string>& out)
{
    if (names)
        for (; *names; ++names)
            out.insert(*names);
}

} // namespace

std::shared_ptr<zkQuorData> zkQuorNodeEvaluation::flow(zkQuorNode& node, zkQuorData::FlowStream const& stream,
                                                      std::shared_ptr<zkQuorExecutionTrace> const& trace)
{
    if (node.isError())
        return nullptr;
    auto const start = std::chrono::steady_clock::now();
    node.m_trace = trace;

    int minInputs = 0;
    int maxInputs = 0;
    bool newStream = false;
    node.requires(minInputs, maxInputs, newStream);
    bool const ignored = node.ignore();
    if (ignored && !newStream)
        maxInputs = 1;
    std::size_t const maximum = static_cast<std::size_t>(std::max(maxInputs, 0));

    node.m_inputs.assign(maximum, nullptr);
    std::size_t const delivered = std::min(stream.data.size(), maximum);
    for (std::size_t i = 0; i < delivered; ++i)
        node.m_inputs[i] = stream.data[i];

    node.m_nodeInfo = std::make_shared<zkQuorNodeInfo>();
    node.m_nodeInfo->name = node.m_name;
    node.m_nodeInfo->type = node.nodeTypeName();

    if (newStream)
        node.m_output = node.m_inputs.empty() || !node.m_inputs[0] ? node.newDataStream() : node.newDataStream(node.m_inputs[0]);
    else if (!node.m_inputs.empty())
        node.m_output = node.m_inputs[0];
    std::shared_ptr<zkQuorData> result = node.m_output;

    auto const owner = node.graph();
    int const mode = node.m_evaluationModeParameter ? node.m_evaluationModeParameter->asInt() : 0;
    bool const modeMatches = mode <= 0 || mode == (owner ? owner->getGlobalInt("evaluation_mode", 0) : 0);
    if (modeMatches && node.m_output && delivered >= static_cast<std::size_t>(std::max(minInputs, 0)) &&
        (!ignored || newStream))
    {
        // The node changes its input in place: objects that share attribute
        // data (instances of one source) each get their own first.
        if (!newStream)
        {
            std::unordered_set<ZK::AttributeBase const*> claimed;
            for (auto const& object : node.m_output->objects())
                if (object)
                    object->unshareAttributes(claimed);
        }
        node.traceCall("runEngine", [&] { result = run(node); });
    }

    if (node.isError())
        result.reset();
    if (result)
        fillStatistics(node, result);

    node.m_output.reset();
    auto const elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
    node.m_nodeInfo->hasError = node.isError();
    node.m_nodeInfo->evaluationTime = static_cast<float>(elapsed.count());
    node.m_nodeInfo->errorMessage = node.errorText();
    return result;
}

void zkQuorNodeEvaluation::fillStatistics(zkQuorNode& node, std::shared_ptr<zkQuorData> const& result)
{
    zkQuorNodeInfo& info = *node.m_nodeInfo;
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
    };
    std::vector<std::shared_ptr<ZK::GeoObject>> const& objects = result->objects();
    std::vector<std::string const*> objectNames(objects.size(), nullptr);
    tbb::enumerable_thread_specific<Gathered> gathered;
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
                                  objectNames[i] = &object->getName();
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
                              for (auto const& entry : object->attributes())
                                  if (entry.second && !entry.second->isHidden() && mine.attributes.count(entry.first) == 0)
                                      mine.attributes.insert(entry.first);
                          }
                      });
    for (Gathered const& mine : gathered)
    {
        info.fibreCount += mine.fibres;
        info.particleCount += mine.particles;
        info.featherCount += mine.feathers;
        info.braidCount += mine.braids;
        info.attributes.insert(mine.attributes.begin(), mine.attributes.end());
    }
    objectNames.erase(std::remove(objectNames.begin(), objectNames.end(), nullptr), objectNames.end());
    // A merge sort on all cores: a quicksort's first partitions of a million
    // scattered strings run on one thread.
    std::sort(std::execution::par, objectNames.begin(), objectNames.end(),
              [](std::string const* a, std::string const* b) { return *a < *b; });
    // A container's names differ from each other, so the sorted list holds
    // each once.
    std::vector<std::string> sortedNames(objectNames.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, objectNames.size(), 4096),
                      [&](tbb::blocked_range<std::size_t> const& range) {
                          for (std::size_t i = range.begin(); i != range.end(); ++i)
                              sortedNames[i] = *objectNames[i];
                      });
    for (std::string const& name : info.objects)
        sortedNames.push_back(name);
    if (!info.objects.empty())
    {
        std::sort(sortedNames.begin(), sortedNames.end());
        sortedNames.erase(std::unique(sortedNames.begin(), sortedNames.end()), sortedNames.end());
    }
    info.objects.assignSorted(std::move(sortedNames));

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
    std::uint64_t const outputBytes = result->memUsage();
    std::uint64_t const total = graphBytes + outputBytes;
    info.memoryUsage = total > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
                           ? std::numeric_limits<std::int32_t>::max()
                           : static_cast<std::int32_t>(total);

    zkQuorTraceInstant(node.m_trace, zkQuorExecutionTrace::Key("graphTotalMemUsage", "memUsage"),
                       zkQuorExecutionTraceArgs{{"bytes", static_cast<std::int64_t>(graphBytes)}});
    zkQuorTraceInstant(node.m_trace, zkQuorExecutionTrace::Key(node.m_name + "MemUsage", "memUsage"),
                       zkQuorExecutionTraceArgs{{"bytes", static_cast<std::int64_t>(outputBytes)}});
}

std::shared_ptr<zkQuorData> zkQuorNodeEvaluation::run(zkQuorNode& node)
{
    if (!node.m_output)
        return node.m_output;
    std::shared_ptr<zkQuorData> const strandInput = node.getStrandSystemInput();
    std::shared_ptr<zkQuorData> const upstream = node.getUpstreamInput();

    node.traceCall("prepare", [&] {
        if (strandInput)
            node.m_strandSystem = strandInput->strandSystem;
        if (node.m_strandSystem)
        {
            if (upstream && !upstream->meshFunctionSets.empty() && upstream->meshFunctionSets.front())
                node.traceCall("setSurface", [&] { node.m_strandSystem->setSurface(upstream->meshFunctionSets.front(), false); });
            node.traceCall("prepareForThreading", [&] { node.m_strandSystem->prepareForThreading(); });
        }
        for (auto const& parameter : node.m_uniqueParameters())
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
            node.m_currentObject = object;
            node.m_currentObjectIndex = counter;
            if (!node.skipParameterCheck(object->getGeometryType()))
            {
                validateParameters(node, object);
                if (node.isError())
                {
                    node.m_currentObject.reset();
                    continue;
                }
            }
            runObject(node, object);
            node.m_currentObject.reset();
            node.clearDataBlocks();
            ++counter;
        }
        node.traceCall("post", [&] { node.post(); });
    }

    // Blocks made in pre or post would otherwise outlive the evaluation.
    node.clearDataBlocks();
    return node.m_output;
}

void zkQuorNodeEvaluation::runObject(zkQuorNode& node, std::shared_ptr<ZK::GeoObject> const& object)
{
    bool proceed = false;
    node.traceCall("preObject", [&] { proceed = node.preObject(); });
    if (proceed)
    {
        node.clearDataBlocks();
        node.m_selectGroup(object);
        std::size_t const count = node.elementCount(object);
        if (count != 0)
        {
            float const countValue = static_cast<float>(count);
            tbb::parallel_for(
                zkQuorNode::Range(0, count, kEngineGrain),
                [&node, countValue](zkQuorNode::Range const& range) {
                    zkQuorNode::DataBlock* block = node.getDataBlock();
                    block->createLocalVariable(zkQuorNode::commonLocalVariables()[0])->setFloat(countValue);
                    if (node.m_trace)
                        node.traceCall("engine", [&] { node.engine(range); });
                    else
                        node.engine(range);
                },
                tbb::auto_partitioner());
        }
        node.m_currentGroup.reset();
        node.m_groupElementIds.clear();
        node.traceCall("postObject", [&] { node.postObject(); });
    }
}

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

    for (auto const& parameter : node.m_uniqueParameters())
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
        if (!binding || binding->validate())
            continue;
        parameter->valid = false;
        for (std::string const& text : context->errors)
            node.error("Error evaluating " + parameter->name() + " parameter - " + text);
    }
}

