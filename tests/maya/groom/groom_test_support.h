// A scene with a groom node on a plane, loaded in process with the plug-in,
// and helpers to make brush events.
#pragma once

#include <string>
#include <vector>

#include <Imath/ImathVec.h>

#include "maya_test_support.h"
#include "grooming/zkQuorBrushEvent.h"
#include "strands/zkQuorStrandSystem.h"
#include "zkQuorMayaGroom.h"

class GroomScene : public PluginInProcess
{
protected:
    // A 10 x 10 plane of 8 x 8 faces ("scalp", facing +Y) and the groom
    // "groom" on it, driven by the scene time.
    void SetUp() override;

    static zkQuorMayaGroom* groomNamed(std::string const& name);
    // Plants a strand at every plane vertex (81 strands of length 1).
    void populate();
    std::shared_ptr<zkQuorStrandSystem> output() { return groom->getOutputStrandSystem(); }
    // Every vertex of the output strands, strand after strand.
    std::vector<Imath::V3f> vertices();

    static zkQuorBrushEvent event(zkQuorBrushEvent::BrushMode mode, int type, Imath::V3f const& position,
                                  float radius);

    zkQuorMayaGroom* groom = nullptr;
};
