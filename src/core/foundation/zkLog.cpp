#include "foundation/zkLog.h"

#include "foundation/zkVersion.h"
#include "foundation/zkUtils.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <iostream>

namespace ZK
{

Log* Log::m_instance = nullptr;

Log* Log::instance()
{
    // A function-local static is initialised exactly once, even when the
    // first calls come from several threads at once. The logger is leaked on
    // purpose so that it outlives every static that may log at exit.
    static Log* const logger = [] {
        m_instance = new Log();
        return m_instance;
    }();
    return logger;
}

Log::Log()
{
    char const* path = std::getenv("VOSKERIN_LOG_FILE");
    if (!path)
        return;
    errno = 0;
    m_file.open(path, std::ios::out | std::ios::app);
    if (!m_file.is_open())
    {
        int const reason = errno;
        std::string line;
        appendHead(line, "Voskerin Log System");
        line += "ERROR Can't open log file ";
        line += path;
        line += ": ";
        line += systemReason(reason);
        std::cerr << line << std::endl;
    }
}

Log::~Log()
{
    if (m_file.is_open())
    {
        m_file.flush();
        m_file.close();
    }
}

std::string Log::head(char const* source)
{
    std::time_t const now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return head(local, source);
}

std::string Log::head(std::tm const& localTime, char const* source)
{
    // asctime_r into a local buffer: no shared static buffer between threads.
    char buffer[64] = {0};
    std::string const time = asctime_r(&localTime, buffer) ? buffer : "";
    std::string out = "[";
    for (char c : time)
        if (c != '\n')
            out += c;
    out += "] ";
    out += source ? source : "";
    out += " ";
    out += kVersionString;
    out += ": ";
    return out;
}

void Log::appendHead(std::string& text, char const* source)
{
    text = head(source) + text;
}

void Log::writeLine(std::string& line)
{
    if (m_file.is_open())
    {
        m_file << line << '\n';
        m_file.flush();
    }
}

void Log::emitLine(std::ostream& stream, std::string& line)
{
    std::lock_guard<std::mutex> guard(m_lock);
    stream << line << '\n';
    stream.flush();
    writeLine(line);
}

void Log::message(std::string const& text, char const* source)
{
    std::string line = text;
    appendHead(line, source);
    emitLine(m_messagesToError ? std::cerr : std::cout, line);
}

void Log::error(std::string const& text, char const* source, char const* /*file*/, int /*line*/)
{
    std::string line;
    appendHead(line, source);
    line += "ERROR ";
    line += text;
    emitLine(std::cerr, line);
}

} // namespace ZK
