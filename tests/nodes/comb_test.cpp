#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "node_fixtures.h"
#include "nodes/zkQuorComb.h"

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
