#pragma once

#include <memory>

#include "framework/zkQuorDeclaredNode.h"

namespace ZK
{
class GeoTriMeshFn;
}

// Changes the representation of what arrives at its first input: a strand
// system becomes one fibres object, the first fibres object becomes a groom
// or guide strand system, feather and braid objects become the fibres of
// what they generate. The second input supplies the surface that strands bind
// to and braids sit on. Does all its work in pre; the output holds only what
// the conversion made.
class zkQuorConvert : public zkQuorDeclaredNode<zkQuorConvert>
{
public:
    enum Conversion
    {
        kStrandsToFibres = 0,
        kFibresToStrands = 1,
        kFeathersToFibres = 2,
        kBraidsToFibres = 3
    };

    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    static ZK::NodeDeclaration const& declaration();

    ~zkQuorConvert() override;

    bool pre() override;

private:
    bool strandsToFibres(float time, std::shared_ptr<ZK::GeoTriMeshFn> const& mesh);
    bool fibresToStrands(std::shared_ptr<ZK::GeoTriMeshFn> const& mesh);
    bool feathersToFibres(float time);
    bool braidsToFibres(float time, std::shared_ptr<ZK::GeoTriMeshFn> const& mesh);
};
