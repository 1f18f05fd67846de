#pragma once

#include <boost/xpressive/xpressive_fwd.hpp>

#include <memory>
#include <string>

namespace ZK
{

namespace FilePath
{

// Turns a stored path into one that can be opened here: backslashes become
// slashes, '${NAME}' environment references are expanded, then the site's
// remapping rule (QUOR_PATHMAP) is applied. Never checks that the file exists.
std::string resolve(std::string const& path);

} // namespace FilePath

// The site's path-remapping rule, read from the JSON file named by
// QUOR_PATHMAP:
//   { "linux": { "<pattern>": "<replacement>" } }   or
//   { "linux": [ "<pattern>", "<replacement>" ] }
// The pattern is an ECMAScript regular expression; the replacement may use
// '$&', '$1'... and may also be given as an array whose first element is it.
// A file that cannot be read or holds no valid rule is reported through
// ZK::Log and leaves paths unchanged.
class FilePathRemap
{
public:
    // The process-wide remapper, created on first use (thread-safe), never destroyed.
    static FilePathRemap* instance();

    // Reads the rule file named by QUOR_PATHMAP, when that is set.
    FilePathRemap();
    ~FilePathRemap();

    FilePathRemap(FilePathRemap const&) = delete;
    FilePathRemap& operator=(FilePathRemap const&) = delete;

    // Whether a rule was read.
    bool hasRule() const { return m_hasRule; }

    // Every match of the rule's pattern replaced; the path unchanged without a rule.
    std::string remap(std::string const& path) const;

private:
    void readRule(std::string const& file);

    bool m_hasRule = false;
    std::unique_ptr<boost::xpressive::sregex> m_pattern;
    std::string m_replacement;

    static FilePathRemap* m_instance;
};

} // namespace ZK
