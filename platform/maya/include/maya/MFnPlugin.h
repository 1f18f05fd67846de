/*
 * Registers what a plug-in adds to the host (nodes, shapes, data types, commands and context
 * commands) and removes it again. The host calls back through the creator functions passed here to
 * make instances, so those functions must stay loaded until the matching deregister call. Nodes
 * and data types are removed by type id, commands by name, so unloading needs the same ids and
 * names as loading.
 */
#pragma once

#include "MFnBase.h"
#include "MPxData.h"
#include "MPxNode.h"
#include "MString.h"
#include "MTypeId.h"
#include "MTypes.h"

class MFnPlugin : public MFnBase
{
public:
    MFnPlugin() = default;
    // Takes the object by non-const reference, so it needs a named MObject, such as the one the
    // plug-in's entry points receive; a temporary does not bind.
    MFnPlugin(MObject& object, char const* vendor = "Unknown", char const* version = "Unknown",
              char const* requiredApiVersion = "Any", MStatus* status = nullptr);
    MFn::Type type() const override { return MFn::kPlugin; }

    MString vendor(MStatus* status = nullptr) const;
    MString version(MStatus* status = nullptr) const;
    MString apiVersion(MStatus* status = nullptr) const;
    MString name(MStatus* status = nullptr) const;
    MString loadPath(MStatus* status = nullptr) const;

    MStatus registerNode(MString const& typeName, MTypeId const& typeId, MCreatorFunction creatorFunction,
                         MInitializeFunction initFunction, MPxNode::Type type = MPxNode::kDependNode,
                         MString const* classification = nullptr);
    // Shapes have no deregister method of their own; they are removed by type id through
    // deregisterNode.
    MStatus registerShape(MString const& typeName, MTypeId const& typeId, MCreatorFunction creatorFunction,
                          MInitializeFunction initFunction, MCreatorFunction uiCreatorFunction = nullptr,
                          MString const* classification = nullptr);
    MStatus deregisterNode(MTypeId const& typeId);
    // Register a data type before the nodes whose attributes use it, and remove it after them.
    MStatus registerData(MString const& typeName, MTypeId const& typeId, MCreatorFunction creatorFunction,
                         MPxData::Type type = MPxData::kData);
    MStatus deregisterData(MTypeId const& typeId);
    // Without a createSyntaxFunction the command has no syntax object to parse its flags with.
    MStatus registerCommand(MString const& commandName, MCreatorFunction creatorFunction,
                            MCreateSyntaxFunction createSyntaxFunction = nullptr);
    MStatus deregisterCommand(MString const& commandName);
    // A context command: scripts create tool contexts with it ("name [-flags]
    // [contextName]") and edit (-e) or query (-q) them by context name.
    MStatus registerContextCommand(MString const& commandName, MCreatorFunction creatorFunction);
    MStatus deregisterContextCommand(MString const& commandName);
};
