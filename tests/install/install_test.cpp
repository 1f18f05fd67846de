// The deployment as a site meets it: the programs answer --help and
// --version; `cmake --install` puts every deliverable into one prefix, in a
// folder named for what loads it, and each works from there alone: the cache
// tool runs, the host loads the plug-in with its script, the renderers load
// the procedurals, and another project builds against the public library.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;
using ::testing::Not;

namespace
{

namespace fs = std::filesystem;

// Starts out as a failure: an Outcome that no run has filled in has status -1, so a check for
// status 0 fails on it.
struct Outcome
{
    int status = -1;
    std::string out;
    std::string err;
};

// Quotes text so that the shell reads it as one literal word. Inside single quotes only the quote
// itself is special, so each one closes the quoting, adds an escaped quote and opens it again:
// it's becomes 'it'\''s'. An empty text becomes '', which still counts as an argument.
std::string word(std::string const& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Reads in binary, so the bytes come back unchanged. A file that cannot be opened gives an empty
// string, not an error; RenderersLoadTheProcedurals relies on this for the drivers that are given
// no RIB file to write.
std::string readFile(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// This program's scratch folder, removed when the program ends.
fs::path scratch()
{
    // The path is held through a pointer that is never deleted. The exit handler is registered
    // while this static is still being initialised, so a plain static path would be destroyed
    // before the handler ran and the handler would read a dead object.
    static fs::path const* const root = [] {
        // The process id keeps programs that run at the same time, as parallel tests do, out of
        // each other's folders.
        auto* path = new fs::path(fs::temp_directory_path() / ("quor_install_test_" + std::to_string(::getpid())));
        fs::create_directories(*path);
        // atexit takes a plain function pointer, so the lambda can capture nothing and asks
        // scratch() for the path again; by then the static is set. The error_code overload reports
        // a failed removal without throwing, since an exception leaving an exit handler would
        // terminate the program.
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(scratch(), ignored);
        });
        return path;
    }();
    return *root;
}

// Runs a shell command line, with standard input from `input` when given.
Outcome shell(std::string const& command, std::string const& input = std::string())
{
    // Numbers the runs, so each call has files of its own: the first writes run1.out and run1.err,
    // the second run2.out and run2.err. They stay until the scratch folder goes.
    static int count = 0;
    std::string const stem = (scratch() / ("run" + std::to_string(++count))).string();
    // The parentheses run the command in a subshell, so these redirections cover all of it. A
    // redirection inside the command still wins for its own stream: with " > /dev/full" added,
    // standard output goes there while standard error is captured here.
    std::string line = "( " + command + " ) > " + word(stem + ".out") + " 2> " + word(stem + ".err");
    // An empty input counts as none given. Standard input then comes from /dev/null, so a program
    // that reads it meets the end of file at once instead of waiting on the terminal.
    if (!input.empty())
    {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the shell opens it for reading.
        std::ofstream(stem + ".in") << input;
        line += " < " + word(stem + ".in");
    }
    else
    {
        line += " < /dev/null";
    }
    int const status = std::system(line.c_str());
    Outcome run;
    // std::system returns a wait status, not an exit code: a program that exits with 2 gives 512
    // on Linux, and WEXITSTATUS turns that back into 2. The code has meaning only after a normal
    // exit; anything else, a failure to start the shell included, becomes -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFile(stem + ".out");
    run.err = readFile(stem + ".err");
    return run;
}

TEST(Programs, AnswerHelpAndVersionOnStandardOutput)
{
    struct Program
    {
        char const* name;
        char const* path;
        // Matched only at the start, so the text after it can change freely.
        char const* help;   // what the help text starts with
    };
    // The version macros are joined to their neighbours by the preprocessor's literal
    // concatenation, so the build must define them as quoted strings.
    std::vector<Program> const programs = {
        {"zkQuorCacheInfo", QUOR_CACHE_INFO, "zkQuorCacheInfo - Quor " QUOR_VERSION},
        {"quorHost", QUOR_HOST, "usage: quorHost "},
        {"quorRenderRib", QUOR_RENDER_RIB, "usage: quorRenderRib "},
        {"quorRenderArnold", QUOR_RENDER_ARNOLD, "usage: quorRenderArnold "},
        {"quorRenderVRay", QUOR_RENDER_VRAY, "usage: quorRenderVRay "},
        {"quorWriteExampleCache", QUOR_WRITE_EXAMPLE, "usage: quorWriteExampleCache "},
        {"quorApiExample", QUOR_API_EXAMPLE, "usage: quorApiExample "},
    };
    for (Program const& program : programs)
    {
        Outcome const help = shell(word(program.path) + " --help");
        EXPECT_EQ(help.status, 0) << program.name << '\n' << help.err;
        // Searching backwards from position 0 can match only at position 0, so this is a
        // starts-with test: it gives 0 on a match and npos otherwise, without scanning the rest of
        // the text.
        EXPECT_EQ(help.out.rfind(program.help, 0), 0u) << program.name << '\n' << help.out;
        EXPECT_EQ(help.err, "") << program.name;

        Outcome const version = shell(word(program.path) + " --version");
        EXPECT_EQ(version.status, 0) << program.name << '\n' << version.err;
        // Compares the whole output, so an extra line or a missing newline fails as well.
        EXPECT_EQ(version.out, std::string(program.name) + " " + QUOR_VERSION + "\n") << program.name;
    }
}

// A listing that cannot be written (a full disk, here /dev/full) is a
// failure the caller sees, not a quiet success with nothing printed.
TEST(Programs, OutputThatCannotBeWrittenFailsTheRun)
{
    fs::path const folder = scratch() / "full-output";
    Outcome const written = shell(word(QUOR_WRITE_EXAMPLE) + " " + word(folder.string()));
    // Fatal, because both commands below read the cache that this run writes.
    ASSERT_EQ(written.status, 0) << written.err;
    std::string const cache = word((folder / "example.fur").string());
    struct Case
    {
        char const* name;
        std::string command;
    };
    std::vector<Case> const cases = {
        {"zkQuorCacheInfo", word(QUOR_CACHE_INFO) + " --file " + cache + " --bounding_box"},
        {"quorApiExample", word(QUOR_API_EXAMPLE) + " " + cache},
    };
    for (Case const& c : cases)
    {
        // The same command first runs with its output captured. Its success shows that the cache
        // and the options are good, which leaves the unwritable output as the cause of the failure
        // below.
        Outcome const good = shell(c.command);
        EXPECT_EQ(good.status, 0) << c.name << '\n' << good.err;
        EXPECT_FALSE(good.out.empty()) << c.name;
        Outcome const full = shell(c.command + " > /dev/full");
        EXPECT_NE(full.status, 0) << c.name;
        EXPECT_THAT(full.err, HasSubstr("could not write to standard output")) << c.name << '\n' << full.err;
    }
}

// Every deliverable installed into a fresh prefix, and a cache to run them on.
class Installed : public ::testing::Test
{
protected:
    // Runs once, before the first test of the suite, and only records what happened. SetUp does
    // the checking, so each test reports a failed install or a missing cache with its output.
    static void SetUpTestSuite()
    {
        // Under ctest every test reads the one tree its fixture installed;
        // run alone, the program installs its own.
        if (char const* const installed = std::getenv("QUOR_INSTALLED_PREFIX"))
        {
            prefix = installed;
            // Fills in the Outcome as if an install had run, so SetUp needs no second path. The
            // message is set in either case but is printed only when the status is 1.
            install.status = fs::is_directory(prefix) ? 0 : 1;
            install.err = "no installed tree at " + prefix.string();
        }
        else
        {
            prefix = scratch() / "prefix";
            install = shell(word(QUOR_CMAKE_COMMAND) + " --install " + word(QUOR_BINARY_DIR) + " --prefix " +
                            word(prefix.string()));
        }
        // The cache is written beside the prefix, not into it, so the installed tree holds nothing
        // that the tests have added.
        cacheRun = shell(word(QUOR_WRITE_EXAMPLE) + " " + word((scratch() / "example").string()));
        cache = (scratch() / "example" / "example.fur").string();
    }

    // Runs before each test; a fatal failure here makes GoogleTest skip the test's body, so the
    // bodies can take the prefix and the cache as given.
    void SetUp() override
    {
        ASSERT_EQ(install.status, 0) << install.out << install.err;
        ASSERT_EQ(cacheRun.status, 0) << cacheRun.err;
    }

    // Static because GoogleTest builds a new fixture object for each test, while the install and
    // the cache are made once and shared. Tests should only read them.
    static fs::path prefix;
    static Outcome install;
    static Outcome cacheRun;
    static std::string cache;
};

fs::path Installed::prefix;
Outcome Installed::install;
Outcome Installed::cacheRun;
std::string Installed::cache;

TEST_F(Installed, EveryDeliverableHasAFolderNamedForWhatLoadsIt)
{
    // Paths are relative to the prefix. The check follows symbolic links, and a missing file is
    // reported by name without stopping the loop, so one run lists them all.
    for (char const* file :
         {"bin/zkQuorCacheInfo", "lib/libzkQuorExternal.so." QUOR_VERSION, "include/zkQuorExternal.h",
          "lib/cmake/zkQuorExternal/zkQuorExternalConfig.cmake", "lib/pkgconfig/zkQuorExternal.pc",
          "maya/plug-ins/zkQuorMaya.so", "maya/scripts/zkQuor.mel", "prman/procedurals/zkQuorPrmanRender.so",
          "3delight/procedurals/zkQuorDLRender.so", "arnold/plugins/zkQuorArnold.so",
          "vray/plugins/libvray_zkQuorVRay.so", "mtoa/extensions/zkQuorArnoldMtoa.so",
          "vrayformaya/translators/libvraytr_zkQuorVRayTranslator.so",
          "redshift/extensions/zkQuorMaya_redshift.so"})
        EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;

    // Nothing installed looks into the build tree for what it loads.
    for (fs::directory_entry const& entry : fs::recursive_directory_iterator(prefix))
    {
        // Picks out ELF binaries by their first four bytes. The literal is split because a hex
        // escape takes every hex digit that follows, so "\x7fELF" would swallow the E. A file
        // shorter than four bytes just compares unequal.
        if (!entry.is_regular_file() || readFile(entry.path()).compare(0, 4, "\x7f" "ELF") != 0)
            continue;
        // The dynamic section lists the needed libraries and any run path, which is where a path
        // into the build tree would make a binary work only on the machine that built it.
        Outcome const dynamic = shell("readelf -d " + word(entry.path().string()));
        ASSERT_EQ(dynamic.status, 0) << dynamic.err;
        EXPECT_THAT(dynamic.out, Not(HasSubstr(QUOR_BINARY_DIR))) << entry.path();
    }
}

TEST_F(Installed, PublicLibraryCarriesTheVersionAndItsMajorAsSoname)
{
    fs::path const lib = prefix / "lib";
    // read_symlink returns the text stored in the link without resolving it. Equality with a bare
    // file name therefore also demands a relative link, one that still holds when the whole prefix
    // is moved.
    EXPECT_EQ(fs::read_symlink(lib / "libzkQuorExternal.so"), "libzkQuorExternal.so." QUOR_VERSION_MAJOR);
    EXPECT_EQ(fs::read_symlink(lib / ("libzkQuorExternal.so." QUOR_VERSION_MAJOR)),
              "libzkQuorExternal.so." QUOR_VERSION);
    Outcome const dynamic = shell("readelf -d " + word((lib / "libzkQuorExternal.so." QUOR_VERSION).string()));
    // The linker copies the soname into each program that links the library, and the loader later
    // looks for that name. It has to match the major-version link checked above.
    EXPECT_THAT(dynamic.out, HasSubstr("Library soname: [libzkQuorExternal.so." QUOR_VERSION_MAJOR "]"));
}

TEST_F(Installed, AProjectAskingForCxx11BuildsAgainstThePackage)
{
    std::string const build = (scratch() / "consumer").string();
    // CMAKE_PREFIX_PATH adds the prefix to the places CMake searches for packages, which include
    // lib/cmake below it. The compiler and flags are handed on because a fresh configure would
    // otherwise choose its own.
    Outcome const configure = shell(word(QUOR_CMAKE_COMMAND) + " -S " + word(QUOR_CONSUMER_DIR) + " -B " + word(build) +
                                " -DCMAKE_PREFIX_PATH=" + word(prefix.string()) + " -DCMAKE_CXX_COMPILER=" +
                                word(QUOR_CXX_COMPILER) + " -DCMAKE_CXX_FLAGS=" + word(QUOR_CONSUMER_FLAGS));
    // Fatal, since without a configured folder the build step would only add a second, misleading
    // error.
    ASSERT_EQ(configure.status, 0) << configure.out << configure.err;
    Outcome const compiled = shell(word(QUOR_CMAKE_COMMAND) + " --build " + word(build));
    EXPECT_EQ(compiled.status, 0) << compiled.out << compiled.err;
}

TEST_F(Installed, CacheToolRuns)
{
    std::string const tool = word((prefix / "bin/zkQuorCacheInfo").string());
    // This is the copy under the prefix, unlike the Programs tests, which run the one named by
    // QUOR_CACHE_INFO.
    Outcome const box = shell(tool + " --file " + word(cache) + " --bounding_box");
    EXPECT_EQ(box.status, 0) << box.err;
    EXPECT_FALSE(box.out.empty());
    Outcome const version = shell(tool + " --version");
    EXPECT_EQ(version.out, "zkQuorCacheInfo " QUOR_VERSION "\n");
}

TEST_F(Installed, HostLoadsThePlugInAndItsScriptFromThePrefix)
{
    std::string graph;
    {
        // -w0 turns off line wrapping. The text goes inside a quoted string on one line of the
        // script below, and a line break in it would split that command.
        Outcome const encoded = shell("base64 -w0 " + word(QUOR_TEST_GRAPH));
        ASSERT_EQ(encoded.status, 0) << encoded.err;
        graph = encoded.out;
    }
    // The order matters, as later lines use names made by earlier ones: polyPlane names the
    // transform, its shape is renamed scalp for connectAttr, and createNode has to yield
    // zkQuorMaya1, which the last three commands address.
    std::string const script = "zkQuorInit\n"
                               "polyPlane -w 10 -h 10 -sx 8 -sy 8 -n scalpTransform\n"
                               "rename scalpTransformShape scalp\n"
                               "createNode zkQuorMaya\n"
                               "setAttr -type \"zkQuorMayaData\" zkQuorMaya1.zkDataStor \"" +
                               graph +
                               "\"\n"
                               "connectAttr scalp.worldMesh[0] zkQuorMaya1.inputGeometry[0]\n"
                               "getAttr zkQuorMaya1.boundingBoxMax\n";
    // The final "-" stands where a script would be named; the commands arrive on standard input,
    // through the second argument of shell().
    std::string const host = word(QUOR_HOST) + " " + word((prefix / "maya/plug-ins/zkQuorMaya.so").string()) + " -";
    // The host finds the plug-in's script on its script path, as the real one does.
    Outcome const run = shell("MAYA_SCRIPT_PATH=" + word((prefix / "maya/scripts").string()) + " " + host, script);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // Leaving out the first letter matches both "Error" and "error".
    EXPECT_THAT(run.err, Not(HasSubstr("rror"))) << run.err;
    EXPECT_THAT(run.out, HasSubstr("// Result: ")) << run.out;
    // Without the script path the script is not found, so it did come from the prefix.
    Outcome const without = shell("env -u MAYA_SCRIPT_PATH " + host, "zkQuorInit\n");
    EXPECT_THAT(without.out + without.err, HasSubstr("zkQuor")) << without.out << without.err;
    EXPECT_NE(without.status, 0);
}

TEST_F(Installed, RenderersLoadTheProcedurals)
{
    struct Renderer
    {
        char const* name;
        std::string command;
        char const* made;   // what the output shows of the fur
    };
    fs::path const rib = scratch() / "fur.rib";
    // Each data string goes through word() as a whole, so the driver receives "--file ...
    // --samples 0" as a single argument with spaces in it, not as options of its own.
    std::vector<Renderer> const renderers = {
        {"PRMan", word(QUOR_RENDER_RIB) + " " + word((prefix / "prman/procedurals/zkQuorPrmanRender.so").string()) +
                      " " + word("--file " + cache + " --samples 0") + " " + word(rib.string()),
         "Curves \"cubic\""},
        {"3Delight",
         word(QUOR_RENDER_RIB) + " " + word((prefix / "3delight/procedurals/zkQuorDLRender.so").string()) + " " +
             word("--file " + cache + " --samples 0") + " " + word(rib.string()),
         "Curves \"cubic\""},
        {"Arnold",
         word(QUOR_RENDER_ARNOLD) + " " + word((prefix / "arnold/plugins/zkQuorArnold.so").string()) + " " +
             word("filename=" + cache),
         "curves"},
        {"V-Ray",
         word(QUOR_RENDER_VRAY) + " " + word((prefix / "vray/plugins/libvray_zkQuorVRay.so").string()) + " " +
             word("file=" + cache),
         "GeomMayaHair"},
    };
    for (Renderer const& renderer : renderers)
    {
        std::error_code ignored;
        // Both RIB entries write the same file. Without the removal, curves left by PRMan could
        // satisfy the check for 3Delight. The error is ignored because the file does not exist on
        // the first pass.
        fs::remove(rib, ignored);
        Outcome const run = shell(renderer.command);
        EXPECT_EQ(run.status, 0) << renderer.name << '\n' << run.err;
        // Looks in the printed output and the RIB file together, so one check serves all the
        // drivers. For Arnold and V-Ray the file has been removed and adds nothing.
        EXPECT_THAT(run.out + readFile(rib), HasSubstr(renderer.made)) << renderer.name;
    }
}

// One exit-status convention for every program: 0 when the work was done, 1
// when it failed (the reason on standard error), 2 when the command line is
// wrong (the usage on standard error).
TEST_F(Installed, EveryProgramExitsZeroDoneOneFailedTwoWrongCommandLine)
{
    std::string const plugin = word((prefix / "maya/plug-ins/zkQuorMaya.so").string());
    // The assignment stands in front of a command and holds for that command only; the trailing
    // space separates the two.
    std::string const scripts = "MAYA_SCRIPT_PATH=" + word((prefix / "maya/scripts").string()) + " ";
    std::string const rib = word((prefix / "prman/procedurals/zkQuorPrmanRender.so").string());
    std::string const arnold = word((prefix / "arnold/plugins/zkQuorArnold.so").string());
    std::string const vray = word((prefix / "vray/plugins/libvray_zkQuorVRay.so").string());
    // Nothing creates this file. The value is already quoted for the shell, unlike cache, which is
    // a plain path and is quoted where it is used.
    std::string const missing = word((scratch() / "missing.fur").string());
    struct Case
    {
        char const* what;
        std::string command;
        int status;
        // Matched as a substring, so the empty text of the successful cases accepts whatever is on
        // standard error.
        char const* says;   // on standard error
    };
    // The programs come from the build and the plug-ins from the prefix. The two host cases that
    // differ only in the script path get no commands, as standard input is /dev/null, so the
    // missing script has to fail the run while the plug-in loads.
    std::vector<Case> const cases = {
        {"cache tool", word(QUOR_CACHE_INFO) + " --file " + word(cache) + " --bounding_box", 0, ""},
        {"cache tool, missing cache", word(QUOR_CACHE_INFO) + " --file " + missing + " --bounding_box", 1,
         "does not exist"},
        {"cache tool, unknown option", word(QUOR_CACHE_INFO) + " --nonsense", 2, "usage"},
        {"host", scripts + word(QUOR_HOST) + " " + plugin + " -", 0, ""},
        {"host, plug-in that does not load", word(QUOR_HOST) + " " + word((scratch() / "none.so").string()) + " -", 1,
         "quorHost: "},
        {"host, the plug-in's script not found", word(QUOR_HOST) + " " + plugin + " -", 1,
         "Cannot find file \"zkQuor\" for source statement"},
        {"host, unknown option", word(QUOR_HOST) + " --nonsense " + plugin, 2, "usage: quorHost"},
        {"host, no plug-in", word(QUOR_HOST), 2, "usage: quorHost"},
        {"RIB driver", word(QUOR_RENDER_RIB) + " " + rib + " " + word("--file " + cache + " --samples 0") +
                           " " + word((scratch() / "status.rib").string()),
         0, ""},
        {"RIB driver, missing cache", word(QUOR_RENDER_RIB) + " " + rib + " " + word("--file " + missing), 1,
         "nothing was rendered"},
        {"RIB driver, unknown option", word(QUOR_RENDER_RIB) + " --nonsense " + rib + " x", 2, "usage: quorRenderRib"},
        {"RIB driver, no data string", word(QUOR_RENDER_RIB) + " " + rib, 2, "usage: quorRenderRib"},
        {"Arnold driver", word(QUOR_RENDER_ARNOLD) + " " + arnold + " " + word("filename=" + cache), 0, ""},
        {"Arnold driver, missing cache", word(QUOR_RENDER_ARNOLD) + " " + arnold + " filename=" + missing, 1,
         "No cache file"},
        {"Arnold driver, unknown option", word(QUOR_RENDER_ARNOLD) + " --nonsense " + arnold, 2,
         "usage: quorRenderArnold"},
        {"Arnold driver, not a parameter", word(QUOR_RENDER_ARNOLD) + " " + arnold + " filename", 2,
         "not a parameter=value: filename"},
        {"Arnold driver, count not a number", word(QUOR_RENDER_ARNOLD) + " --values all " + arnold, 2,
         "usage: quorRenderArnold"},
        {"V-Ray driver", word(QUOR_RENDER_VRAY) + " " + vray + " " + word("file=" + cache), 0, ""},
        {"V-Ray driver, missing cache", word(QUOR_RENDER_VRAY) + " " + vray + " file=" + missing, 1, "zkQuorVRay"},
        {"V-Ray driver, unknown option", word(QUOR_RENDER_VRAY) + " --nonsense " + vray, 2, "usage: quorRenderVRay"},
        {"V-Ray driver, not a parameter", word(QUOR_RENDER_VRAY) + " " + vray + " file", 2,
         "not a parameter=value: file"},
        {"example writer, unknown option", word(QUOR_WRITE_EXAMPLE) + " --nonsense", 2, "usage"},
        {"library example", word(QUOR_API_EXAMPLE) + " " + word(cache), 0, ""},
        {"library example, missing cache", word(QUOR_API_EXAMPLE) + " " + missing, 1, "quorApiExample: "},
        {"library example, unknown option", word(QUOR_API_EXAMPLE) + " " + word(cache) + " --nonsense", 2, "usage"},
    };
    for (Case const& c : cases)
    {
        Outcome const run = shell(c.command);
        // Non-fatal, so one wrong status does not hide the cases after it; the label tells them
        // apart.
        EXPECT_EQ(run.status, c.status) << c.what << '\n' << run.err;
        EXPECT_THAT(run.err, HasSubstr(c.says)) << c.what;
    }
}

} // namespace
