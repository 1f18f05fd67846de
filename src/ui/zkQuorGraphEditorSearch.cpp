// Search: the find bar's text runs a query over the shown container; the
// current match among the visible ones is drawn highlighted, and "Find Next"
// steps through them in ID order.

#include "zkQuorGraphEditor.h"

#include <algorithm>
#include <vector>

#include "zkQuorGraphEditorContext.h"
#include "zkQuorGraphEditorScene.h"
#include "zkQuorGraphEditorSearchPanel.h"
#include "zkQuorGraphElementIndex.h"
#include "zkQuorGraphItems.h"

namespace ZK
{

void QuorGraphEditor::setSearchQuery(QString const& text)
{
    m_searchPanel->setText(text);
    m_search = SearchState();
    m_search.active = !text.isEmpty();
    m_search.query = text;
    if (!isBound())
        return;
    if (m_search.active)
    {
        QuorGraphQuery const query(text.toStdString(), QuorGraphQuery::MatchContainer, QuorGraphQuery::Recursive);
        m_search.matches = getScopeContainer().query(query);
        // One pass over the description for all the matches' lookups, which
        // keeps their elements alone.
        std::vector<ID> ids;
        ids.reserve(m_search.matches.size());
        for (auto const& entry : m_search.matches)
            ids.push_back(entry.first);
        QuorGraphElementIndex const elements(m_context->graphDescription()->items(), ids);
        for (auto const& [id, hit] : m_search.matches)
        {
            QuorGraphElementDescription const element = elements.find(id);
            // An enclosing element stands for its inner hits only while it
            // is collapsed; otherwise the inner hits are listed themselves.
            if (hit.matchType == 1 && !element.asMetadata().getMetadata<bool>("gui:collapse", false))
                continue;
            // Inside a collapsed group an element is not shown.
            QuorGraphElementDescription const owner = element ? element.owner() : QuorGraphElementDescription();
            bool const visible = element && !(owner.elementType() == kElementGroup &&
                                              owner.asMetadata().getMetadata<bool>("gui:collapse", false));
            if (visible)
                m_search.visibleMatches.append(id);
        }
    }
    refreshSearchState();
}

void QuorGraphEditor::refreshSearchState()
{
    m_searchPanel->setNoResults(m_search.active && m_search.matches.empty());
    m_scene->suspendUpdates();
    bool const hasCurrent = m_search.current >= 0 && m_search.current < m_search.visibleMatches.size();
    ID const current = hasCurrent ? m_search.visibleMatches[m_search.current] : ID();
    bool const highlight = m_search.active && hasCurrent && m_search.matches.count(current) != 0;
    // The items drawn as the current match: each of the scene's maps holds
    // at most one item of an ID (a group's content item carries the
    // group's ID too).
    std::vector<QuorGraphItem*> shown;
    if (highlight)
    {
        QuorGraphEditorScene::ItemIndex const& index = m_scene->itemIndex();
        auto const collect = [&](auto const& items) {
            auto const found = items.find(current);
            if (found != items.end() && found->second && found->second->id() == current)
                shown.push_back(found->second.data());
        };
        collect(index.ioItems);
        collect(index.portItems);
        collect(index.noteItems);
        collect(index.scopeItems);
        collect(index.groupItems);
        collect(index.inputArrows);
    }
    // Only items whose highlight changes are redrawn: those shown before
    // and no longer, and those shown now and not before. Items the scene
    // creates start unhighlighted.
    for (QPointer<QuorGraphItem> const& item : std::as_const(m_searchShown))
    {
        if (item && item->highlightType() != QuorGraphItem::Normal &&
            std::find(shown.begin(), shown.end(), item.data()) == shown.end())
            item->setHighlightType(QuorGraphItem::Normal);
    }
    m_searchShown.clear();
    for (QuorGraphItem* item : shown)
    {
        if (item->highlightType() != QuorGraphItem::SearchMatch)
            item->setHighlightType(QuorGraphItem::SearchMatch);
        m_searchShown.append(item);
    }
    m_scene->resumeUpdates();
}

void QuorGraphEditor::cycleSearchHighlight()
{
    if (!m_search.active)
    {
        setSearchQuery(m_searchPanel->text());
        return;
    }
    m_search.current = m_search.visibleMatches.isEmpty() ? 0 : (m_search.current + 1) % m_search.visibleMatches.size();
    refreshSearchState();
}

void QuorGraphEditor::showFindWidget()
{
    m_searchPanel->setVisible(true);
    setSearchQuery(m_searchPanel->text());
    m_searchPanel->activate();
}

void QuorGraphEditor::dismissSearchWidget()
{
    m_searchPanel->hide();
    m_search.active = false;
    refreshSearchState();
}

void QuorGraphEditor::searchLostFocus()
{
    m_search.active = false;
    refreshSearchState();
}

} // namespace ZK
