// A node's universally unique identifier.
#pragma once

#include "MString.h"

class MUuid
{
public:
    MUuid() = default;
    explicit MUuid(MString const& text) : m_text(text) {}

    // 36 lower-case hexadecimal characters in groups of 8-4-4-4-12; empty when invalid.
    MString asString() const { return m_text; }
    bool valid() const { return m_text.length() == 36; }

private:
    MString m_text;
};
