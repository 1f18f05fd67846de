/*
 * Holds string key/value pairs and converts them to and from one flat text, such as a=1;b=2.
 * Entries added through set cannot contain either separator, so serialize needs no escaping.
 * deserialize fills m_entries directly, without the checks of set.
 */
#include "alembic/MetaData.h"

namespace Alembic {
namespace Abc {

void MetaData::set(const std::string& key, const std::string& value)
{
    if (key.empty() || key.find_first_of(";=") != std::string::npos ||
        value.find_first_of(";=") != std::string::npos)
        Util::throwException("Invalid metadata entry \"" + key + "=" + value +
                             "\": keys and values may not contain ';' or '='");
    // An empty value removes the key, so append deletes an entry here when the other side holds
    // the same key with an empty value.
    if (value.empty())
        m_entries.erase(key);
    else
        m_entries[key] = value;
}

void MetaData::setUnique(const std::string& key, const std::string& value)
{
    if (!has(key))
        set(key, value);
}

std::string MetaData::get(const std::string& key) const
{
    auto it = m_entries.find(key);
    return it == m_entries.end() ? std::string() : it->second;
}

void MetaData::appendOnlyUnique(const MetaData& other)
{
    for (const auto& e : other)
        setUnique(e.first, e.second);
}

void MetaData::append(const MetaData& other)
{
    for (const auto& e : other)
        set(e.first, e.second);
}

std::string MetaData::serialize() const
{
    std::string out;
    for (const auto& e : m_entries)
    {
        if (!out.empty())
            out += ';';
        out += e.first;
        out += '=';
        out += e.second;
    }
    return out;
}

void MetaData::deserialize(const std::string& text)
{
    m_entries.clear();
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        // The first '=' splits the pair: a=b=c gives key a and value b=c. A segment without '='
        // ends the parse and keeps the entries read so far.
        const size_t eq = text.find('=', start);
        if (eq == std::string::npos || eq >= end)
            break;
        std::string key = text.substr(start, eq - start);
        // Of duplicate keys the first one wins, and a pair with an empty key is skipped.
        if (!key.empty() && !m_entries.count(key))
            m_entries.emplace(std::move(key), text.substr(eq + 1, end - eq - 1));
        start = end + 1;
    }
}

}  // namespace Abc
}  // namespace Alembic
