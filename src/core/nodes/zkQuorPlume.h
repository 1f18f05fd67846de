#pragma once

#include <memory>

#include "framework/zkQuorDeclaredNode.h"

class zkQuorFeatherSystem;

// The Vodiz node: resolves the intersections between the feathers of its
// first input, and between them and the first mesh of its second input. Each
// feather object joins a feather system with a rank (a coordinate of its
// rachis root, or a value); at the end of the evaluation the system moves the
// feathers' points so that they lie in layers, the higher rank in front.
class zkQuorPlume : public zkQuorDeclaredNode<zkQuorPlume>
{
public:
    enum RankBy
    {
        kRankX = 0,
        kRankY = 1,
        kRankZ = 2,
        kRankValue = 3
    };

    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    static ZK::NodeDeclaration const& declaration();

    ~zkQuorPlume() override;

    bool accepts(ZK::GeometryType type) const override { return type == ZK::GeometryType::Feather; }
    bool pre() override;
    bool preObject() override;
    void post() override;

private:
    std::shared_ptr<zkQuorFeatherSystem> m_system;
};
