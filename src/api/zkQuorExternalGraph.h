// The implementations of the graph handle, the execution result and the
// application context that an execution's options become.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Quor/V1/Graph.h"
#include "framework/zkQuorApplicationContext.h"

class zkQuorData;
class zkQuorGraph;

namespace QuorInternal
{
namespace V1
{

using namespace Quor::V1;

class GraphInternal : public Graph
{
public:
    explicit GraphInternal(std::shared_ptr<zkQuorGraph> graph);

    std::shared_ptr<GeoContainer> geo() const override;

    std::shared_ptr<zkQuorGraph> const& graph() const { return m_graph; }

private:
    std::shared_ptr<zkQuorGraph> m_graph;
};

// The context of one executeGraph call: the options' factors, switches and
// texture search path, and the options' answers to the host queries.
class ExecutionContext : public zkQuorApplicationContext
{
public:
    explicit ExecutionContext(GraphExecutionOptions const& options);
    ~ExecutionContext() override;

    int additionalEndKnots() const override { return m_options.additionalEndKnots; }
    bool supportsInstances() const override { return m_options.supportsInstances; }
    int varyingInterpolation() const override { return m_options.varyingInterpolation; }
    // Adds the options' reserved names to the context's set.
    void reserveAttributes() override;

    GraphExecutionOptions const& options() const { return m_options; }

private:
    GraphExecutionOptions m_options;
};

class ExecutionResultInternal : public ExecutionResult
{
public:
    explicit ExecutionResultInternal(std::shared_ptr<zkQuorData> data);

    std::shared_ptr<GeoContainer> geo() const override;
    std::shared_ptr<GeoObject> getInstanceObject(std::string const& name) const override;
    std::vector<std::string> instanceObjectNames() const override;
    std::vector<std::string> mappedAttributes(GeometryType type) const override;
    std::string getAttributeMapping(GeometryType type, std::string const& name) const override;

    std::shared_ptr<zkQuorData> const& data() const { return m_data; }

private:
    std::shared_ptr<zkQuorData> m_data;
};

// Drops from the later block every time-keyed float, vector, colour and
// matrix sample whose element count differs from that of the same attribute
// in the base block, so that merging never pairs samples with a topology
// they do not fit. Reports each object that lost samples; answers how many
// objects did.
int dropMismatchedSamples(zkQuorData const& base, zkQuorData& later, float time);

} // namespace V1
} // namespace QuorInternal
