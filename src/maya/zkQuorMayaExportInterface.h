// The interface of the shape node that renderer translators in the same
// process call. Its operations follow the host's surface-shape operations in
// a fixed order that is part of the contract with the translators; they are
// declared with render sample generation.
#pragma once

#include <maya/MPxSurfaceShape.h>

namespace ZK
{

class QuorMayaExportInterface : public MPxSurfaceShape
{
public:
    QuorMayaExportInterface() = default;
    ~QuorMayaExportInterface() override = default;
};

} // namespace ZK
