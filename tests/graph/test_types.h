/*
 * Keeps type descriptions in a map by name and serves them through a lookup that is installed on
 * construction and put back on destruction. The lookup reads the live map, so a test can add or
 * edit types while graph code is using them. The merge type points at the table's own recording
 * callbacks, which turn each hook they receive into a line of text for the test to compare.
 */
#pragma once

// A small table of node and sampler types installed through the graph type
// lookup for the duration of a test.

#include "framework/zkTypeInfo.h"
#include "graph/zkGraphTypes.h"
#include "graph/zkMutationCallbacks.h"

#include <map>
#include <string>
#include <vector>

namespace GraphTest
{

// A boolean default travels in flag and not in value: relax in the table below passes true as its
// flag.
inline ZK::ParameterInfo parameter(std::string name, ZK::ParameterType type, std::string value, bool flag = false)
{
    ZK::ParameterInfo info;
    info.name = std::move(name);
    info.type = type;
    info.value = std::move(value);
    info.booleanValue = flag;
    return info;
}

// Records the hooks it receives.
struct RecordingCallbacks : ZK::MutationCallbacks
{
    // Mutable because the hooks are const in the interface and still have to record.
    mutable std::vector<std::string> calls;
    void nodeCreated(ZK::QuorGraphDescription const&, ZK::ID const& node) const override
    {
        calls.push_back("created " + node.toString());
    }
    void nodeParameterUpdated(ZK::QuorGraphDescription const&, ZK::ID const& node,
                              std::string const& name) const override
    {
        calls.push_back("updated " + node.toString() + " " + name);
    }
};

// An instance must stay at its address while installed, since the lookup captures this and merge
// points into the object. If two overlap, the later one has to be destroyed first so that the
// right lookup is put back.
class TestTypes
{
public:
    TestTypes()
    {
        ZK::TypeInfo scatter;
        scatter.typeName = "scatter";
        scatter.kind = ZK::TypeInfo::kGeneratorNode;
        scatter.maxInputs = 2;
        scatter.parameters = {parameter("density", ZK::kParameterFloat, "10"),
                              parameter("relax", ZK::kParameterBoolean, "", true),
                              parameter("node_color", ZK::kParameterColor, "[1, 1, 1]"),
                              parameter("seed", ZK::kParameterInt, "1")};
        add(scatter);

        ZK::TypeInfo merge;
        merge.typeName = "merge";
        merge.kind = ZK::TypeInfo::kNode;
        merge.maxInputs = 3;
        merge.parameters = {parameter("numInputs", ZK::kParameterInt, "3")};
        // The copy stored by add() keeps this pointer, so hooks run for merge end up in this
        // object's callbacks.
        merge.mutationCallbacks = &callbacks;
        add(merge);

        ZK::TypeInfo noise;
        noise.typeName = "noise";
        noise.kind = ZK::TypeInfo::kSampler;
        noise.config = "<noise/>";
        ZK::OutputInfo value;
        value.name = "value";
        value.label = "Value";
        ZK::OutputInfo colour;
        colour.name = "color";
        colour.label = "Colour";
        noise.outputs = {value, colour};
        noise.parameters = {parameter("frequency", ZK::kParameterFloat, "1")};
        add(noise);

        // Gives out pointers into the map, and null for an unknown name. std::map does not move
        // its elements, so a pointer stays good when more types are added.
        m_previous = ZK::setGraphTypeLookup([this](std::string const& name) -> ZK::TypeInfo const* {
            auto it = m_types.find(name);
            return it == m_types.end() ? nullptr : &it->second;
        });
    }
    ~TestTypes() { ZK::setGraphTypeLookup(m_previous); }

    // A type with the same name is overwritten in place, so pointers handed out earlier see the
    // new content.
    void add(ZK::TypeInfo const& info) { m_types[info.typeName] = info; }
    // Returns the stored entry for editing. An unknown name throws std::out_of_range instead of
    // adding an empty type.
    ZK::TypeInfo& type(std::string const& name) { return m_types.at(name); }

    RecordingCallbacks callbacks;

private:
    std::map<std::string, ZK::TypeInfo> m_types;
    ZK::GraphTypeLookup m_previous;
};

} // namespace GraphTest
