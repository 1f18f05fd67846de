// Walks the scene's dependency nodes in creation order, optionally only
// those with a function set.
#pragma once

#include <cstddef>
#include <vector>

#include "MFn.h"
#include "MObject.h"
#include "MStatus.h"

class MItDependencyNodes
{
public:
    explicit MItDependencyNodes(MFn::Type filter = MFn::kInvalid, MStatus* status = nullptr);

    bool isDone(MStatus* status = nullptr) const;
    MStatus next();
    MStatus reset();
    MObject thisNode(MStatus* status = nullptr) const;
    MObject item(MStatus* status = nullptr) const { return thisNode(status); }

private:
    MFn::Type m_filter;
    std::vector<MObject> m_nodes;   // taken when the walk starts
    std::size_t m_index = 0;
};
