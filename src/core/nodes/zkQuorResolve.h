#pragma once

#include <memory>
#include <string>
#include <vector>

#include "geometry/zkKDTree.h"
#include "nodes/zkQuorStrandModifier.h"

namespace ZK
{
class GeoTriMeshFn;
}

// What Resolve reads of an object besides its strands.
struct zkQuorResolveTables
{
    struct FieldSample
    {
        Imath::V3f direction;
        Imath::V3f smoothDirection;
    };

    // The direction field of the object's strands: its vertices, each with
    // its strand's direction there carried into the strand's reference
    // placement, plain and smoothed over the smoothing radius.
    struct Field
    {
        std::vector<Imath::V3f> positions;
        std::vector<FieldSample> samples;
        // Over positions, which must stay where they are while it is used.
        ZK::KDTree<float> tree;
    };

    // The mesh strands are pushed out of, when they collide.
    ZK::GeoTriMeshFn* collisionMesh = nullptr;
    // The field strands are smoothed through, when they are.
    std::shared_ptr<Field const> field;
};

// Cleans up shaped fibres: smooths their directions through a direction
// field sampled from all strands of the object (each strand is regrown from
// its root with its own segment lengths along the field), and pushes strands
// out of the first mesh of the second input, restoring segment lengths after
// every pass. Roots never move. The work is done in each strand's reference
// placement and carried back; "length" is rewritten.
class zkQuorResolve : public zkQuorStrandModifier<zkQuorResolve, zkQuorResolveTables>
{
public:
    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    static ZK::NodeDeclaration const& declaration();

    ~zkQuorResolve() override;
    // Engine tasks of about 100 us: a strand of 100 vertices takes about 3.7 ms against 100 thousand triangles.
    static constexpr std::size_t kEngineGrain = 1;
    std::size_t engineGrain() const override { return kEngineGrain; }

    bool pre() override;
    void post() override;
    void modify(ZK::Modifiers::Strands const& gathered, zkQuorResolveTables const& tables, Range const& range);

protected:
    // The collision mesh taken by pre and, when the node smooths, the
    // object's direction field.
    zkQuorResolveTables lookUpTables(ZK::GeoObject const& object, ZK::Modifiers::Strands const& strands,
                                     std::string& problem) override;

private:
    std::shared_ptr<ZK::GeoTriMeshFn> m_collisionMesh;
};
