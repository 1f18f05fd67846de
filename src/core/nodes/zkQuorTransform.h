#pragma once

#include <memory>
#include <string>

#include "framework/zkQuorNode.h"
#include "nodes/zkQuorModifierSupport.h"

// Moves, turns and scales geometry. In "Object" detail it composes translate,
// rotate and scale with each object's transform "ws" and leaves the points
// alone; in "Element" detail it transforms every strand of a fibres object
// about its own root, with the three values read per strand.
class zkQuorTransform : public zkQuorNode
{
public:
    enum Detail
    {
        kObject = 0,
        kElement = 1
    };

    static std::shared_ptr<ZK::QuorTypeFactory> factory;

    ~zkQuorTransform() override;

    std::string nodeTypeName() const override { return "transform"; }
    std::string niceName() const override { return "Transform"; }
    bool preObject() override;
    void postObject() override;
    void engine(Range const& range) override;
    std::shared_ptr<ZK::QuorTypeFactory> getFactory() const override { return factory; }
    void initialize() override;
    void requires(int& minInputs, int& maxInputs, bool& newStream) const override;
    std::string inputName(int index) const override;

private:
    bool m_transformObject(ZK::GeoObject& object);
    bool m_gatherStrands(ZK::GeoObject const& object);

    std::shared_ptr<zkQuorParameter> m_detailParameter;
    ZK::Modifiers::Strands m_strands;
};
