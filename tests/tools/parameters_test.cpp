// Type and parameter listings of the inspection tool, called directly over
// the process-wide registry with two types of the test's own.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "framework/zkQuorTypeRegistry.h"
#include "framework/zkTypeInfo.h"
#include "zkQuorCacheInfo.h"

namespace
{

using ZK::ParameterInfo;

// The type comes in as a plain int, so a test can also pass codes such as 42 and -1, which have no
// name of their own and must be listed as unknown.
ParameterInfo parameter(int type, std::string const& name, std::string const& value, bool booleanValue = false,
                        bool hidden = false)
{
    ParameterInfo info;
    info.type = static_cast<ZK::ParameterType>(type);
    info.name = name;
    info.value = value;
    info.booleanValue = booleanValue;
    info.hidden = hidden;
    return info;
}

// Registers a type in the registry that the whole test program shares. Both types get the same
// parameters, so apart from the name, a difference between their listings can come only from the
// hidden flag.
void registerType(std::string const& name, bool hidden)
{
    // Both arguments are captured by value, so the function stays valid however long the factory
    // keeps it.
    auto const describe = [name, hidden] {
        ZK::TypeInfo info;
        info.typeName = name;
        info.hidden = hidden;
        // The order is part of the expected results. A lookup of count has to yield the int 3 and
        // not the later float 7, while a listing shows both at their own places.
        info.parameters = {parameter(1, "count", "3"),
                           parameter(4, "file_name", "maps/a b.tx"),
                           parameter(2, "enabled", "", false),
                           parameter(7, "secret", "1", false, true),
                           parameter(3, "count", "7"),   // a second parameter of the same name
                           parameter(8, "source", "")};
        return info;
    };
    // The creator returns a null pointer because the listings need just the description. A test
    // that made a node of these types would need a real creator.
    zkQuorTypeRegistry::global()->add(
        std::make_shared<ZK::QuorTypeFactory>([] { return std::shared_ptr<void>(); }, describe));
}

class Listings : public testing::Test
{
protected:
    // Runs once for the suite rather than before each test, so the two names are not added again
    // for every test.
    static void SetUpTestSuite()
    {
        registerType("toolsVisible", false);
        registerType("toolsHidden", true);
    }

    // Output and logged errors of one call.
    template <typename Call>
    bool capture(Call call)
    {
        std::ostringstream stream;
        // Google Test allows one capture of standard error at a time, so the capture is opened and
        // closed around this single call.
        testing::internal::CaptureStderr();
        bool const ok = call(stream);
        err = testing::internal::GetCapturedStderr();
        out = stream.str();
        return ok;
    }

    // Both strings are replaced by the next capture, so they must be checked before it.
    std::string out;
    std::string err;
};

TEST(ParameterLine, EachTypeShowsItsDefault)
{
    struct Case
    {
        ParameterInfo info;
        // An empty line means that nothing at all may be printed, not even a newline. This is the
        // case for a hidden parameter and for one without a name.
        char const* line;
    };
    Case const cases[] = {
        {parameter(1, "count", "3"), "count int 3\n"},
        {parameter(2, "on", "", true), "on bool true\n"},
        {parameter(2, "off", "", false), "off bool false\n"},
        {parameter(2, "off", "true", false), "off bool false\n"},   // the Boolean default, not the text
        {parameter(3, "gain", "$u * 2"), "gain float $u * 2\n"},
        {parameter(4, "file_name", "a b.tx"), "file_name string \"a b.tx\"\n"},
        {parameter(4, "empty", ""), "empty string \"\"\n"},
        {parameter(5, "dir", "[0, 1, 0]"), "dir vector [0, 1, 0]\n"},
        {parameter(6, "tint", "[1, 0.5, 0]"), "tint color [1, 0.5, 0]\n"},
        {parameter(7, "at", "[0, 0, 0]"), "at point [0, 0, 0]\n"},
        {parameter(0, "mystery", "ignored"), "mystery unknown \n"},
        {parameter(8, "source", "ignored"), "source input \n"},
        {parameter(42, "odd", "ignored"), "odd unknown \n"},
        {parameter(-1, "odd", "ignored"), "odd unknown \n"},
        {parameter(1, "secret", "3", false, true), ""},
        {parameter(1, "", "3"), ""},
    };
    for (Case const& c : cases)
    {
        std::ostringstream out;
        ZK::CacheInfo::printParameterInfo(c.info, out);
        EXPECT_EQ(out.str(), c.line) << c.info.name << " of type " << c.info.type;
    }
}

// The table is indexed by the type code itself, so its order must follow the enum: code 4 has to
// give "string". Inserting a name in the middle would mislabel the codes after it.
TEST(ParameterLine, TypeNamesFollowTheTypeCodes)
{
    char const* const expected[] = {"unknown", "int", "bool", "float", "string", "vector", "color", "point", "input"};
    for (int code = 0; code < 9; ++code)
        EXPECT_STREQ(ZK::CacheInfo::ParameterTypeNames[code], expected[code]);
}

// A query needs exactly two parts that are not empty. Extra dots are ignored, so
// "toolsVisible..count" still has two parts, whereas "toolsVisible" has one and "a.b.c" has three;
// both are refused before any type is looked up.
TEST_F(Listings, QueriesResolveTypeAndParameter)
{
    struct Case
    {
        char const* query;
        bool ok;
        char const* line;
        // Holds the message without the "ERROR " prefix and the newline. When it is empty, nothing
        // may be logged.
        char const* error;
    };
    Case const cases[] = {
        {"toolsVisible.count", true, "count int 3\n", ""},
        {"toolsVisible..count", true, "count int 3\n", ""},
        {".toolsVisible.file_name.", true, "file_name string \"maps/a b.tx\"\n", ""},
        {"toolsVisible.enabled", true, "enabled bool false\n", ""},
        {"toolsVisible.source", true, "source input \n", ""},
        {"toolsVisible.secret", true, "", ""},   // found, but hidden parameters print nothing
        {"toolsVisible", false, "", "Incorrect node.parameter format for query: toolsVisible"},
        {"a.b.c", false, "", "Incorrect node.parameter format for query: a.b.c"},
        {"", false, "", "Incorrect node.parameter format for query: "},
        {"nosuch.count", false, "", "Incorrect or unavailable node type: nosuch"},
        {"toolsHidden.count", false, "", "Incorrect or unavailable node type: toolsHidden"},
        {"toolsVisible.nosuch", false, "", "Incorrect or missing parameter name: nosuch"},
    };
    for (Case const& c : cases)
    {
        bool const ok = capture([&](std::ostream& stream) { return ZK::CacheInfo::printParameterInfo(c.query, stream); });
        EXPECT_EQ(ok, c.ok) << c.query;
        EXPECT_EQ(out, c.line) << c.query;
        if (*c.error)
        {
            // The newline belongs to the searched text, so the message must end right after the
            // quoted name.
            EXPECT_NE(err.find(std::string("ERROR ") + c.error + "\n"), std::string::npos) << err;
        }
        else
        {
            EXPECT_EQ(err, "") << c.query;
        }
    }
}

TEST_F(Listings, ParametersOfATypeByNameOrInDetail)
{
    EXPECT_TRUE(capture([](std::ostream& s) { return ZK::CacheInfo::printParameters("toolsVisible", false, s); }));
    // Six parameters are registered and five are listed: secret is dropped, and the duplicate
    // count keeps its place as the fourth line.
    EXPECT_EQ(out, "count\nfile_name\nenabled\ncount\nsource\n");
    EXPECT_TRUE(capture([](std::ostream& s) { return ZK::CacheInfo::printParameters("toolsVisible", true, s); }));
    EXPECT_EQ(out, "count int 3\nfile_name string \"maps/a b.tx\"\nenabled bool false\ncount float 7\nsource input \n");
    EXPECT_EQ(err, "");
}

TEST_F(Listings, ParametersOfAnUnavailableTypeFail)
{
    // A hidden type gets the same message as a missing one, so the caller cannot tell them apart.
    // With the empty name the message ends right after the colon and space.
    for (char const* name : {"toolsHidden", "nosuch", ""})
    {
        EXPECT_FALSE(capture([&](std::ostream& s) { return ZK::CacheInfo::printParameters(name, false, s); }));
        EXPECT_EQ(out, "");
        EXPECT_NE(err.find(std::string("ERROR Incorrect or unavailable node type: ") + name + "\n"), std::string::npos)
            << err;
    }
}

TEST_F(Listings, NodeTypesLeaveHiddenTypesOut)
{
    capture([](std::ostream& s) {
        ZK::CacheInfo::printNodeTypes(s);
        return true;
    });
    // The newlines on both sides make this match a whole line. They also require some other
    // visible type to be listed before this one.
    EXPECT_NE(out.find("\ntoolsVisible\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("toolsHidden"), std::string::npos) << out;
    // One visible type name a line, in registry order.
    std::shared_ptr<zkQuorTypeRegistry> const registry = zkQuorTypeRegistry::global();
    // Built from the registry itself, so the check holds whichever other types are registered.
    std::string expected;
    for (int i = 0; i < registry->numTypes(); ++i)
        if (!registry->getTypeInfo(i)->hidden)
            expected += registry->getTypeInfo(i)->typeName + "\n";
    EXPECT_EQ(out, expected);
}

} // namespace
