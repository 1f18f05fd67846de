/*
 * Keeps a growable list of strings in a std::vector, with unsigned indices and MStatus answers in
 * the host's style.
 */
#pragma once

#include <vector>

#include "MString.h"
#include "MStatus.h"

class MStringArray
{
public:
    MStringArray() = default;
    MStringArray(unsigned int count, MString const& value) : m_items(count, value) {}

    unsigned int length() const { return static_cast<unsigned int>(m_items.size()); }
    /* The index is not checked: it must be below length(). */
    MString const& operator[](unsigned int index) const { return m_items[index]; }
    MString& operator[](unsigned int index) { return m_items[index]; }
    MStatus append(MString const& value)
    {
        m_items.push_back(value);
        return MStatus::kSuccess;
    }
    MStatus clear()
    {
        m_items.clear();
        return MStatus::kSuccess;
    }
    MStatus setLength(unsigned int length)
    {
        /* Growing appends empty strings; shrinking drops items from the end. */
        m_items.resize(length);
        return MStatus::kSuccess;
    }
    int indexOf(MString const& value) const
    {
        /* With duplicates the lowest index wins: "b" in {a, b, b} gives 1. */
        for (std::size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i] == value)
                return static_cast<int>(i);
        return -1;
    }

private:
    std::vector<MString> m_items;
};
