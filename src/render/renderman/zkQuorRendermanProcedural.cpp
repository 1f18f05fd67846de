// The entry points of the RenderMan dynamic-load procedural. The renderer
// calls ConvertParameters with the procedural's data string, Subdivide when
// it needs the geometry, and Free when it is done. Nothing is thrown across
// them: a failure is reported through the logger and the procedural emits
// nothing.
#include "zkQuorRenderData.h"
#include "zkQuorRenderman.h"

#include "foundation/zkLog.h"
#include "foundation/zkVersion.h"

#include <ri.h>

#include <cstdio>
#include <exception>
#include <string>

#define QUOR_PROCEDURAL_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{

void banner()
{
    std::printf("Quor v%d.%d.%d, built on %s at %s\n", ZK::kVersionMajor, ZK::kVersionMinor, ZK::kVersionPatch,
                __DATE__, __TIME__);
    std::printf("Copyright (c) the Quor developers. All rights reserved.\n");
    std::fflush(stdout);
}

} // namespace

// The banner comes once the data string has given the verbosity: at 0 the
// procedural prints nothing of its own.
QUOR_PROCEDURAL_EXPORT RtPointer ConvertParameters(RtString parameters)
{
    if (!parameters)
    {
        ZK_LOG_ERROR("Malformed parameter list");
        return nullptr;
    }
    try
    {
        auto* data = new zkQuorRenderData(parameters, banner);
        if (data->valid)
            return data;
        delete data;
    }
    catch (std::exception const& e)
    {
        ZK_LOG_ERROR(std::string("The procedural could not start: ") + e.what());
    }
    return nullptr;
}

QUOR_PROCEDURAL_EXPORT RtVoid Subdivide(RtPointer data, RtFloat)
{
    try
    {
        zkQuorRendermanSubdivide(static_cast<zkQuorRenderData*>(data));
    }
    catch (std::exception const& e)
    {
        ZK_LOG_ERROR(std::string("The procedural failed: ") + e.what());
    }
}

QUOR_PROCEDURAL_EXPORT RtVoid Free(RtPointer data)
{
    delete static_cast<zkQuorRenderData*>(data);
}
