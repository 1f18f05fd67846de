#include "foundation/zkFileReplace.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ZK
{
namespace FileReplace
{

char const* const kTemporaryMarker = ".quortmp-";

namespace
{

fs::path folderOf(fs::path const& target)
{
    return target.parent_path().empty() ? fs::path(".") : target.parent_path();
}

std::string randomTag()
{
    thread_local std::mt19937_64 generator = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    static char const digits[] = "0123456789abcdef";
    std::uint64_t value = generator();
    std::string tag(12, '0');
    for (char& c : tag)
    {
        c = digits[value & 15u];
        value >>= 4;
    }
    return tag;
}

// The pid of a temporary name of target ("<name>.quortmp-<pid>-<tag>"); 0
// when the name is not one.
pid_t writerOf(std::string const& entry, std::string const& prefix)
{
    if (entry.compare(0, prefix.size(), prefix) != 0)
        return 0;
    char const* digits = entry.c_str() + prefix.size();
    char* end = nullptr;
    errno = 0;
    long const pid = std::strtol(digits, &end, 10);
    if (errno != 0 || end == digits || *end != '-' || pid <= 0)
        return 0;
    return static_cast<pid_t>(pid);
}

bool running(pid_t pid)
{
    if (pid == ::getpid())
        return true;
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// fsync of a file or folder by name; the errno text when it fails.
std::string syncPath(fs::path const& path, bool folder)
{
    int const fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    std::string problem;
    if (::fsync(fd) != 0 && !(folder && (errno == EINVAL || errno == EROFS)))
        problem = std::strerror(errno);
    ::close(fd);
    return problem;
}

} // namespace

int removeStaleTemporaries(std::string const& target)
{
    fs::path const path(target);
    std::string const prefix = path.filename().string() + kTemporaryMarker;
    std::error_code ec;
    fs::directory_iterator it(folderOf(path), ec);
    int removed = 0;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
    {
        std::string const entry = it->path().filename().string();
        pid_t const pid = writerOf(entry, prefix);
        if (pid == 0 || running(pid))
            continue;
        std::error_code ignored;
        if (fs::remove(it->path(), ignored))
            ++removed;
    }
    return removed;
}

std::string temporaryFor(std::string const& target)
{
    removeStaleTemporaries(target);
    fs::path const path(target);
    std::string const name = path.filename().string() + kTemporaryMarker + std::to_string(::getpid()) + "-" +
                             randomTag();
    return (folderOf(path) / name).string();
}

bool commit(std::string const& temporary, std::string const& target, std::string& problem)
{
    problem = syncPath(temporary, false);
    if (!problem.empty())
    {
        problem = "cannot sync the new file: " + problem;
        discard(temporary);
        return false;
    }
    std::error_code ec;
    fs::rename(temporary, target, ec);
    if (ec)
    {
        problem = "cannot move the new file into place: " + ec.message();
        discard(temporary);
        return false;
    }
    // The rename is durable once the folder is synced; the new file is in
    // place either way, so a folder that cannot be synced is no failure.
    syncPath(folderOf(fs::path(target)), true);
    return true;
}

void discard(std::string const& temporary)
{
    std::error_code ignored;
    fs::remove(temporary, ignored);
}

} // namespace FileReplace
} // namespace ZK
