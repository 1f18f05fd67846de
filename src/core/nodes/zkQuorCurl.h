#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/zkQuorNode.h"
#include "nodes/zkQuorModifierSupport.h"

// Winds every strand of a fibres object around its own path like a coil
// spring: each vertex after the root is offset in the plane of the strand's
// side and up axes, by an angle that grows with arc length (one turn per
// "Length") and an amplitude that follows a root-to-tip profile.
class zkQuorCurl : public zkQuorNode
{
public:
    static std::shared_ptr<ZK::QuorTypeFactory> factory;

    ~zkQuorCurl() override;

    std::string nodeTypeName() const override { return "curl"; }
    std::string niceName() const override { return "Curl"; }
    bool preObject() override;
    void postObject() override;
    void engine(Range const& range) override;
    std::shared_ptr<ZK::QuorTypeFactory> getFactory() const override { return factory; }
    void initialize() override;
    void requires(int& minInputs, int& maxInputs, bool& newStream) const override;
    bool accepts(ZK::GeometryType type) const override { return type == ZK::GeometryType::Fibres; }

private:
    void m_clear();

    // Per-object tables, built in preObject.
    ZK::Modifiers::Strands m_strands;
    std::vector<Imath::V3f> const* m_normals = nullptr;
};
