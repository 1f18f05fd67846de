// Shared body of the host's value arrays (MIntArray, MPointArray, ...).
#pragma once

#include <algorithm>
#include <vector>

#include "MObject.h"

#include "MStatus.h"

template <typename T>
class MQuorArray
{
public:
    MQuorArray() = default;
    // Makes count copies of value: a count of 3 and a value of 5 give 5, 5, 5.
    MQuorArray(unsigned int count, T const& value = T()) : m_items(count, value) {}
    // Copies the items, so the source may go away afterwards; it must hold at least count of them.
    MQuorArray(T const source[], unsigned int count) : m_items(source, source + count) {}

    unsigned int length() const { return static_cast<unsigned int>(m_items.size()); }
    T const& operator[](unsigned int index) const { return m_items[index]; }
    // The index is not checked and must be below length. The reference may dangle once append or
    // setLength makes the vector reallocate.
    T& operator[](unsigned int index) { return m_items[index]; }
    MStatus append(T const& value)
    {
        m_items.push_back(value);
        return MStatus::kSuccess;
    }
    // Keeps the leading items: growing from 2 to 4 adds two value-initialised ones, shrinking
    // drops the tail.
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
    // Copies the items into an array of at least length() items.
    MStatus get(T array[]) const
    {
        std::copy(m_items.begin(), m_items.end(), array);
        return MStatus::kSuccess;
    }

private:
    friend struct QuorHost::Handles;
    std::vector<T> m_items;
};
