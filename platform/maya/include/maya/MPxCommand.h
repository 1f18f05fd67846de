// Base of commands a plug-in adds to the host.
#pragma once

#include "MArgList.h"
#include "MObject.h"
#include "MDoubleArray.h"
#include "MIntArray.h"
#include "MStatus.h"
#include "MString.h"
#include "MStringArray.h"
#include "MSyntax.h"

class MPxCommand
{
public:
    MPxCommand() = default;
    virtual ~MPxCommand() = default;

    // The one member a command has to implement; the others have defaults that describe a command
    // without undo.
    virtual MStatus doIt(MArgList const& args) = 0;
    // Fails by default, in step with isUndoable returning false. A command that overrides
    // isUndoable to return true has to override undoIt and redoIt as well.
    virtual MStatus undoIt() { return MStatus::kFailure; }
    virtual MStatus redoIt() { return MStatus::kFailure; }
    virtual bool isUndoable() const { return false; }
    virtual bool hasSyntax() const { return true; }

    // The syntax the command was registered with.
    MSyntax syntax() const;
    MString commandString() const { return m_commandString; }

    // The result setters are static, so the result is not kept in the command object and helpers
    // without an instance can set it.
    static void setResult(bool value);
    static void setResult(int value);
    static void setResult(unsigned int value);
    static void setResult(double value);
    // Needed for string literals: without this overload a char pointer would convert to bool,
    // which C++ prefers to a user-defined conversion to MString.
    static void setResult(char const* value) { setResult(MString(value)); }
    static void setResult(MString const& value);
    static void setResult(MStringArray const& value);
    static void setResult(MIntArray const& value);
    static void setResult(MDoubleArray const& value);
    static void appendToResult(int value);
    static void appendToResult(double value);
    static void appendToResult(MString const& value);
    static void appendToResult(char const* value) { appendToResult(MString(value)); }
    static void clearResult();
    static bool isCurrentResultArray();

    static void displayInfo(MString const& text);
    static void displayWarning(MString const& text);
    static void displayError(MString const& text);

private:
    friend struct QuorHost::Handles;
    // Set by the host before doIt.
    MString m_commandName;
    // Not yet filled while the command's constructor runs, so commandString is of use from doIt
    // onwards.
    MString m_commandString;
};
