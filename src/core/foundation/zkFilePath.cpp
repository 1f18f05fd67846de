#include "foundation/zkFilePath.h"

#include "foundation/zkLog.h"
#include "foundation/zkString.h"
#include "foundation/zkUtils.h"

#include <boost/xpressive/xpressive_dynamic.hpp>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>

namespace ZK
{

namespace FilePath
{

std::string resolve(std::string const& path)
{
    std::string result = path;
    std::replace(result.begin(), result.end(), '\\', '/');
    result = String::expandEnvironmentVariables(result);
    return FilePathRemap::instance()->remap(result);
}

} // namespace FilePath

namespace
{

// The replacement of a rule: a string, or an array whose first element is one.
rapidjson::Value const* replacementValue(rapidjson::Value const& value)
{
    if (value.IsString())
        return &value;
    if (value.IsArray() && !value.Empty() && value[0].IsString())
        return &value[0];
    return nullptr;
}

// The whole file; false when it cannot be opened or read (a directory opens
// but cannot be read), with the system's error number in error.
bool readFile(std::string const& file, std::string& content, int& error)
{
    try
    {
        errno = 0;
        std::ifstream in(file, std::ios::in | std::ios::binary);
        if (!in.is_open())
        {
            error = errno;
            return false;
        }
        content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        error = errno;
        return !in.bad();
    }
    catch (std::exception const&)
    {
        error = errno;
        return false;
    }
}

// What is wrong with the group references of a replacement for a pattern of
// `groups` groups, or empty when nothing is: '$1'... must name a group of the
// pattern ('$$' is a dollar sign, '$&' the whole match), and a backslash
// before a digit is not a reference here (as it is in sed or Perl).
std::string replacementProblem(std::string const& replacement, std::size_t groups)
{
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (std::size_t i = 0; i < replacement.size(); ++i)
    {
        char const c = replacement[i];
        if (c == '\\' && i + 1 < replacement.size() && digit(replacement[i + 1]))
            return std::string("the replacement writes a group as \\") + replacement[i + 1] +
                   ", which stays as it is: write $" + replacement[i + 1];
        if (c != '$' || i + 1 >= replacement.size())
            continue;
        char const next = replacement[i + 1];
        if (next == '$')
        {
            ++i;
            continue;
        }
        if (!digit(next) || next == '0')
            continue;
        // Two digits when they name a group, as in ECMAScript.
        std::size_t group = static_cast<std::size_t>(next - '0');
        if (i + 2 < replacement.size() && digit(replacement[i + 2]) &&
            group * 10 + static_cast<std::size_t>(replacement[i + 2] - '0') <= groups)
            group = group * 10 + static_cast<std::size_t>(replacement[i + 2] - '0');
        if (group > groups)
            return "the replacement refers to group $" + std::to_string(group) + " but the pattern has " +
                   (groups == 0 ? std::string("no group") :
                    groups == 1 ? std::string("one group") : std::to_string(groups) + " groups");
    }
    return std::string();
}

std::string text(rapidjson::Value const& value)
{
    return std::string(value.GetString(), value.GetStringLength());
}

} // namespace

FilePathRemap* FilePathRemap::m_instance = nullptr;

FilePathRemap* FilePathRemap::instance()
{
    // Initialised exactly once, also when the first calls come from several
    // threads at once; kept for the whole process.
    static FilePathRemap* const remapper = [] {
        m_instance = new FilePathRemap();
        return m_instance;
    }();
    return remapper;
}

FilePathRemap::FilePathRemap()
{
    char const* file = std::getenv("QUOR_PATHMAP");
    if (!file)
        return;
    readRule(file);
}

FilePathRemap::~FilePathRemap() = default;

void FilePathRemap::readRule(std::string const& file)
{
    std::string const failure = "Unable to apply path mapping, ";

    std::string content;
    int error = 0;
    if (!readFile(file, content, error))
    {
        ZK_LOG_ERROR(failure + "could not open " + file + " for reading: " + systemReason(error));
        return;
    }

    // Iterative parsing: the same grammar and errors as the default parser,
    // without recursion, so deeply nested input cannot exhaust the stack.
    rapidjson::Document document;
    document.Parse<rapidjson::kParseIterativeFlag>(content.data(), content.size());
    if (document.HasParseError())
    {
        ZK_LOG_ERROR(failure + "error parsing " + file + "  : " +
                     rapidjson::GetParseError_En(document.GetParseError()));
        return;
    }

    auto invalid = [&](std::string const& reason) {
        ZK_LOG_ERROR(failure + "invalid rule in " + file + "  : " + reason);
    };

    if (!document.IsObject())
        return invalid("the root is not an object");
    // A file that has no rule for this system would leave every path as it
    // is, and the files it was meant to find missing.
    auto const entry = document.FindMember("linux");
    if (entry == document.MemberEnd())
        return invalid("no \"linux\" member, which holds the rule for this system");
    rapidjson::Value const& rule = entry->value;

    rapidjson::Value const* pattern = nullptr;
    rapidjson::Value const* replacement = nullptr;
    if (rule.IsObject())
    {
        if (rule.MemberBegin() == rule.MemberEnd())
            return;
        pattern = &rule.MemberBegin()->name;
        replacement = replacementValue(rule.MemberBegin()->value);
    }
    else if (rule.IsArray())
    {
        if (rule.Empty())
            return;
        if (rule.Size() < 2)
            return invalid("\"linux\" holds a pattern without a replacement");
        if (!rule[0].IsString())
            return invalid("the pattern is not a string");
        pattern = &rule[0];
        replacement = replacementValue(rule[1]);
    }
    else
    {
        return invalid("\"linux\" is neither an object nor an array");
    }
    if (!replacement)
        return invalid("the replacement is not a string");

    try
    {
        m_pattern = std::make_unique<boost::xpressive::sregex>(
            boost::xpressive::sregex::compile(text(*pattern)));
    }
    catch (std::exception const& e)
    {
        m_pattern.reset();
        return invalid("invalid regular expression '" + text(*pattern) + "': " + e.what());
    }
    std::string const problem = replacementProblem(text(*replacement), m_pattern->mark_count());
    if (!problem.empty())
    {
        m_pattern.reset();
        return invalid(problem);
    }
    m_replacement = text(*replacement);
    m_hasRule = true;
}

std::string FilePathRemap::remap(std::string const& path) const
{
    if (!m_hasRule)
        return path;
    try
    {
        return boost::xpressive::regex_replace(path, *m_pattern, m_replacement);
    }
    catch (std::exception const& e)
    {
        ZK_LOG_ERROR("Unable to apply path mapping to " + path + ": " + e.what());
    }
    return path;
}

} // namespace ZK
