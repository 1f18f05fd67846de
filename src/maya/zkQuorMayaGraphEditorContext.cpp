/*
 * Answers a graph editor's questions about one graph and the scene node that owns it. Most getters
 * forward to the graph and return null, false or an empty string when there is none, so the editor
 * can query a context that is not loaded. Changes flow back through invalidate, which refreshes
 * the graph and then the node.
 */
#include "zkQuorMayaGraphEditorContext.h"

#include <utility>

#include "framework/zkQuorTypeRegistry.h"
#include "graph/zkQuorGraph.h"
#include "graph/zkQuorGraphDescriptionUtils.h"
#include "zkQuorGraphInputObjectListModel.h"
#include "zkQuorMaya.h"
#include "zkQuorMayaUIComponents.h"
#include "zkQuorUserDataStore.h"

namespace ZK
{

QuorMayaGraphEditorContext::QuorMayaGraphEditorContext(std::shared_ptr<zkQuorGraph> graph, MObject node,
                                                       std::shared_ptr<QuorUserDataStore> userData,
                                                       std::shared_ptr<QuorGraphDescriptionUtils::Resolver> resolver)
    : m_graph(std::move(graph)), m_node(std::move(node)), m_userData(std::move(userData)),
      m_resolver(std::move(resolver))
{
}

QuorMayaGraphEditorContext::~QuorMayaGraphEditorContext()
{
    // The resolver refers to the graph's description: it goes first.
    m_resolver.reset();
}

bool QuorMayaGraphEditorContext::isLoaded() const
{
    // Both parts are required: a graph without a node counts as not loaded, although the getters
    // below still answer from the graph.
    return m_graph && !m_node.isNull();
}

QuorGraphDescription* QuorMayaGraphEditorContext::graphDescription() const
{
    return m_graph ? &m_graph->description() : nullptr;
}

QuorGraphMutation* QuorMayaGraphEditorContext::graphMutation() const
{
    return m_graph ? &m_graph->mutation() : nullptr;
}

std::shared_ptr<zkQuorTypeRegistry> QuorMayaGraphEditorContext::typeRegistry() const
{
    return zkQuorTypeRegistry::global();
}

std::shared_ptr<zkQuorGraphStatistics> QuorMayaGraphEditorContext::statistics() const
{
    return m_graph ? m_graph->getLatestStatistics() : nullptr;
}

QuorGraphEditorContext::SourceInfo QuorMayaGraphEditorContext::graphSourceInfo() const
{
    std::string path;
    // When the node's graph is a file, the result is 1 with its path; otherwise it is 0 with the
    // graph's owner, or an empty string without a graph.
    if (zkQuorMayaUIComponents::isMObjectGraphAFile(m_node, path))
        return SourceInfo{1, path};
    return SourceInfo{0, m_graph ? m_graph->getOwner() : std::string()};
}

bool QuorMayaGraphEditorContext::hasError() const
{
    return m_graph && m_graph->hasError();
}

std::string QuorMayaGraphEditorContext::errorString() const
{
    return m_graph ? m_graph->errorString() : std::string();
}

std::shared_ptr<QuorUserDataStore> QuorMayaGraphEditorContext::userData() const
{
    return m_userData;
}

QuorGraphDescriptionUtils::Resolver* QuorMayaGraphEditorContext::resolver() const
{
    // The resolver depends on the graph's description, so it is withheld when there is no graph.
    return m_graph ? m_resolver.get() : nullptr;
}

ZK::QuorGraphInputObjectListModel* QuorMayaGraphEditorContext::createInputObjectListModel(QObject* parent) const
{
    return new QuorGraphInputObjectListModel(m_graph, parent);
}

void QuorMayaGraphEditorContext::invalidate() const
{
    // The graph is refreshed before the node is forced to update, so the node's update follows the
    // refresh. The node is looked up separately and is updated even without a graph.
    if (m_graph)
        m_graph->refresh();
    if (zkQuorMaya* node = zkQuorMayaUIComponents::getQuorNodeFromMObject(m_node))
        node->forceUpdate();
}

// Does nothing: a change of description alone triggers no refresh here, which is left to
// invalidate.
void QuorMayaGraphEditorContext::notifyDescriptionChange() const
{
}

} // namespace ZK
