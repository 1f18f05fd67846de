#pragma once

// "zkQuorMayaUI": what the plug-in's script asks of the graph editor: put
// it into the panel, remove it, forward menu items and hot keys to it, open
// help and about, and follow the host's selection. Exactly one action runs
// per call; not undoable.

#include <maya/MPxCommand.h>
#include <maya/MSyntax.h>

class zkQuorMayaUICommand : public MPxCommand
{
public:
    static void* creator();
    static MSyntax newSyntax();

    MStatus doIt(MArgList const& args) override;
};
