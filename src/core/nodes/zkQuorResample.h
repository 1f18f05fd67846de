#pragma once

#include <memory>

#include "framework/zkQuorDeclaredNode.h"
#include "geometry/zkStrandResample.h"

// Gives every strand of a fibres object a new number of vertices, one count
// for all or one derived from each strand's length and a minimum segment
// length, and re-evaluates the object's per-vertex data along each strand
// (monotone cubic or linear). The object is changed in place in its
// per-object step; no engine runs.
class zkQuorResample : public zkQuorDeclaredNode<zkQuorResample>
{
public:
    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    static ZK::NodeDeclaration const& declaration();

    ~zkQuorResample() override;

    bool preObject() override;

private:
    void apply(ZK::GeoObject& object, ZK::StrandSpans const& from, ZK::StrandSpans const& to,
                 std::size_t vertices, std::size_t points, ZK::StrandInterpolation interpolation);
};
