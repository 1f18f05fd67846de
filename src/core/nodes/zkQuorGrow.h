#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <Imath/ImathVec.h>

#include "framework/zkQuorDeclaredNode.h"

class zkQuorStrandSystem;

// The generator node that grows one straight fibre from each point of a
// Particles object: along a per-point direction, with a random length between
// two bounds that a groom or guide set on the second input may scale. Each
// point's numbers come from its own generator, and each fibre is written at
// the place its point's order gives it, so the result does not depend on the
// thread count.
//
//   pre         strand system of the second input
//   preObject   per-point length and direction arrays, required attributes
//   engine      point -> length and direction, at the point's index
//   postObject  fibre places by a prefix sum over blocks of points, then the
//               fibres written block by block in parallel
class zkQuorGrow : public zkQuorDeclaredNode<zkQuorGrow>
{
public:
    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    static ZK::NodeDeclaration const& declaration();

    zkQuorGrow();
    ~zkQuorGrow() override;

    bool pre() override;
    void post() override;
    bool preObject() override;
    void postObject() override;
    void engine(Range const& range) override;

private:
    using AttributePair = std::pair<std::shared_ptr<ZK::AttributeBase>, std::shared_ptr<ZK::AttributeBase>>;

    // Writes the fibres of the points of one block, the first at fibre firstFibre.
    void m_writeBlock(std::size_t block, std::size_t firstFibre);
    // The segment count to grow with; a negative value is reported and read as 0.
    int m_segmentCount();
    std::shared_ptr<ZK::GeoObject> m_createOutputObject(int fibreCount, int vertexCount);
    void m_collectInheritedAttributes(std::size_t fibreCount);

    std::shared_ptr<zkQuorStrandSystem> m_system;
    // Per point: the fibre's length (not above the shortest length where the
    // point grows none) and unit direction. Filled by the engine, unset before.
    std::unique_ptr<float[]> m_lengths;
    std::unique_ptr<Imath::V3f[]> m_directions;
    std::size_t m_pointCount = 0;
    int m_segments = 0;
    std::shared_ptr<ZK::GeoObject> m_outputObject;
    std::vector<AttributePair> m_inherited;
};
