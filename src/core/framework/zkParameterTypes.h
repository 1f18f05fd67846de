#pragma once

#include <cstdint>

namespace ZK
{

// The type of a parameter decides where its value lives: Int, Float, Vector,
// Color and Point values are expression texts, Boolean values a truth value and
// String values plain text. The codes are stored in graph descriptions.
enum ParameterType : std::int32_t
{
    kParameterUnknown = 0,
    kParameterInt = 1,
    kParameterBoolean = 2,
    kParameterFloat = 3,
    kParameterString = 4,
    kParameterVector = 5,
    kParameterColor = 6,
    kParameterPoint = 7
};

// Presentation hint for editors; the core stores it and never reads it.
enum UIType : std::int32_t
{
    kUIDefault = 0,
    kUIFilePath = 1,
    kUIObjectList = 4
};

// The name of a parameter type in listings: "unknown", "int", "bool", "float",
// "string", "vector", "color", "point"; "unknown" for codes outside the table.
char const* parameterTypeName(ParameterType type);

// Whether values of the type are expression texts (every type but Boolean and String).
inline bool parameterTypeIsExpression(ParameterType type)
{
    return type != kParameterBoolean && type != kParameterString;
}

// Whether a sampler may be attached to parameters of the type.
inline bool parameterTypeIsAttachable(ParameterType type)
{
    return type == kParameterFloat || type == kParameterVector || type == kParameterColor ||
           type == kParameterPoint;
}

} // namespace ZK
