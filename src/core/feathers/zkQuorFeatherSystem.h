#pragma once

#include <memory>
#include <vector>

class zkQuorFeather;

namespace ZK
{
class GeoObject;
class GeoTriMeshFn;
} // namespace ZK

// Pushes a set of feathers apart so that they lie in layers instead of
// passing through one another and through an optional collision mesh.
//
// Each feather becomes a feather mesh (its three rows joined by quads, in
// world space). Of two feathers that cross, the one with the higher rank is
// moved to the front side of the other (the side its surface normal points
// to) and the other behind; points inside the collision mesh, or nearer to it
// than the collision offset, are moved out to that offset. The moves are
// averaged, spread smoothly over each feather and followed by edge-length
// relaxation; the rachis root never moves. The result is written back into
// the feather objects' "P" (through the inverse of each object's "ws").
//
// A system is filled, resolved once and dropped. resolveIntersections runs
// its passes in parallel over the feathers; results do not depend on the
// thread count.
class zkQuorFeatherSystem
{
public:
    zkQuorFeatherSystem();
    ~zkQuorFeatherSystem();
    zkQuorFeatherSystem(zkQuorFeatherSystem const&) = delete;
    zkQuorFeatherSystem& operator=(zkQuorFeatherSystem const&) = delete;

    void addFeather(std::shared_ptr<ZK::GeoObject> const& object, float rank);
    // The mesh is only queried; its vertex k-d tree must be built. An invalid
    // function set is ignored.
    void setCollisionObject(std::shared_ptr<ZK::GeoTriMeshFn> const& mesh);

    void resolveIntersections(int iterations, float distanceOffset, float falloff,
                              float falloffPower, int relaxIterations, float collisionOffset,
                              float searchRadius) const;

    std::vector<std::shared_ptr<zkQuorFeather>> feathers;
    std::shared_ptr<ZK::GeoTriMeshFn> collisionMesh;
};
