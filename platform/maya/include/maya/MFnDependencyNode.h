/*
 * Reads and edits a dependency node: its identity, its attributes and the plugs on them.
 * Attributes come back as MObject, which the second findPlug overload turns into a plug on this
 * node, so a loop over attributeCount() and attribute(index) can reach plugs without going through
 * names.
 */
#pragma once

#include "MFnBase.h"
#include "MUuid.h"
#include "MPlug.h"
#include "MString.h"
#include "MTypeId.h"

class MPlugArray;
class MPxNode;

class MFnDependencyNode : public MFnBase
{
public:
    MFnDependencyNode() = default;
    MFnDependencyNode(MObject const& node, MStatus* status = nullptr);
    MFn::Type type() const override { return MFn::kDependencyNode; }

    MString name(MStatus* status = nullptr) const;
    /* The flag stands before status: setName(name, &status) still compiles, but the pointer
       converts to createNamespace = true and status is left unwritten. Pass all three arguments to
       get the status. */
    MString setName(MString const& name, bool createNamespace = false, MStatus* status = nullptr);
    MString typeName(MStatus* status = nullptr) const;
    MTypeId typeId(MStatus* status = nullptr) const;
    MPxNode* userNode(MStatus* status = nullptr) const;
    MUuid uuid(MStatus* status = nullptr) const;

    unsigned int attributeCount(MStatus* status = nullptr) const;
    MObject attribute(unsigned int index, MStatus* status = nullptr) const;
    MObject attribute(MString const& name, MStatus* status = nullptr) const;
    bool hasAttribute(MString const& name, MStatus* status = nullptr) const;
    MStatus addAttribute(MObject const& attribute);
    MStatus removeAttribute(MObject const& attribute);

    MPlug findPlug(MString const& name, bool wantNetworkedPlug, MStatus* status = nullptr) const;
    MPlug findPlug(MObject const& attribute, bool wantNetworkedPlug, MStatus* status = nullptr) const;
    MStatus getConnections(MPlugArray& plugs) const;
};
