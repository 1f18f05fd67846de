#pragma once

#include <memory>
#include <string>

#include "framework/zkQuorNode.h"
#include "nodes/zkQuorModifierSupport.h"

// Turns every strand of a fibres object about its root: an inclination tilts
// it toward (or away from) an up direction and a roll tilts it sideways, both
// measured from a per-strand normal; a per-vertex weight scales how far each
// vertex follows. Distances from the root do not change.
class zkQuorDirection : public zkQuorNode
{
public:
    static std::shared_ptr<ZK::QuorTypeFactory> factory;

    ~zkQuorDirection() override;

    std::string nodeTypeName() const override { return "direction"; }
    std::string niceName() const override { return "Direction"; }
    bool preObject() override;
    void postObject() override;
    void engine(Range const& range) override;
    std::shared_ptr<ZK::QuorTypeFactory> getFactory() const override { return factory; }
    void initialize() override;
    void requires(int& minInputs, int& maxInputs, bool& newStream) const override;
    bool accepts(ZK::GeometryType type) const override { return type == ZK::GeometryType::Fibres; }

private:
    // Per-object tables, built in preObject.
    ZK::Modifiers::Strands m_strands;
};
