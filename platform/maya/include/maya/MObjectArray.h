/*
 * Keeps handles in a growing vector, where append and clear report success whenever they return.
 */
#pragma once

#include <vector>

#include "MObject.h"
#include "MStatus.h"

class MObjectArray
{
public:
    unsigned int length() const { return static_cast<unsigned int>(m_items.size()); }
    /* The index is unchecked and must be below length(); a reference obtained here may dangle
       after append or clear. */
    MObject const& operator[](unsigned int index) const { return m_items[index]; }
    MObject& operator[](unsigned int index) { return m_items[index]; }
    MStatus append(MObject const& value)
    {
        m_items.push_back(value);
        return MStatus::kSuccess;
    }
    MStatus clear()
    {
        m_items.clear();
        return MStatus::kSuccess;
    }

private:
    std::vector<MObject> m_items;
};
