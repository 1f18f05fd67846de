/*
 * Parses canonical UUID text pair by pair into bytes, and defines the per-thread generator
 * storage.
 */
#include "foundation/zkUuid.h"

namespace ZK
{

tbb::enumerable_thread_specific<boost::uuids::random_generator_pure> uuidGenerator::m_oRandomGen;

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
    return -1;
}

} // namespace

bool parseCanonicalUuid(std::string const& text, boost::uuids::uuid& uuid)
{
    // The fixed length also keeps text[i + 1] in range: the last pair starts at 34.
    if (text.size() != 36)
        return false;
    // Filled separately so that a failure halfway leaves the caller's uuid unchanged.
    boost::uuids::uuid parsed{};
    std::size_t byte = 0;
    for (std::size_t i = 0; i < 36;)
    {
        if (i == 8 || i == 13 || i == 18 || i == 23)
        {
            if (text[i] != '-')
                return false;
            ++i;
            continue;
        }
        int const hi = hexValue(text[i]);
        int const lo = hexValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        // The first digit is the high half: "f0" gives 15 * 16 + 0 = 240.
        parsed.data[byte++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    uuid = parsed;
    return true;
}

} // namespace ZK
