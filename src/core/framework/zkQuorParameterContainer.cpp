/*
 * Builds and looks up the named parameters of a node or sampler type, groups them into tabs and
 * turns them into a plain description. Entries keep creation order, which index access and hashing
 * follow, while the tabs hold parameter names only and are resolved back through the entries when
 * described. The tab chosen by setTab is shared state: a parameter created afterwards joins it, so
 * setTab has to come before the create calls it should cover.
 */
#include "framework/zkQuorParameterContainer.h"

#include "foundation/zkMurmurHash.h"
#include "framework/zkParameterText.h"

namespace ZK
{

// Vector defaults are written with fixedVector, whereas zkQuorParameter::setVector uses
// ParameterText::vector, so the same value need not give the same expression text by both routes.
std::string QuorValueSerializer<Imath::V3f>::map(Imath::V3f const& value)
{
    return ParameterText::fixedVector(value);
}

QuorParameterContainer::ParameterPtr QuorParameterContainer::createParameter(
    std::string const& name, std::string const& label, ParameterType type, UIType uiType, bool joinTab)
{
    auto parameter = std::make_shared<zkQuorParameter>(name, label.empty() ? name : label, type, uiType);
    // A name used again takes over its older entries too, so lookup by any index or by name
    // reaches the new parameter. The older entry stays in the list, so the name then counts twice
    // in numParameters and is hashed twice.
    for (Entry& entry : m_entries)
        if (entry.name == name)
            entry.parameter = parameter;
    m_entries.push_back(Entry{name, parameter});
    if (joinTab)
        addParameterToTab(name);
    return parameter;
}

// Store is pasted in as an expression that refers to the local names parameter and defaultValue,
// so renaming either here breaks the uses below. It runs after creation and replaces the "0" that
// a numeric parameter starts with.
#define QUOR_CREATE(Name, Code, Arg, Store)                                                        \
    QuorParameterContainer::ParameterPtr QuorParameterContainer::Name(                            \
        std::string const& name, Arg defaultValue, std::string const& label, UIType uiType)        \
    {                                                                                              \
        ParameterPtr parameter = createParameter(name, label, Code, uiType, true);                 \
        Store;                                                                                     \
        return parameter;                                                                          \
    }

// The text overloads keep an expression as written, with environment references expanded on
// reading; an int default of 7 is stored as the text "7".
QUOR_CREATE(createParameterInt, kParameterInt, std::string const&, parameter->setExpr(defaultValue))
QUOR_CREATE(createParameterInt, kParameterInt, int, parameter->setExpr(std::to_string(defaultValue)))
QUOR_CREATE(createParameterFloat, kParameterFloat, std::string const&, parameter->setExpr(defaultValue))
QUOR_CREATE(createParameterFloat, kParameterFloat, float, parameter->setFloat(defaultValue))
QUOR_CREATE(createParameterBoolean, kParameterBoolean, bool, parameter->setBoolean(defaultValue))
QUOR_CREATE(createParameterString, kParameterString, std::string const&, parameter->setString(defaultValue))
QUOR_CREATE(createParameterVector, kParameterVector, std::string const&, parameter->setExpr(defaultValue))
QUOR_CREATE(createParameterVector, kParameterVector, Imath::V3f const&,
            parameter->setExpr(QuorValueSerializer<Imath::V3f>::map(defaultValue)))
QUOR_CREATE(createParameterColor, kParameterColor, std::string const&, parameter->setExpr(defaultValue))
QUOR_CREATE(createParameterColor, kParameterColor, Imath::V3f const&,
            parameter->setExpr(QuorValueSerializer<Imath::V3f>::map(defaultValue)))
QUOR_CREATE(createParameterPoint, kParameterPoint, std::string const&, parameter->setExpr(defaultValue))
QUOR_CREATE(createParameterPoint, kParameterPoint, Imath::V3f const&,
            parameter->setExpr(QuorValueSerializer<Imath::V3f>::map(defaultValue)))

#undef QUOR_CREATE

std::string QuorParameterContainer::getParameterName(int i) const
{
    if (i < 0 || i >= numParameters())
        return std::string();
    return m_entries[static_cast<std::size_t>(i)].name;
}

QuorParameterContainer::ParameterPtr QuorParameterContainer::getParameterPtr(std::string const& name) const
{
    // The first match is enough, because createParameter points all entries of one name at the
    // same parameter.
    for (Entry const& entry : m_entries)
        if (entry.name == name)
            return entry.parameter;
    return ParameterPtr();
}

QuorParameterContainer::ParameterPtr QuorParameterContainer::getParameterPtr(int i) const
{
    if (i < 0 || i >= numParameters())
        return ParameterPtr();
    return m_entries[static_cast<std::size_t>(i)].parameter;
}

// Feeds values in entry order and adds no names itself, so reordering the create calls can change
// the hash even when the values stay the same.
void QuorParameterContainer::hashParameters(MurmurHash& hash) const
{
    for (int i = 0; i < numParameters(); ++i)
        if (ParameterPtr const parameter = getParameterPtr(i))
            parameter->hash(hash);
}

void QuorParameterContainer::setTab(std::string const& name)
{
    m_currentTab = name;
    // Choosing an existing tab again keeps its place: setTab on A, B, then A leaves the order A, B
    // and adds later parameters to A.
    for (auto const& tab : m_tabs)
        if (tab.name == name)
            return;
    m_tabs.push_back(Tab{name, {}});
}

// When no tab bears the current name, nothing is recorded. The parameter still exists and is
// hashed, but describeParameters leaves it out, since it walks the tabs.
void QuorParameterContainer::addParameterToTab(std::string const& parameterName)
{
    for (auto& tab : m_tabs)
    {
        if (tab.name == m_currentTab)
        {
            tab.parameterNames.push_back(parameterName);
            return;
        }
    }
}

ParameterInfo getParameterInfo(zkQuorParameter const& parameter, std::string const& name)
{
    ParameterInfo info;
    info.type = parameter.type();
    info.uiType = parameter.uiType();
    info.name = name;
    info.label = parameter.label();
    info.hidden = parameter.hidden;
    info.softMin = parameter.softMin;
    info.softMax = parameter.softMax;
    info.expressionHint = parameter.expressionHint;
    info.drawnDefault = parameter.drawnDefault;
    info.attachable = parameter.attachable();
    info.rule = parameter.valueRule;
    // Both texts have their environment references expanded, so the description reflects the
    // environment at the time of the call. A numeric parameter gives its own expression even while
    // an attached sampler supplies its evaluated value.
    if (parameter.type() == kParameterString)
        info.value = parameter.asString();
    else if (parameter.type() != kParameterBoolean)
        info.value = parameter.getExpr();
    info.booleanValue = parameter.type() == kParameterBoolean && parameter.asBoolean();
    // The labels end at a null pointer, and a null array means the parameter has no choices.
    if (char const* const* options = parameter.enumOptions())
        for (; *options; ++options)
            info.enumOptions.emplace_back(*options);
    return info;
}

// Appends to info without clearing it, so describing into the same info twice lists everything
// twice. A tab without parameters still yields a group.
void describeParameters(QuorParameterContainer const& container, TypeInfo& info)
{
    for (auto const& tab : container.tabs())
    {
        ParameterGroupInfo group;
        group.name = tab.name;
        for (auto const& name : tab.parameterNames)
        {
            std::shared_ptr<zkQuorParameter> const parameter = container.getParameterPtr(name);
            if (!parameter)
                continue;
            info.parameters.push_back(getParameterInfo(*parameter, name));
            group.parameterNames.push_back(name);
        }
        info.parameterGroups.push_back(group);
    }
}

} // namespace ZK
