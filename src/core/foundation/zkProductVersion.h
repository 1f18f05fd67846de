#pragma once

#include <string>

namespace ZK
{

// The product version as shown to users and hosts: the major, minor and patch
// numbers of the build joined by ".", with no suffix ("5.2.4").
std::string getProductVersionString();

} // namespace ZK
