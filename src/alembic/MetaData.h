#pragma once
// Key/value metadata of archives, objects and properties, kept sorted by key
// and serialised as "key=value" entries joined by ';'.

#include "alembic/Util.h"

#include <map>

namespace Alembic {
namespace Abc {

class MetaData
{
public:
    using const_iterator = std::map<std::string, std::string>::const_iterator;

    MetaData() = default;

    // Sets a value; keys and values may not contain ';' or '=' (the format
    // has no escaping), otherwise an Exception is thrown. An empty value
    // removes the key, as it would not survive serialisation.
    void set(const std::string& key, const std::string& value);
    // Sets only when the key is not there yet.
    void setUnique(const std::string& key, const std::string& value);
    // The value, or the empty string.
    std::string get(const std::string& key) const;
    bool has(const std::string& key) const { return m_entries.count(key) != 0; }
    bool empty() const { return m_entries.empty(); }
    size_t size() const { return m_entries.size(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    // Every entry of `other` that this one lacks.
    void appendOnlyUnique(const MetaData& other);
    // Every entry of `other`, replacing existing ones.
    void append(const MetaData& other);

    std::string serialize() const;
    // Parses the serialised form the way readers of the format do: an entry
    // without '=' ends the parse, and a repeated key keeps its first value.
    void deserialize(const std::string& text);

    bool operator==(const MetaData& o) const { return m_entries == o.m_entries; }
    bool operator!=(const MetaData& o) const { return !(*this == o); }

private:
    std::map<std::string, std::string> m_entries;
};

}  // namespace Abc
}  // namespace Alembic
