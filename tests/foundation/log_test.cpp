// Logger: the line head byte for byte, the channels each kind of line reaches,
// the log file (appended to, or the one complaint when it cannot be opened)
// and whole lines under concurrent logging. The logger reads
// VOSKERIN_LOG_FILE once per process, so those cases run in a child process.
#include "child_process.h"

#include "foundation/zkLog.h"

#include <boost/xpressive/xpressive_dynamic.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// "[<asctime text>] " as the C library writes it, without its newline.
std::string const kTime =
    R"(\[(?:Mon|Tue|Wed|Thu|Fri|Sat|Sun) (?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) )"
    R"([ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\] )";
// The dots are escaped to match only themselves. This and the constants built from it are regular
// expressions, to be joined into longer ones and not compared as plain text.
std::string const kQuor = kTime + R"(Quor 5\.2\.4: )";

// std::tm counts years from 1900 and months from 0, so December 2026 is stored as 126 and 11. The
// weekday, with 0 for Sunday, is not worked out from the date: the caller has to pass the right
// one.
std::tm makeTime(int year, int month, int day, int weekday, int hour, int minute, int second)
{
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_wday = weekday;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return time;
}

// regex_match has to cover the whole text, so a line too many or too few fails where a search
// would still succeed.
bool matches(std::string const& text, std::string const& pattern)
{
    return boost::xpressive::regex_match(text, boost::xpressive::sregex::compile(pattern));
}

// getline removes the newlines and gives no empty entry after the last one: "a\nb\n" yields two
// lines.
std::vector<std::string> lines(std::string const& text)
{
    std::vector<std::string> out;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        out.push_back(line);
    return out;
}

// What the "log" scenario writes to each channel.
std::string const kMessages = kQuor + "hello\n" + kQuor + "two\nlines\n";
std::string const kErrors = kQuor + "ERROR abc\n";
// The file receives both kinds of line in the order of the calls, so the error stands between the
// two messages. A line break inside a message starts no new head.
std::string const kFileLines = kQuor + "hello\n" + kQuor + "ERROR abc\n" + kQuor + "two\nlines\n";

} // namespace

TEST(Log, HeadOfAGivenTime)
{
    struct Case
    {
        std::tm time;
        char const* source;
        char const* expected;
    };
    Case const cases[] = {
        {makeTime(2026, 12, 16, 3, 10, 5, 27), "Quor", "[Wed Dec 16 10:05:27 2026] Quor 5.2.4: "},
        // A one-digit day is right-aligned in two places after one blank.
        {makeTime(2026, 12, 6, 0, 8, 0, 0), "Voskerin Log System",
         "[Sun Dec  6 08:00:00 2026] Voskerin Log System 5.2.4: "},
        {makeTime(2027, 1, 1, 5, 23, 59, 59), "Quor", "[Fri Jan  1 23:59:59 2027] Quor 5.2.4: "},
    };
    for (auto const& c : cases)
        EXPECT_EQ(ZK::Log::head(c.time, c.source), c.expected);
}

TEST(Log, HeadOfNowHasTheAsctimeForm)
{
    EXPECT_TRUE(matches(ZK::Log::head("Quor"), kQuor)) << ZK::Log::head("Quor");
}

TEST(Log, WithoutLogFileMessagesGoToStdoutAndErrorsToStderr)
{
    // With nothing given, runChild also drops a VOSKERIN_LOG_FILE inherited from the caller's
    // shell, so the result does not depend on where the tests are run.
    auto const result = QuorTest::runChild("log", {});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Texts are written unchanged, newlines included; file and line never show.
    EXPECT_TRUE(matches(result.out, kMessages)) << result.out;
    EXPECT_TRUE(matches(result.err, kErrors)) << result.err;
    for (auto const* channel : {&result.out, &result.err})
    {
        EXPECT_EQ(channel->find("secret_source_file"), std::string::npos);
        EXPECT_EQ(channel->find("4242"), std::string::npos);
    }
}

TEST(Log, AppendsToAnExistingLogFile)
{
    std::string const dir = QuorTest::makeTempDir();
    std::string const path = dir + "/quor.log";
    QuorTest::writeFile(path, "earlier line\n");

    auto const result = QuorTest::runChild("log", {{"VOSKERIN_LOG_FILE", path}});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The log file is an additional channel: both standard streams still carry what they carry
    // without it.
    EXPECT_TRUE(matches(result.out, kMessages)) << result.out;
    EXPECT_TRUE(matches(result.err, kErrors)) << result.err;
    std::string const content = QuorTest::readFile(path);
    EXPECT_TRUE(matches(content, "earlier line\n" + kFileLines)) << content;
    EXPECT_EQ(content.find("secret_source_file"), std::string::npos);

    // A second process adds after the first one's lines.
    ASSERT_EQ(QuorTest::runChild("log", {{"VOSKERIN_LOG_FILE", path}}).exitCode, 0);
    EXPECT_TRUE(matches(QuorTest::readFile(path), "earlier line\n" + kFileLines + kFileLines));
    std::filesystem::remove_all(dir);
}

TEST(Log, CreatesAMissingLogFile)
{
    std::string const dir = QuorTest::makeTempDir();
    std::string const path = dir + "/new.log";
    auto const result = QuorTest::runChild("log", {{"VOSKERIN_LOG_FILE", path}});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(matches(QuorTest::readFile(path), kFileLines));
    std::filesystem::remove_all(dir);
}

TEST(Log, UnopenableLogFileIsReportedOnceAndLoggingGoesOn)
{
    std::string const dir = QuorTest::makeTempDir();
    // The first path lies in a directory that does not exist. The second sets the variable to
    // nothing, which counts as a file that cannot be opened and not as an unset variable.
    for (std::string const& path : {dir + "/missing/dir/quor.log", std::string()})
    {
        SCOPED_TRACE("VOSKERIN_LOG_FILE='" + path + "'");
        auto const result = QuorTest::runChild("log", {{"VOSKERIN_LOG_FILE", path}});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(matches(result.out, kMessages)) << result.out;
        auto const errorLines = lines(result.err);
        // One complaint and the scenario's own error. The scenario logs three times, so a
        // complaint for each call would give more lines.
        ASSERT_EQ(errorLines.size(), 2u) << result.err;
        // The system's reason follows the path, also for an empty value.
        EXPECT_EQ(errorLines[0].substr(errorLines[0].find(']')),
                  "] Voskerin Log System 5.2.4: ERROR Can't open log file " + path + ": No such file or directory");
        // The comparison above cut off the time, which changes from run to run, so its form is
        // checked here. lines() removed the newlines that the patterns end in, hence the added
        // "\n".
        EXPECT_TRUE(matches(errorLines[0] + "\n", kTime + ".*\n"));
        EXPECT_TRUE(matches(errorLines[1] + "\n", kErrors));
    }
    // Missing directories must not be created for the log file.
    EXPECT_FALSE(std::filesystem::exists(dir + "/missing"));
    std::filesystem::remove_all(dir);
}

TEST(Log, ConcurrentLinesStayWhole)
{
    std::string const dir = QuorTest::makeTempDir();
    std::string const path = dir + "/quor.log";
    auto const result = QuorTest::runChild("log-concurrent", {{"VOSKERIN_LOG_FILE", path}});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    // The groups inside kQuor do not capture, so group 2 is the ERROR mark and group 3 the text. A
    // line mixed from two threads does not fit the pattern.
    auto const line = boost::xpressive::sregex::compile("(" + kQuor + ")(ERROR )?(t[0-9] i[0-9]+ x{120})");
    // ASSERT_TRUE returns from this lambda only, so a broken line in one channel does not keep the
    // others from being checked.
    auto check = [&](std::string const& text, bool messages, bool errors) {
        std::map<std::string, int> seen;   // text -> 1 per message, 2 per error
        for (auto const& l : lines(text))
        {
            boost::xpressive::smatch match;
            ASSERT_TRUE(boost::xpressive::regex_match(l, match, line)) << l;
            bool const isError = match[2].matched;
            EXPECT_TRUE(isError ? errors : messages) << l;
            // The sum tells which lines arrived for a text: 1 on standard output, 2 on standard
            // error and 1 + 2 = 3 in the file. A text whose error line is lost from the file stops
            // at 1.
            seen[match[3].str()] += isError ? 2 : 1;
        }
        // 8 threads with 200 texts each make 1600 keys; a text missing altogether would show only
        // here, since the loop below visits just those that were seen.
        EXPECT_EQ(seen.size(), 8u * 200u);
        for (auto const& entry : seen)
            EXPECT_EQ(entry.second, (messages ? 1 : 0) + (errors ? 2 : 0)) << entry.first;
    };
    check(result.out, true, false);
    check(result.err, false, true);
    check(QuorTest::readFile(path), true, true);
    std::filesystem::remove_all(dir);
}
