#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace ZK
{

// The 16-byte identifier (UUID layout) that names every element of a graph
// description. All zero is the nil ID.
class ID
{
public:
    ID() = default;
    // Parses the 36-character text form; "-", empty or malformed text gives nil.
    explicit ID(std::string const& text);

    // A fresh random version-4 ID.
    static ID random();

    bool isNil() const;
    // 36 characters, lower-case; the nil ID also prints in that form.
    std::string toString() const;
    // The form written to "id" and "value" attributes: "-" for nil.
    std::string toAttributeString() const;

    std::uint64_t hash() const;

    std::array<std::uint8_t, 16> const& bytes() const { return m_bytes; }
    std::array<std::uint8_t, 16>& bytes() { return m_bytes; }

    bool operator==(ID const& other) const { return m_bytes == other.m_bytes; }
    bool operator!=(ID const& other) const { return m_bytes != other.m_bytes; }
    bool operator<(ID const& other) const { return m_bytes < other.m_bytes; }

private:
    std::array<std::uint8_t, 16> m_bytes{};
};

} // namespace ZK

template <>
struct std::hash<ZK::ID>
{
    std::size_t operator()(ZK::ID const& id) const noexcept { return static_cast<std::size_t>(id.hash()); }
};
