#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <Imath/ImathVec.h>

#include "framework/zkQuorDeclaredNode.h"
#include "geometry/zkFibreSchema.h"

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
    // Engine tasks of about 100 us: a point takes about 0.12 us (its vertices are written after the engine).
    static constexpr std::size_t kEngineGrain = 1024;
    std::size_t engineGrain() const override { return kEngineGrain; }

    bool pre() override;
    void post() override;
    bool preObject() override;
    void postObject() override;
    void engine(Range const& range) override;

private:
    using AttributePair = std::pair<std::shared_ptr<ZK::AttributeBase>, std::shared_ptr<ZK::AttributeBase>>;

    // What preObject builds of the current points, read and never written
    // by the engine and the output after it.
    struct Tables
    {
        std::vector<Imath::V3f> const* Pundef = nullptr;
        std::vector<Imath::V3f> const* Nundef = nullptr;
        std::vector<float> const* ids = nullptr;
        // The groom the lengths follow, and its strands' "lengthWeight".
        std::shared_ptr<zkQuorStrandSystem> system;
        std::vector<float> const* lengthWeights = nullptr;
        std::size_t pointCount = 0;
        int segments = 0;
        std::int64_t seed = 0;
        float globalLength = 1.0f;
    };

    // What the engine writes, per point: the fibre's length (not above the
    // shortest length where the point grows none) and unit direction.
    struct Outputs
    {
        std::unique_ptr<float[]> lengths;
        std::unique_ptr<Imath::V3f[]> directions;
    };

    void growPoints(Tables const& tables, Range const& range, Outputs& outputs);
    // Write the fibres of the points of one block, the first at fibre
    // firstFibre: the vector attributes, then the number attributes.
    void writeBlockVectors(ZK::FibreSchema::Arrays const& out, std::size_t block, std::size_t firstFibre);
    void writeBlockNumbers(ZK::FibreSchema::Arrays const& out, std::size_t block, std::size_t firstFibre);
    // The segment count to grow with; a negative value is reported and read as 0.
    int segmentCount();
    std::shared_ptr<ZK::GeoObject> createOutputObject(int fibreCount, int vertexCount);
    void collectInheritedAttributes(std::size_t fibreCount);

    std::shared_ptr<zkQuorStrandSystem> m_system;
    // The current object's tables, set by preObject only.
    Tables m_tables;
    // Filled by the engine, unset before.
    Outputs m_outputs;
    std::shared_ptr<ZK::GeoObject> m_outputObject;
    std::vector<AttributePair> m_inherited;
};
