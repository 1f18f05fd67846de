// Path resolution and the site's remapping rule: rule files of both forms,
// every kind of bad rule file (reported, never thrown, no rule applied), and
// resolve() end to end in a child process, since the process-wide remapper
// reads QUOR_PATHMAP once.
#include "child_process.h"

#include "foundation/zkFilePath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace
{

// The in-process tests each build FilePathRemap objects of their own, so they do not depend on the
// process-wide one. A rule file is written into a fresh directory, QUOR_PATHMAP is pointed at it,
// and the object is constructed while standard error is captured into m_log. A test then looks at
// three things: whether a rule was taken, what a path becomes, and what was logged. The last tests
// go through resolve() in a child, handing over paths by environment variable and reading one
// result per line.
class FilePathRemapTest : public testing::Test
{
protected:
    void SetUp() override { m_dir = QuorTest::makeTempDir(); }
    // The environment outlives the fixture. Without the unset, later code in this process could be
    // pointed at a rule file that has just been deleted.
    void TearDown() override
    {
        ::unsetenv("QUOR_PATHMAP");
        std::filesystem::remove_all(m_dir);
    }

    // A remapper reading the given rule file; what it logged goes to m_log.
    std::unique_ptr<ZK::FilePathRemap> remapperFor(std::string const& file)
    {
        ::setenv("QUOR_PATHMAP", file.c_str(), 1);
        // The capture spans the constructor alone, so m_log holds its messages and none from a
        // later remap(). It has to end before the next call, since GoogleTest allows one capture
        // of a stream at a time.
        CaptureStderr();
        std::unique_ptr<ZK::FilePathRemap> remapper;
        // If the constructor throws, this records a failure and remapper stays null.
        EXPECT_NO_THROW(remapper = std::make_unique<ZK::FilePathRemap>());
        m_log = GetCapturedStderr();
        return remapper;
    }

    // Overwrites the same file on every call, so a loop can try one JSON text after another within
    // a single test.
    std::unique_ptr<ZK::FilePathRemap> remapperWith(std::string const& json)
    {
        QuorTest::writeFile(ruleFile(), json);
        return remapperFor(ruleFile());
    }

    std::string ruleFile() const { return m_dir + "/pathmap.json"; }

    std::string m_dir;
    std::string m_log;
};

} // namespace

TEST_F(FilePathRemapTest, AppliesARule)
{
    struct Case
    {
        char const* json;
        char const* path;
        char const* expected;
    };
    // In an object the member name is the pattern and its value the replacement; in an array they
    // are the first two elements. The replacement may use $1 for a group, $& for the whole match
    // and $$ for a dollar sign: "^/show/" with "/mnt$&" turns "/show/x" into "/mnt" + "/show/" +
    // "x". The raw strings hold JSON text, so \\w there reaches the regular expression as \w.
    Case const cases[] = {
        {R"J({"linux": {"^C:/proj": "/mnt/proj"}})J", "C:/proj/a.fur", "/mnt/proj/a.fur"},
        {R"J({"linux": ["^//share/(\\w+)", "/net/$1"]})J", "//share/shows/x", "/net/shows/x"},
        {R"J({"linux": {"^/a/": ["/b/", "ignored"]}})J", "/a/x", "/b/x"},
        {R"J({"windows": {"^/a": "/w"}, "linux": ["^/a", "/b", "extra"]})J", "/a/x", "/b/x"},
        {R"J({"linux": {"^/a": "/b", "^/b": "/c"}})J", "/a/b", "/b/b"},   // first member only
        {R"J({"linux": ["o", "0"]})J", "foo/boo", "f00/b00"},               // every match
        {R"J({"linux": ["^/show/", "/mnt$&"]})J", "/show/x", "/mnt/show/x"},
        {R"J({"linux": ["^/a", "$$HOME"]})J", "/a/x", "$HOME/x"},
        {R"J({"linux": {"^/a": "/b"}})J", "/other/a", "/other/a"},         // no match
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.json);
        auto const remapper = remapperWith(c.json);
        ASSERT_TRUE(remapper);
        // A usable rule is also a silent one: m_log must stay empty.
        EXPECT_TRUE(remapper->hasRule());
        EXPECT_EQ(remapper->remap(c.path), c.expected);
        EXPECT_EQ(m_log, "");
    }
}

TEST_F(FilePathRemapTest, NoRuleWithoutMessage)
{
    // An empty rule says that paths stay as they are.
    for (char const* json : {R"J({"linux": {}})J", R"J({"linux": []})J"})
    {
        SCOPED_TRACE(json);
        auto const remapper = remapperWith(json);
        EXPECT_FALSE(remapper->hasRule());
        EXPECT_EQ(remapper->remap("/a/x"), "/a/x");
        EXPECT_EQ(m_log, "");
    }

    ::unsetenv("QUOR_PATHMAP");
    // remapperFor sets the variable on every call, so the unset case needs its own capture and its
    // own object.
    CaptureStderr();
    ZK::FilePathRemap const unset;
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_FALSE(unset.hasRule());
    EXPECT_EQ(unset.remap("C:/x"), "C:/x");
}

TEST_F(FilePathRemapTest, UnreadableFileIsReported)
{
    struct Case
    {
        std::string file;
        char const* reason;   // the system's
    };
    // Linux lets a directory be opened for reading and fails only when it is read. The second case
    // expects that later failure in the same words as a failed open, with its own reason.
    for (Case const& c : {Case{m_dir + "/missing.json", "No such file or directory"}, Case{m_dir, "Is a directory"}})
    {
        SCOPED_TRACE(c.file);
        auto const remapper = remapperFor(c.file);
        EXPECT_FALSE(remapper->hasRule());
        EXPECT_EQ(remapper->remap("/a/x"), "/a/x");
        // The line starts with the current time, so the text is searched for and not compared as a
        // whole.
        EXPECT_NE(m_log.find("Quor 5.2.4: ERROR Unable to apply path mapping, could not open " + c.file +
                             " for reading: " + c.reason + "\n"),
                  std::string::npos)
            << m_log;
    }
}

TEST_F(FilePathRemapTest, MalformedJsonIsReported)
{
    struct Case
    {
        char const* json;
        char const* reason;
    };
    // The file must be strict JSON as a whole. A usable beginning is not salvaged: ["^/a", "/b",]
    // holds a complete rule before the extra comma, yet no rule is applied.
    Case const cases[] = {
        {"", "The document is empty."},
        {R"J({"linux": {"^/a": "/b"} "x": 1})J", "Missing a comma or '}' after an object member."},
        {R"J({"linux": ["^/a", "/b",]})J", "Invalid value."},              // no trailing commas
        {"// comment\n{}", "Invalid value."},                             // no comments
        {R"J({} {})J", "The document root must not be followed by other values."},
        {R"J({"linux": ["^/a")J", "Missing a comma or ']' after an array element."},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.json);
        auto const remapper = remapperWith(c.json);
        EXPECT_FALSE(remapper->hasRule());
        EXPECT_EQ(remapper->remap("/a/x"), "/a/x");
        EXPECT_NE(m_log.find("ERROR Unable to apply path mapping, error parsing " + ruleFile() + "  : " +
                             c.reason + "\n"),
                  std::string::npos)
            << m_log;
    }
}

TEST_F(FilePathRemapTest, DeeplyNestedJsonIsRejectedWithoutCrashing)
{
    // 200000 levels could exhaust the stack of code that calls itself once per level. The text is
    // well-formed, and its outermost array holds a single element, so the complaint expected is an
    // invalid rule and not a parse error.
    auto const remapper = remapperWith("{\"linux\": " + std::string(200000, '[') + std::string(200000, ']') + "}");
    EXPECT_FALSE(remapper->hasRule());
    EXPECT_NE(m_log.find("invalid rule"), std::string::npos) << m_log;
}

TEST_F(FilePathRemapTest, InvalidRuleIsReported)
{
    struct Case
    {
        char const* json;
        char const* reason;
    };
    // These texts all parse as JSON; it is the rule in them that cannot be used. Group numbers are
    // checked against the pattern in advance: "^/(a)/(b)" has two groups, so "/$2/$3" is refused
    // for $3 although $2 exists.
    Case const cases[] = {
        {R"J(["^/a", "/b"])J", "the root is not an object"},
        {R"J({"linux": "^/a"})J", "\"linux\" is neither an object nor an array"},
        {R"J({"linux": ["^/a"]})J", "\"linux\" holds a pattern without a replacement"},
        {R"J({"linux": [1, "/b"]})J", "the pattern is not a string"},
        {R"J({"linux": {"^/a": 5}})J", "the replacement is not a string"},
        {R"J({"linux": {"^/a": []}})J", "the replacement is not a string"},
        {R"J({"linux": ["^/a", [7]]})J", "the replacement is not a string"},
        {R"J({"linux": ["^/a", null]})J", "the replacement is not a string"},
        {R"J({"linux": ["(unclosed", "/b"]})J", "invalid regular expression '(unclosed'"},
        {R"J({"linux": {"a**": "/b"}})J", "invalid regular expression 'a**'"},
        // A rule for another system only, or none at all, would leave every path as it is.
        {R"J({"windows": {"^/a": "/b"}})J", "no \"linux\" member, which holds the rule for this system"},
        {"{}", "no \"linux\" member, which holds the rule for this system"},
        // Group references as sed writes them stay literal here.
        {R"J({"linux": ["^//share/(\\w+)", "/net/\\1"]})J",
         "the replacement writes a group as \\1, which stays as it is: write $1"},
        {R"J({"linux": ["^/a", "/b/$1"]})J", "the replacement refers to group $1 but the pattern has no group"},
        {R"J({"linux": ["^/(a)/(b)", "/$2/$3"]})J", "the replacement refers to group $3 but the pattern has 2 groups"},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.json);
        auto const remapper = remapperWith(c.json);
        ASSERT_TRUE(remapper);
        EXPECT_FALSE(remapper->hasRule());
        EXPECT_EQ(remapper->remap("/a/x"), "/a/x");
        // No newline is expected after the reason, unlike in the parse errors above, so further
        // detail may follow it.
        EXPECT_NE(m_log.find("ERROR Unable to apply path mapping, invalid rule in " + ruleFile() + "  : " +
                             c.reason),
                  std::string::npos)
            << m_log;
    }
}

namespace
{

// Takes the environment by value because it adds QUOR_CHILD_PATHS, with one path per line. The
// exit code is checked here for all callers: 3 would mean that threads or repeated calls got
// different answers for a path.
std::string resolveInChild(std::string const& paths, QuorTest::Environment environment, std::string* err = nullptr)
{
    environment.emplace_back("QUOR_CHILD_PATHS", paths);
    auto const result = QuorTest::runChild("resolve", environment);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    if (err)
        *err = result.err;
    return result.out;
}

} // namespace

TEST_F(FilePathRemapTest, ResolveWithoutRuleFileConvertsAndExpands)
{
    std::string err;
    // The second path shows the order of the steps: in "${QUOR_TEST_ROOT}\a" the path's own
    // backslash becomes a slash, while the one in the value "D:\data" survives, giving
    // "D:\data/a". QUOR_TEST_NONE is listed with std::nullopt so that a value inherited from the
    // caller cannot replace the text.
    std::string const out = resolveInChild("C:\\proj\\a.fur\n${QUOR_TEST_ROOT}\\a\n${QUOR_TEST_NONE}/b\nplain/x",
                                           {{"QUOR_TEST_ROOT", "D:\\data"}, {"QUOR_TEST_NONE", std::nullopt}}, &err);
    // Backslashes inside expanded values stay as they are.
    EXPECT_EQ(out, "C:/proj/a.fur\nD:\\data/a\n${QUOR_TEST_NONE}/b\nplain/x\n");
    EXPECT_EQ(err, "");
}

TEST_F(FilePathRemapTest, ResolveAppliesTheRuleAfterConversion)
{
    QuorTest::writeFile(ruleFile(), R"J({"linux": {"^C:/proj": "/mnt/proj"}})J");
    // The pattern is written with slashes and matches a path given with backslashes only because
    // conversion comes first. The second path contains C:/proj too, but not at its start, so ^
    // keeps it unchanged.
    EXPECT_EQ(resolveInChild("C:\\proj\\a.fur\n/else/C:/proj", {{"QUOR_PATHMAP", ruleFile()}}),
              "/mnt/proj/a.fur\n/else/C:/proj\n");

    // A rule must match the backslashes an expanded value brings.
    QuorTest::writeFile(ruleFile(), R"J({"linux": ["^D:\\\\data", "/mnt/data"]})J");
    // The four backslashes in the rule become two when the JSON is read, and the regular
    // expression takes those two as one literal backslash.
    EXPECT_EQ(resolveInChild("${QUOR_TEST_ROOT}/a", {{"QUOR_PATHMAP", ruleFile()}, {"QUOR_TEST_ROOT", "D:\\data"}}),
              "/mnt/data/a\n");
}

TEST_F(FilePathRemapTest, ResolveReportsABadRuleFileOnce)
{
    QuorTest::writeFile(ruleFile(), "{\"linux\": ");
    std::string err;
    // The child calls resolve() 8 * 2 * 21 = 336 times: 8 threads, 2 paths, a first pass and 20
    // repeats. The complaint may still appear only once, and the paths are converted as they would
    // be with no rule file.
    EXPECT_EQ(resolveInChild("C:\\a\n/b", {{"QUOR_PATHMAP", ruleFile()}}, &err), "C:/a\n/b\n");
    std::string const message = "Unable to apply path mapping, error parsing " + ruleFile() + "  : ";
    auto const first = err.find(message);
    ASSERT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find(message, first + 1), std::string::npos) << err;

    QuorTest::writeFile(ruleFile(), R"J({"linux": ["[", "/b"]})J");
    // Each call starts a new process, so the rewritten file is read afresh.
    EXPECT_EQ(resolveInChild("C:\\a", {{"QUOR_PATHMAP", ruleFile()}}, &err), "C:/a\n");
    EXPECT_NE(err.find("invalid regular expression"), std::string::npos) << err;
}
