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

    // A new set holding the members; isLayer sets its "isLayer" plug.
    MObject create(MSelectionList const& members, Restriction restriction = kNone, bool isLayer = false,
                   MStatus* status = nullptr);
    // The members in the order they were added: whole nodes, and meshes with
    // their member faces or vertices as a component. Flattening lists the
    // same here.
    MStatus getMembers(MSelectionList& members, bool flatten) const;
    // A set restricted to faces (vertices) takes a whole mesh, or the
    // transform of one, as all its faces (vertices) and refuses other
    // components; components of a mesh already in the set join its earlier
    // ones. Each change tells the set's members-modified callbacks.
    MStatus addMember(MObject const& member);
    MStatus addMember(MDagPath const& path, MObject const& component = MObject::kNullObj);
    MStatus addMembers(MSelectionList const& members);
    // What kind of members the set is restricted to (given at creation).
    Restriction restriction(MStatus* status = nullptr) const;
    MStatus removeMember(MObject const& member);
    // Removes the components (a null component: the whole member).
    MStatus removeMember(MDagPath const& path, MObject const& component = MObject::kNullObj);
    MStatus removeMembers(MSelectionList const& members);
    // A whole node among the members (components of it do not count).
    bool isMember(MObject const& object, MStatus* status = nullptr) const;
};
