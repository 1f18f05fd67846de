#pragma once

#include "strands/zkQuorStrand.h"

#include <Imath/ImathQuat.h>
#include <Imath/ImathVec.h>

#include <vector>

// The simulation state of one strand: the strand itself (its raw positions,
// length tables and placement on the surface) plus the per-vertex arrays the
// strand dynamics work on and the rest pose its bend and rest constraints aim
// for. Index 0 of every array is the root.
//
// Spaces: `predicted`, `positions`, `velocities`, `corrections` and
// `restLengths` are in world space; `restPositions` and `restRotations` are in
// the strand's raw frame, which the placement carries into the world.
//
// Owned by a zkQuorDynamicStrandSystem, one per strand of its strand system.
// A dynamic strand is touched by one thread at a time.
class zkQuorDynamicStrand : public zkQuorStrand
{
public:
    using Quatf = Imath::Quatf;

    // Spacing of the continuum samples along every segment, world units.
    static constexpr float DefaultSampleSpacing = 0.15f;

    zkQuorDynamicStrand() = default;

    // Makes this a simulation copy of source: its raw positions, placement
    // and rest pose, at rest (zero velocities). Null changes nothing.
    void initialize(zkQuorStrand* source);

    // The unit rotation that turns direction `from` into direction `to`; a
    // zero direction on either side gives the identity.
    static Quatf rotationBetween(Vec3f const& from, Vec3f const& to)
    {
        Quatf q;
        q.setRotation(from, to);
        return q.normalize();
    }

    // Copies the placement of source (rotation, its inverse, translation),
    // its root and rest normals and its binding record; positions, lengths
    // and the simulation arrays stay. Null changes nothing.
    void copyTransformation(zkQuorStrand* source);

    std::vector<Vec3f> predicted;      // positions predicted in the running step
    std::vector<Vec3f> restPositions;  // raw positions at initialize
    std::vector<Vec3f> positions;      // world positions at the start (then end) of a step
    std::vector<Vec3f> velocities;     // world units per second
    std::vector<Vec3f> corrections;    // entry j: minus the displacements vertex j + 1 got this step
    std::vector<Quatf> restRotations;  // entry i: rest parent direction to rest segment i - 1 -> i
    std::vector<float> restLengths;    // entry i: rest length of segment i - 1 -> i
    std::vector<float> sampleSpacing;  // continuum sample spacing of segment j - 1 -> j
    std::vector<bool> collided;        // per vertex, during a collision pass

    // The base class keeps its raw positions in zkQuorStrand::positions; this
    // class's `positions` (world) hides it, so the raw ones are reached here.
    std::vector<Vec3f>& rawPositions() { return zkQuorStrand::positions; }
    std::vector<Vec3f> const& rawPositions() const { return zkQuorStrand::positions; }
};
