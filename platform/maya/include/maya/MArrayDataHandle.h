// The elements of an array attribute during compute, in physical order.
#pragma once

#include <vector>

#include "MDataHandle.h"
#include "MStatus.h"

// Works as a cursor: the jump calls and next() move it, while elementIndex, inputValue and
// outputValue take no index and so depend on where it stands.
class MArrayDataHandle
{
public:
    MArrayDataHandle() = default;

    unsigned int elementCount(MStatus* status = nullptr) const;
    // Logical indices may have gaps; physical ones count existing elements. With elements 2 and 7,
    // logical 7 is physical 1.
    MStatus jumpToElement(unsigned int logicalIndex);
    MStatus jumpToArrayElement(unsigned int physicalIndex);
    MStatus next();
    unsigned int elementIndex(MStatus* status = nullptr) const;
    MDataHandle inputValue(MStatus* status = nullptr);
    MDataHandle outputValue(MStatus* status = nullptr);
    MStatus setAllClean();

private:
    friend struct QuorHost::Handles;
    std::shared_ptr<QuorHost::Node> m_node;
    std::shared_ptr<QuorHost::Attribute> m_attribute;
    std::vector<int> m_indices;
    std::size_t m_position = 0;
};
