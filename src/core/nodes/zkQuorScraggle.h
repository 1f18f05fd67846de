#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/zkQuorNode.h"
#include "nodes/zkQuorModifierSupport.h"

// Makes strands irregular: every vertex after the root is pushed sideways,
// perpendicular to its incoming segment, by a vector noise sampled along a
// path that starts at the strand's rest root and runs near its rest normal.
class zkQuorScraggle : public zkQuorNode
{
public:
    enum Space
    {
        kSpaceLength = 0,
        kSpaceParameter = 1
    };
    enum Distribution
    {
        kRandom = 0,
        kUniform = 1
    };

    static std::shared_ptr<ZK::QuorTypeFactory> factory;

    ~zkQuorScraggle() override;

    std::string nodeTypeName() const override { return "scraggle"; }
    std::string niceName() const override { return "Scraggle"; }
    bool preObject() override;
    void postObject() override;
    void engine(Range const& range) override;
    std::shared_ptr<ZK::QuorTypeFactory> getFactory() const override { return factory; }
    void initialize() override;
    void requires(int& minInputs, int& maxInputs, bool& newStream) const override;
    bool accepts(ZK::GeometryType type) const override { return type == ZK::GeometryType::Fibres; }

private:
    void m_clear();

    std::shared_ptr<zkQuorParameter> m_maintainLengthParameter;

    // Per-object tables, built in preObject.
    ZK::Modifiers::Strands m_strands;
};
