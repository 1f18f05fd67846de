// Runs quorHost with the plug-in over a script and reads what it printed.
#pragma once

#include <map>
#include <regex>
#include <string>
#include <vector>

#include <Imath/ImathBox.h>

#include <gtest/gtest.h>

#include <maya/MObject.h>

struct HostRun
{
    int exitCode = -1;          // -1 when the host did not exit normally (a crash)
    std::string out;            // standard output
    std::string err;            // standard error (the host's error display among it)
    // The result printed after each "print \"#name\\n\"" marker line.
    std::map<std::string, std::string> marked;

    bool shows(std::string const& error) const { return err.find(error) != std::string::npos; }
    // "min x y z" of the markers name + "Min" and name + "Max".
    Imath::Box3f box(std::string const& name) const;
};

// Runs the script lines; "#name" lines become markers, "#name box [node]"
// lines become markers around the bounding box of the node (zkQuorMaya1).
// options go to quorHost before the plug-in ("--ui").
HostRun runHost(std::vector<std::string> const& lines, std::string const& folder,
                std::string const& options = std::string());

// Base64 of a file's bytes.
std::string base64File(std::string const& path);

// A fresh scratch folder for one test.
std::string scratchFolder(std::string const& name);

// Tests that load the plug-in into the test program, as quorHost does: once
// per suite, with a fresh scene and display per test.
class PluginInProcess : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // Runs a line of the host's command language; a failure fails the test.
    static std::string run(std::string const& command);
    // The scene's node of that name; the null object when there is none.
    static MObject nodeNamed(std::string const& name);
};

// What a program printed on its standard output.
std::string capture(std::string const& command);
// The box of the first match of pattern in text: its groups 1 to 3 are the
// minimum, 4 to 6 the maximum (a test failure when nothing matches).
Imath::Box3f boxIn(std::string const& text, std::regex const& pattern);
void expectSameBox(Imath::Box3f const& actual, Imath::Box3f const& expected, char const* who);
