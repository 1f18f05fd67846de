#pragma once

// The graph editor's way to the graph of one zkQuorMaya shape node: the
// editor reads and edits the node's live graph in place, and each edit that
// changes what the graph computes rebuilds the live graph and makes the node
// evaluate and draw again. An empty context (no graph, no node) stands for
// an editor with nothing to edit.

#include <memory>

#include <maya/MObject.h>

#include "zkQuorGraphEditorContext.h"

class zkQuorGraph;

namespace ZK
{

class QuorMayaGraphEditorContext : public QuorGraphEditorContext
{
public:
    // graph and node may be empty and null; resolver may be null (it must
    // be one over graph's description otherwise).
    QuorMayaGraphEditorContext(std::shared_ptr<zkQuorGraph> graph, MObject node,
                               std::shared_ptr<QuorUserDataStore> userData,
                               std::shared_ptr<QuorGraphDescriptionUtils::Resolver> resolver);
    ~QuorMayaGraphEditorContext() override;

    bool isLoaded() const override;
    QuorGraphDescription* graphDescription() const override;
    QuorGraphMutation* graphMutation() const override;
    std::shared_ptr<zkQuorTypeRegistry> typeRegistry() const override;
    std::shared_ptr<zkQuorGraphStatistics> statistics() const override;
    // A cache-mode node shows as its cache file, any other as its graph owner.
    SourceInfo graphSourceInfo() const override;
    bool hasError() const override;
    std::string errorString() const override;
    std::shared_ptr<QuorUserDataStore> userData() const override;
    QuorGraphDescriptionUtils::Resolver* resolver() const override;
    ZK::QuorGraphInputObjectListModel* createInputObjectListModel(QObject* parent) const override;
    // Rebuilds the live graph from the description and, while the node
    // still exists, makes it evaluate and draw again.
    void invalidate() const override;
    void notifyDescriptionChange() const override;

    MObject node() const { return m_node; }
    std::shared_ptr<zkQuorGraph> graph() const { return m_graph; }

private:
    std::shared_ptr<zkQuorGraph> m_graph;
    MObject m_node;
    std::shared_ptr<QuorUserDataStore> m_userData;
    std::shared_ptr<QuorGraphDescriptionUtils::Resolver> m_resolver;
};

} // namespace ZK
