#pragma once

#include <string>
#include <vector>

#include <Imath/ImathVec.h>

#include "framework/zkParameterTypes.h"
#include "framework/zkValueRule.h"
#include "geometry/zkAttribute.h"

namespace ZK
{

class MutationCallbacks;

// Description of one parameter of a node or sampler type.
struct ParameterInfo
{
    ParameterType type = kParameterUnknown;
    UIType uiType = kUIDefault;
    std::string name;
    std::string label;
    bool hidden = false;
    float softMin = 0.0f;
    float softMax = 10.0f;
    // Default value as text: the value text of String parameters, the expression
    // text of numeric ones, empty for Boolean parameters.
    std::string value;
    // Default of Boolean parameters; false for every other type.
    bool booleanValue = false;
    bool expressionHint = false;
    bool attachable = false;
    // The default is made per node (see zkQuorParameter::drawnDefault).
    bool drawnDefault = false;
    std::vector<std::string> enumOptions;
    // What an evaluated value of a numeric parameter must be (finite, within
    // the declared bounds); a value set by a script is held to it too.
    ValueRule rule;
};

// One tab of a type's parameters: its name and its parameter names in joining order.
struct ParameterGroupInfo
{
    std::string name;
    std::vector<std::string> parameterNames;
};

// One output of a sampler type.
struct OutputInfo
{
    std::string name;
    std::string label;
    AttributeTypes::DataType dataType = AttributeTypes::Float;
};

// Description of a node or sampler type, built once per type and read by
// everything that must know a type without creating one.
struct TypeInfo
{
    enum Kind
    {
        kSourceNode = 1,
        kGeneratorNode = 2,
        kNode = 3,
        kSampler = 4
    };

    std::string typeName;   // serialised type key, the registry's lookup key
    std::string niceName;   // name shown to users
    int kind = 0;           // one of Kind
    Imath::V3f color = Imath::V3f(0.0f);   // 0 to 255 per component
    std::string config;     // a sampler's configuration text; empty for nodes
    int minInputs = 0;
    int maxInputs = 0;
    bool newDataStream = false;
    bool hidden = false;
    std::vector<OutputInfo> outputs;
    std::vector<ParameterInfo> parameters;            // tab by tab, joining order within a tab
    std::vector<ParameterGroupInfo> parameterGroups;  // one per tab, in tab order
    // Edit hooks of a node type, static storage, not owned; null for samplers.
    MutationCallbacks const* mutationCallbacks = nullptr;
};

} // namespace ZK
