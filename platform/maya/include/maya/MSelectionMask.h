#pragma once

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
        kSelectAll = 200
    };

    MSelectionMask() = default;
    MSelectionMask(SelectionType type) : m_type(type) {}
    SelectionType type() const { return m_type; }
    bool intersects(SelectionType type) const { return m_type == type || m_type == kSelectAll; }
    bool intersects(MSelectionMask const& other) const
    {
        return other.m_type == kSelectAll ? true : intersects(other.m_type);
    }

private:
    SelectionType m_type = kSelectAll;
};
