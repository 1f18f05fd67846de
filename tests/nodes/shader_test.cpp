/*
 * Runs the shader modifier on small fibre objects and checks which attributes it writes, at which
 * detail and under which mapped names. A test sets parameters on a NodeRun and runs it; the
 * attributes are then read back from the same object, which the node changes in place, while the
 * name mapping is read from the returned data. Diffuse colour is held per vertex and the other
 * groups per strand, so the expected sizes and indices differ between the two.
 */
#include <gtest/gtest.h>

#include "modifier_fixture.h"
#include "nodes/zkQuorShader.h"

using namespace ModifierTest;

namespace
{

// The tests index these strands as five vertices each: strand s starts at vertex 5 * s, and three
// strands give 15 vertex values.
std::shared_ptr<ZK::GeoObject> strands(int count = 3)
{
    StrandSpec spec;
    spec.roots = rootsAlongX(count);
    return makeStrands("fur", spec);
}

// The keys of the on/off parameters, one per group of attributes. The loop that reads them expects
// doColor alone to start on, which is why other tests turn it off explicitly when they want a
// group by itself.
char const* const s_switches[] = {"doColor", "doHsv", "doShift", "doOcclusion", "doOpacity", "doSpecular"};

} // namespace

TEST(ShaderNode, IdentityAndParameters)
{
    NodeRun<zkQuorShader> run;
    auto const& node = *run.node;
    expectModifierIdentity(node, "shader", "Shader", true);
    FloatParameterRow const rows[] = {{"maxHueShift", "Max Hue Shift", 0.05f, 0, 1},
                                      {"maxSatShift", "Max Saturation Shift", 0.05f, 0, 1},
                                      {"maxValShift", "Max Value Shift", 0.05f, 0, 1},
                                      {"Ks", "Ks", 1, 0, 10}};
    expectFloatParameters(node, rows);
    struct Colour
    {
        char const* key;
        char const* label;
        V3f value;
    };
    Colour const colours[] = {{"diffuseColor", "Diffuse Color", V3f(1)},     {"hsvAdjust", "HSV Adjustment", V3f(0)},
                              {"occlusionColor", "Occlusion Color", V3f(0.7f)}, {"baseOpacity", "Base Opacity", V3f(0.78f)},
                              {"tipOpacity", "Tip Opacity", V3f(0.6f)},     {"specularColor", "Specular Color", V3f(1)}};
    for (Colour const& c : colours)
    {
        auto const parameter = node.getParameterPtr(c.key);
        ASSERT_TRUE(parameter) << c.key;
        EXPECT_EQ(parameter->label(), c.label);
        EXPECT_EQ(parameter->type(), ZK::kParameterColor) << c.key;
        expectNear(parameter->asColor(), c.value, 1e-6f, c.key);
    }
    for (char const* key : s_switches)
        EXPECT_EQ(node.getParameterPtr(key)->asBoolean(), std::string(key) == "doColor") << key;
}

// Checks both sides of the defaults: the fifteen white vertex values with their one mapping, and
// that the groups whose switches are off create no attribute at all.
TEST(ShaderNode, DefaultsWriteOnlyAWhiteDiffuseColour)
{
    auto fur = strands();
    NodeRun<zkQuorShader> run;
    auto const result = run.run(fur);
    ASSERT_TRUE(result);
    auto const diffuse = fur->getAttributeAs<V3f>("diffuseColor");
    ASSERT_TRUE(diffuse);
    EXPECT_EQ(diffuse->detailType(), ZK::AttributeTypes::Vertex);
    EXPECT_EQ(values<V3f>(fur, "diffuseColor"), std::vector<V3f>(15, V3f(1)));
    std::vector<std::string> mapped;
    result->getMappedAttributes(ZK::GeometryType::Fibres, mapped);
    EXPECT_EQ(mapped, std::vector<std::string>{"diffuseColor"});
    EXPECT_EQ(result->getAttributeMapping(ZK::GeometryType::Fibres, "diffuseColor"), "diffuse_color");
    for (char const* name : {"hsvAdjust", "maxHueShift", "occlusionColor", "baseOpacity", "Ks", "specularColor"})
        EXPECT_FALSE(fur->getAttribute(name)) << name;
}

TEST(ShaderNode, EachSwitchWritesItsGroup)
{
    // The name serves as parameter key and as attribute name alike, and hostName is what the
    // mapping must return for it. The colour flag picks a three-part expression and a V3f read, or
    // a scalar expression and a float read.
    struct Row
    {
        char const* name;
        char const* hostName;
        bool colour;
    };
    struct Case
    {
        char const* doSwitch;
        std::vector<Row> rows;
    };
    // Diffuse colour has no row here because it is the per-vertex group; the rows below are all
    // expected at Uniform detail.
    Case const cases[] = {
        {"doHsv", {{"hsvAdjust", "hsv_adjust", true}}},
        {"doShift",
         {{"maxHueShift", "max_hue_shift", false},
          {"maxSatShift", "max_sat_shift", false},
          {"maxValShift", "max_val_shift", false}}},
        {"doOcclusion", {{"occlusionColor", "occlusion_color", true}}},
        {"doOpacity", {{"baseOpacity", "base_opacity", true}, {"tipOpacity", "tip_opacity", true}}},
        {"doSpecular", {{"Ks", "Ks", false}, {"specularColor", "specular_color", true}}},
    };
    for (Case const& c : cases)
    {
        auto fur = strands();
        NodeRun<zkQuorShader> run;
        // With doColor left on, diffuseColor would be created and mapped too, and the count of
        // mapped names would be one more than the rows.
        run.setBoolean("doColor", false).setBoolean(c.doSwitch, true);
        // Per-strand values are read at the strand's root vertex.
        for (Row const& row : c.rows)
            run.set(row.name, row.colour ? "[$id, $strandu + 0.5, 0.25]" : "$id + 0.5 + $strandu");
        auto const result = run.run(fur);
        ASSERT_TRUE(result) << c.doSwitch;
        EXPECT_FALSE(fur->getAttribute("diffuseColor")) << c.doSwitch;
        std::vector<std::string> mapped;
        result->getMappedAttributes(ZK::GeometryType::Fibres, mapped);
        // The equal count, together with the lookup of each row's name below, leaves no room for a
        // mapping from another group.
        EXPECT_EQ(mapped.size(), c.rows.size()) << c.doSwitch;
        for (Row const& row : c.rows)
        {
            EXPECT_EQ(result->getAttributeMapping(ZK::GeometryType::Fibres, row.name), row.hostName);
            auto const attribute = fur->getAttribute(row.name);
            ASSERT_TRUE(attribute) << row.name;
            EXPECT_EQ(attribute->detailType(), ZK::AttributeTypes::Uniform) << row.name;
            for (int s = 0; s < 3; ++s)
            {
                float const id = static_cast<float>(s);
                // $strandu is 0 at the root, so strand 2 must hold (2, 0.5, 0.25) for a colour and
                // 2.5 for a scalar. Reading at the tip, where $strandu is 1, would give 1.5 in the
                // second part and 3.5.
                if (row.colour)
                    expectNear(values<V3f>(fur, row.name).at(static_cast<std::size_t>(s)), V3f(id, 0.5f, 0.25f), 1e-6f,
                               row.name);
                else
                    EXPECT_FLOAT_EQ(values<float>(fur, row.name).at(static_cast<std::size_t>(s)), id + 0.5f) << row.name;
            }
        }
    }
}

// Vertex k of strand s expects (0.25 * k, s, 1): index 8 is vertex 3 of strand 1 and must be
// (0.75, 1, 1). A value read once per strand would fail at k = 1.
TEST(ShaderNode, DiffuseColourIsEvaluatedPerVertex)
{
    auto fur = strands(2);
    NodeRun<zkQuorShader> run;
    run.set("diffuseColor", "[$strandu, $id, 1]");
    ASSERT_TRUE(run.run(fur));
    auto const& colour = values<V3f>(fur, "diffuseColor");
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 5; ++k)
            expectNear(colour[static_cast<std::size_t>(5 * s + k)], V3f(0.25f * static_cast<float>(k), float(s), 1),
                       1e-6f);
}

TEST(ShaderNode, GroupsExistingAttributesAndOtherObjects)
{
    // Outside the group a strand keeps its values: zeros for what the node made.
    auto fur = strands(3);
    auto block = blockWith({fur});
    NodeRun<zkQuorShader> run;
    run.setBoolean("doSpecular", true);
    selectGroup(run, block, "fur", {1});
    ASSERT_TRUE(run.run({block}));
    EXPECT_EQ(values<float>(fur, "Ks"), (std::vector<float>{0, 1, 0}));
    // Index 0 is the root of strand 0, outside the group, and index 5 the root of strand 1, the
    // selected one.
    auto const& diffuse = values<V3f>(fur, "diffuseColor");
    EXPECT_EQ(diffuse[0], V3f(0));
    EXPECT_EQ(diffuse[5], V3f(1));

    // A colour of another element type is replaced; a switched-off group
    // leaves what an earlier node wrote; a short attribute is resized.
    auto again = strands(3);
    // C3f and V3f both hold three floats but are different attribute types, so the typed lookup
    // after the run must no longer find a C3f.
    again->addAttribute<Imath::C3f>("diffuseColor", ZK::AttributeTypes::Vertex, 15, ZK::AttributeTypes::Static);
    auto hsv = again->addAttribute<V3f>("hsvAdjust", ZK::AttributeTypes::Uniform, 3, ZK::AttributeTypes::Static);
    hsv->writable(0.0f) = {V3f(7), V3f(8), V3f(9)};
    // One value for three strands, so the run has to grow the array to three; the old 4 must not
    // survive in it.
    auto Ks = again->addAttribute<float>("Ks", ZK::AttributeTypes::Uniform, 1, ZK::AttributeTypes::Static);
    Ks->writable(0.0f) = {4.0f};
    NodeRun<zkQuorShader> second;
    second.setBoolean("doSpecular", true).set("Ks", "$id");
    ASSERT_TRUE(second.run(again));
    EXPECT_FALSE(again->getAttributeAs<Imath::C3f>("diffuseColor"));
    EXPECT_EQ(values<V3f>(again, "diffuseColor").size(), 15u);
    EXPECT_EQ(values<V3f>(again, "hsvAdjust"), (std::vector<V3f>{V3f(7), V3f(8), V3f(9)}));
    EXPECT_EQ(values<float>(again, "Ks"), (std::vector<float>{0, 1, 2}));

    // An object without a vector "P" is passed on unchanged.
    auto bare = std::make_shared<ZK::GeoObject>("bare", ZK::GeometryType::Fibres);
    // The object has strand counts but no positions. The run still succeeds, with neither an
    // attribute nor a mapping added.
    bare->addAttribute<int>("numVertices", ZK::AttributeTypes::Uniform, 2, ZK::AttributeTypes::Static);
    NodeRun<zkQuorShader> third;
    auto const result = third.run(bare);
    ASSERT_TRUE(result);
    EXPECT_FALSE(bare->getAttribute("diffuseColor"));
    std::vector<std::string> mapped;
    result->getMappedAttributes(ZK::GeometryType::Fibres, mapped);
    EXPECT_TRUE(mapped.empty());
}

TEST(ShaderNode, StrandWithoutVerticesGetsItsStrandValues)
{
    auto fur = strands(2);
    auto& counts = fur->getAttributeAs<int>("numVertices")->writable(0.0f);
    auto& roots = fur->getAttributeAs<int>("rootID")->writable(0.0f);
    // The arrays keep the ten vertices of two full strands. Strand 0 becomes empty and strand 1
    // starts at vertex 0 instead of 5, so both strands share a root index and vertices 5 to 9
    // belong to no strand.
    counts = {0, 5};
    roots = {0, 0};
    NodeRun<zkQuorShader> run;
    run.setBoolean("doOcclusion", true).set("diffuseColor", "[0.5, 0.5, 0.5]");
    ASSERT_TRUE(run.run(fur));
    EXPECT_EQ(values<V3f>(fur, "occlusionColor"), std::vector<V3f>(2, V3f(0.7f)));
    auto const& diffuse = values<V3f>(fur, "diffuseColor");
    // Vertices 0 to 4 take the colour through strand 1; the unowned ones keep the zeros of a newly
    // made attribute.
    for (std::size_t v = 0; v < 10; ++v)
        EXPECT_EQ(diffuse[v], v < 5 ? V3f(0.5f) : V3f(0)) << v;
}

TEST(ShaderNode, SameAtAnyThreadCount)
{
    expectSameAtAnyThreadCount<zkQuorShader>(
        [] {
            StrandSpec spec;
            spec.roots = scatteredRoots(9000);
            return std::vector<std::shared_ptr<zkQuorData>>{blockWith({makeStrands("fur", spec)})};
        },
        [](NodeRun<zkQuorShader>& run) {
            // $id and $strandu make the values differ between strands and along them, so a value
            // written to the wrong place shows up in the comparison. baseOpacity keeps its
            // default, which covers a constant as well.
            run.setBoolean("doOpacity", true).set("diffuseColor", "[$strandu, $id / 9000, 0]").set("tipOpacity",
                                                                                                   "[$id, 1, 2]");
        },
        {"diffuseColor", "baseOpacity", "tipOpacity"});
}
