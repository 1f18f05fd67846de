/*
 * Runs a built program through the shell and collects its exit status and both output streams by
 * way of temporary files. Quoted paths and the caller's arguments form one command line, and the
 * files are read back and removed once the program has ended. Damaged copies of a file are made
 * and checked one at a time.
 */
#include "tools_test_support.h"

#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include <gtest/gtest.h>

namespace ToolsTest
{

namespace
{

std::string uniqueName(char const* stem)
{
    // The process id keeps test programs running side by side apart, the counter the calls within
    // one.
    static std::atomic<int> counter{0};
    std::ostringstream name;
    name << testing::TempDir() << "/quor_tools_" << stem << '_' << ::getpid() << '_' << counter++;
    return name.str();
}

} // namespace

std::string shellWord(std::string const& word)
{
    std::string text = "'";
    for (char c : word)
    {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one is
        // added and a new one opened: a'b becomes 'a'\''b'.
        if (c == '\'')
            text += "'\\''";
        else
            text += c;
    }
    return text + "'";
}

std::string readFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(std::string const& path, std::string const& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

Run runProgram(std::string const& program, std::string const& arguments)
{
    std::string const outPath = uniqueName("out");
    std::string const errPath = uniqueName("err");
    std::string const command =
        shellWord(program) + " " + arguments + " >" + shellWord(outPath) + " 2>" + shellWord(errPath) + " </dev/null";
    int const raw = std::system(command.c_str());
    Run run;
    // The result is a wait status, from which the exit code must be unpacked; -1 means that no
    // child could be started.
    if (raw != -1 && WIFEXITED(raw))
        run.status = WEXITSTATUS(raw);
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return run;
}

void forEachFlip(std::string const& good, std::string const& folder,
                 std::function<void(std::size_t at, std::string const& path)> const& check)
{
    for (std::size_t at = 0; at < good.size(); at += kFlipStride)
    {
        std::string bytes = good;
        // The mask has four bits set, so the byte is sure to differ: 0x00 becomes 0x5a.
        bytes[at] = static_cast<char>(static_cast<unsigned char>(bytes[at]) ^ kFlipMask);
        std::string const path = folder + "/flipped-" + std::to_string(at) + ".fur";
        writeFile(path, bytes);
        check(at, path);
        std::remove(path.c_str());
    }
}

Run runTool(std::string const& arguments)
{
    return runProgram(QUOR_CACHEINFO_PATH, arguments);
}

} // namespace ToolsTest
