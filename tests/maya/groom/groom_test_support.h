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

    // Gives the output strands varied "density" values (0, 0.25 ... 1.5 in
    // turn) and makes it the groom's paint attribute.
    void paintDensity();
    // Keeps the output strands as they are now, and puts them back.
    void keepBase();
    void reset();

    zkQuorMayaGroom* groom = nullptr;
    std::shared_ptr<ZK::GeoObject> m_base;
};

// Raw vertices, strand count and "density" values of the groom's output.
struct StrandState
{
    std::vector<Imath::V3f> points;
    std::vector<float> density;
    std::size_t strands = 0;
    bool operator==(StrandState const& other) const
    {
        return points == other.points && density == other.density && strands == other.strands;
    }
};
StrandState stateOf(zkQuorStrandSystem const& system);
