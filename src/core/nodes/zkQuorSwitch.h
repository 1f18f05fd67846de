#pragma once

#include <memory>

#include "framework/zkQuorDeclaredNode.h"
#include "nodes/zkQuorMerge.h"

namespace ZK
{
class QuorSwitchMutationCallbacks : public QuorInputCountCallbacks
{
};
} // namespace ZK

// Passes on the data of one of up to 16 inputs, chosen by "inputselection",
// which may follow graph variables such as the frame. Does all its work in
// pre.
class zkQuorSwitch : public zkQuorDeclaredNode<zkQuorSwitch>
{
public:
    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    static ZK::NodeDeclaration const& declaration();

    ~zkQuorSwitch() override;

    ZK::MutationCallbacks const* mutationCallbacks() const override;
    bool pre() override;
};
