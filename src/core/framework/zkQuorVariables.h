#pragma once

#include <memory>
#include <string>
#include <unordered_map>

// The expression variable tables by name, for the headers that hold them
// without evaluating expressions; framework/zkQuorParameterExpr.h defines
// the variables, the context over the tables and the expressions that read
// them.
class zkQuorAttrVar;
class zkQuorLocalVar;
class zkQuorParameterContext;

using zkQuorAttrVarMap = std::unordered_map<std::string, std::shared_ptr<zkQuorAttrVar>>;
using zkQuorLocalVarMap = std::unordered_map<std::string, std::shared_ptr<zkQuorLocalVar>>;
