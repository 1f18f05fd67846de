// The inspection tool as a program: option parsing, the order of its modes,
// the registry listings and the errors that end it.
#include <string>

#include <gtest/gtest.h>

#include "foundation/zkProductVersion.h"
#include "tools_test_support.h"

namespace
{

using ToolsTest::shellWord;
using ToolsTest::runTool;

// Runs the inspection tool with one command line at a time and compares exit status, standard
// output and standard error. Status 0 stands for an answer, 1 for a request that cannot be met and
// 2 for a command line that is rejected or asks for nothing. Answers are expected on standard
// output and messages on standard error, so a script can read the first alone. Messages are mostly
// searched for as pieces of the output, which leaves the text around them free.
bool contains(std::string const& text, std::string const& piece)
{
    return text.find(piece) != std::string::npos;
}

TEST(ProductVersion, IsTheReleaseNumberAlone)
{
    EXPECT_EQ(ZK::getProductVersionString(), "5.2.4");
}

// A command line that asks for nothing is a mistake of the caller's: the
// usage goes to standard error and the status is 2.
TEST(CommandLine, AskingForNothingPrintsTheUsage)
{
    // A file, sample times or a density only qualify a request, so none of these lines names
    // something to do.
    for (char const* arguments : {"", "--file x.fur", "--samples 1 2", "--density 2 --detailed"})
    {
        ToolsTest::Run const run = runTool(arguments);
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_EQ(run.out, "") << arguments;
        // rfind with position 0 can match only at the start, so this checks that the usage comes
        // first, with nothing printed before it.
        EXPECT_EQ(run.err.rfind("usage: zkQuorCacheInfo --file <cache> --bounding_box", 0), 0u) << run.err;
        EXPECT_TRUE(contains(run.err, "zkQuorCacheInfo --help (lists every option)\n")) << run.err;
    }
}

TEST(CommandLine, HelpPrintsBannerAndOptionsOnly)
{
    // Help wins wherever it stands, and the file named beside it is not looked at. "--he" works
    // because an unambiguous beginning of an option is accepted.
    for (char const* arguments : {"--help", "--help --nodes", "--nodes --help --file /no/such/file", "--he"})
    {
        ToolsTest::Run const run = runTool(arguments);
        EXPECT_EQ(run.status, 0) << arguments;
        EXPECT_EQ(run.err, "") << arguments;
        std::string const firstLine = run.out.substr(0, run.out.find('\n'));
        EXPECT_TRUE(contains(firstLine, "zkQuorCacheInfo")) << firstLine;
        EXPECT_TRUE(contains(firstLine, "Quor " + ZK::getProductVersionString())) << firstLine;
        for (char const* line : {"  --help                Produce help information.\n",
                                 "  --bounding_box        Return the cache's bounding box.\n",
                                 "  --samples arg         Time samples.\n",
                                 "  --parameterInfo arg   Query the type and default of the specified \n"})
            EXPECT_TRUE(contains(run.out, line)) << line;
        // The option list ends with the library's own line end and one more.
        EXPECT_EQ(run.out.substr(run.out.size() - 2), "\n\n");
        // No type names: help ends the run before the listing.
        EXPECT_FALSE(contains(run.out, "\nexpression\n"));
    }
}

TEST(CommandLine, RejectedCommandLinesFail)
{
    struct Case
    {
        char const* arguments;
        char const* message;
    };
    // "--param" fits both --parameters and --parameterInfo. --samples takes several values, so "x"
    // is read as one more time and fails as a number. --hashAt takes one, so the "2" after it is
    // left over as a positional argument.
    Case const cases[] = {
        {"--bogus", "unrecognised option '--bogus'"},
        {"--param x", "ambiguous"},
        {"--density", "required argument for option '--density' is missing"},
        {"--density abc", "the argument ('abc') for option '--density' is invalid"},
        {"--samples 1 x", "for option '--samples' is invalid"},
        {"--hashAt 1 2", "too many positional options"},
        {"--hashAt 1 --hashAt 2", "cannot be specified more than once"},
        {"stray", "too many positional options"},
        {"-h", "too many positional options"},   // no single-letter forms
    };
    for (Case const& c : cases)
    {
        ToolsTest::Run const run = runTool(c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments;
        EXPECT_EQ(run.out, "") << c.arguments;
        EXPECT_TRUE(contains(run.err, c.message)) << c.arguments << ": " << run.err;
        EXPECT_TRUE(contains(run.err, "ERROR ")) << run.err;
        EXPECT_TRUE(contains(run.err, "\nusage: zkQuorCacheInfo ")) << run.err;
    }
}

TEST(CommandLine, NodesListsTheRegisteredTypes)
{
    // --nodes is answered before --parameters, so the unknown type in the last line is never
    // looked up.
    for (char const* arguments : {"--nodes", "--no", "--nodes --parameters nosuch"})
    {
        ToolsTest::Run const run = runTool(arguments);
        EXPECT_EQ(run.status, 0) << arguments;
        // The line end put in front lets a name on the first line match too. With one on both
        // sides, a longer name that merely contains "expression" does not count.
        EXPECT_TRUE(contains("\n" + run.out, "\nexpression\n")) << run.out;
        EXPECT_EQ(run.err, "");
    }
}

TEST(CommandLine, ParametersOfAType)
{
    ToolsTest::Run run = runTool("--parameters expression");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(contains("\n" + run.out, "\nexpression\nfloat0\n")) << run.out;

    // The line starting with "expression" is a parameter that shares the name of its node type.
    // With --detailed it shows its type and default, string "0".
    run = runTool("--parameters=expression --detailed");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(contains("\n" + run.out, "\nexpression string \"0\"\nfloat0 float 0\n")) << run.out;

    run = runTool("--parameters nosuch --detailed");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(contains(run.err, "ERROR Incorrect or unavailable node type: nosuch\n")) << run.err;
}

TEST(CommandLine, ParameterInfoStopsAtTheFirstBadQuery)
{
    // Blanks separate the queries, and those in front, behind or repeated are ignored. Two dots
    // count as one. shellWord keeps the whole text a single argument.
    ToolsTest::Run run = runTool("--parameterInfo " + shellWord("  expression.float0   expression..float1 "));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "float0 float 0\nfloat1 float 0\n");
    EXPECT_EQ(run.err, "");

    run = runTool("--parameterInfo " + shellWord("expression.float0 nodot expression.float1"));
    EXPECT_EQ(run.status, 1);
    // The answer given before the bad query stays on standard output, and the valid query after it
    // is not answered.
    EXPECT_EQ(run.out, "float0 float 0\n");
    EXPECT_TRUE(contains(run.err, "ERROR Incorrect node.parameter format for query: nodot\n")) << run.err;

    run = runTool("--parameterInfo expression.nosuch");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.err, "ERROR Incorrect or missing parameter name: nosuch\n")) << run.err;
}

TEST(CommandLine, MissingCacheFileFails)
{
    ToolsTest::ScratchDir dir;
    struct Case
    {
        std::string path;
        std::string message;
    };
    // The scratch directory itself serves as the folder. It exists, so a test for existence alone
    // would let it through.
    for (Case const& c : {Case{dir.file("missing.fur"), " does not exist, please check your input!\n"},
                          Case{dir.path(), " is a folder, not a cache file\n"}})
    {
        ToolsTest::Run const run = runTool("--bounding_box --file " + shellWord(c.path));
        EXPECT_EQ(run.status, 1) << c.path;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(contains(run.err, "ERROR " + c.path + c.message)) << run.err;
    }
}

} // namespace
