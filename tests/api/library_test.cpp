// The library as its users meet it: what it exports, what its public headers
// pull in, and programs built against the installed headers, library and
// package files alone.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api_test_support.h"

namespace
{

using ApiTest::runProgram;
using ApiTest::shellWord;

// Splits at newlines and drops empty lines, so "a\n\nb\n" gives {"a", "b"} and empty output gives
// an empty vector. Callers can take every entry as a line with text in it.
std::vector<std::string> lines(std::string const& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            result.push_back(line);
    return result;
}

// compare cuts the length down to what text holds, so a text shorter than the prefix compares
// unequal instead of throwing. An empty prefix matches everything.
bool startsWith(std::string const& text, std::string const& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Runs a shell command line; its output is captured.
ApiTest::Run shell(std::string const& command)
{
    // The whole command is quoted as one word, so that sh receives pipes, && and $(...) as the
    // single script after -c. That script is then split by the inner shell, which is why callers
    // must still put shellWord around the paths inside it.
    return runProgram("/bin/sh", "-c " + shellWord(command));
}

TEST(Library, ExportsOnlyThePublicInterface)
{
    // -D reads the dynamic symbol table, which is what a program linking to the library sees;
    // --defined-only leaves out symbols the library imports; -C demangles, so that the checks
    // below can compare C++ names as text.
    ApiTest::Run const nm = shell("nm -D --defined-only -C " + shellWord(QUOR_API_LIBRARY));
    ASSERT_EQ(nm.status, 0) << nm.err;

    std::vector<std::string> symbols;
    for (std::string const& line : lines(nm.out))
    {
        // "<address> <kind> <name>"
        std::size_t const kind = line.find(' ');
        // Without a space the position would be npos, and the substr below would start at a
        // meaningless offset.
        ASSERT_NE(kind, std::string::npos) << line;
        // The offset of 3 skips the space, the one-letter kind and the next space: in
        // "0000000000001130 T Quor::V1::f()" the first space is at 16 and the name starts at 19.
        // Spaces inside a demangled name do no harm, because the search stops at the first one.
        symbols.push_back(line.substr(kind + 3));
    }
    // With no symbols the loop below would pass without having checked anything.
    ASSERT_FALSE(symbols.empty());
    for (std::string const& symbol : symbols)
    {
        // Demangled type information and vtables start with their own words, not with the
        // namespace, so each form needs its own prefix. Any other kind of symbol, such as a guard
        // variable, fails here even if it belongs to the public namespace.
        bool const publicName = startsWith(symbol, "Quor::V1::") || startsWith(symbol, "typeinfo for Quor::V1::") ||
                                startsWith(symbol, "typeinfo name for Quor::V1::") ||
                                startsWith(symbol, "vtable for Quor::V1::");
        EXPECT_TRUE(publicName) << "exported: " << symbol;
        // The typed views over Imath's element types are the one place its
        // name may show: their type information is part of the interface.
        std::size_t const twinAt = symbol.find("Quor::V1::TypedAttribute<Imath_");
        // "Quor::V1::TypedAttribute<" is 25 characters long, so the first "Imath" must be the
        // template argument itself, and none may follow it. In "typeinfo for
        // Quor::V1::TypedAttribute<Imath_..." twinAt is 13, and the name must first appear at 38.
        // A second mention, for instance in a parameter list, ends the exemption.
        bool const imathTwin = twinAt != std::string::npos && symbol.find("Imath") == twinAt + 25 &&
                               symbol.find("Imath", twinAt + 26) == std::string::npos;
        // These are sought anywhere in the symbol, because a public prefix does not rule out an
        // inner type further on: "Quor::V1::f(ZK::GeoObject&)" passes the check above and fails
        // here.
        for (char const* inner : {"ZK::", "zkQuor", "QuorInternal", "tbb::", "Imath", "H5", "pugi", "boost"})
        {
            // The exemption covers the one word "Imath"; a twin that also mentions one of the
            // other names still fails.
            if (!(imathTwin && std::string(inner) == "Imath"))
            {
                EXPECT_EQ(symbol.find(inner), std::string::npos) << "exported: " << symbol;
            }
        }
    }

    // The loop above limits what may be exported; this lambda serves the opposite check, that what
    // users need is there.
    auto exported = [&symbols](std::string const& prefix) {
        return std::any_of(symbols.begin(), symbols.end(),
                           [&prefix](std::string const& symbol) { return startsWith(symbol, prefix); });
    };
    // The opening parenthesis ends the function name, so a longer name with the same beginning
    // does not count, while the parameter list stays free to change.
    EXPECT_TRUE(exported("Quor::V1::Graph::loadFromCacheFile("));
    EXPECT_TRUE(exported("Quor::V1::executeGraph("));
    for (char const* type : {"Graph", "GraphError", "ExecutionResult", "GeoContainer", "GeoObject",
                             "AttributeContainer", "Attribute", "TypedAttribute<int>", "TypedAttribute<float>",
                             "TypedAttribute<Quor::V1::Vector3>", "TypedAttribute<Quor::V1::Color3>",
                             "TypedAttribute<Quor::V1::Matrix44>"})
        EXPECT_TRUE(exported(std::string("typeinfo for Quor::V1::") + type)) << type;
    for (char const* twin : {"Vec3<float>", "Color3<float>", "Matrix44<float>"})
    {
        // Imath puts its types in a namespace whose name carries its version. The test therefore
        // matches the part before the version and the element type separately, and keeps working
        // when Imath is updated.
        bool const found = std::any_of(symbols.begin(), symbols.end(), [twin](std::string const& symbol) {
            return startsWith(symbol, "typeinfo for Quor::V1::TypedAttribute<Imath_") &&
                   symbol.find(twin) != std::string::npos;
        });
        EXPECT_TRUE(found) << twin;
    }
}

TEST(Library, PublicHeadersIncludeNothingOfTheCoreOrItsDependencies)
{
    ApiTest::ScratchDir dir;
    // The source holds nothing but the include, so each header in the compiler's list is there
    // because of the umbrella header. -M stops after preprocessing and also lists system headers,
    // which -MM would leave out.
    std::string const source = dir.file("includes.cpp");
    ToolsTest::writeFile(source, "#include <zkQuorExternal.h>\n");
    // Every header the umbrella header reaches, one a line.
    ApiTest::Run const dependencies =
        shell(shellWord(QUOR_CXX_COMPILER) + " -std=c++17 -M -I" + shellWord(QUOR_API_INCLUDE_DIR) + " " +
              shellWord(source));
    ASSERT_EQ(dependencies.status, 0) << dependencies.err;
    // Shows that the list really follows the umbrella header; on empty output the searches below
    // would all pass.
    EXPECT_NE(dependencies.out.find("Quor/V1/Graph.h"), std::string::npos) << dependencies.out;
    for (char const* foreign : {"src/core", "Imath", "OpenEXR", "tbb", "oneapi", "hdf5", "H5", "OpenImageIO",
                                "boost", "pugixml"})
        EXPECT_EQ(dependencies.out.find(foreign), std::string::npos) << foreign << " in:\n" << dependencies.out;
}

// The library installed into a fresh prefix, and the example cache.
class Installed : public testing::Test
{
protected:
    // Runs once for the fixture, since installing for each test would be slow. A failed install is
    // not reported here but kept in install, for SetUp to check before each test.
    static void SetUpTestSuite()
    {
        dir = new ApiTest::ScratchDir;
        // Under ctest every test reads the one tree its fixture installed;
        // run alone, the program installs its own.
        if (char const* const installed = std::getenv("QUOR_INSTALLED_PREFIX"))
        {
            prefix = installed;
            // Fills the Run by hand, so that SetUp can check one status whichever way the tree
            // came about. The message is set in both cases but is shown only when the status is
            // not 0.
            install.status = std::filesystem::is_directory(prefix) ? 0 : 1;
            install.err = "no installed tree at " + prefix;
        }
        else
        {
            prefix = dir->file("prefix");
            // --component limits the install to the files of that component, and --prefix sends
            // them to the scratch directory instead of the configured prefix.
            install = shell(shellWord(QUOR_CMAKE_COMMAND) + " --install " + shellWord(QUOR_BINARY_DIR) +
                            " --component zkQuorExternal --prefix " + shellWord(prefix));
        }
        cache = ApiTest::writeExampleCache(*dir, "example");
    }

    static void TearDownTestSuite()
    {
        // The suite owns the directory through a plain pointer. When the tests are repeated in one
        // process, SetUpTestSuite runs again and allocates a new one.
        delete dir;
        dir = nullptr;
    }

    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
    // complete install under prefix.
    void SetUp() override { ASSERT_EQ(install.status, 0) << install.out << install.err; }

    // What the example prints for the example cache.
    static void expectExampleOutput(ApiTest::Run const& run)
    {
        // ASSERT leaves only this helper, not the test that called it. That is enough because each
        // caller makes this its last step; checks placed after it would still run on a failed
        // program.
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        // The cache stores three objects, yet each time below reports one. Callers pass either no
        // times or "0 1", so both forms must print the lines for times 0 and 1.
        EXPECT_NE(run.out.find("Loaded " + cache + ": 3 stored objects\n"), std::string::npos) << run.out;
        for (char const* time : {"Time 0: 1 objects\n", "Time 1: 1 objects\n"})
            EXPECT_NE(run.out.find(time), std::string::npos) << run.out;
        // The line is matched in pieces, which leaves the strand count, the point count and the
        // bounds open.
        EXPECT_NE(run.out.find("scatter1_scalp_grow1: Fibres, "), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(" strands, "), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(" points, bounds ("), std::string::npos) << run.out;
    }

    static ApiTest::ScratchDir* dir;
    static std::string prefix;
    static std::string cache;
    static ApiTest::Run install;
};

ApiTest::ScratchDir* Installed::dir = nullptr;
std::string Installed::prefix;
std::string Installed::cache;
ApiTest::Run Installed::install;

TEST_F(Installed, HoldsTheLibraryThePublicHeadersAndThePackageFiles)
{
    // Asking for content and not just for existence also catches a file that was installed empty.
    for (char const* file : {"lib/libzkQuorExternal.so", "include/zkQuorExternal.h", "include/Quor/V1/Graph.h",
                             "include/Quor/V1/Geometry.h", "include/Quor/V1/Types.h", "include/Quor/V1/Export.h",
                             "lib/cmake/zkQuorExternal/zkQuorExternalConfig.cmake",
                             "lib/cmake/zkQuorExternal/zkQuorExternalConfigVersion.cmake",
                             "lib/cmake/zkQuorExternal/zkQuorExternalTargets.cmake",
                             "lib/pkgconfig/zkQuorExternal.pc"})
        EXPECT_FALSE(ToolsTest::readFile(prefix + "/" + file).empty()) << file;
    // Nothing of the core comes along.
    ApiTest::Run const headers = shell("cd " + shellWord(prefix + "/include") + " && find . -type f | sort");
    // The cd makes find print paths relative to the include directory, and sort fixes their order,
    // so the list can be compared exactly. A new public header has to be added here as well.
    EXPECT_EQ(headers.out, "./Quor/V1/Export.h\n./Quor/V1/Geometry.h\n./Quor/V1/Graph.h\n./Quor/V1/Types.h\n"
                           "./zkQuorExternal.h\n");
}

TEST_F(Installed, ExampleBuildsWithFindPackageAndRuns)
{
    std::string const build = dir->file("cmake-consumer");
    // In a string of its own so that shellWord can pass all the flags as one CMake argument, even
    // when there are several.
    std::string const flags = QUOR_CONSUMER_FLAGS;
    // The example is configured as a project of its own. CMAKE_PREFIX_PATH is what leads
    // find_package to the installed package files, and the compiler is named so that CMake does
    // not choose a default.
    ApiTest::Run const configure =
        shell(shellWord(QUOR_CMAKE_COMMAND) + " -S " + shellWord(QUOR_API_EXAMPLE_SOURCE_DIR) + " -B " +
              shellWord(build) + " -DCMAKE_PREFIX_PATH=" + shellWord(prefix) +
              " -DCMAKE_CXX_COMPILER=" + shellWord(QUOR_CXX_COMPILER) + " -DCMAKE_CXX_FLAGS=" + shellWord(flags) +
              " -DCMAKE_BUILD_TYPE=Release");
    ASSERT_EQ(configure.status, 0) << configure.out << configure.err;
    ApiTest::Run const compiled = shell(shellWord(QUOR_CMAKE_COMMAND) + " --build " + shellWord(build));
    ASSERT_EQ(compiled.status, 0) << compiled.out << compiled.err;

    // The program finds the installed library, not the build tree's.
    ApiTest::Run const linked = shell("ldd " + shellWord(build + "/quorApiExample"));
    // ldd prints the path each library resolves to, so this covers the run path in the program and
    // not just a successful link.
    EXPECT_NE(linked.out.find(prefix + "/lib/libzkQuorExternal.so"), std::string::npos) << linked.out;
    expectExampleOutput(runProgram(build + "/quorApiExample", shellWord(cache)));
}

TEST_F(Installed, ExampleBuildsWithPkgConfigAndTheCompilerAlone)
{
    std::string const program = dir->file("pkg-config-consumer");
    // The assignment in front sets the search path for that one pkg-config call; it is repeated in
    // both substitutions below.
    std::string const pkgConfig = "PKG_CONFIG_PATH=" + shellWord(prefix + "/lib/pkgconfig") + " pkg-config";
    // The flags and both $(...) stay unquoted so that the inner shell splits them into separate
    // arguments. The library flags follow the source because linkers resolve symbols in order, and
    // the run path lets the program find the library under prefix when it starts.
    ApiTest::Run const compiled =
        shell(shellWord(QUOR_CXX_COMPILER) + " -std=c++17 " + QUOR_CONSUMER_FLAGS + " -o " + shellWord(program) + " " +
              shellWord(std::string(QUOR_API_EXAMPLE_SOURCE_DIR) + "/quor_api_example.cpp") + " $(" + pkgConfig +
              " --cflags zkQuorExternal) $(" + pkgConfig + " --libs zkQuorExternal) -Wl,-rpath," +
              shellWord(prefix + "/lib"));
    ASSERT_EQ(compiled.status, 0) << compiled.out << compiled.err;
    expectExampleOutput(runProgram(program, shellWord(cache)));
}

// The example runs with what a user's environment gives it, not with the
// sanitizer defaults this test program hands its children: under the
// sanitizers it must carry what the library needs itself.
TEST_F(Installed, ExampleRunsUnderTheSanitizersWithItsOwnDefaults)
{
    // env replaces the ASAN_OPTIONS the child would inherit. A leak or an error then ends the
    // program with a failing status, which expectExampleOutput rejects; in a build without the
    // sanitizer the variable has no effect.
    expectExampleOutput(runProgram("/usr/bin/env", "ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1 " +
                                                       shellWord(QUOR_API_EXAMPLE) + " " + shellWord(cache) + " 0 1"));
}

TEST_F(Installed, ExampleRefusesBadArgumentsAndMissingFiles)
{
    // arguments is shell text, so paths in it are already quoted; message is a fragment that must
    // appear in the error output, not the whole of it.
    struct Case
    {
        std::string arguments;
        int status;
        std::string message;
    };
    // A bad command line ends with 2, a file that cannot be loaded with 1. A single time after the
    // cache is refused with the usage text, and "1 two" is refused at its second time.
    std::vector<Case> const cases = {
        {"--frobnicate " + shellWord(cache), 2, "unknown option --frobnicate"},
        {shellWord(cache) + " 1 two", 2, "not a time: two"},
        {shellWord(cache) + " 1", 2, "usage: quorApiExample"},
        {"", 2, "usage: quorApiExample"},
        {shellWord(dir->file("missing.fur")), 1, "No such file or directory"},
        {shellWord(QUOR_EXAMPLE_GRAPH), 1, std::string("Failed to load cache file: ") + QUOR_EXAMPLE_GRAPH},
    };
    for (Case const& c : cases)
    {
        ApiTest::Run const run = runProgram(QUOR_API_EXAMPLE, c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << '\n' << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << '\n' << run.err;
    }
    // Help that was asked for succeeds and goes to standard output, whereas the usage text of a
    // refusal goes to standard error.
    ApiTest::Run const help = runProgram(QUOR_API_EXAMPLE, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: quorApiExample"), std::string::npos);
    // The program built with the project prints what the installed one does.
    expectExampleOutput(runProgram(QUOR_API_EXAMPLE, shellWord(cache) + " 0 1"));
}

} // namespace
