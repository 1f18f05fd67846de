/*
 * Wraps the number that identifies a type.
 */
#pragma once

class MTypeId
{
public:
    MTypeId() = default;
    explicit MTypeId(unsigned int id) : m_id(id) {}
    /* The id fills the low 8 bits under the prefix: 0x1234 and 0x56 give 0x123456. */
    MTypeId(unsigned int prefix, unsigned int id) : m_id((prefix << 8) | (id & 0xff)) {}

    unsigned int id() const { return m_id; }
    bool operator==(MTypeId const& other) const { return m_id == other.m_id; }
    bool operator!=(MTypeId const& other) const { return m_id != other.m_id; }

private:
    unsigned int m_id = 0;
};
