// Attribute reading shared by the plug-in's shape nodes: typed getters that
// look a plug up by name on the owning node.
#pragma once

#include <maya/MObject.h>
#include <maya/MString.h>

class MPxNode;

class zkQuorMayaSurfaceShape
{
public:
    explicit zkQuorMayaSurfaceShape(MPxNode* owner) : m_owner(owner) {}

    MObject getThisObject() const;

    // A name the node does not have shows an error on the host and gives the fallback.
    bool getMayaBoolAttribute(MString const& name) const;
    short getMayaEnumAttribute(MString const& name) const;
    int getMayaIntAttribute(MString const& name) const;
    float getMayaFloatAttribute(MString const& name) const;
    MString getMayaStringAttribute(MString const& name) const;

protected:
    MPxNode* m_owner;
};
