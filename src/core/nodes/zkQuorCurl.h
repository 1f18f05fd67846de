#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/zkQuorDeclaredNode.h"
#include "nodes/zkQuorModifierSupport.h"

// Winds every strand of a fibres object around its own path like a coil
// spring: each vertex after the root is offset in the plane of the strand's
// side and up axes, by an angle that grows with arc length (one turn per
// "Length") and an amplitude that follows a root-to-tip profile.
class zkQuorCurl : public zkQuorDeclaredNode<zkQuorCurl>
{
public:
    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    static ZK::NodeDeclaration const& declaration();

    ~zkQuorCurl() override;

    bool preObject() override;
    void postObject() override;
    void engine(Range const& range) override;

private:
    void m_clear();

    // Per-object tables, built in preObject.
    ZK::Modifiers::Strands m_strands;
    std::vector<Imath::V3f> const* m_normals = nullptr;
};
