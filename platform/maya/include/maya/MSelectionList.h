#pragma once

#include <vector>

#include "MDagPath.h"
#include "MObject.h"
#include "MPlug.h"
#include "MStatus.h"
#include "MStringArray.h"

class MSelectionList
{
public:
    MSelectionList() = default;

    // A node name, "node.attribute" or a DAG path; fails for unknown names.
    MStatus add(MString const& name);
    MStatus add(MObject const& node);
    MStatus add(MDagPath const& path);
    MStatus add(MPlug const& plug);
    // A DAG path with a component of it (a whole object when the component is null).
    MStatus add(MDagPath const& path, MObject const& component, bool mergeWithExisting = false);
    MStatus remove(unsigned int index);
    MStatus clear();
    unsigned int length(MStatus* status = nullptr) const { return static_cast<unsigned int>(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }
    MStatus getDependNode(unsigned int index, MObject& node) const;
    MStatus getDagPath(unsigned int index, MDagPath& path) const;
    MStatus getDagPath(unsigned int index, MDagPath& path, MObject& component) const;
    MStatus getPlug(unsigned int index, MPlug& plug) const;
    MStatus getSelectionStrings(MStringArray& names) const;
    bool hasItem(MObject const& node) const;

    struct Item
    {
        MObject node;
        MPlug plug;   // null for a whole node
        MObject component;   // null for a whole node
    };

private:
    friend struct QuorHost::Handles;
    std::vector<Item> m_items;
};
