#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/zkQuorNode.h"
#include "nodes/zkQuorModifierSupport.h"

// Bends every strand of a fibres object progressively from root to tip:
// walking along the strand, the rest of it turns rigidly about the previous
// vertex, a step per segment, toward a target direction set per strand by a
// normal, an up vector and the bend direction. Segment lengths are kept and
// the root never moves.
class zkQuorBend : public zkQuorNode
{
public:
    static std::shared_ptr<ZK::QuorTypeFactory> factory;

    ~zkQuorBend() override;

    std::string nodeTypeName() const override { return "bend"; }
    std::string niceName() const override { return "Bend"; }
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
};
