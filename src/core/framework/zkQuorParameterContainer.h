#pragma once

#include <memory>
#include <string>
#include <vector>

#include <Imath/ImathVec.h>

#include "framework/zkParameterTypes.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkTypeInfo.h"

namespace ZK
{

class MurmurHash;

// Text form of default values. Only the Vec3<float> form exists: "[%.2f, %.2f, %.2f]".
template <typename T>
struct QuorValueSerializer;

template <>
struct QuorValueSerializer<Imath::V3f>
{
    static std::string map(Imath::V3f const& value);
};

// The parameters of one node or sampler: by name, in creation order, and
// grouped in tabs. Created while a node or sampler is built; only read during
// an evaluation, which any number of threads may do at once.
class QuorParameterContainer
{
public:
    struct Tab
    {
        std::string name;
        std::vector<std::string> parameterNames;
    };

    using ParameterPtr = std::shared_ptr<zkQuorParameter>;

    QuorParameterContainer() = default;
    QuorParameterContainer(QuorParameterContainer const&) = delete;
    QuorParameterContainer& operator=(QuorParameterContainer const&) = delete;

    // Makes a parameter (label defaults to the name), stores it under its name
    // (releasing an earlier one of that name), appends the name to the creation
    // order and, when joinTab is set, to the current tab.
    ParameterPtr createParameter(std::string const& name, std::string const& label,
                                 ParameterType type, UIType uiType, bool joinTab);

    // Typed creation: joins the current tab and stores the default. Text
    // defaults of numeric parameters are expressions, stored unchanged.
    ParameterPtr createParameterInt(std::string const& name, std::string const& defaultValue,
                                    std::string const& label = std::string(), UIType uiType = kUIDefault);
    ParameterPtr createParameterInt(std::string const& name, int defaultValue,
                                    std::string const& label = std::string(), UIType uiType = kUIDefault);
    ParameterPtr createParameterFloat(std::string const& name, std::string const& defaultValue,
                                      std::string const& label = std::string(), UIType uiType = kUIDefault);
    ParameterPtr createParameterFloat(std::string const& name, float defaultValue,
                                      std::string const& label = std::string(), UIType uiType = kUIDefault);
    ParameterPtr createParameterBoolean(std::string const& name, bool defaultValue,
                                        std::string const& label = std::string(), UIType uiType = kUIDefault);
    ParameterPtr createParameterString(std::string const& name, std::string const& defaultValue,
                                       std::string const& label = std::string(), UIType uiType = kUIDefault);
    ParameterPtr createParameterVector(std::string const& name, std::string const& defaultValue,
                                       std::string const& label = std::string(), UIType uiType = kUIDefault);
    ParameterPtr createParameterVector(std::string const& name, Imath::V3f const& defaultValue,
                                       std::string const& label = std::string(), UIType uiType = kUIDefault);
    ParameterPtr createParameterColor(std::string const& name, std::string const& defaultValue,
                                      std::string const& label = std::string(), UIType uiType = kUIDefault);
    ParameterPtr createParameterColor(std::string const& name, Imath::V3f const& defaultValue,
                                      std::string const& label = std::string(), UIType uiType = kUIDefault);
    ParameterPtr createParameterPoint(std::string const& name, std::string const& defaultValue,
                                      std::string const& label = std::string(), UIType uiType = kUIDefault);
    ParameterPtr createParameterPoint(std::string const& name, Imath::V3f const& defaultValue,
                                      std::string const& label = std::string(), UIType uiType = kUIDefault);
    // Keeps string literals from choosing the bool overload.
    ParameterPtr createParameterInt(std::string const& name, char const* defaultValue,
                                    std::string const& label = std::string(), UIType uiType = kUIDefault)
    {
        return createParameterInt(name, std::string(defaultValue), label, uiType);
    }
    ParameterPtr createParameterFloat(std::string const& name, char const* defaultValue,
                                      std::string const& label = std::string(), UIType uiType = kUIDefault)
    {
        return createParameterFloat(name, std::string(defaultValue), label, uiType);
    }

    // Lookup in creation order; a name created twice is listed twice.
    int numParameters() const { return static_cast<int>(m_entries.size()); }
    std::string getParameterName(int i) const;
    ParameterPtr getParameterPtr(std::string const& name) const;
    ParameterPtr getParameterPtr(int i) const;
    // Every listed parameter's hash, in creation order.
    void hashParameters(MurmurHash& hash) const;

    // Tabs.
    void setTab(std::string const& name);
    void addParameterToTab(std::string const& parameterName);
    void clearTabs() { m_tabs.clear(); }
    std::string const& currentTab() const { return m_currentTab; }
    std::vector<Tab>& tabs() { return m_tabs; }
    std::vector<Tab> const& tabs() const { return m_tabs; }

private:
    // One entry per creation, in creation order; every entry of a name holds
    // the parameter last created under it. Containers hold a few dozen
    // parameters at most, and graphs make thousands of containers: a list
    // searched in order costs less to build, search and drop than a map.
    struct Entry
    {
        std::string name;
        ParameterPtr parameter;
    };
    std::vector<Entry> m_entries;
    std::string m_currentTab;
    std::vector<Tab> m_tabs;
};

// The description of one parameter, as listed under name in its tab.
ParameterInfo getParameterInfo(zkQuorParameter const& parameter, std::string const& name);

// Appends to info one parameter description per parameter of a tab, tab by
// tab, and one group per tab. Parameters that joined no tab are left out.
void describeParameters(QuorParameterContainer const& container, TypeInfo& info);

} // namespace ZK
