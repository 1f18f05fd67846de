// The arguments of a command, as the command language hands them over.
#pragma once

#include <vector>

#include "MStatus.h"
#include "MString.h"
#include "MStringArray.h"

class MArgList
{
public:
    MArgList() = default;

    unsigned int length(MStatus* status = nullptr) const { return static_cast<unsigned int>(m_items.size()); }
    bool asBool(unsigned int index, MStatus* status = nullptr) const;
    int asInt(unsigned int index, MStatus* status = nullptr) const;
    double asDouble(unsigned int index, MStatus* status = nullptr) const;
    MString asString(unsigned int index, MStatus* status = nullptr) const;
    // Index of a flag given by its short or long name (with or without "-"); length() when absent.
    unsigned int flagIndex(char const* shortFlag, char const* longFlag = nullptr) const;

    MStatus addArg(MString const& value);
    MStatus addArg(int value);
    MStatus addArg(double value);
    MStatus addArg(bool value);

private:
    std::vector<MString> m_items;
};
