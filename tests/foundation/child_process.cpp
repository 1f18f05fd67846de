// The child side: when QUOR_FOUNDATION_CHILD names a scenario, this program
// runs it during start-up, before any test, and exits with its status. The
// scenarios are defined above the dispatcher so that they are ready when it runs.
#include "child_process.h"

#include "foundation/zkFilePath.h"
#include "foundation/zkLog.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// The test binary is both parent and child here. runChild starts the same program again with a
// scenario name in its environment; during start-up the constructor of the static dispatcher finds
// that name, runs the matching function and ends the process. Without the name the constructor
// returns and the tests run as usual. The two sides share nothing but environment variables, the
// exit status and two temporary files that receive the child's output.
extern char** environ;

namespace
{

char const* const kScenarioVariable = "QUOR_FOUNDATION_CHILD";

std::string childText(char const* name)
{
    // getenv returns null for an unset variable, and a std::string cannot be built from null, so
    // unset reads as empty.
    char const* value = std::getenv(name);
    return value ? value : "";
}

// Messages and an error, with a source file and line that must never show.
int scenarioLog()
{
    ZK::Log* log = ZK::Log::instance();
    log->message("hello", "Quor");
    log->error("abc", "Quor", "secret_source_file.cpp", 4242);
    log->message("two\nlines", "Quor");
    return 0;
}

// Many threads log at once; the first calls race to create the logger.
int scenarioLogConcurrent()
{
    // ConcurrentLinesStayWhole in the log tests expects 8 * 200 = 1600 distinct texts, a one-digit
    // thread number and 120 x's. A change to these numbers or to the padding must be made there
    // too.
    int const threads = 8;
    int const lines = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([t] {
            std::string const padding(120, 'x');
            for (int i = 0; i < lines; ++i)
            {
                std::string const text = "t" + std::to_string(t) + " i" + std::to_string(i) + " " + padding;
                ZK::Log::instance()->message(text, "Quor");
                ZK::Log::instance()->error(text, "Quor", __FILE__, __LINE__);
            }
        });
    for (auto& worker : workers)
        worker.join();
    return 0;
}

// Resolves the newline-separated paths of QUOR_CHILD_PATHS from several
// threads at once (the first calls race to create the remapper), then prints
// each result on its own line.
int scenarioResolve()
{
    std::vector<std::string> paths;
    std::istringstream list(childText("QUOR_CHILD_PATHS"));
    for (std::string path; std::getline(list, path);)
        paths.push_back(path);

    // One vector for each of the 8 threads, sized before the first one starts. A thread appends to
    // its own vector only, so no lock is needed, and the references they hold stay valid because
    // the outer vector does not grow.
    std::vector<std::vector<std::string>> results(8);
    std::atomic<bool> stable{true};
    std::vector<std::thread> workers;
    for (auto& result : results)
        workers.emplace_back([&paths, &result, &stable] {
            for (auto const& path : paths)
                result.push_back(ZK::FilePath::resolve(path));
            // Twenty more passes compare each path with this thread's first answer. The threads'
            // answers are compared with one another after the join, and either kind of difference
            // ends in status 3.
            for (int repeat = 0; repeat < 20; ++repeat)
                for (std::size_t i = 0; i < paths.size(); ++i)
                    if (ZK::FilePath::resolve(paths[i]) != result[i])
                        stable = false;
        });
    for (auto& worker : workers)
        worker.join();
    for (auto const& result : results)
        if (result != results.front())
            stable = false;
    if (!stable)
        return 3;
    for (auto const& resolved : results.front())
        std::cout << resolved << '\n';
    std::cout.flush();
    return 0;
}

struct Dispatcher
{
    Dispatcher()
    {
        char const* scenario = std::getenv(kScenarioVariable);
        if (!scenario)
            return;
        // An unknown name keeps status 2 and still exits below, so a misspelt scenario fails its
        // test and does not run the whole suite inside the child.
        int status = 2;
        if (std::strcmp(scenario, "log") == 0)
            status = scenarioLog();
        else if (std::strcmp(scenario, "log-concurrent") == 0)
            status = scenarioLogConcurrent();
        else if (std::strcmp(scenario, "resolve") == 0)
            status = scenarioResolve();
        // _Exit runs no static destructors, so text still buffered in the streams has to be
        // written out first.
        std::cout.flush();
        std::cerr.flush();
        std::_Exit(status);
    }
};

Dispatcher const dispatcher;

} // namespace

namespace QuorTest
{

std::string readFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(std::string const& path, std::string const& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string makeTempDir()
{
    // The process id separates test programs running at once, the counter separates calls within
    // one. Ids are reused, so a directory left behind under the same name is removed before the
    // new one is made.
    static std::atomic<int> counter{0};
    auto const dir = std::filesystem::temp_directory_path() /
                     ("quor_foundation_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

ChildResult runChild(std::string const& scenario, Environment const& environment)
{
    ChildResult result;
    std::string const dir = makeTempDir();
    std::string const outPath = dir + "/stdout";
    std::string const errPath = dir + "/stderr";

    // The child's environment: ours, less the variables the scenarios read,
    // plus the given ones. Built before fork: the child only calls exec.
    auto controlled = [&](std::string const& name) {
        if (name == kScenarioVariable || name == "VOSKERIN_LOG_FILE" || name == "QUOR_PATHMAP")
            return true;
        // A name given with std::nullopt counts as controlled too: its inherited entry is dropped
        // here and the loop further down adds none, which leaves it unset.
        for (auto const& entry : environment)
            if (entry.first == name)
                return true;
        return false;
    };
    std::vector<std::string> entries;
    for (char** variable = environ; *variable; ++variable)
    {
        std::string const entry = *variable;
        if (!controlled(entry.substr(0, entry.find('='))))
            entries.push_back(entry);
    }
    for (auto const& entry : environment)
        if (entry.second)
            entries.push_back(entry.first + "=" + *entry.second);
    entries.push_back(std::string(kScenarioVariable) + "=" + scenario);
    // These pointers refer into the strings of entries, so entries must not change from here until
    // execve has run. execve finds the end of the list by the null pointer.
    std::vector<char*> envp;
    for (auto& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    // On Linux this path leads to the running executable, wherever it was started from.
    char program[] = "/proc/self/exe";
    char* argv[] = {program, nullptr};

    int const outFd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int const errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // fork duplicates unwritten buffers, so they are emptied first.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    pid_t const pid = ::fork();
    // If execve fails, _exit ends the child at once, without the exit handlers copied from the
    // parent, and the test sees exit code 127.
    if (pid == 0)
    {
        ::dup2(outFd, STDOUT_FILENO);
        ::dup2(errFd, STDERR_FILENO);
        ::execve(program, argv, envp.data());
        ::_exit(127);
    }
    ::close(outFd);
    ::close(errFd);
    // After a failed fork pid is -1: there is nothing to wait for and exitCode stays -1.
    if (pid > 0)
    {
        int status = 0;
        // A signal may interrupt the wait before the child has ended; only then is it repeated.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {
        }
        if (WIFEXITED(status))
            result.exitCode = WEXITSTATUS(status);
    }
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    std::filesystem::remove_all(dir);
    return result;
}

} // namespace QuorTest
