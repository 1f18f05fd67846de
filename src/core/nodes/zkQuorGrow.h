#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <Imath/ImathVec.h>
#include <tbb/concurrent_vector.h>

#include "framework/zkQuorDeclaredNode.h"

class zkQuorStrandSystem;

// The generator node that grows one straight fibre from each point of a
// Particles object: along a per-point direction, with a random length between
// two bounds that a groom or guide set on the second input may scale. Each
// point's numbers come from its own generator, and the fibres are written in
// source point order, so the result does not depend on the thread count.
//
//   pre         strand system of the second input
//   preObject   empty record store, required point attributes
//   engine      point -> length, direction, vertex count (one record)
//   postObject  sort the records, lay out the vertices, write the fibres
class zkQuorGrow : public zkQuorDeclaredNode<zkQuorGrow>
{
public:
    // One fibre to be written.
    struct GeneratedFibre
    {
        float length = 0.0f;
        float segmentLength = 0.0f;
        std::uint64_t sourcePointIndex = 0;
        std::int64_t firstVertex = 0;
        std::int64_t vertexCount = 0;
        Imath::V3f direction{0.0f, 0.0f, 0.0f};

        bool operator<(GeneratedFibre const& other) const { return sourcePointIndex < other.sourcePointIndex; }
    };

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

    void doAssignment(Range const& range);
    // The segment count to grow with; a negative value is reported and read as 0.
    int m_segmentCount();
    std::shared_ptr<ZK::GeoObject> m_createOutputObject(int fibreCount, int vertexCount);
    void m_collectInheritedAttributes();

    std::shared_ptr<zkQuorStrandSystem> m_system;
    tbb::concurrent_vector<GeneratedFibre> m_fibres;
    std::atomic<std::int64_t> m_vertexTotal{0};
    int m_segments = 0;
    std::shared_ptr<ZK::GeoObject> m_outputObject;
    std::vector<AttributePair> m_inherited;
};
