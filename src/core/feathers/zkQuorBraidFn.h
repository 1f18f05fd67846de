#pragma once

#include <Imath/ImathVec.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace ZK
{
class GeoObject;
class GeoTriMeshFn;
} // namespace ZK

// Turns a braid object (geometry type 10) into a fibres object.
//
// A braid object holds the braid's centre line in "P" (its rest pose in
// "Pundef") and describes the braid with "braid_" attributes: the thickness
// profile, weave phase and fibre width ramps ("braid_profile",
// "braid_rotation", "braid_curve_width_ramp", each a Vec3f ramp with an
// optional "_scalar" factor) and the scalars "braid_diameter",
// "braid_phase", "braid_length_variation", "braid_step_size",
// "braid_density", "braid_curve_width", "braid_seed" and
// "braid_upvector".
//
// Three braid strands are woven around the centre line in figure-of-eight
// offsets, and fibres are laid along them, each following one strand at a
// random position inside the strand's cross-section. The fibres are built in
// the braid's rest frame; their "motion_offset" and "motion_rotation" carry
// the braid's current placement, which the finishing pass of an evaluation
// applies. A fibre's random numbers depend only on its index and the seed.
//
// The object is only read, apart from its sample time, which generate sets.
class zkQuorBraidFn
{
public:
    explicit zkQuorBraidFn(std::shared_ptr<ZK::GeoObject> object);

    // The fibres object named after the braid with "_generated_braid", at
    // sample time `time`. density multiplies the braid's own fibre density;
    // mesh, when given and valid, supplies the root frame and the surface
    // coordinates "s" and "t" of the fibres.
    //
    // Answers an empty pointer when nothing can be generated: a centre line
    // without length (one point, or every point the same), a missing "P" or
    // ramp, a rest pose whose point count differs from "P", a step size that
    // is not above 0, or more vertices than a fibres object can index. The
    // reason then goes to *reason when it is given; nothing is logged.
    std::shared_ptr<ZK::GeoObject> generate(float density, float time,
                                            std::shared_ptr<ZK::GeoTriMeshFn> mesh,
                                            std::string* reason = nullptr);

    // The three woven braid strands that the fibres follow, in the braid's
    // rest frame, one point per centre-line point. False, with the reason,
    // where generate would refuse the braid for its centre line or its
    // attributes.
    bool weave(float time, std::shared_ptr<ZK::GeoTriMeshFn> mesh,
               std::array<std::vector<Imath::V3f>, 3>& strands, std::string* reason = nullptr);

    std::shared_ptr<ZK::GeoObject> object;
};
