#pragma once

namespace ZK
{

// Extra data a caller hands to a sampler binding's evaluation; bindings that
// understand a derived type find it by a dynamic type test.
class QuorDataType
{
public:
    virtual ~QuorDataType() = default;
};

} // namespace ZK
