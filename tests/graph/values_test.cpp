/*
 * Pins down the text form of typed values in metadata and parameters, in both directions. The
 * fixture makes one node and offers its metadata and one parameter; raw() writes text past the
 * typed setters, so that reading can be tried on text they would not produce. Metadata drops an
 * entry that is set to a zero value, while a parameter stores it. The last tests cover reading a
 * parameter as a constant expression and the accessors for editor metadata.
 */
#include "graph/zkQuorGraphDescription.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace ZK;

namespace
{

struct GraphValues : ::testing::Test
{
    pugi::xml_document doc;
    QuorGraphDescription description{doc};
    // Both handles belong to the same node and are filled in by SetUp, after the document has been
    // initialized.
    QuorGraphMetadataDescription meta;
    QuorGraphParameterDescription parameter;

    void SetUp() override
    {
        description.initialize();
        QuorGraphNodeDescription node = description.items().addNode();
        meta = node.asMetadata();
        parameter = node.asParameters().getParameter("p", true);
    }

    // Removes k before adding it again, because with two entries of one name a read takes the
    // first, and the old text would hide the new. The copied handle refers to the same XML, so the
    // change is seen through meta.
    void raw(char const* text)
    {
        QuorGraphMetadataDescription holder = meta;
        holder.deleteMetadata("k");
        pugi::xml_node entry = holder.handle().append_child("metadata");
        entry.append_attribute("name").set_value("k");
        entry.append_attribute("value").set_value(text);
    }
    // Shows the stored text without any conversion. pugixml gives empty text for a missing node or
    // attribute, so this cannot tell whether the entry exists; the tests use hasMetadata for that.
    std::string rawValue() const { return meta.handle().find_child_by_attribute("metadata", "name", "k").attribute("value").value(); }
};

} // namespace

TEST_F(GraphValues, ZeroValuesRemoveEntries)
{
    meta.setMetadata<int>("k", 0);
    EXPECT_FALSE(meta.hasMetadata("k"));
    meta.setMetadata<int>("k", 5);
    // Setting zero deletes an entry that was there, and above it created none. The read that
    // follows therefore returns its fallback, 7, and not 0.
    meta.setMetadata<int>("k", 0);
    EXPECT_FALSE(meta.hasMetadata("k"));
    EXPECT_EQ(meta.getMetadata<int>("k", 7), 7);

    meta.setMetadata<bool>("k", true);
    EXPECT_EQ(rawValue(), "true");
    meta.setMetadata<bool>("k", false);
    EXPECT_FALSE(meta.hasMetadata("k"));

    meta.setMetadata<std::string>("k", "x");
    meta.setMetadata<std::string>("k", "");
    EXPECT_FALSE(meta.hasMetadata("k"));

    meta.setMetadata<Imath::V3f>("k", Imath::V3f(0.0f));
    EXPECT_FALSE(meta.hasMetadata("k"));
    // The value is tested for zero, not its text: 0.004 is not zero, so the entry is kept even
    // though it prints as 0.00.
    meta.setMetadata<Imath::V3f>("k", Imath::V3f(0.004f, 0, 0));
    EXPECT_EQ(rawValue(), "[0.00, 0.00, 0.00]");

    // NaN does not compare equal to zero, so it is stored. Reading it back gives 0 and not the
    // fallback 3, because the entry exists but its text is not a finite number.
    meta.setMetadata<float>("k", std::numeric_limits<float>::quiet_NaN());
    ASSERT_TRUE(meta.hasMetadata("k"));
    EXPECT_EQ(meta.getMetadata<float>("k", 3.0f), 0.0f);
}

TEST_F(GraphValues, WrittenForms)
{
    // The write is a callable because each row uses a different value type, and so a different
    // instance of the setter template.
    struct Case
    {
        std::function<void()> write;
        char const* text;
    };
    // Single numbers use a short general form that switches to an exponent for large and small
    // values, while vectors are written with two fixed decimals. Each row overwrites the k left by
    // the row before.
    Case const cases[] = {
        {[&] { meta.setMetadata<int>("k", -42); }, "-42"},
        {[&] { meta.setMetadata<float>("k", 0.5f); }, "0.5"},
        {[&] { meta.setMetadata<float>("k", 2.0f); }, "2"},
        {[&] { meta.setMetadata<float>("k", 1e6f); }, "1e+06"},
        {[&] { meta.setMetadata<double>("k", 0.00001); }, "1e-05"},
        {[&] { meta.setMetadata<Imath::V3f>("k", Imath::V3f(1, 0.5f, -2)); }, "[1.00, 0.50, -2.00]"},
        {[&] { meta.setMetadata<std::string>("k", "a \"b\""); }, "a \"b\""},
    };
    for (Case const& c : cases)
    {
        c.write();
        EXPECT_EQ(rawValue(), c.text);
    }
}

TEST_F(GraphValues, ReadForms)
{
    struct IntCase
    {
        char const* text;
        int value;
    };
    // Reading takes the leading integer and ignores the rest, so 12abc gives 12 and 0x10 stops
    // after the 0. Text without a number gives 0 and not the fallback -1, and values out of range
    // are clamped to the limits of int. The lowest int is written as a subtraction because
    // 2147483648 does not fit in an int.
    for (IntCase const& c : {IntCase{"12abc", 12}, IntCase{"abc", 0}, IntCase{" 7", 7}, IntCase{"0x10", 0},
                             IntCase{"99999999999", 2147483647}, IntCase{"-99999999999", -2147483647 - 1},
                             IntCase{"3.9", 3}, IntCase{"+5", 5}})
    {
        raw(c.text);
        EXPECT_EQ(meta.getMetadata<int>("k", -1), c.value) << c.text;
    }

    struct BoolCase
    {
        char const* text;
        bool value;
    };
    // Just 1 and lower-case true count as true.
    for (BoolCase const& c : {BoolCase{"1", true}, BoolCase{"true", true}, BoolCase{"TRUE", false},
                              BoolCase{"0", false}, BoolCase{"yes", false}})
    {
        raw(c.text);
        // The fallback is the opposite of the expected value, so a read that wrongly returned the
        // fallback would fail.
        EXPECT_EQ(meta.getMetadata<bool>("k", !c.value), c.value) << c.text;
    }
    raw("");
    EXPECT_TRUE(meta.getMetadata<bool>("k", true));
    EXPECT_EQ(meta.getMetadata<std::string>("k", "dflt"), "dflt");

    struct FloatCase
    {
        char const* text;
        float value;
    };
    // Trailing text is ignored as for integers. nan and inf read as 0, while finite numbers too
    // large for a float are clamped to its largest value with their sign kept.
    for (FloatCase const& c : {FloatCase{"2.5e1x", 25.0f}, FloatCase{"nan", 0.0f}, FloatCase{"inf", 0.0f},
                               FloatCase{"-1e999", -std::numeric_limits<float>::max()},
                               FloatCase{"1e39", std::numeric_limits<float>::max()}, FloatCase{".5", 0.5f}})
    {
        raw(c.text);
        EXPECT_EQ(meta.getMetadata<float>("k", -1.0f), c.value) << c.text;
    }

    struct VectorCase
    {
        char const* text;
        Imath::V3f value;
    };
    Imath::V3f const zero(0.0f);
    // Unlike single numbers, a vector has to match as a whole. Spaces and tabs around the parts
    // are fine, but an exponent, a plus sign, a bare trailing point, a line break, other brackets,
    // a missing part or text after the bracket gives the zero vector, not the fallback of nines.
    for (VectorCase const& c :
         {VectorCase{"[1, 2, 3]", Imath::V3f(1, 2, 3)}, VectorCase{" [ 1 ,\t2 , -3.5 ] ", Imath::V3f(1, 2, -3.5f)},
          VectorCase{"[1e3, 2, 3]", zero}, VectorCase{"(1, 2, 3)", zero}, VectorCase{"[1, 2]", zero},
          VectorCase{"[1, 2, 3]x", zero}, VectorCase{"[+1, 2, 3]", zero}, VectorCase{"[1., 2, 3]", zero},
          VectorCase{"[1, 2,\n3]", zero}})
    {
        raw(c.text);
        EXPECT_EQ(meta.getMetadata<Imath::V3f>("k", Imath::V3f(9)), c.value) << c.text;
    }
}

TEST_F(GraphValues, DuplicateEntriesUseTheFirst)
{
    raw("1");
    pugi::xml_node second = meta.handle().append_child("metadata");
    second.append_attribute("name").set_value("k");
    second.append_attribute("value").set_value("2");
    EXPECT_EQ(meta.getMetadata<int>("k", 0), 1);
    // Removes the first entry alone, so the second one comes into view and the next read gives 2
    // instead of the fallback.
    meta.setMetadata<int>("k", 0);
    EXPECT_EQ(meta.getMetadata<int>("k", 0), 2);
}

TEST_F(GraphValues, NewEntriesComeLastWithNameBeforeValue)
{
    // Fixes the layout of the saved XML: new entries go at the end, and the name is written ahead
    // of the value.
    meta.setMetadata<int>("k", 3);
    pugi::xml_node last = meta.handle().last_child();
    EXPECT_STREQ(last.first_attribute().name(), "name");
    EXPECT_STREQ(last.last_attribute().name(), "value");
}

TEST_F(GraphValues, ParameterValues)
{
    EXPECT_EQ(parameter.getValue<int>(4), 4);
    parameter.setValue<std::string>("");
    EXPECT_EQ(parameter.getValue<int>(4), 4);
    parameter.setValue<std::string>("0.5");
    // The text has a value, so the fallback 4 is not used; the integer read stops at the point and
    // gives 0.
    EXPECT_EQ(parameter.getValue<int>(4), 0);
    // Here zero and false are kept as text, in contrast to metadata, so a parameter can be set to
    // zero without falling back to a default.
    parameter.setValue<int>(0);
    EXPECT_TRUE(parameter.hasValue());
    EXPECT_EQ(parameter.getValue<std::string>("x"), "0");
    parameter.setValue<bool>(false);
    EXPECT_EQ(parameter.getValue<std::string>("x"), "false");
}

TEST_F(GraphValues, ConstantParameterValues)
{
    parameter.setValue<std::string>("0.25");
    EXPECT_FLOAT_EQ(getIfConstant<float>(parameter, 9.0f), 0.25f);
    // An expression that depends on a variable is not a constant, and neither is one that fails to
    // parse. Both give the fallback.
    parameter.setValue<std::string>("$u * 2");
    EXPECT_FLOAT_EQ(getIfConstant<float>(parameter, 9.0f), 9.0f);
    parameter.setValue<std::string>("((");
    EXPECT_FLOAT_EQ(getIfConstant<float>(parameter, 9.0f), 9.0f);
    // Far too deep for the expression library's recursive parse tree: not
    // parsed at all, so not a constant.
    std::string chain = "1";
    // Builds a sum of 200001 ones, which would be a parse tree about as deep as it has terms.
    for (int i = 0; i < 200000; ++i)
        chain += "+1";
    parameter.setValue<std::string>(chain);
    EXPECT_FLOAT_EQ(getIfConstant<float>(parameter, 9.0f), 9.0f);
    parameter.setValue<std::string>("[1.00, 2.00, 3.00]");
    EXPECT_EQ(getIfConstant<Imath::V3f>(parameter, Imath::V3f(9)), Imath::V3f(1, 2, 3));
    parameter.setValue<std::string>("0.5");
    // A single number is constant but is not a vector, so the result is the zero vector and not
    // the fallback.
    EXPECT_EQ(getIfConstant<Imath::V3f>(parameter, Imath::V3f(9)), Imath::V3f(0.0f));
    parameter.setValue<std::string>("3");
    EXPECT_EQ(getIfConstant<int>(parameter, 9), 3);
    // An attachment means the value comes from elsewhere in the graph, so the parameter no longer
    // counts as constant and the 3 read just before gives way to the fallback.
    parameter.setAttachmentID(ID::random());
    EXPECT_EQ(getIfConstant<int>(parameter, 9), 9);
}

TEST_F(GraphValues, EditorMetadataAccessors)
{
    using Position = Metadata<Imath::V3f, GUIMetadata::GraphPosition>;
    // The metadata key is part of the accessor's type, so callers do not spell out gui:pos
    // themselves.
    Position::set(meta, Imath::V3f(3, 4, 0));
    EXPECT_EQ(Position::get(meta, Imath::V3f(0.0f)), Imath::V3f(3, 4, 0));
    EXPECT_TRUE(meta.hasMetadata("gui:pos"));
    Metadata<Imath::V3f, GUIMetadata::GraphSize>::set(meta, Imath::V3f(1, 1, 0));
    EXPECT_TRUE(meta.hasMetadata("gui:size"));
    // The extra parentheses keep the macro from splitting its argument at the comma between the
    // template arguments. No colour was set, so the fallback comes back.
    EXPECT_EQ((Metadata<Imath::V3f, GUIMetadata::CustomColor>::get(meta, Imath::V3f(7))), Imath::V3f(7));
}
