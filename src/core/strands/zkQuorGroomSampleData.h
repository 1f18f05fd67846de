#pragma once

#include <cstddef>
#include <vector>

#include "strands/zkQuorDataType.h"

namespace ZK
{

// Result of a guide or groom weight query of a strand system: the nearest
// strands (nearest first), their weights and squared root distances. Callers
// keep one per thread and reuse it; every query resizes the vectors to count.
// It can be handed to a sampler binding's evaluation like any other data.
class QuorGroomSampleData : public QuorDataType
{
public:
    std::vector<int> guideIndices;
    std::vector<float> weights;
    std::vector<float> distances;
    float totalWeight = 0.0f;   // result of the last groom query
    std::size_t count = 0;      // neighbours in use
    short part = -1;            // part chosen by manual parting, -1 when none ran

    void resize(std::size_t n)
    {
        count = n;
        guideIndices.resize(n);
        weights.resize(n);
        distances.resize(n);
    }
};

} // namespace ZK
