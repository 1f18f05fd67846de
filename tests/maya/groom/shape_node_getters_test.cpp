// The main shape node's attribute readers: by name (with the error the
// host shows for a name the node lacks), the cache file name as resolved, the
// display colour and the viewport shading values.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <maya/MFnDependencyNode.h>

#include <quorhost/QuorHostControl.h>

#include "maya_test_support.h"
#include "zkQuorMaya.h"

namespace
{

// Each test gets a newly created node, held by a raw pointer that the scene owns, so attribute
// values set in one test are not carried over by the fixture.
class ShapeNodeGetters : public PluginInProcess
{
protected:
    void SetUp() override
    {
        PluginInProcess::SetUp();
        run("createNode zkQuorMaya");
        // The host numbers the first unnamed node of a type 1, hence the name used here and in the
        // setAttr commands below. The assertion after it stops the test before a null pointer is
        // used.
        shape = dynamic_cast<zkQuorMaya*>(MFnDependencyNode(nodeNamed("zkQuorMaya1")).userNode());
        ASSERT_NE(shape, nullptr);
    }

    static std::string lastError()
    {
        auto const& errors = QuorHost::displayedErrors();
        return errors.empty() ? std::string() : errors.back();
    }

    zkQuorMaya* shape = nullptr;
};

TEST_F(ShapeNodeGetters, ANameTheNodeLacksShowsTheReadersErrorAndGivesItsFallback)
{
    struct Case
    {
        char const* reader;
        std::string value;
        char const* prefix;
    };
    MString const missing("noSuchPlug");
    // Elements of a braced list are evaluated from left to right, so the order of the rows fixes
    // the order of the errors. Moving a reader into a separate function call's arguments would
    // lose that guarantee.
    Case const cases[] = {
        {"bool", shape->getMayaBoolAttribute(missing) ? "1" : "0", "zkQuorMaya"},
        {"enum", std::to_string(shape->getMayaEnumAttribute(missing)), "zkQuorMayaGroom"},
        {"int", std::to_string(shape->getMayaIntAttribute(missing)), "zkQuorMayaGroom"},
        {"float", std::to_string(shape->getMayaFloatAttribute(missing)), "zkQuorMaya"},
        {"string", shape->getMayaStringAttribute(missing).str(), "zkQuorMaya"},
    };
    // Each reader was called above in turn; their errors came in that order.
    auto const& errors = QuorHost::displayedErrors();
    // Errors shown earlier may still be listed, so the loop compares the last five: with seven
    // listed, row 0 is checked against index 2 and row 4 against index 6.
    ASSERT_GE(errors.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i)
    {
        Case const& c = cases[i];
        EXPECT_EQ(errors[errors.size() - 5 + i],
                  std::string(c.prefix) + ": Error retrieving value for Maya plug noSuchPlug")
            << c.reader;
        // std::to_string writes a zero float as "0.000000", while the bool, enum and int rows give
        // "0" and the string row is empty.
        EXPECT_TRUE(c.value == "0" || c.value == "0.000000" || c.value.empty()) << c.reader << " " << c.value;
    }
    // Drops the five expected errors, so the final check sees just those raised by the three valid
    // names.
    QuorHost::clearDisplay();
    EXPECT_EQ(shape->getMayaIntAttribute("update"), 5);
    EXPECT_EQ(shape->getMayaEnumAttribute("verbosity"), 1);
    EXPECT_EQ(shape->getMayaStringAttribute("uuid").length(), 36u);
    EXPECT_TRUE(QuorHost::displayedErrors().empty()) << lastError();
}

TEST_F(ShapeNodeGetters, TheCacheFileNameIsResolvedAndKeepsItsFramePattern)
{
    EXPECT_EQ(shape->getCacheFileName(), "");
    ::setenv("QUOR_GETTER_CACHES", "/caches/show", 1);
    // The variable must stay set until the getter has run, since the expected path holds its
    // value. The %04d has to come through unexpanded.
    run("setAttr -type \"string\" zkQuorMaya1.cacheFileName \"${QUOR_GETTER_CACHES}/fur.%04d.fur\"");
    EXPECT_EQ(shape->getCacheFileName(), "/caches/show/fur.%04d.fur");
    ::unsetenv("QUOR_GETTER_CACHES");
    run("setAttr -type \"string\" zkQuorMaya1.imageSearchPath \"$HOME/maps\"");
    EXPECT_EQ(shape->getImageSearchPath(), "$HOME/maps") << "the search path is taken as it is stored";
}

TEST_F(ShapeNodeGetters, ColourAndShadingComeFromTheNodesAttributes)
{
    // Turns a colour into a vector, which the test macros can compare and print as a whole.
    auto rgba = [](MColor const& c) { return std::vector<float>{c.r, c.g, c.b, c.a}; };
    EXPECT_EQ(rgba(shape->displayColor()), (std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f}));
    run("setAttr zkQuorMaya1.color 0.25 0.5 0.75");
    EXPECT_EQ(rgba(shape->displayColor()), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));

    run("setAttr zkQuorMaya1.shaderRoughness 0.7");
    // Braces give the fields known values first, so one the getter failed to fill would not hold
    // leftover memory.
    zkQuorMayaShaderParams values{};
    shape->getShaderValues(values);
    EXPECT_FLOAT_EQ(values.ior, 1.55f);
    EXPECT_FLOAT_EQ(values.melanin, 0.2f);
    EXPECT_FLOAT_EQ(values.melaninRedness, 0.5f);
    EXPECT_FLOAT_EQ(values.roughness, 0.7f);
    EXPECT_FLOAT_EQ(values.specularIntensity, 0.5f) << "the attribute's value, not the reader's own default";
}

} // namespace
