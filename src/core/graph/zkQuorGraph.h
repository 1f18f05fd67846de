#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "geometry/zkGeoContainer.h"
#include "graph/zkID.h"

class zkQuorApplicationContext;
class zkQuorNode;

// The live graph as its nodes see it: a geometry container whose objects are
// the graph's inputs and its variables object, with the node instances by
// element ID, the graph globals, the application context of the current
// evaluation and the error text that failing nodes add. Always held by shared
// pointer; nodes keep a weak reference.
//
// Loading, refreshing from a description and editing belong to the graph
// document and are not part of this class yet; globals are kept here by name
// until they move into the description.
class zkQuorGraph : public ZK::GeoContainer
{
public:
    static char const* const kVariablesObjectName;   // "quor_variables_internal"

    zkQuorGraph();
    ~zkQuorGraph() override;

    // The live node of that element ID; empty for the nil ID or an unknown one.
    std::shared_ptr<zkQuorNode> getNode(ZK::ID const& id) const;

    // Logs the text as an error line and appends it, with a newline, to the
    // error text. Safe to call from many threads at once.
    void addError(std::string const& text);
    bool hasError() const;
    std::string errorString() const;

    // The global "graph_owner"; "None" when it is not set.
    std::string getOwner() const;
    void setOwner(std::string const& owner);

    // Globals by name. A value equal to its type's default removes the entry,
    // so a later read answers the reader's default.
    int getGlobalInt(std::string const& name, int defaultValue) const;
    float getGlobalFloat(std::string const& name, float defaultValue) const;
    bool getGlobalBoolean(std::string const& name, bool defaultValue) const;
    std::string getGlobalString(std::string const& name, std::string defaultValue) const;
    void setGlobalInt(std::string const& name, int value);
    void setGlobalFloat(std::string const& name, float value);
    void setGlobalBoolean(std::string const& name, bool value);
    void setGlobalString(std::string const& name, std::string value);

    // The variables object, made and added when missing.
    std::shared_ptr<ZK::GeoObject> getVariablesObject();
    // The names of the float and vector attributes of the variables object.
    void getVariableNames(std::set<std::string>& names) const;

    std::shared_ptr<zkQuorApplicationContext> getContext() const { return m_context; }
    // Stores the context and gives it the graph's owner and global name.
    void setContext(std::shared_ptr<zkQuorApplicationContext> context);

    // The live node of each node element.
    std::map<ZK::ID, std::shared_ptr<zkQuorNode>> nodeInstances;

private:
    std::map<std::string, std::string> m_globals;
    mutable std::mutex m_errorLock;
    std::string m_errorText;
    bool m_errorFlag = false;
    std::shared_ptr<zkQuorApplicationContext> m_context;
};

using zkQuorGraphPtr = std::shared_ptr<zkQuorGraph>;
