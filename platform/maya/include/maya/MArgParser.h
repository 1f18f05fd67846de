// Reads a command's arguments against its syntax.
#pragma once

#include <string>
#include <vector>

#include "MArgList.h"
#include "MStatus.h"
#include "MString.h"
#include "MStringArray.h"
#include "MSyntax.h"

// Keeps its own copy of the syntax and sorts the parsed input into flag uses, command arguments
// and objects. The lists are protected, so a derived class such as MArgDatabase can read them
// directly.
class MArgParser
{
public:
    // Leaves the lists empty, with both query and edit mode off.
    MArgParser() = default;
    // Fails, showing a host error, when the arguments do not fit the syntax.
    MArgParser(MSyntax const& syntax, MArgList const& argList, MStatus* status = nullptr);

    bool isFlagSet(char const* flag, MStatus* status = nullptr) const;
    unsigned int numberOfFlagUses(char const* flag) const;
    bool isQuery() const { return m_query; }
    bool isEdit() const { return m_edit; }

    // The type of the variable passed selects the overload. It must match exactly, because a
    // non-const reference does not convert: a float variable fits none of these.
    MStatus getFlagArgument(char const* flag, unsigned int index, bool& value) const;
    MStatus getFlagArgument(char const* flag, unsigned int index, int& value) const;
    MStatus getFlagArgument(char const* flag, unsigned int index, unsigned int& value) const;
    MStatus getFlagArgument(char const* flag, unsigned int index, double& value) const;
    MStatus getFlagArgument(char const* flag, unsigned int index, MString& value) const;
    // These four return the value itself, which leaves status as the only way to report a failed
    // read.
    bool flagArgumentBool(char const* flag, unsigned int index, MStatus* status = nullptr) const;
    int flagArgumentInt(char const* flag, unsigned int index, MStatus* status = nullptr) const;
    double flagArgumentDouble(char const* flag, unsigned int index, MStatus* status = nullptr) const;
    MString flagArgumentString(char const* flag, unsigned int index, MStatus* status = nullptr) const;
    // Takes the number of a use instead of an argument index, for a flag that is given more than
    // once.
    MStatus getFlagArgumentList(char const* flag, unsigned int use, MArgList& arguments) const;

    MStatus getCommandArgument(unsigned int index, int& value) const;
    MStatus getCommandArgument(unsigned int index, double& value) const;
    MStatus getCommandArgument(unsigned int index, MString& value) const;
    MStatus getObjects(MStringArray& objects) const;

    // One occurrence of a flag. Its values stay text, so a numeric read has to convert them.
    struct FlagUse
    {
        std::string longName;   // the flag's long name
        std::vector<MString> values;
    };

protected:
    FlagUse const* findUse(char const* flag, unsigned int use, MStatus* status) const;

    MSyntax m_syntax;
    std::vector<FlagUse> m_uses;
    std::vector<MString> m_arguments;
    std::vector<MString> m_objects;
    bool m_query = false;
    bool m_edit = false;
};
