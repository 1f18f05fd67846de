// The context command "zkQuorGroomCtxCommand": scripts create the groom brush
// tool with it, edit its settings (-e), read them back (-q) and trigger
// one-shot groom actions (undo, redo, fill, deselect all, invert selection,
// mirror). Every edit and query acts on the context the command made.
#pragma once

#include <maya/MPxContextCommand.h>

class zkQuorMayaGroomCtx;

class zkQuorMayaGroomCtxCommand : public MPxContextCommand
{
public:
    zkQuorMayaGroomCtxCommand() = default;
    ~zkQuorMayaGroomCtxCommand() override;

    MStatus doEditFlags() override;
    MStatus doQueryFlags() override;
    MPxContext* makeObj() override;
    MStatus appendSyntax() override;

    static void* creator();

    zkQuorMayaGroomCtx* context = nullptr;
};
