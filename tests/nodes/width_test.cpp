/*
 * Checks the width node, which writes one float per vertex along each strand. The expected profile
 * is (1 - t) times the base width plus "strandu" times the tip width, where t runs from 0 to 1
 * between the base and tip parameters. That sum is scaled by the global width, the width, the
 * multiplier and a random draw per strand, then raised to the minimum width. Most tests build
 * strands, run the node on them in place and read "width" back from the same object.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "modifier_fixture.h"
#include "nodes/zkQuorWidth.h"

using namespace ModifierTest;

namespace
{

// Straight strands of five vertices: "strandu" 0, 0.25, 0.5, 0.75, 1.
std::shared_ptr<ZK::GeoObject> strands(int count = 2)
{
    StrandSpec spec;
    spec.roots = rootsAlongX(count);
    return makeStrands("fur", spec);
}

std::vector<float> widths(std::shared_ptr<ZK::GeoObject> const& object)
{
    return values<float>(object, "width");
}

} // namespace

TEST(WidthNode, IdentityAndParameters)
{
    NodeRun<zkQuorWidth> run;
    auto const& node = *run.node;
    expectModifierIdentity(node, "width", "Width", true);
    // The number after the label is the default. The "defaults" case further down relies on these:
    // 0.2 at the base fading to 0.1 at the tip, with no random part.
    FloatParameterRow const rows[] = {{"width", "Width", 1, 0, 1},           {"widthMultiplier", "Width Multiplier", 1, 0, 1},
                                      {"widthRandom", "Width Random", 0, 0, 1}, {"baseWidth", "Base Width", 0.2f, 0, 1},
                                      {"baseParameter", "Base Parameter", 0, 0, 1}, {"tipWidth", "Tip Width", 0.1f, 0, 1},
                                      {"tipParameter", "Tip Parameter", 1, 0, 1}, {"minimumWidth", "Minimum Width", 0.00001f, 0, 10}};
    expectFloatParameters(node, rows);
    EXPECT_TRUE(node.getParameterPtr("minimumWidth")->expressionHint);
}

TEST(WidthNode, ProfileFromBaseToTip)
{
    struct Case
    {
        char const* what;
        std::vector<std::pair<char const*, char const*>> parameters;
        float globalWidth;
        float expected[5];  // at strandu 0, 0.25, 0.5, 0.75, 1
    };
    // For the defaults at strandu 0.25, t is 0.25 and the width is 0.75 * 0.2 + 0.25 * 0.1 =
    // 0.175. With the base parameter at 0.5, strandu 0.75 gives t = 0.5 and 0.5 * 0.2 + 0.75 * 0.1
    // = 0.175, while strandu 0.25 still has t = 0 and gives 0.225. A tip parameter of 4 gives the
    // default row, so it acts as 1.
    Case const cases[] = {
        {"defaults", {}, 1.0f, {0.2f, 0.175f, 0.15f, 0.125f, 0.1f}},
        // t stays 0 up to the base parameter; the tip term follows strandu itself.
        {"base parameter 0.5", {{"baseParameter", "0.5"}}, 1.0f, {0.2f, 0.225f, 0.25f, 0.175f, 0.1f}},
        // a tip parameter not above the base: t jumps from 0 to 1 just past the base
        {"tip before base", {{"baseParameter", "0.5"}, {"tipParameter", "0.2"}}, 1.0f,
         {0.2f, 0.225f, 0.25f, 0.075f, 0.1f}},
        {"tip past 1", {{"tipParameter", "4"}}, 1.0f, {0.2f, 0.175f, 0.15f, 0.125f, 0.1f}},
        {"global width 2", {}, 2.0f, {0.4f, 0.35f, 0.3f, 0.25f, 0.2f}},
        {"width and multiplier", {{"width", "3"}, {"widthMultiplier", "0.5"}}, 1.0f,
         {0.3f, 0.2625f, 0.225f, 0.1875f, 0.15f}},
        {"floor", {{"width", "0"}, {"minimumWidth", "0.05"}}, 1.0f, {0.05f, 0.05f, 0.05f, 0.05f, 0.05f}},
        {"floor with multiplier 0", {{"widthMultiplier", "0"}}, 1.0f,
         {0.00001f, 0.00001f, 0.00001f, 0.00001f, 0.00001f}},
        {"per-vertex expression", {{"baseWidth", "$strandu"}, {"tipWidth", "0"}}, 1.0f,
         {0.0f, 0.1875f, 0.25f, 0.1875f, 0.00001f}},
    };
    for (Case const& c : cases)
    {
        // Each case needs new strands, because the node writes its result into the object it is
        // given.
        auto fur = strands();
        NodeRun<zkQuorWidth> run;
        // This is the graph's global value, separate from the node parameter of the same name; the
        // two multiply.
        run.graph->setGlobalFloat("width", c.globalWidth);
        for (auto const& parameter : c.parameters)
            run.set(parameter.first, parameter.second);
        auto const result = run.run(fur);
        ASSERT_TRUE(result) << c.what;
        auto const width = fur->getAttributeAs<float>("width");
        ASSERT_TRUE(width) << c.what;
        EXPECT_EQ(width->detailType(), ZK::AttributeTypes::Varying);
        auto const w = widths(fur);
        ASSERT_EQ(w.size(), 10u);
        // Both strands must show the same profile. The table's 0.0 for the per-vertex case is
        // written without the floor, so the expected value is raised to the default minimum here.
        for (int s = 0; s < 2; ++s)
            for (int k = 0; k < 5; ++k)
                EXPECT_NEAR(w[static_cast<std::size_t>(5 * s + k)], std::max(c.expected[k], 0.00001f), 1e-6f)
                    << c.what << " strand " << s << " vertex " << k;
        // The mapping is what hands the attribute on under a host name; without it "width" would
        // exist on the object only.
        EXPECT_EQ(result->getAttributeMapping(ZK::GeometryType::Fibres, "width"), "width");
    }
}

// A base parameter at 1 with a tip parameter past it leaves no span between
// them: every vertex is at the base end instead of dividing 0 by 0.
TEST(WidthNode, BaseParameterAtTheTipStaysFinite)
{
    auto fur = strands(1);
    NodeRun<zkQuorWidth> run;
    run.set("baseParameter", "1").set("tipParameter", "2");
    ASSERT_TRUE(run.run(fur));
    auto const w = widths(fur);
    // With t held at 0 the base width stays whole, so the profile is 0.2 plus 0.1 times strandu:
    // 0.25 in the middle and 0.3 at the tip.
    float const expected[5] = {0.2f, 0.225f, 0.25f, 0.275f, 0.3f};
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR(w[static_cast<std::size_t>(k)], expected[k], 1e-6f);
}

// The profile's per-vertex values are read for many strands at once where
// their vertices follow each other: each vertex gets its own strand's values
// wherever the strands lie, and vertices of no strand keep width 0.
TEST(WidthNode, PerVertexValuesFollowEachStrandsOwnVertices)
{
    auto fur = strandsOutOfOrder();
    NodeRun<zkQuorWidth> run;
    // Both expressions use the strand id, so a value read for the wrong strand changes the result.
    // Strand 1 at strandu 0.5 has base 0.51 and multiplier 2, which gives 2 * 0.5 * 0.51 = 0.51.
    run.set("baseWidth", "$strandu + $id * 0.01").set("tipWidth", "0").set("widthMultiplier", "1 + $id");
    ASSERT_TRUE(run.run(fur));
    std::vector<int> const counts = values<int>(fur, "numVertices");
    std::vector<int> const roots = values<int>(fur, "rootID");
    std::vector<float> const strandu = values<float>(fur, "strandu");
    // Vertices that no strand covers keep this 0 in the expected values, below even the minimum
    // width, since the node must not write to them.
    std::vector<float> expected(12, 0.0f);
    for (std::size_t s = 0; s < counts.size(); ++s)
        for (int k = 0; k < counts[s]; ++k)
        {
            std::size_t const v = std::size_t(roots[s] + k);
            float const u = strandu[v];
            // The sum is formed in double and narrowed once. The float comparison below tolerates
            // just four units in the last place, so rounding at other points could tip it over.
            float const base = float(double(u) + double(s) * 0.01);
            expected[v] = std::max(float(1.0 + double(s)) * ((1.0f - u) * base), 0.00001f);
        }
    auto const w = widths(fur);
    ASSERT_EQ(w.size(), expected.size());
    for (std::size_t v = 0; v < w.size(); ++v)
        EXPECT_FLOAT_EQ(w[v], expected[v]) << "vertex " << v;
}

TEST(WidthNode, RandomScalesEachStrandByItsOwnDraw)
{
    auto fur = strands(40);
    NodeRun<zkQuorWidth> run;
    // Base 1 and tip 0 make the width at the root equal to the strand's draw, and the width at
    // vertex 2, where strandu is 0.5, half of it.
    run.set("widthRandom", "1").set("baseWidth", "1").set("tipWidth", "0");
    ASSERT_TRUE(run.run(fur));
    auto const w = widths(fur);
    float smallest = 1.0f, largest = 0.0f;
    for (int s = 0; s < 40; ++s)
    {
        float const root = w[static_cast<std::size_t>(5 * s)];
        EXPECT_GE(root, 0.0f);
        EXPECT_LT(root, 1.0f);
        // The strand's draw scales its whole profile.
        EXPECT_NEAR(w[static_cast<std::size_t>(5 * s + 2)], std::max(0.5f * root, 0.00001f), 1e-6f);
        smallest = std::min(smallest, root);
        largest = std::max(largest, root);
    }
    // Forty draws must spread over the range. A draw that was the same for all strands could not
    // satisfy both limits.
    EXPECT_LT(smallest, 0.3f);
    EXPECT_GT(largest, 0.7f);

    // The draws come from the ids and the node seed: a second run agrees.
    auto again = strands(40);
    NodeRun<zkQuorWidth> second;
    second.set("widthRandom", "1").set("baseWidth", "1").set("tipWidth", "0");
    ASSERT_TRUE(second.run(again));
    // Compared exactly, with no tolerance: equal ids and an equal seed have to give identical
    // floats.
    EXPECT_EQ(widths(again), w);
}

TEST(WidthNode, ReplacesAnExistingWidthOfAnyType)
{
    auto fur = strands(1);
    // An int attribute with one value per strand already holds the name, so both its type and its
    // detail are wrong for the result.
    fur->addAttribute<int>("width", ZK::AttributeTypes::Uniform, 1, ZK::AttributeTypes::Static);
    NodeRun<zkQuorWidth> run;
    ASSERT_TRUE(run.run(fur));
    // The typed lookup gives null once the attribute is no longer an int; five floats then show
    // one value per vertex.
    EXPECT_FALSE(fur->getAttributeAs<int>("width"));
    EXPECT_EQ(widths(fur).size(), 5u);
}

TEST(WidthNode, PassesOnObjectsItCannotRead)
{
    auto fur = strands(1);
    // Without the counts the node cannot tell which points belong to which strand. It has to skip
    // the object and still return a result.
    fur->removeAttribute("numVertices");
    auto mesh = std::make_shared<ZK::GeoObject>("mesh", ZK::GeometryType::Mesh);
    mesh->addAttribute<V3f>("P", ZK::AttributeTypes::Vertex, 3, ZK::AttributeTypes::Static);
    NodeRun<zkQuorWidth> run;
    ASSERT_TRUE(run.run({blockWith({fur, mesh})}));
    EXPECT_FALSE(fur->getAttribute("width"));
    EXPECT_FALSE(mesh->getAttribute("width"));
}

TEST(WidthNode, SameAtAnyThreadCount)
{
    // The random part is switched on so that draws are covered too: they must depend on the strand
    // and not on the thread that handles it.
    expectSameAtAnyThreadCount<zkQuorWidth>(
        [] {
            StrandSpec spec;
            spec.roots = scatteredRoots(9000);
            return std::vector<std::shared_ptr<zkQuorData>>{blockWith({makeStrands("fur", spec)})};
        },
        [](NodeRun<zkQuorWidth>& run) { run.set("widthRandom", "0.7").set("baseParameter", "0.3"); }, {},
        {"width"});
}
