#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <Imath/ImathVec.h>

#include "foundation/zkID.h"
#include "framework/zkQuorNodeGraph.h"
#include "geometry/zkGeoContainer.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraphDescription.h"
#include "graph/zkQuorGraphMutation.h"

class zkQuorApplicationContext;
class zkQuorGraphStatistics;
class zkQuorNode;
class zkQuorTypeRegistry;
class zkQuorData;

namespace ZK
{
namespace GraphXml
{
class IdIndex;
}
class MurmurHash;
class QuorParameterContainer;
class QuorSampler;
} // namespace ZK

// The graph as hosts hold, edit, execute and store it: a geometry container
// whose node-properties document holds the graph description, whose objects
// are the inputs a host gathered plus the variables object, and whose sample
// time is the time of the current evaluation. Written as a cache file, a
// graph therefore carries its description together with its inputs.
//
// refresh() turns the description into live node and sampler instances,
// created by type name through the type registry and keyed by element ID.
// Edits go to the description only (mutation()); the owner refreshes after.
//
// Always held by shared pointer: refresh hands every new node a shared
// reference to the graph, which the node holds as its QuorNodeGraph. Loading, refresh, edits and global or variable
// writes run on one thread at a time; addError may be called from any number
// of threads during an evaluation.
class zkQuorGraph : public ZK::GeoContainer, public ZK::QuorNodeGraph
{
public:
    static char const* const kVariablesObjectName;   // "quor_variables_internal"

    zkQuorGraph();
    ~zkQuorGraph() override;

    // --- Loading.
    // A new graph loaded from a cache file; empty when the file cannot be read.
    static std::shared_ptr<zkQuorGraph> fromCache(std::string const& path);
    // Takes the description, inputs, variables and sample time of the cache
    // file (through the process-wide cache manager), upgrades the
    // description and refreshes. False, with the graph unchanged and the
    // reason logged, when the file cannot be read or its description is
    // damaged (storedGraphFault). What the refresh passes over is
    // reported once (reportPassedOver).
    bool initWithCache(std::string const& path);
    // Every loader of a stored graph (a cache file's container) checks it
    // here before anything is built from it, so that every mode of every
    // consumer refuses the same caches: empty when it can be loaded,
    // otherwise the error, naming the file. Refused: a description that is
    // no graph, one ID given to several elements (they would share one
    // instance), text outside elements, which is what a damaged element
    // leaves (each such text is also logged, naming its node); and stored
    // objects that every evaluation would stop at: positions or stored box
    // corners that are not finite, and strands objects that cannot be read
    // (zkQuorStrandSystem::storedFault).
    static std::string storedGraphFault(ZK::GeoContainer const& cached, std::string const& path);
    // Messages, naming the node, for what the refresh passed over in the
    // description: parameters the node does not have (their values are not
    // used) and inputs that read from an ID no element holds (they stay
    // unconnected). `where` heads each line. Loaders of stored graphs call it
    // once after their refresh; refreshes after edits say nothing.
    void reportPassedOver(std::string const& where) const;
    // The cache file the graph was loaded from (resolved), kept by copies;
    // empty for a graph not loaded from one.
    std::string const& cachePath() const { return m_cachePath; }
    // A new graph loaded from description text and upgraded.
    static std::shared_ptr<zkQuorGraph> fromMetadata(std::string const& xml);
    // Loads the description from text, upgrades it when asked and refreshes.
    // False, with the previous description kept, when the text is not
    // well-formed XML.
    bool initWithMetadata(std::string const& xml, bool upgrade);
    // The description as Base64 text, and loading it back (no upgrade).
    bool decode64(std::string text);
    std::string encode64() const;
    // Loads the description from text and refreshes; no upgrade, UUID kept.
    void replaceMetadata(std::string const& xml);
    void upgradeVersion();
    // An independent graph with the same description, objects, variables and
    // sample time, new node instances, no context and no errors.
    std::shared_ptr<zkQuorGraph> copy() const;

    // Brings the node and sampler instances in line with the description.
    void refresh();
    // Copies one element's parameter values and attachments into an instance.
    void refreshParameters(ZK::QuorParameterContainer* target,
                           ZK::QuorGraphParameterCollectionDescription parameters);

    // --- Access.
    std::shared_ptr<zkQuorGraph> asGraph() override;
    using ZK::GeoContainer::getObject;
    std::shared_ptr<ZK::GeoObject> getObject(std::string const& name) const override
    {
        return ZK::GeoContainer::getObject(name);
    }
    float getSampleTime() const override { return ZK::GeoContainer::getSampleTime(); }
    ZK::QuorGraphDescription& description() { return m_descriptionView; }
    ZK::QuorGraphDescription description() const { return m_descriptionView; }
    ZK::QuorGraphMutation& mutation() { return m_editInterface; }

    // The live node of that element ID; empty for the nil ID or an unknown one.
    std::shared_ptr<zkQuorNode> getNode(ZK::ID const& id) const override;
    // The live node of the node element of that name, at any depth.
    std::shared_ptr<zkQuorNode> getNode(std::string const& name) const;
    bool hasNode(ZK::ID const& id) const { return getNode(id) != nullptr; }
    bool hasNode(std::string const& name) const { return getNode(name) != nullptr; }
    // Node instances in ID order.
    std::vector<std::shared_ptr<zkQuorNode>> getNodes() const;
    std::vector<std::shared_ptr<zkQuorNode>> getNodesOfType(std::string const& typeName) const;
    // The sampler instance of that element ID; empty when there is none.
    std::shared_ptr<ZK::QuorSampler> getSampler(ZK::ID const& id) const;
    // The node named by the global "root"; empty when it names no live node.
    std::shared_ptr<zkQuorNode> rootNode() const;
    void getDrawables(std::shared_ptr<zkQuorData> const& data, std::vector<Imath::V3f>& points) const;

    // The global "graph_owner"; "None" when it is not set.
    std::string getOwner() const;
    void setOwner(std::string const& owner);

    std::shared_ptr<zkQuorApplicationContext> getContext() const override { return m_context; }
    // Stores the context and gives it the graph's owner (empty for a graph
    // that names none, so that the context's log lines leave the name out)
    // and global name.
    void setContext(std::shared_ptr<zkQuorApplicationContext> context);

    void setLatestStatistics(std::shared_ptr<zkQuorGraphStatistics> statistics);
    std::shared_ptr<zkQuorGraphStatistics> getLatestStatistics() const;

    // Logs the text as an error line and appends it, with a newline, to the
    // error text. Safe to call from many threads at once.
    void addError(std::string const& text) override;
    bool hasError() const;
    std::string errorString() const;

    // Writes the description as one message line.
    void print() const;
    // Removes the input meshes, and the variables object too when asked.
    void emptyObjects(bool includingVariables);
    // Root node and its inputs, variables, globals, sample time, objects.
    void hash(ZK::MurmurHash& hash) const override;

    // --- Globals, kept in the description's "globals". A value equal to its
    // type's default removes the entry, so a later read answers the reader's
    // default. Without a "globals" element setters store nothing.
    int getGlobalInt(std::string const& name, int defaultValue) const override;
    bool getGlobalBoolean(std::string const& name, bool defaultValue) const;
    float getGlobalFloat(std::string const& name, float defaultValue) const;
    Imath::V3f getGlobalVector(std::string const& name, Imath::V3f defaultValue) const;
    std::string getGlobalString(std::string const& name, std::string defaultValue) const override;
    void setGlobalInt(std::string const& name, int value);
    void setGlobalBoolean(std::string const& name, bool value);
    void setGlobalFloat(std::string const& name, float value);
    void setGlobalVector(std::string const& name, Imath::V3f value);
    void setGlobalString(std::string const& name, std::string value);

    // --- Variables: float and vector attributes of the variables object.
    // The variables object, made and added when missing; the const form only
    // looks it up and answers empty when there is none.
    std::shared_ptr<ZK::GeoObject> getVariablesObject();
    std::shared_ptr<ZK::GeoObject> getVariablesObject() const override;
    // Sets the variable at the graph's sample time (Dynamic) or for all times
    // (Static). T: float or Imath::V3f.
    template <typename T>
    void addVariable(std::string const& name, T const& value, ZK::AttributeTypes::TemporalType temporalType);
    // The variable's value at the graph's sample time; zero when it is
    // missing or of another type.
    template <typename T>
    T getVariableValue(std::string const& name) const;
    // The attribute's type code; 1 (float) when it is missing.
    int getVariableType(std::string const& name) const;
    // The names of the float and vector attributes of the variables object.
    void getVariableNames(std::set<std::string>& names) const;
    int numVariables() const;
    void emptyVariables();

    // The live node of each node element, and the sampler of each sampler
    // element, by element ID.
    std::map<ZK::ID, std::shared_ptr<zkQuorNode>> nodeInstances;
    std::map<ZK::ID, std::shared_ptr<ZK::QuorSampler>> samplerInstances;

private:
    void takeUUIDFromGlobals();
    void refreshParametersFromIndex(ZK::QuorParameterContainer* target,
                             ZK::QuorGraphParameterCollectionDescription parameters,
                             ZK::GraphXml::IdIndex const& elements);

    mutable std::mutex m_errorLock;
    std::shared_ptr<zkQuorTypeRegistry> m_registry;
    std::string m_errorText;
    bool m_errorFlag = false;
    std::string m_cachePath;
    std::shared_ptr<zkQuorApplicationContext> m_context;
    std::shared_ptr<zkQuorGraphStatistics> m_latestStatistics;
    ZK::QuorGraphDescription m_descriptionView;
    ZK::QuorGraphMutation m_editInterface;
};

using zkQuorGraphPtr = std::shared_ptr<zkQuorGraph>;
