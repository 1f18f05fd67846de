/*
 * Builds the dotted version text anew on each call from three numeric constants.
 */
#include "foundation/zkProductVersion.h"

#include "foundation/zkVersion.h"

namespace ZK
{

std::string getProductVersionString()
{
    return std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." + std::to_string(kVersionPatch);
}

} // namespace ZK
