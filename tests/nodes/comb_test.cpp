#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "node_fixtures.h"
#include "nodes/zkQuorComb.h"
#include "seeding_rule.h"

using namespace nodetest;

namespace
{

// Groom strands lying along +x (root normals +y) on a row along z.
std::shared_ptr<zkQuorStrandSystem> flatGroom(std::vector<std::pair<std::string, float>> const& attributes = {})
{
    std::vector<StrandSpec> strands;
    for (int i = 0; i < 4; ++i)
        strands.push_back({V3f(0.0f, 0.0f, 0.5f * float(i)), V3f(1.0f, 0.0f, 0.0f), 6, 1.0f});
    return strandSet(strands, 0, attributes);
}

std::vector<float> segmentLengths(std::vector<V3f> const& P)
{
    std::vector<float> lengths;
    for (std::size_t j = 1; j < P.size(); ++j)
        lengths.push_back((P[j] - P[j - 1]).length());
    return lengths;
}

} // namespace

TEST(CombNode, DescribesItsTypeAndNamedInputs)
{
    ZK::TypeInfo const& info = *zkQuorTypeRegistry::global()->getTypeInfo("comb");
    EXPECT_EQ(info.niceName, "Comb");
    EXPECT_EQ(info.minInputs, 2);
    EXPECT_EQ(info.maxInputs, 2);
    NodeInGraph fixture("comb");
    ASSERT_NE(fixture.node->getInputInfo("fibres"), nullptr);
    EXPECT_EQ(fixture.node->getInputInfo("fibres")->index, 0);
    EXPECT_EQ(fixture.node->getInputInfo("groom")->index, 1);
    EXPECT_EQ(fixture.node->getInputInfo("groom")->label, "Groom");
    for (char const* name : {"weight", "weightRandom", "spread"})
        EXPECT_FLOAT_EQ(fixture.node->getParameterPtr(name)->softMax, 1.0f) << name;
}

TEST(CombNode, GroomInputsThatAreNotGroomsAreRefusedOrIgnored)
{
    NodeInGraph ignored("comb");
    auto fur = grownFibres(row(2, 0.0f, 0.1f));
    auto const before = positions(fur);
    EXPECT_NE(ignored.run({blockWith({fur}), std::make_shared<zkQuorData>()}), nullptr);
    EXPECT_FALSE(ignored.node->isError());
    EXPECT_EQ(positions(fur), before);

    NodeInGraph refused("comb");
    auto guides = strandSet({StrandSpec{}}, 1, {});
    EXPECT_EQ(refused.run({blockWith({fur}), blockWithSystem(guides)}), nullptr);
    EXPECT_EQ(refused.node->errorText(), "A Groom is required as a second input\n");
}

TEST(CombNode, SegmentsTakeTheGroomDirectionAndKeepTheirLength)
{
    NodeInGraph fixture("comb");
    auto fur = grownFibres({StrandSpec{V3f(0.1f, 0.0f, 0.2f), V3f(0, 1, 0), 5, 0.5f},
                            StrandSpec{V3f(0.3f, 0.0f, 0.7f), V3f(0, 1, 0), 1}});
    fixture.run({blockWith({fur}), blockWithSystem(flatGroom())});
    EXPECT_FALSE(fixture.node->isError());
    auto const P = positions(fur);
    for (int j = 0; j < 5; ++j)
        EXPECT_LT((P[std::size_t(j)] - V3f(0.1f + 0.5f * float(j), 0.0f, 0.2f)).length(), 1e-4f) << j;
    EXPECT_EQ(P[5], V3f(0.3f, 0.0f, 0.7f)) << "a one-vertex strand is unchanged";
    EXPECT_FALSE(fur->hasAttribute("partRegion"));
}

// A fibre standing along +y (its normal) among groom strands lying along +x
// with the same normal: each segment of length L turns to
// L·unit((1 − x)·(0, 1, 0) + x·V), V the groom direction (turned by the
// spread) and x = w − r·w·ρ, ρ the first draw of the fibre's stream.
TEST(CombNode, WeightRandomWeightAndSpreadSetTheCombedDirection)
{
    struct Case
    {
        char const* what;
        float weight, weightRandom, spread;
        std::function<V3f(float rho)> direction;
    };
    auto blend = [](float x, V3f const& groom) { return (V3f(0, 1, 0) * (1.0f - x) + groom * x).normalized(); };
    Case const cases[] = {
        {"a weight between 0 and 1 leans part way", 0.5f, 0.0f, 0.0f,
         [&](float) { return blend(0.5f, V3f(1, 0, 0)); }},
        {"a weight above 1 leans past the groom", 1.5f, 0.0f, 0.0f,
         [&](float) { return blend(1.5f, V3f(1, 0, 0)); }},
        {"weightRandom weakens by the strand's draw", 1.0f, 1.0f, 0.0f,
         [&](float rho) { return blend(1.0f - rho, V3f(1, 0, 0)); }},
        {"both together", 0.8f, 0.5f, 0.0f,
         [&](float rho) { return blend(0.8f - 0.5f * 0.8f * rho, V3f(1, 0, 0)); }},
        {"spread turns about the normal by (2ρ − 1)·π", 1.0f, 0.0f, 1.0f,
         [](float rho) {
             float const phi = static_cast<float>(static_cast<double>((2.0f * rho - 1.0f) * 1.0f) * M_PI);
             return V3f(std::cos(phi), 0.0f, -std::sin(phi));
         }},
        {"half the spread", 1.0f, 0.0f, 0.5f,
         [](float rho) {
             float const phi = static_cast<float>(static_cast<double>((2.0f * rho - 1.0f) * 0.5f) * M_PI);
             return V3f(std::cos(phi), 0.0f, -std::sin(phi));
         }},
    };
    for (Case const& c : cases)
    {
        NodeInGraph fixture("comb");
        fixture.set("weight", c.weight);
        fixture.set("weightRandom", c.weightRandom);
        fixture.set("spread", c.spread);
        V3f const root(0.1f, 0.0f, 0.2f);
        auto fur = grownFibres({StrandSpec{root, V3f(0, 1, 0), 5, 0.5f}});
        fixture.run({blockWith({fur}), blockWithSystem(flatGroom())});
        ASSERT_FALSE(fixture.node->isError()) << c.what;
        float const rho = static_cast<float>(
            SeedingRule::Stream(SeedingRule::baseSeed(1976, fixture.node->id()), 0).next());
        V3f const direction = c.direction(rho);
        auto const P = positions(fur);
        for (int j = 0; j < 5; ++j)
        {
            V3f const expected = root + direction * (0.5f * float(j));
            EXPECT_LT((P[std::size_t(j)] - expected).length(), 1e-5f)
                << c.what << ", vertex " << j << ": " << P[std::size_t(j)] << " against " << expected;
        }
    }
}

// The groom directions are carried into the fibre's own normal frame: groom
// strands along +z with normal +y comb a fibre whose normal is tilted 45
// degrees about x toward +z along (0, −1, 1)/√2, not along +z.
TEST(CombNode, GroomDirectionsTurnWithTheFibreNormal)
{
    std::vector<StrandSpec> strands;
    for (int i = 0; i < 4; ++i)
        strands.push_back({V3f(0.5f * float(i), 0.0f, 0.0f), V3f(0.0f, 0.0f, 1.0f), 6, 1.0f});
    NodeInGraph fixture("comb");
    V3f const root(0.1f, 0.0f, 0.2f);
    V3f const normal = V3f(0.0f, 1.0f, 1.0f).normalized();
    auto fur = grownFibres({StrandSpec{root, normal, 4, 0.5f}});
    fixture.run({blockWith({fur}), blockWithSystem(strandSet(strands, 0, {}))});
    ASSERT_FALSE(fixture.node->isError());
    V3f const combed = V3f(0.0f, -1.0f, 1.0f).normalized();
    auto const P = positions(fur);
    for (int j = 0; j < 4; ++j)
        EXPECT_LT((P[std::size_t(j)] - (root + combed * (0.5f * float(j)))).length(), 1e-5f)
            << "vertex " << j << ": " << P[std::size_t(j)];
}

TEST(CombNode, WeightZeroLeavesTheFibresAlone)
{
    NodeInGraph fixture("comb");
    fixture.set("weight", 0.0f);
    auto fur = grownFibres(row(3, 0.0f, 0.2f));
    auto const before = positions(fur);
    fixture.run({blockWith({fur}), blockWithSystem(flatGroom())});
    EXPECT_EQ(positions(fur), before);
}

TEST(CombNode, PartRegionsAreRecordedPerFibre)
{
    // A groom without part regions marks every fibre with -1.
    NodeInGraph plain("comb");
    auto fur = grownFibres(row(2, 0.0f, 0.2f));
    setValues(*fur, "partRegion", std::vector<float>{5.0f, 5.0f});
    plain.run({blockWith({fur}), blockWithSystem(flatGroom())});
    EXPECT_THAT(valuesOf<float>(*fur, "partRegion"), ::testing::ElementsAre(-1.0f, -1.0f));

    // With part regions the attribute is made anew and holds the chosen one.
    NodeInGraph parted("comb");
    auto parting = grownFibres(row(2, 0.0f, 0.2f));
    parted.run({blockWith({parting}), blockWithSystem(flatGroom({{"part_left", 1.0f}}))});
    EXPECT_THAT(valuesOf<float>(*parting, "partRegion"), ::testing::ElementsAre(0.0f, 0.0f));
}

TEST(CombNode, SpreadAndRandomWeightKeepSegmentLengthsAndThreadIndependence)
{
    auto fibres = [] {
        std::vector<StrandSpec> specs;
        for (int i = 0; i < 5000; ++i)
            specs.push_back({V3f(0.0003f * float(i), 0.0f, 0.0002f * float(i)), V3f(0, 1, 0), 4, 0.25f});
        return grownFibres(specs);
    };
    auto evaluate = [&] {
        NodeInGraph fixture("comb");
        fixture.set("spread", 1.0f);
        fixture.set("weightRandom", 0.5f);
        auto fur = fibres();
        fixture.run({blockWith({fur}), blockWithSystem(flatGroom())});
        return positions(fur);
    };
    auto const P = evaluate();
    ASSERT_TRUE(allFinite(P));
    for (float length : segmentLengths({P[0], P[1], P[2], P[3]}))
        EXPECT_NEAR(length, 0.25f, 1e-5f);
    expectSameAtAnyThreadCount(evaluate, positions(fibres()));
}

// Fibres that read the same groom strands at the same arc lengths, or with
// the same rest normal, take those strands' answers once for all of them:
// each fibre must come out with the very bits it gets when it is combed
// alone. The groom strands all lean their own way; strands i and i + 256
// root next to each other, so that a fibre reads both, and the same groom
// numbered otherwise must comb every fibre to the same bits (no fibre lies
// equally far from two groom roots, so the neighbours come in one order).
TEST(CombNode, FibresCombedTogetherGetTheBitsOfEachCombedAlone)
{
    auto groomNumbered = [](int shift) {
        std::vector<StrandSpec> strands(300);
        for (int i = 0; i < 300; ++i)
        {
            float const a = 0.37f * float(i);
            strands[std::size_t((i + shift) % 300)] = {V3f(0.5f * float(i % 256) + 0.01f * float(i / 256), 0.0f, 0.0f),
                                                       V3f(std::cos(a), 0.3f, std::sin(a)).normalized(), 6, 0.2f};
        }
        return strandSet(strands, 0, {});
    };
    auto const groom = groomNumbered(0);

    // What a fibre's vertex `vertex` is made to be after growing: the
    // vertex before it (a segment of no length) or not a number.
    enum class Edit
    {
        None,
        Repeat,
        NaN
    };
    struct Fibre
    {
        char const* what;
        V3f normal;
        int vertices;
        float segment;
        Edit edit = Edit::None;
        int vertex = 0;
    };
    V3f const up(0.0f, 1.0f, 0.0f);
    V3f const tilted = V3f(0.2f, 1.0f, 0.1f).normalized();
    Fibre const cases[] = {
        {"the first", up, 10, 0.1f},
        {"the same arc lengths and normal", up, 10, 0.1f},
        {"the same again", up, 10, 0.1f},
        {"the same arc lengths, another normal", tilted, 10, 0.1f},
        {"the same again", tilted, 10, 0.1f},
        {"the same normal, other arc lengths", tilted, 10, 0.11f},
        {"back to the first", up, 10, 0.1f},
        {"fewer vertices", up, 6, 0.1f},
        {"a multiple of the register width and one more", up, 18, 0.1f},
        {"the same again", up, 18, 0.1f},
        {"one segment", up, 2, 0.1f},
        {"one vertex", up, 1, 0.1f},
        {"a segment of no length", up, 10, 0.1f, Edit::Repeat, 4},
        {"the same again", up, 10, 0.1f, Edit::Repeat, 4},
        {"a vertex that is not a number", up, 10, 0.1f, Edit::NaN, 6},
        {"the same again", up, 10, 0.1f, Edit::NaN, 6},
        {"after them, as the first", up, 10, 0.1f},
    };
    std::size_t const count = std::size(cases);

    // The fibres of the given cases, each with its case's index as its id
    // and its rest normal, spread over the first few groom strands; all grow
    // along +y, so that fibres of one segment length read the groom at the
    // same arc lengths whatever their normal.
    auto fibres = [&](std::vector<std::size_t> const& which) {
        std::vector<StrandSpec> specs;
        for (std::size_t c : which)
            specs.push_back({V3f(0.0123f + 0.1037f * float(c), 0.0f, 0.0031f * float(c % 5)), up,
                             cases[c].vertices, cases[c].segment});
        auto object = grownFibres(specs);
        std::vector<V3f> P = positions(object);
        std::vector<float> ids;
        std::vector<V3f> normals;
        std::size_t first = 0;
        for (std::size_t c : which)
        {
            Fibre const& fibre = cases[c];
            std::size_t const at = first + std::size_t(fibre.vertex);
            if (fibre.edit == Edit::Repeat)
                P[at] = P[at - 1];
            else if (fibre.edit == Edit::NaN)
                P[at] = V3f(std::numeric_limits<float>::quiet_NaN());
            first += std::size_t(fibre.vertices);
            ids.push_back(float(c));
            normals.push_back(fibre.normal);
        }
        setValues(*object, "P", P, AT::Vertex);
        setValues(*object, "id", ids);
        setValues(*object, "Nundef", normals);
        return object;
    };
    // All fibres in one engine call, so that they meet the answers of the
    // fibres before them.
    auto comb = [&](std::shared_ptr<ZK::GeoObject> const& fur, std::shared_ptr<zkQuorStrandSystem> const& system) {
        zkQuorNodeEvaluation::ScopedEngineGrain const oneRange(count);
        NodeInGraph fixture("comb");
        fixture.set("weightRandom", 0.5f);
        fixture.set("spread", 0.5f);
        fixture.run({blockWith({fur}), blockWithSystem(system)});
        EXPECT_FALSE(fixture.node->isError());
        return positions(fur);
    };

    std::vector<std::size_t> all(count);
    for (std::size_t c = 0; c < count; ++c)
        all[c] = c;
    std::vector<V3f> const before = positions(fibres(all));
    std::vector<V3f> const together = comb(fibres(all), groom);
    ASSERT_EQ(together.size(), before.size());
    std::vector<V3f> const renumbered = comb(fibres(all), groomNumbered(44));
    std::size_t first = 0;
    for (std::size_t c = 0; c < count; ++c)
    {
        std::size_t const n = std::size_t(cases[c].vertices);
        std::vector<V3f> const alone = comb(fibres({c}), groom);
        ASSERT_EQ(alone.size(), n);
        EXPECT_EQ(std::memcmp(alone.data(), &together[first], n * sizeof(V3f)), 0)
            << "fibre " << c << ": " << cases[c].what;
        EXPECT_EQ(std::memcmp(&renumbered[first], &together[first], n * sizeof(V3f)), 0)
            << "fibre " << c << " with the groom numbered otherwise: " << cases[c].what;
        if (n > 1 && cases[c].edit == Edit::None)
        {
            EXPECT_NE(std::memcmp(&before[first], &together[first], n * sizeof(V3f)), 0)
                << "fibre " << c << " was not combed";
        }
        first += n;
    }
}
