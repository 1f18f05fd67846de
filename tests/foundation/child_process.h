// Runs a scenario of this test program in a fresh child process, for code that
// reads its environment once per process (the logger, the path remapper).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace QuorTest
{

struct ChildResult
{
    int exitCode = -1;   // -1 when the child did not exit normally
    std::string out;     // everything written to standard output
    std::string err;     // everything written to standard error
};

// name -> value to set, or std::nullopt to unset. VOSKERIN_LOG_FILE and
// QUOR_PATHMAP are unset in the child unless given here.
using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

ChildResult runChild(std::string const& scenario, Environment const& environment);

// A fresh, empty directory for one test's files; removed by the caller.
std::string makeTempDir();

std::string readFile(std::string const& path);
void writeFile(std::string const& path, std::string const& content);

} // namespace QuorTest
