#pragma once

#include <memory>
#include <string>

class zkQuorApplicationContext;
class zkQuorGraph;
class zkQuorNode;

namespace ZK
{

class GeoObject;
class ID;

// The graph a node belongs to, as the node and the samplers that evaluate its
// parameters ask it: its other nodes, its input objects and variables object,
// its sample time, its globals, the host's context and its error list. The
// live graph (graph/zkQuorGraph.h) implements it, so that the node contract
// holds its graph without depending on the graph layer.
class QuorNodeGraph
{
public:
    // The live graph itself, for the node types above the graph layer.
    virtual std::shared_ptr<zkQuorGraph> asGraph() = 0;

    // The live node of that element ID; empty for the nil ID or an unknown one.
    virtual std::shared_ptr<zkQuorNode> getNode(ID const& id) const = 0;
    // The input object of that name; empty when there is none.
    virtual std::shared_ptr<GeoObject> getObject(std::string const& name) const = 0;
    // The variables object; empty when there is none.
    virtual std::shared_ptr<GeoObject> getVariablesObject() const = 0;
    virtual float getSampleTime() const = 0;
    virtual int getGlobalInt(std::string const& name, int defaultValue) const = 0;
    virtual std::string getGlobalString(std::string const& name, std::string defaultValue) const = 0;
    virtual std::shared_ptr<zkQuorApplicationContext> getContext() const = 0;
    // Appends an error line. Safe to call from many threads at once.
    virtual void addError(std::string const& text) = 0;

protected:
    ~QuorNodeGraph() = default;
};

} // namespace ZK
