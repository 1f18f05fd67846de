#pragma once

#include "geometry/zkKDTree.h"

#include <Imath/ImathVec.h>

#include <memory>

class zkQuorStrandSystem;

// What a brush stroke block offers the brush operations: the projection of
// the view the stroke happens in, and the strand system being brushed with its
// root k-d tree. The stroke blocks derive from it (the sculpt block projects
// through the view of its event); the base class projects by copying,
// which is what the comb-mode stroke needs.
//
// The operations call the projection from several threads at once: an
// implementation must be safe for concurrent calls.
class zkQuorBrushCaller
{
public:
    using Vec3f = Imath::V3f;

    zkQuorBrushCaller() = default;
    virtual ~zkQuorBrushCaller() = default;

    // World point to screen point (pixels, z = 0). Base: a copy of world.
    virtual void project(Vec3f const& world, Vec3f& screen) const;
    // Screen point to the near and far ends of the view ray through it.
    // Base: both are a copy of screen.
    virtual void unproject(Vec3f const& screen, Vec3f& nearPoint, Vec3f& farPoint) const;
    // Whether the view projects orthographically. Base: false.
    virtual bool orthographic() const;

    std::shared_ptr<zkQuorStrandSystem> system;      // the strands being brushed
    std::shared_ptr<ZK::KDTree<float>> rootTree;      // system->getKdTree(): smooth finds neighbours in it
};
