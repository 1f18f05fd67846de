// Object sets.
#pragma once

#include "MFnDependencyNode.h"
#include "MSelectionList.h"

class MFnSet : public MFnDependencyNode
{
public:
    enum Restriction
    {
        kNone,
        kVerticesOnly,
        kEdgesOnly,
        kFacetsOnly,
        kEditPointsOnly,
        kRenderableOnly
    };

    MFnSet() = default;
    MFnSet(MObject const& object, MStatus* status = nullptr);
    MFn::Type type() const override { return MFn::kSet; }

    // A new set holding the members.
    MObject create(MSelectionList const& members, Restriction restriction = kNone, bool isLayer = false,
                   MStatus* status = nullptr);
    // The members in the order they were added; flattening lists the same here.
    MStatus getMembers(MSelectionList& members, bool flatten) const;
    MStatus addMember(MObject const& member);
    // What kind of members the set is restricted to (given at creation).
    Restriction restriction(MStatus* status = nullptr) const;
    MStatus removeMember(MObject const& member);
};
