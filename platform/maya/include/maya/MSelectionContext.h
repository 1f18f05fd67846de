// What a drawing is asked to pick at: whole objects or their components.
#pragma once

class MSelectionContext
{
public:
    enum SelectionLevel
    {
        kNone = 0,
        kObject,
        kComponent
    };

    SelectionLevel selectionLevel() const { return m_level; }
    void setSelectionLevel(SelectionLevel level) { m_level = level; }

private:
    SelectionLevel m_level = kObject;
};
