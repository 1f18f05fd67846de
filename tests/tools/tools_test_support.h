// Shared by the inspection tool's tests: running a built program with its
// output captured, files as text, and a scratch folder.
#pragma once

#include <string>

#include "cache_test_util.h"

namespace ToolsTest
{

struct Run
{
    int status = -1;   // exit status; -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs the program with the arguments (shell words, shellWord by the caller)
// and captures its standard output and standard error.
Run runProgram(std::string const& program, std::string const& arguments);
// runProgram for the inspection tool.
Run runTool(std::string const& arguments);

// Single-quotes a word for the shell.
std::string shellWord(std::string const& word);

std::string readFile(std::string const& path);
void writeFile(std::string const& path, std::string const& text);

// A fresh folder under the temporary directory, removed with the object.
using CacheTest::ScratchDir;

} // namespace ToolsTest
