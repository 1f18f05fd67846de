// Base of data types a plug-in adds to the host.
#pragma once

#include <iosfwd>

#include "MStatus.h"
#include "MString.h"
#include "MTypeId.h"

class MArgList;

class MPxData
{
public:
    enum Type
    {
        kData,
        kGeometryData,
        kLast
    };

    MPxData() = default;
    virtual ~MPxData() = default;

    // The index is passed by reference so that an override can report how far into argList it has
    // read.
    virtual MStatus readASCII(MArgList const& argList, unsigned int& endOfTheLastParsedElement);
    virtual MStatus readBinary(std::istream& in, unsigned int length);
    virtual MStatus writeASCII(std::ostream& out);
    virtual MStatus writeBinary(std::ostream& out);
    // The source arrives as the base type, so an override has to establish its concrete type, for
    // instance through typeId, before reading derived fields.
    virtual void copy(MPxData const& source) = 0;
    virtual MTypeId typeId() const = 0;
    virtual MString name() const = 0;
};
