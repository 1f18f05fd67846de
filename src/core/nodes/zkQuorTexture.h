#pragma once

#include <memory>

#include "framework/zkQuorDeclaredNode.h"

// The retired texture node. Texture lookups are made by the texture sampler;
// this type stays registered, hidden from the editor, so that descriptions
// from before that change still load with their stored parameters. Evaluating
// it fails with a message that points to the sampler.
class zkQuorTexture : public zkQuorDeclaredNode<zkQuorTexture>
{
public:
    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    static ZK::NodeDeclaration const& declaration();

    // The error every evaluation of the node reports.
    static char const* const kRetiredMessage;

    bool isHidden() const override { return true; }
    bool pre() override;
    virtual bool cacheResult() const { return false; }
};
