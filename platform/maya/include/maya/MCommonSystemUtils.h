// Environment and file-system services of the host.
#pragma once

#include "MStatus.h"
#include "MString.h"

class MCommonSystemUtils
{
public:
    // The value of an environment variable; empty when it is unset.
    static MString getEnv(MString const& variable, MStatus* status = nullptr);
    static MStatus putEnv(MString const& variable, MString const& value);
    // Creates the directory and its missing parents.
    static MStatus makeDirectory(MString const& path);
};
