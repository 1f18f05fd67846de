// Walks the items of a selection list, optionally only those of one type.
#pragma once

#include "MDagPath.h"
#include "MFn.h"
#include "MObject.h"
#include "MSelectionList.h"
#include "MStatus.h"

class MItSelectionList
{
public:
    explicit MItSelectionList(MSelectionList const& list, MFn::Type filter = MFn::kInvalid,
                              MStatus* status = nullptr);

    bool isDone(MStatus* status = nullptr) const;
    MStatus next();
    MStatus reset();
    MStatus getDependNode(MObject& node) const;
    MStatus getDagPath(MDagPath& path) const;

private:
    void skip();

    MSelectionList m_list;
    MFn::Type m_filter = MFn::kInvalid;
    unsigned int m_index = 0;
};
