#pragma once

#include <atomic>
#include <ctime>
#include <fstream>
#include <mutex>
#include <string>

namespace ZK
{

// The process-wide logger. Messages go to standard output, errors to standard
// error, and both are appended to the file named by VOSKERIN_LOG_FILE when it
// was set (and could be opened) at the logger's creation.
//
// Every line starts with a head: "[<asctime>] <source> <version>: ".
class Log
{
public:
    // The one logger, created on first use (thread-safe) and never destroyed.
    static Log* instance();

    void message(std::string const& text, char const* source);
    // Programs whose standard output carries their answer alone (the cache
    // tool) send messages to standard error instead.
    void setMessagesToStandardError(bool toError) { m_messagesToError = toError; }
    // file and line identify the caller; they are accepted and not written.
    void error(std::string const& text, char const* source, char const* file, int line);

    // The head of a line logged now with the given source tag (exposed for the
    // few callers that format lines of their own, and for tests).
    static std::string head(char const* source);
    // The head for a given local time.
    static std::string head(std::tm const& localTime, char const* source);

    Log(Log const&) = delete;
    Log& operator=(Log const&) = delete;

private:
    Log();
    ~Log();

    void appendHead(std::string& text, char const* source);
    void writeLine(std::string& line);
    void emitLine(std::ostream& stream, std::string& line);

    std::ofstream m_file;
    std::atomic<bool> m_messagesToError{false};
    std::mutex m_lock;   // serialises writes so that each line reaches each channel whole

    static Log* m_instance;
};

} // namespace ZK

// Convenience forms used throughout the code base; the product word is "Quor".
#define ZK_LOG_MESSAGE(text) ::ZK::Log::instance()->message((text), "Quor")
#define ZK_LOG_ERROR(text) ::ZK::Log::instance()->error((text), "Quor", __FILE__, __LINE__)
