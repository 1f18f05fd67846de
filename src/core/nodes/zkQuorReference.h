#pragma once

#include <memory>
#include <mutex>

#include "framework/zkQuorDeclaredNode.h"

// The source node that brings in the result of another graph: it fills the
// frame into a file pattern, loads that geometry cache as a graph, executes
// it in the holding graph's context and at its sample time, and hands the
// objects on renamed after the node, so they cannot collide with objects of
// other sources. Nested executions run one at a time in the process; a cache
// that references itself, directly or through other caches, is an error
// naming the chain. It has no input and does all its work in pre.
class zkQuorReference : public zkQuorDeclaredNode<zkQuorReference>
{
public:
    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    static ZK::NodeDeclaration const& declaration();

    // Held by the outermost nested execution; executions nested inside it
    // already run under it.
    static std::mutex m_evaluation_mutex;

    zkQuorReference();
    ~zkQuorReference() override;

    bool pre() override;
};
