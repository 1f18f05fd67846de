/*
 * Reads, prints, draws and hashes 16-byte identifiers, all through one byte array that starts at
 * zero, so a parse that gives up leaves the nil ID.
 */
#include "foundation/zkID.h"

#include "foundation/zkMurmurHash.h"
#include "foundation/zkUuid.h"

#include <boost/uuid/uuid_io.hpp>

#include <algorithm>
#include <sstream>

namespace ZK
{

ID::ID(std::string const& text)
{
    // Nil is written as "-" by toAttributeString, so that text reads back as nil.
    if (text.empty() || text == "-")
        return;
    // Stored IDs have the canonical form: read it without a stream.
    boost::uuids::uuid canonical{};
    if (parseCanonicalUuid(text, canonical))
    {
        std::copy(canonical.begin(), canonical.end(), m_bytes.begin());
        return;
    }
    std::istringstream in(text);
    boost::uuids::uuid parsed{};
    in >> parsed;
    if (in.fail())
        return;
    // Copied only after the stream succeeded, so partly read text never reaches the ID.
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
        // Hyphens before these bytes give groups of 8, 4, 4, 4 and 12 digits, 36 characters in
        // all.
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
    // Sixteen bytes make exactly one hash block, fed to a fresh state, so equal IDs get equal
    // keys.
    h.append(m_bytes.data(), m_bytes.size(), 1);
    return h.key64();
}

} // namespace ZK
