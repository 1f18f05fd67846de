#include "graph/zkQuorGraph.h"

#include <cstdlib>
#include <iomanip>
#include <sstream>

#include "foundation/zkLog.h"
#include "framework/zkQuorApplicationContext.h"

char const* const zkQuorGraph::kVariablesObjectName = "quor_variables_internal";

zkQuorGraph::zkQuorGraph()
{
    addObject(std::make_shared<ZK::GeoObject>(kVariablesObjectName, ZK::GeometryType::None));
}

zkQuorGraph::~zkQuorGraph() = default;

std::shared_ptr<zkQuorNode> zkQuorGraph::getNode(ZK::ID const& id) const
{
    auto const it = nodeInstances.find(id);
    return it == nodeInstances.end() ? nullptr : it->second;
}

void zkQuorGraph::addError(std::string const& text)
{
    ZK_LOG_ERROR(text);
    std::lock_guard<std::mutex> lock(m_errorLock);
    m_errorText += text + "\n";
    m_errorFlag = true;
}

bool zkQuorGraph::hasError() const
{
    std::lock_guard<std::mutex> lock(m_errorLock);
    return m_errorFlag;
}

std::string zkQuorGraph::errorString() const
{
    std::lock_guard<std::mutex> lock(m_errorLock);
    return m_errorText;
}

std::string zkQuorGraph::getOwner() const
{
    return getGlobalString("graph_owner", "None");
}

void zkQuorGraph::setOwner(std::string const& owner)
{
    setGlobalString("graph_owner", owner);
}

int zkQuorGraph::getGlobalInt(std::string const& name, int defaultValue) const
{
    auto const it = m_globals.find(name);
    return it == m_globals.end() ? defaultValue : std::atoi(it->second.c_str());
}

float zkQuorGraph::getGlobalFloat(std::string const& name, float defaultValue) const
{
    auto const it = m_globals.find(name);
    return it == m_globals.end() ? defaultValue : std::strtof(it->second.c_str(), nullptr);
}

bool zkQuorGraph::getGlobalBoolean(std::string const& name, bool defaultValue) const
{
    auto const it = m_globals.find(name);
    return it == m_globals.end() ? defaultValue : it->second == "true";
}

std::string zkQuorGraph::getGlobalString(std::string const& name, std::string defaultValue) const
{
    auto const it = m_globals.find(name);
    return it == m_globals.end() ? defaultValue : it->second;
}

void zkQuorGraph::setGlobalInt(std::string const& name, int value)
{
    if (value == 0)
        m_globals.erase(name);
    else
        m_globals[name] = std::to_string(value);
}

void zkQuorGraph::setGlobalFloat(std::string const& name, float value)
{
    if (value == 0.0f)
        m_globals.erase(name);
    else
    {
        std::ostringstream text;
        text << std::setprecision(9) << value;
        m_globals[name] = text.str();
    }
}

void zkQuorGraph::setGlobalBoolean(std::string const& name, bool value)
{
    if (!value)
        m_globals.erase(name);
    else
        m_globals[name] = "true";
}

void zkQuorGraph::setGlobalString(std::string const& name, std::string value)
{
    if (value.empty())
        m_globals.erase(name);
    else
        m_globals[name] = std::move(value);
}

std::shared_ptr<ZK::GeoObject> zkQuorGraph::getVariablesObject()
{
    if (auto object = getObject(kVariablesObjectName))
        return object;
    return addObject(std::make_shared<ZK::GeoObject>(kVariablesObjectName, ZK::GeometryType::None));
}

void zkQuorGraph::getVariableNames(std::set<std::string>& names) const
{
    names.clear();
    auto const object = getObject(kVariablesObjectName);
    if (!object)
        return;
    for (auto const& entry : object->attributes())
    {
        if (!entry.second)
            continue;
        auto const type = entry.second->type();
        if (type == ZK::AttributeTypes::Float || type == ZK::AttributeTypes::Vector)
            names.insert(entry.first);
    }
}

void zkQuorGraph::setContext(std::shared_ptr<zkQuorApplicationContext> context)
{
    m_context = std::move(context);
    if (m_context)
    {
        m_context->owner = getOwner();
        m_context->globalName = getGlobalString("global_name", std::string());
    }
}
