#pragma once

#include "MArgParser.h"

class MSelectionList;

class MArgDatabase : public MArgParser
{
public:
    MArgDatabase() = default;
    MArgDatabase(MSyntax const& syntax, MArgList const& argList, MStatus* status = nullptr)
        : MArgParser(syntax, argList, status)
    {
    }

    using MArgParser::getObjects;
    // The command's objects as a selection list (the active selection when
    // the syntax uses it as default and no object is given).
    MStatus getObjects(MSelectionList& list) const;
};
