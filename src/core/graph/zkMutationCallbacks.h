#pragma once

#include "foundation/zkID.h"

#include <string>

namespace ZK
{

class QuorGraphDescription;

// Hooks through which a node type reacts to edits of its nodes. One
// process-wide instance per node type that has hooks; the edit interface
// calls them synchronously, on the editing thread, and they may edit the
// description further.
class MutationCallbacks
{
public:
    virtual ~MutationCallbacks() = default;

    // After createNode made a node of the type.
    virtual void nodeCreated(QuorGraphDescription const& description, ID const& node) const {}
    // After setParameter or deleteParameter wrote or removed a parameter.
    virtual void nodeParameterUpdated(QuorGraphDescription const& description, ID const& node,
                                      std::string const& parameter) const
    {
    }
};

} // namespace ZK
