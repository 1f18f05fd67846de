#pragma once

#include "MSelectionList.h"
#include "MStatus.h"

// The selection with soft-selection weights: its components carry each
// element's influence (MFnSingleIndexedComponent::weight).
class MRichSelection
{
public:
    MStatus getSelection(MSelectionList& selection) const;
    MStatus setSelection(MSelectionList const& selection);
    MStatus clear();

private:
    MSelectionList m_selection;
};
