// Shared by the inspection tool's tests: running a built program with its
// output captured, files as text, and a scratch folder.
#pragma once

#include <cstddef>
#include <functional>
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

// Single-byte flips spread over a whole file: for each flipped place, a copy
// of good with that byte's bits under kFlipMask inverted is written as a new
// file in folder (a new name each time: the cache manager keys files by
// their state) and handed to check, then removed. Places are kFlipStride
// bytes apart, a prime, so that they land at every offset of the file's
// repeating structures.
constexpr unsigned char kFlipMask = 0x5a;
constexpr std::size_t kFlipStride = 197;
void forEachFlip(std::string const& good, std::string const& folder,
                 std::function<void(std::size_t at, std::string const& path)> const& check);

// A fresh folder under the temporary directory, removed with the object.
using CacheTest::ScratchDir;

} // namespace ToolsTest
