/*
 * Reads, writes and hashes 16-byte IDs in the usual dashed hexadecimal form. Reading tries a
 * parser for that fixed layout first and falls back on Boost's stream reader; text that neither
 * accepts leaves the ID as it was default-constructed. Writing gives lower-case digits, with "-"
 * standing for the nil ID in attributes.
 */
#include "graph/zkID.h"

#include "foundation/zkMurmurHash.h"
#include "foundation/zkUuid.h"

#include <boost/uuid/uuid_io.hpp>

#include <algorithm>
#include <array>
#include <sstream>

namespace ZK
{

namespace
{
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // No digit has a negative value, so a caller can read two digits and test both afterwards.
    return -1;
}

// The common textual form, 32 hexadecimal digits with a dash after the 8th,
// 12th, 16th and 20th, read without a stream: descriptions hold thousands.
bool parseCanonical(std::string const& text, std::array<std::uint8_t, 16>& bytes)
{
    // 32 digits and 4 dashes make 36, so the reads below stay inside the text; characters after
    // the 36th are not looked at.
    if (text.size() < 36)
        return false;
    std::size_t at = 0;
    for (std::size_t i = 0; i < 16; ++i)
    {
        if (i == 4 || i == 6 || i == 8 || i == 10)
        {
            if (text[at++] != '-')
                return false;
        }
        int const high = hexValue(text[at++]);
        int const low = hexValue(text[at++]);
        if (high < 0 || low < 0)
            return false;
        // The first digit is the high half of the byte: "3f" gives 3 * 16 + 15 = 63.
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}
} // namespace

ID::ID(std::string const& text)
{
    if (text.empty() || text == "-")
        return;
    std::array<std::uint8_t, 16> bytes{};
    if (parseCanonical(text, bytes))
    {
        // A failed parse can leave bytes half filled, so they reach m_bytes only here, after
        // success.
        m_bytes = bytes;
        return;
    }
    std::istringstream in(text);
    boost::uuids::uuid parsed{};
    in >> parsed;
    if (in.fail())
        return;
    std::copy(parsed.begin(), parsed.end(), m_bytes.begin());
}

ID ID::random()
{
    boost::uuids::uuid const u = uuidGenerator::generate();
    ID id;
    std::copy(u.begin(), u.end(), id.m_bytes.begin());
    return id;
}

bool ID::isNil() const
{
    return std::all_of(m_bytes.begin(), m_bytes.end(), [](std::uint8_t b) { return b == 0; });
}

std::string ID::toString() const
{
    static char const digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < 16; ++i)
    {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        out += digits[m_bytes[i] >> 4];
        out += digits[m_bytes[i] & 15];
    }
    return out;
}

std::string ID::toAttributeString() const
{
    return isNil() ? std::string("-") : toString();
}

std::uint64_t ID::hash() const
{
    MurmurHash h;
    h.append(m_bytes.data(), m_bytes.size(), 1);
    return h.key64();
}

} // namespace ZK
