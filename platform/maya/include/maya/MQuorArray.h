// Shared body of the host's value arrays (MIntArray, MPointArray, ...).
#pragma once

#include <vector>

#include "MStatus.h"

template <typename T>
class MQuorArray
{
public:
    MQuorArray() = default;
    MQuorArray(unsigned int count, T const& value = T()) : m_items(count, value) {}

    unsigned int length() const { return static_cast<unsigned int>(m_items.size()); }
    T const& operator[](unsigned int index) const { return m_items[index]; }
    T& operator[](unsigned int index) { return m_items[index]; }
    MStatus append(T const& value)
    {
        m_items.push_back(value);
        return MStatus::kSuccess;
    }
    MStatus setLength(unsigned int length)
    {
        m_items.resize(length);
        return MStatus::kSuccess;
    }
    MStatus clear()
    {
        m_items.clear();
        return MStatus::kSuccess;
    }
    T const* data() const { return m_items.data(); }

    std::vector<T> m_items;
};
