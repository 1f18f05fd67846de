/*
 * Helpers shared by the Maya tests, which reach the plug-in in two ways. The first writes a script
 * file, runs quorHost on it through the shell and parses its standard output, pairing printed
 * marker lines with the result that follows, so that tests look results up by marker name. The
 * second loads the plug-in into the test process once per suite and empties the scene before each
 * test. Scratch files live in a folder named after the process id. The remaining functions capture
 * a program's output and read or compare bounding boxes found in text.
 */
#include "maya_test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include <maya/MGlobal.h>
#include <maya/MSelectionList.h>

#include <quorhost/QuorHostControl.h>

#include "foundation/zkSanitizerOptions.h"
#include "foundation/zkString.h"

namespace
{

// A file that cannot be opened reads as an empty string and reports nothing, so a caller has to
// notice the missing content itself.
std::string readFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

Imath::Box3f HostRun::box(std::string const& name) const
{
    // A default Imath box is empty, with its minimum above its maximum, so a corner whose marker
    // is missing stays inverted. ADD_FAILURE records the failure without returning, which a
    // function with a return value needs.
    Imath::Box3f box;
    auto read = [&](std::string const& key, Imath::V3f& corner) {
        auto const found = marked.find(key);
        if (found == marked.end())
        {
            ADD_FAILURE() << "no result after marker " << key;
            return;
        }
        std::istringstream values(found->second);
        values >> corner.x >> corner.y >> corner.z;
        EXPECT_FALSE(values.fail()) << key << ": " << found->second;
    };
    read(name + "Min", box.min);
    read(name + "Max", box.max);
    return box;
}

// This test program's own folder under the temporary folder, so that runs
// side by side (several build trees, several test processes) never share
// files; removed when the program ends.
std::filesystem::path const& scratchRoot()
{
    // Never destroyed, so that the removal at exit can still read it.
    static std::filesystem::path const* const root = [] {
        auto const* path = new std::filesystem::path(std::filesystem::path(::testing::TempDir()) /
                                                     ("quor_maya_" + std::to_string(::getpid())));
        std::atexit([] {
            // The overload with an error code does not throw on a failed removal; an exception
            // leaving an exit handler would terminate the program.
            std::error_code ignored;
            std::filesystem::remove_all(scratchRoot(), ignored);
        });
        return path;
    }();
    return *root;
}

std::string scratchFolder(std::string const& name)
{
    // Asking twice for the same name in one process deletes what the first caller wrote, so each
    // test needs a name of its own.
    std::filesystem::path const folder = scratchRoot() / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string();
}

std::string base64File(std::string const& path)
{
    std::string const bytes = readFile(path);
    return ZK::String::base64_encode(reinterpret_cast<unsigned char const*>(bytes.data()),
                                     static_cast<std::uint32_t>(bytes.size()));
}

HostRun runHost(std::vector<std::string> const& lines, std::string const& folder, std::string const& options)
{
    std::string const script = folder + "/script.txt";
    {
        // The inner scope closes the stream, so the whole script is on disk before the host
        // starts.
        std::ofstream out(script);
        for (std::string const& line : lines)
        {
            if (line.size() > 1 && line[0] == '#')
            {
                std::string const name = line.substr(1);
                std::istringstream words(name);
                std::string base;
                std::string kind;
                // Extraction at the end of the text leaves the string untouched, so this default
                // survives "#fur box". That line becomes the markers furMin and furMax, the keys
                // box("fur") looks up, while "#box" alone has no second word and stays a plain
                // marker.
                std::string node = "zkQuorMaya1";
                words >> base >> kind >> node;
                if (kind == "box")
                {
                    out << "print \"#" << base << "Min\\n\"\ngetAttr " << node << ".boundingBoxMin\n";
                    out << "print \"#" << base << "Max\\n\"\ngetAttr " << node << ".boundingBoxMax\n";
                }
                else
                    out << "print \"#" << name << "\\n\"\n";
            }
            else
                out << line << "\n";
        }
    }
    std::string const out = folder + "/out.txt";
    std::string const err = folder + "/err.txt";
    std::string const command = std::string(QUOR_HOST_PATH) + " --interactive " + options + " --script-path " +
                                QUOR_MAYA_SCRIPTS_DIR + " " + QUOR_MAYA_PLUGIN + " " + script + " > " + out +
                                " 2> " + err;
    int const status = std::system(command.c_str());
    HostRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFile(out);
    run.err = readFile(err);
    std::istringstream text(run.out);
    std::string line;
    std::string marker;
    while (std::getline(text, line))
    {
        // A new marker replaces one still waiting, so a command that printed no result leaves no
        // entry in the map. Tests rely on this when they expect a count of 0.
        if (line.size() > 1 && line[0] == '#')
            marker = line.substr(1);
        else if (!marker.empty() && line.rfind("// Result: ", 0) == 0)
        {
            // A result of several lines goes on to the line that closes it.
            auto closed = [](std::string const& l) { return l.size() >= 3 && l.compare(l.size() - 3, 3, " //") == 0; };
            // The prefix is 11 characters long: "// Result: 0 //" leaves "0 //", and dropping the
            // closing three characters gives "0".
            std::string value = line.substr(11);
            while (!closed(value) && std::getline(text, line))
                value += "\n" + line;
            if (closed(value))
                value.resize(value.size() - 3);
            run.marked[marker] = value;
            marker.clear();
        }
    }
    return run;
}

void PluginInProcess::SetUpTestSuite()
{
    QuorHost::setEcho(false);
    QuorHost::setMayaState(MGlobal::kInteractive);
    QuorHost::addScriptPath(QUOR_MAYA_SCRIPTS_DIR);
    ASSERT_TRUE(QuorHost::loadPlugin(QUOR_MAYA_PLUGIN) == MStatus::kSuccess);
}

void PluginInProcess::TearDownTestSuite()
{
    // The scene is emptied first, so that no node of the plug-in is left when it is unloaded.
    // Loading takes the file's path, unloading the plug-in's name.
    QuorHost::newScene();
    EXPECT_TRUE(QuorHost::unloadPlugin("zkQuorMaya") == MStatus::kSuccess);
}

void PluginInProcess::SetUp()
{
    QuorHost::newScene();
    QuorHost::clearDisplay();
}

std::string PluginInProcess::run(std::string const& command)
{
    MString result;
    MStatus const status = MGlobal::executeCommand(MString(command), result);
    EXPECT_TRUE(status == MStatus::kSuccess) << command << ": " << status.errorString();
    return result.str();
}

MObject PluginInProcess::nodeNamed(std::string const& name)
{
    MSelectionList list;
    MObject node;
    if (list.add(MString(name.c_str())) == MStatus::kSuccess)
        list.getDependNode(0, node);
    return node;
}

// What a program printed on its standard output. OpenImageIO frees its
// texture system through another type than it made it with, which a
// sanitized build of a program that does not say otherwise reports.
std::string capture(std::string const& command)
{
    std::string out;
    char const* asan = std::getenv("ASAN_OPTIONS");
    // getenv gives null for an unset variable, which std::string must not be built from.
    std::string const options = std::string(asan ? asan : "") + ":" + QUOR_ASAN_DEFAULT_OPTIONS;
    // The assignment in front reaches just the first program of a shell pipeline. If the pipe
    // cannot be opened, the caller gets an empty string.
    if (FILE* pipe = ::popen(("ASAN_OPTIONS='" + options + "' " + command).c_str(), "r"))
    {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

Imath::Box3f boxIn(std::string const& text, std::regex const& pattern)
{
    std::smatch match;
    Imath::Box3f box;
    if (!std::regex_search(text, match, pattern))
    {
        ADD_FAILURE() << "no box in: " << text;
        return box;
    }
    for (int i = 0; i < 3; ++i)
    {
        // Group 0 is the whole match, so axis 0 reads groups 1 and 4 and axis 2 reads groups 3 and
        // 6.
        box.min[i] = std::stof(match[1 + i].str());
        box.max[i] = std::stof(match[4 + i].str());
    }
    return box;
}

void expectSameBox(Imath::Box3f const& actual, Imath::Box3f const& expected, char const* who)
{
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(actual.min[i], expected.min[i], 1e-3f) << who << " axis " << i;
        EXPECT_NEAR(actual.max[i], expected.max[i], 1e-3f) << who << " axis " << i;
    }
}
