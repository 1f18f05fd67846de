#pragma once

#include <memory>
#include <string>

#include "framework/zkQuorDeclaredNode.h"
#include "nodes/zkQuorModifierSupport.h"

// Moves, turns and scales geometry. In "Object" detail it composes translate,
// rotate and scale with each object's transform "ws" and leaves the points
// alone; in "Element" detail it transforms every strand of a fibres object
// about its own root, with the three values read per strand.
class zkQuorTransform : public zkQuorDeclaredNode<zkQuorTransform>
{
public:
    enum Detail
    {
        kObject = 0,
        kElement = 1
    };

    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    static ZK::NodeDeclaration const& declaration();

    ~zkQuorTransform() override;
    // A strand of 100 vertices takes about 0.5 us: a thousand take too little time to gain from more threads.
    static constexpr std::size_t kEngineGrain = kDefaultEngineGrain;
    std::size_t engineGrain() const override { return kEngineGrain; }

    bool preObject() override;
    void postObject() override;
    void engine(Range const& range) override;

private:
    bool transformObject(ZK::GeoObject& object);
    bool gatherStrands(ZK::GeoObject const& object);
    // Moves the points of the strands of the range, in place.
    void transformStrands(ZK::Modifiers::Strands const& gathered, Range const& range);

    ZK::Modifiers::Strands m_strands;
};
