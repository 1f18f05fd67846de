#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "node_fixtures.h"
#include "nodes/zkQuorGuide.h"

using namespace nodetest;

namespace
{

using Attributes = std::vector<std::pair<std::string, float>>;

Attributes guideAttributes(float twist = 0.0f, float randomTwist = 0.0f)
{
    return {{"weight", 1.0f},          {"innerRadius", 5.0f},       {"outerRadius", 10.0f},
            {"twist", twist},          {"randomAttraction", 0.0f}, {"randomTwist", randomTwist}};
}

// One guide lying along +x from the origin (root normal +y), 5 vertices.
std::shared_ptr<zkQuorStrandSystem> bentGuide(Attributes const& attributes = guideAttributes())
{
    return strandSet({StrandSpec{V3f(0.0f), V3f(1.0f, 0.0f, 0.0f)}}, 1, attributes);
}

// A fibre standing up +y from (0, 0, 0.1).
std::shared_ptr<ZK::GeoObject> fibre(V3f const& root = V3f(0.0f, 0.0f, 0.1f))
{
    return grownFibres({StrandSpec{root}});
}

} // namespace

TEST(GuideNode, DescribesItsType)
{
    ZK::TypeInfo const& info = *zkQuorTypeRegistry::global()->getTypeInfo("guide");
    EXPECT_EQ(info.niceName, "Guide");
    EXPECT_EQ(info.minInputs, 2);
    EXPECT_EQ(info.maxInputs, 2);
    ASSERT_GE(info.parameters.size(), 2u);
    EXPECT_EQ(info.parameters[0].name, "weight");
    EXPECT_EQ(info.parameters[1].name, "maxClumpInfluences");
    EXPECT_EQ(info.parameters[1].value, "1");
}

TEST(GuideNode, UnusableGuideSetsFailTheNode)
{
    Attributes partial = guideAttributes();
    partial.erase(partial.begin() + 5);   // randomTwist
    partial.erase(partial.begin() + 3);   // twist
    struct Case
    {
        char const* name;
        std::shared_ptr<zkQuorData> guides;
        std::string errors;
    };
    std::string const general = "An error has occurred reading the input guide set.\n";
    Case const cases[] = {
        {"no strand system", std::make_shared<zkQuorData>(), general},
        {"a groom", blockWithSystem(strandSet({StrandSpec{}}, 0, guideAttributes())), general},
        {"missing attributes", blockWithSystem(strandSet({StrandSpec{}}, 1, partial)),
         "Input guides are missing the twist attribute.\nInput guides are missing the randomTwist attribute.\n" +
             general},
    };
    for (Case const& c : cases)
    {
        NodeInGraph fixture("guide");
        EXPECT_EQ(fixture.run({blockWith({fibre()}), c.guides}), nullptr) << c.name;
        EXPECT_TRUE(fixture.node->isError()) << c.name;
        EXPECT_EQ(fixture.node->errorText(), c.errors) << c.name;
    }
}

TEST(GuideNode, FibresFollowTheGuideSideBySide)
{
    // No attraction: the fibre keeps its offset (0, 0, 0.1) from the guide.
    for (int influences : {0, -3, 1})
    {
        NodeInGraph fixture("guide");
        fixture.setInt("maxClumpInfluences", influences);
        auto fur = fibre();
        fixture.run({blockWith({fur}), blockWithSystem(bentGuide())});
        EXPECT_FALSE(fixture.node->isError());
        auto const P = positions(fur);
        EXPECT_EQ(P[0], V3f(0.0f, 0.0f, 0.1f));
        for (int j = 1; j < 5; ++j)
            EXPECT_LT((P[std::size_t(j)] - V3f(float(j), 0.0f, 0.1f)).length(), 1e-3f) << influences << " " << j;
        EXPECT_NEAR(valuesOf<float>(*fur, "length")[0], 4.0f, 1e-3f);
    }
}

// Two guides one unit either side of a fibre standing up +y from the origin:
// one lies along +x, the other along +z, so that their copies of the fibre
// (its offset carried along each guide) run along x and along z. Without
// attraction the fibre becomes A + w·Σ ω_g·(copy_g − A), the guide weights ω
// divided by their sum only when it exceeds 1.
TEST(GuideNode, OverlappingGuidesBlendByTheirWeights)
{
    struct Case
    {
        char const* what;
        float guideWeight;
        char const* weight;
        V3f perUnit;   // the fibre's vertex j lands at j * perUnit
    };
    Case const cases[] = {
        {"a total weight below 1 keeps the rest of the fibre's own shape", 0.3f, "1", V3f(0.3f, 0.4f, 0.3f)},
        {"a total above 1 is shared out", 0.8f, "1", V3f(0.5f, 0.0f, 0.5f)},
        {"the node's weight scales the blend", 0.8f, "0.5", V3f(0.25f, 0.5f, 0.25f)},
        {"weights above 1 act as 1", 0.8f, "3", V3f(0.5f, 0.0f, 0.5f)},
    };
    for (Case const& c : cases)
    {
        Attributes attributes = guideAttributes();
        attributes[0].second = c.guideWeight;
        attributes[1].second = 2.0f;   // inner radius: full weight at one unit
        attributes[2].second = 3.0f;
        auto const guides = strandSet({StrandSpec{V3f(-1.0f, 0.0f, 0.0f), V3f(1.0f, 0.0f, 0.0f), 6, 1.0f},
                                       StrandSpec{V3f(1.0f, 0.0f, 0.0f), V3f(0.0f, 0.0f, 1.0f), 6, 1.0f}},
                                      1, attributes);
        NodeInGraph fixture("guide");
        fixture.setInt("maxClumpInfluences", 0);
        fixture.set("weight", c.weight);
        auto fur = fibre(V3f(0.0f));
        fixture.run({blockWith({fur}), blockWithSystem(guides)});
        ASSERT_FALSE(fixture.node->isError()) << c.what;
        auto const P = positions(fur);
        for (int j = 0; j < 5; ++j)
            EXPECT_LT((P[std::size_t(j)] - c.perUnit * float(j)).length(), 1e-5f)
                << c.what << ", vertex " << j << ": " << P[std::size_t(j)];
        EXPECT_NEAR(valuesOf<float>(*fur, "length")[0], 4.0f * c.perUnit.length(), 1e-4f) << c.what;
    }
}

TEST(GuideNode, AProfileOfZeroDrawsTheFibreOntoTheGuide)
{
    auto guides = bentGuide();
    ZK::Curve<float> none;
    none.addPoint(0.0f, 0.0f, ZK::Curve<float>::Linear);
    none.preparePoints();
    guides->strands[0].attractionProfile = none;

    NodeInGraph fixture("guide");
    auto fur = fibre();
    fixture.run({blockWith({fur}), blockWithSystem(guides)});
    auto const P = positions(fur);
    for (int j = 1; j < 5; ++j)
        EXPECT_LT((P[std::size_t(j)] - V3f(float(j), 0.0f, 0.0f)).length(), 1e-3f) << j;
}

TEST(GuideNode, TwistTurnsTheOffsetAboutTheGuide)
{
    NodeInGraph fixture("guide");
    fixture.setInt("maxClumpInfluences", 0);
    auto fur = fibre();
    fixture.run({blockWith({fur}), blockWithSystem(bentGuide(guideAttributes(1.0f)))});
    auto const P = positions(fur);
    // strandu 0.25, 0.5, 1: a quarter, a half and a full turn about +x.
    EXPECT_LT((P[1] - V3f(1.0f, -0.1f, 0.0f)).length(), 1e-3f);
    EXPECT_LT((P[2] - V3f(2.0f, 0.0f, -0.1f)).length(), 1e-3f);
    EXPECT_LT((P[4] - V3f(4.0f, 0.0f, 0.1f)).length(), 1e-3f);
}

TEST(GuideNode, FibresWithoutInfluenceAreUnchanged)
{
    struct Case
    {
        char const* name;
        V3f root;
        V3f normal;
        float weight;
    };
    Case const cases[] = {
        {"outside the outer radius", V3f(0.0f, 0.0f, 20.0f), V3f(0, 1, 0), 1.0f},
        {"facing away", V3f(0.0f, 0.0f, 0.1f), V3f(0, -1, 0), 1.0f},
        {"weight 0", V3f(0.0f, 0.0f, 0.1f), V3f(0, 1, 0), 0.0f},
    };
    for (Case const& c : cases)
    {
        NodeInGraph fixture("guide");
        fixture.set("weight", c.weight);
        auto fur = fibre(c.root);
        setValues(*fur, "Nundef", std::vector<V3f>{c.normal});
        setValues(*fur, "length", std::vector<float>{7.0f});
        auto const before = positions(fur);
        fixture.run({blockWith({fur}), blockWithSystem(bentGuide())});
        auto const P = positions(fur);
        for (std::size_t j = 0; j < P.size(); ++j)
            EXPECT_LT((P[j] - before[j]).length(), 1e-5f) << c.name << " " << j;
        if (c.weight != 0.0f)
        {
            EXPECT_EQ(valuesOf<float>(*fur, "length")[0], 7.0f) << c.name;
        }
    }
}

TEST(GuideNode, DegenerateGuidesAndFibresGiveNoNaN)
{
    // A guide of no length, a single-vertex fibre and a fibre without any
    // reference normal.
    auto collapsed = strandSet({StrandSpec{V3f(0.0f), V3f(1, 0, 0), 5, 0.0f}}, 1, guideAttributes(1.0f));
    NodeInGraph fixture("guide");
    auto fur = grownFibres({StrandSpec{V3f(0.0f, 0.0f, 0.1f)}, StrandSpec{V3f(0.1f, 0.0f, 0.0f), V3f(0, 1, 0), 1}});
    fixture.run({blockWith({fur}), blockWithSystem(collapsed)});
    EXPECT_FALSE(fixture.node->isError());
    EXPECT_TRUE(allFinite(positions(fur)));
    EXPECT_EQ(valuesOf<float>(*fur, "length")[1], 0.0f);

    NodeInGraph bare("guide");
    auto imported = fibre();
    imported->removeAttribute("Nundef");
    imported->removeAttribute("N");
    imported->removeAttribute("motion_rotation");
    auto const before = positions(imported);
    bare.run({blockWith({imported}), blockWithSystem(bentGuide())});
    EXPECT_FALSE(bare.node->isError());
    EXPECT_EQ(positions(imported), before);
}

TEST(GuideNode, FibresWithoutPlacementOrRestRootFollowAsWithIdentity)
{
    for (char const* missing : {"motion_offset", "motion_rotation", "Pundef", "rootID", "strandu"})
    {
        NodeInGraph fixture("guide");
        fixture.setInt("maxClumpInfluences", 0);
        auto fur = fibre();
        fur->removeAttribute(missing);
        fixture.run({blockWith({fur}), blockWithSystem(bentGuide())});
        auto const P = positions(fur);
        for (int j = 1; j < 5; ++j)
            EXPECT_LT((P[std::size_t(j)] - V3f(float(j), 0.0f, 0.1f)).length(), 1e-3f) << missing << " " << j;
    }
}

TEST(GuideNode, ResultsAreTheSameAtAnyThreadCount)
{
    auto fibres = [] {
        std::vector<StrandSpec> specs;
        for (int i = 0; i < 6000; ++i)
            specs.push_back({V3f(0.001f * float(i), 0.0f, 0.2f), V3f(0, 1, 0), 5, 0.3f});
        return grownFibres(specs);
    };
    expectSameAtAnyThreadCount(
        [&] {
            std::vector<StrandSpec> guides;
            for (int i = 0; i < 5; ++i)
                guides.push_back({V3f(float(i), 0.0f, 0.0f), V3f(0.3f, 1.0f, 0.1f).normalized(), 6, 0.5f});
            NodeInGraph fixture("guide");
            fixture.setInt("maxClumpInfluences", 2);
            fixture.set("weight", "0.5 + 0.5 * $strandu");
            auto fur = fibres();
            fixture.run({blockWith({fur}), blockWithSystem(strandSet(guides, 1, guideAttributes(0.7f, 0.5f)))});
            return positions(fur);
        },
        positions(fibres()));
}
