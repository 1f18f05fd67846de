/*
 * Tests whether two selection masks have a type in common. A mask is a main type plus a list of
 * added ones, and kSelectAll as the main type on either side matches everything.
 */
#pragma once

#include <vector>

class MSelectionMask
{
public:
    enum SelectionType
    {
        kSelectHandles = 0,
        kSelectMeshes = 12,
        kSelectNurbsCurves = 9,
        kSelectHairSystems = 78,
        kSelectSurfaces = 27,
        kSelectCVs = 30,
        kSelectMeshVerts = 31,
        kSelectPointsForGravity = 72,
        kSelectAll = 200
    };

    MSelectionMask() = default;
    MSelectionMask(SelectionType type) : m_type(type) {}
    SelectionType type() const { return m_type; }
    bool intersects(SelectionType type) const
    {
        if (m_type == type || m_type == kSelectAll)
            return true;
        for (SelectionType added : m_added)
            if (added == type)
                return true;
        return false;
    }
    // Tries each type of the other mask against this one. With kSelectMeshVerts here and
    // kSelectCVs plus an added kSelectMeshVerts there, the first test fails and the loop finds the
    // match.
    bool intersects(MSelectionMask const& other) const
    {
        if (other.m_type == kSelectAll || intersects(other.m_type))
            return true;
        for (SelectionType added : other.m_added)
            if (intersects(added))
                return true;
        return false;
    }
    // A mask of several types.
    void addMask(SelectionType type) { m_added.push_back(type); }

private:
    // A default mask matches every type, so adding types to it narrows nothing.
    SelectionType m_type = kSelectAll;
    std::vector<SelectionType> m_added;
};
