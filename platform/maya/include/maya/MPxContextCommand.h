// The command that creates a tool context, edits its settings and queries
// them. The host makes one command object per context it creates and uses it
// for every later edit (-e) and query (-q) of that context.
#pragma once

#include "MArgParser.h"
#include "MObject.h"
#include "MStatus.h"
#include "MString.h"
#include "MSyntax.h"

class MPxContext;

class MPxContextCommand
{
public:
    MPxContextCommand();
    virtual ~MPxContextCommand();

    virtual MStatus doEditFlags();
    virtual MStatus doQueryFlags();
    virtual MPxContext* makeObj() = 0;
    virtual MStatus appendSyntax();

    // The command's syntax, to which appendSyntax adds the flags.
    MSyntax& syntax();
    // The arguments of the current call, parsed against the syntax.
    MArgParser parser();

    void setResult(bool value);
    void setResult(int value);
    void setResult(double value);
    void setResult(MString const& value);

private:
    friend struct QuorHost::Handles;
    MSyntax m_syntax;
    MArgParser m_parser;
};
