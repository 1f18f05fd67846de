#pragma once

#include <memory>
#include <string>

#include "framework/zkQuorDeclaredNode.h"
#include "graph/zkMutationCallbacks.h"

namespace ZK
{

// Keeps the number of input refs of a node's element in a graph description
// equal to its "numInputs" parameter (clamped to 2 to 16), so that the editor
// and the live graph wire exactly that many inputs. Shared by the node types
// whose input count is a parameter.
class QuorInputCountCallbacks : public MutationCallbacks
{
public:
    void nodeCreated(QuorGraphDescription const& description, ID const& node) const override;
    void nodeParameterUpdated(QuorGraphDescription const& description, ID const& node,
                              std::string const& parameterName) const override;
    void updateInputCount(QuorGraphDescription const& description, ID const& node) const;
};

class QuorMergeMutationCallbacks : public QuorInputCountCallbacks
{
};

} // namespace ZK

// Combines the data of up to 16 inputs: every object, instance reference,
// strand system, mesh function set, export name and group that arrives at
// inputs 1 and up joins the data block of input 0. An incoming object whose
// name is taken is renamed with "_duplicate" and a number. Does all its work
// in pre.
class zkQuorMerge : public zkQuorDeclaredNode<zkQuorMerge>
{
public:
    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    static ZK::NodeDeclaration const& declaration();

    ~zkQuorMerge() override;

    std::string inputName(int index) const override;
    ZK::MutationCallbacks const* mutationCallbacks() const override;
    bool pre() override;
};
