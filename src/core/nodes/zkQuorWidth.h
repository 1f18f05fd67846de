#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/zkQuorDeclaredNode.h"
#include "geometry/zkStrandLayout.h"

// Writes the per-vertex "width" of fibres: a profile from a base width near
// the root to a tip width at the tip, scaled per strand by a width, a random
// variation and the graph's width factor (the global "width"), then
// multiplied and floored at a minimum width.
class zkQuorWidth : public zkQuorDeclaredNode<zkQuorWidth>
{
public:
    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    static ZK::NodeDeclaration const& declaration();

    // A strand of 100 vertices takes about 1.3 us: a thousand take too little time to gain from more threads.
    static constexpr std::size_t kEngineGrain = kDefaultEngineGrain;
    std::size_t engineGrain() const override { return kEngineGrain; }

    bool pre() override;
    bool preObject() override;
    void postObject() override;
    void engine(Range const& range) override;

private:
    // What preObject builds of the current fibres, read and never written by
    // the engine; the width values it names are the object's new attribute.
    struct Tables
    {
        ZK::StrandLayout layout;
        std::vector<float>* width = nullptr;
        double widthFactor = 1.0;
        std::int64_t seed = 0;
    };

    void writeWidths(Tables const& tables, Range const& range);

    // The current object's tables, set by preObject only.
    Tables m_tables;
};
