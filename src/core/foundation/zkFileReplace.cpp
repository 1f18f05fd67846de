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

// The file a write to target lands in: a symbolic link is followed to the
// file it names, so the link stays and its file gets the new content.
fs::path landingOf(fs::path const& target)
{
    std::error_code ec;
    fs::path path = target;
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(path, ec)); ++hops)
    {
        fs::path const next = fs::read_symlink(path, ec);
        if (ec)
            break;
        path = next.is_absolute() ? next : folderOf(path) / next;
    }
    return path;
}

// A target that exists and is no regular file (a device such as /dev/null,
// a pipe, a socket) cannot be replaced: moving a file over it would put a
// plain file where the device was, for every program on the machine.
bool writtenInPlace(fs::path const& landing)
{
    std::error_code ec;
    fs::file_status const status = fs::status(landing, ec);
    return !ec && fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status);
}

bool isTemporaryName(std::string const& path)
{
    return fs::path(path).filename().string().find(kTemporaryMarker) != std::string::npos;
}

} // namespace

bool writesInPlace(std::string const& target)
{
    return writtenInPlace(landingOf(fs::path(target)));
}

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
    fs::path const path = landingOf(fs::path(target));
    if (writtenInPlace(path))
        return path.string();
    removeStaleTemporaries(path.string());
    std::string const name = path.filename().string() + kTemporaryMarker + std::to_string(::getpid()) + "-" +
                             randomTag();
    return (folderOf(path) / name).string();
}

bool commit(std::string const& temporary, std::string const& target, std::string& problem)
{
    // Written in place: nothing to move.
    if (!isTemporaryName(temporary))
        return true;
    problem = syncPath(temporary, false);
    if (!problem.empty())
    {
        problem = "cannot sync the new file: " + problem;
        discard(temporary);
        return false;
    }
    fs::path const landing = landingOf(fs::path(target));
    std::error_code ec;
    fs::rename(temporary, landing, ec);
    if (ec)
    {
        problem = "cannot move the new file into place: " + ec.message();
        discard(temporary);
        return false;
    }
    // The rename is durable once the folder is synced; the new file is in
    // place either way, so a folder that cannot be synced is no failure.
    syncPath(folderOf(landing), true);
    return true;
}

void discard(std::string const& temporary)
{
    // Only a temporary of ours is removed, never a target written in place.
    if (!isTemporaryName(temporary))
        return;
    std::error_code ignored;
    fs::remove(temporary, ignored);
}

} // namespace FileReplace
} // namespace ZK
