/*
 * Maps parameter type codes to their listing names; codes without a case leave the switch and
 * share the fallback name with the unknown type.
 */
#include "framework/zkParameterTypes.h"

namespace ZK
{

char const* parameterTypeName(ParameterType type)
{
    switch (type)
    {
    case kParameterInt: return "int";
    case kParameterBoolean: return "bool";
    case kParameterFloat: return "float";
    case kParameterString: return "string";
    case kParameterVector: return "vector";
    case kParameterColor: return "color";
    case kParameterPoint: return "point";
    case kParameterUnknown: break;
    }
    return "unknown";
}

} // namespace ZK
