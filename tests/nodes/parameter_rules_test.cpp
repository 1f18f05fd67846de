// Parameter values a node may not use: every evaluated number must be finite
// and within the bounds its node type declares. A value that breaks the rule
// fails the node with a message naming the parameter, whether it is the same
// at every element or varies by element; values inside the rule still run.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "execution/zkQuorNodeEvaluation.h"
#include "feathers/feather_fixtures.h"
#include "framework/zkQuorTypeRegistry.h"
#include "modifier_fixture.h"

using namespace ModifierTest;

namespace
{

std::vector<std::shared_ptr<zkQuorData>> strandsInput()
{
    StrandSpec spec;
    spec.roots = rootsAlongX(4);
    auto fur = makeStrands("fur", spec);
    std::vector<float> s = {0.0f, 0.25f, 0.5f, 0.75f};
    fur->addAttribute<float>("s", ZK::AttributeTypes::Uniform, 4, ZK::AttributeTypes::Static)->writable(0.0f) = s;
    return {blockWith({fur})};
}

// Strands with a collision mesh through them, for the collision resolving.
std::vector<std::shared_ptr<zkQuorData>> strandsAndMesh()
{
    std::vector<std::shared_ptr<zkQuorData>> inputs = strandsInput();
    inputs.push_back(blockWith({feathertest::sphereMesh(V3f(1.5f, 0.0f, 2.0f), 1.0f)}));
    return inputs;
}

std::vector<std::shared_ptr<zkQuorData>> feathersInput()
{
    return {blockWith({feathertest::makeFeather("a", feathertest::templateRows(8), feathertest::templateRows(8))})};
}

std::vector<std::shared_ptr<zkQuorData>> pointsAndSources()
{
    auto points = std::make_shared<ZK::GeoObject>("pts", ZK::GeometryType::Particles);
    using namespace ZK::AttributeTypes;
    points->addAttribute<V3f>("P", Vertex, 2, Static)->writable(0.0f) = {V3f(0.0f), V3f(1.0f, 0.0f, 0.0f)};
    points->addAttribute<V3f>("N", Vertex, 2, Static)->writable(0.0f) = {V3f(1, 0, 0), V3f(1, 0, 0)};
    points->addAttribute<float>("id", Vertex, 2, Static)->writable(0.0f) = {0.0f, 1.0f};
    StrandSpec spec;
    spec.roots = rootsAlongX(1);
    return {blockWith({points}), blockWith({makeStrands("source", spec)})};
}

struct RuleCase
{
    char const* type;
    std::vector<std::pair<char const*, char const*>> settings; // the last one is the value under test
    std::function<std::vector<std::shared_ptr<zkQuorData>>()> inputs;
    char const* refusal; // empty: the value is taken
};

std::pair<std::shared_ptr<zkQuorData>, std::string> runNode(RuleCase const& c)
{
    return runNodeOfType(c.type, c.settings, c.inputs());
}

} // namespace

TEST(ParameterRules, ValuesOutsideTheRuleFailTheNodeNamingTheParameter)
{
    std::vector<RuleCase> const cases = {
        // Feather intersection resolving: a negative falloff power gives
        // infinite weights, and iteration counts are bounded.
        {"plume", {{"falloffPower", "-1"}}, feathersInput,
         "Parameter \"falloffPower\" is -1; it must be a finite number of at least 0"},
        {"plume", {{"falloffPower", "0/0"}}, feathersInput,
         "Parameter \"falloffPower\" is not a number; it must be a finite number of at least 0"},
        {"plume", {{"falloffPower", "0"}}, feathersInput, ""},
        {"plume", {{"iterations", "1000000000"}}, feathersInput,
         "Parameter \"iterations\" is 1e+09; it must be a finite number of at most 1000"},
        {"plume", {{"relaxIterations", "1e6"}}, feathersInput,
         "Parameter \"relaxIterations\" is 1e+06; it must be a finite number of at most 1000"},
        // Strand collision resolving: a count that would keep the
        // evaluation busy for days; a negative power where every weight
        // within a falloff this short is 0 raised to it, which is infinite
        // and turns the pushed vertices into NaN.
        {"resolve", {{"iterations", "1000000000"}}, strandsAndMesh,
         "Parameter \"iterations\" is 1e+09; it must be a finite number of at most 1000"},
        {"resolve", {{"falloff", "0.0001"}, {"falloffPower", "-1"}}, strandsAndMesh,
         "Parameter \"falloffPower\" is -1; it must be a finite number of at least 0"},
        {"resolve", {{"falloff", "0.0001"}, {"falloffPower", "0"}}, strandsAndMesh, ""},
        // Non-finite values of any numeric parameter, constant or per element.
        {"width", {{"width", "0/0"}}, strandsInput, "Parameter \"width\" is not a number; it must be a finite number"},
        {"width", {{"width", "1/0"}}, strandsInput, "Parameter \"width\" is inf; it must be a finite number"},
        {"width", {{"baseWidth", "log($s - 0.5)"}}, strandsInput,
         "Parameter \"baseWidth\" is not a number; it must be a finite number"},
        {"width", {{"width", "sqrt(-1)"}}, strandsInput,
         "Parameter \"width\" is not a number; it must be a finite number"},
        {"resample", {{"resampleBy", "1"}, {"minSegmentLength", "0/0"}}, strandsInput,
         "Parameter \"minSegmentLength\" is not a number; it must be a finite number"},
        {"resample", {{"segmentCount", "0/0"}}, strandsInput,
         "Parameter \"segmentCount\" is not a number; it must be a finite number"},
        {"attribute", {{"setLength", "1"}, {"setLengthValue", "-1"}}, strandsInput,
         "Parameter \"setLengthValue\" is -1; it must be a finite number of at least 0"},
        {"attribute", {{"setLength", "1"}, {"setLengthValue", "$s - 0.5"}}, strandsInput,
         "Parameter \"setLengthValue\" is -0.5; it must be a finite number of at least 0"},
        {"attribute", {{"setLength", "1"}, {"setLengthValue", "0"}}, strandsInput, ""},
        {"instance", {{"scale", "[0/0, 1, 1]"}}, pointsAndSources,
         "Parameter \"scale\" is (nan, 1, 1); every component must be a finite number"},
        {"instance", {{"scale", "[1, 1, 2]"}}, pointsAndSources, ""},
        // Values varying over the strands: the one refused is the first
        // outside the rule, past the first vertex.
        {"displacement", {{"direction", "[0, 1, 0]"}, {"weight", "1 / ($s - 0.75)"}}, strandsInput,
         "Parameter \"weight\" is inf; it must be a finite number"},
        {"displacement", {{"direction", "[1, 1 / ($s - 0.5), 0]"}}, strandsInput,
         "Parameter \"direction\" is (1, inf, 0); every component must be a finite number"},
        {"displacement", {{"direction", "[1, 1 / ($s - 0.2), 0]"}}, strandsInput, ""},
    };
    for (RuleCase const& c : cases)
    {
        std::string const label = std::string(c.type) + " " + c.settings.back().first + " = " + c.settings.back().second;
        auto const [result, errors] = runNode(c);
        if (*c.refusal)
        {
            EXPECT_FALSE(result) << label;
            EXPECT_EQ(errors, "( node1 in None ) " + std::string(c.refusal) + "\n") << label;
        }
        else
        {
            EXPECT_TRUE(result) << label << ": " << errors;
            EXPECT_EQ(errors, "") << label;
        }
    }
}
