/*
 * Checks the printable names of parameter types, and that copying a TypeInfo duplicates its nested
 * lists instead of sharing them.
 */
#include <gtest/gtest.h>

#include "framework/zkTypeInfo.h"

namespace
{

TEST(ParameterTypes, ListingNames)
{
    struct Row
    {
        ZK::ParameterType type;
        char const* name;
    };
    // 42 equals none of the named types in the table, so the last row pins the fallback: a number
    // without a name of its own reads as "unknown".
    Row const rows[] = {{ZK::kParameterUnknown, "unknown"}, {ZK::kParameterInt, "int"},
                        {ZK::kParameterBoolean, "bool"},    {ZK::kParameterFloat, "float"},
                        {ZK::kParameterString, "string"},   {ZK::kParameterVector, "vector"},
                        {ZK::kParameterColor, "color"},     {ZK::kParameterPoint, "point"},
                        {ZK::ParameterType(42), "unknown"}};
    for (auto const& row : rows)
        EXPECT_STREQ(ZK::parameterTypeName(row.type), row.name) << int(row.type);
}

TEST(TypeInfo, CopySharesNothingWithItsSource)
{
    ZK::TypeInfo source;
    source.typeName = "expression";
    source.outputs.push_back({"result", "Result", ZK::AttributeTypes::Vector});
    ZK::ParameterInfo parameter;
    parameter.name = "expression";
    parameter.enumOptions = {"a", "b"};
    source.parameters.push_back(parameter);
    source.parameterGroups.push_back({"Parameters", {"expression"}});

    // The changes below reach different depths of the copy: its own string, an output's label, a
    // parameter's options and a group's names. The source must still hold 2 options and 1 group
    // name when the copy has 3 and 0.
    ZK::TypeInfo copy = source;
    copy.typeName = "changed";
    copy.outputs[0].label = "Changed";
    copy.parameters[0].enumOptions.push_back("c");
    copy.parameterGroups[0].parameterNames.clear();

    EXPECT_EQ(source.typeName, "expression");
    EXPECT_EQ(source.outputs[0].label, "Result");
    EXPECT_EQ(source.parameters[0].enumOptions.size(), 2u);
    EXPECT_EQ(source.parameterGroups[0].parameterNames.size(), 1u);
}

} // namespace
