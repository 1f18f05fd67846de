// The groom's dynamics: the core strand simulation with the forces of the
// host's dynamics fields connected to the groom.
#pragma once

#include <memory>
#include <vector>

#include <maya/MObjectArray.h>

#include "grooming/zkQuorDynamicStrandSystem.h"

class zkQuorMayaStrandSystemSimulation : public zkQuorDynamicStrandSystem
{
public:
    // Simulates a copy of system (the solver never changes system itself).
    explicit zkQuorMayaStrandSystemSimulation(std::shared_ptr<zkQuorStrandSystem> system);
    ~zkQuorMayaStrandSystemSimulation() override;

    // Adds a field node; any other node is ignored.
    void addField(MObject const& field);
    unsigned int fieldCount() const { return m_fields.length(); }

    // The summed forces of the fields at the strand's vertices. Called from
    // the solver's worker threads; the field list is only read here.
    void sampleForces(zkQuorDynamicStrand const* strand, float mass, float dt, std::vector<Vec3f>& forces) override;

private:
    MObjectArray m_fields;
};
