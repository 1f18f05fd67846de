// Transactions and undo. The editor edits the description in place; a
// transaction groups the edits of one gesture, and its commit stores the
// text of the whole description as one undo entry. Undo and redo load an
// earlier or later text back. The list holds the current state plus at most
// kMaxUndoSteps steps back. After a commit, a step that only moved elements
// moves their items alone; any other step synchronises the whole scene.

#include "zkQuorGraphEditor.h"

#include <QCoreApplication>
#include <QFocusEvent>

#include "zkQuorGraphEditorContext.h"
#include "zkQuorGraphEditorScene.h"
#include "zkQuorInspector.h"

namespace ZK
{

std::string QuorGraphEditor::currentXml() const
{
    QuorGraphDescription* description = boundDescription();
    return description ? description->xml() : std::string();
}

void QuorGraphEditor::beginTransaction()
{
    if (!isBound())
        return;
    if (m_transaction)
        commitTransaction();
    m_transaction = std::make_shared<GraphTransaction>();
    m_transaction->xml = QString::fromStdString(currentXml());
}

// The text of the description is taken once per transaction, at its
// commit, however many edits it records: a gesture over thousands of
// elements would otherwise write the whole description out for each.
void QuorGraphEditor::recordUpdate(bool invalidate) { recordEdit(invalidate, nullptr); }

void QuorGraphEditor::recordEdit(bool invalidate, ID const* moved)
{
    if (!isBound())
        return;
    bool const lone = !m_transaction;
    if (lone)
        m_transaction = std::make_shared<GraphTransaction>();
    if (moved)
        m_transaction->moved.push_back(*moved);
    else
        m_transaction->onlyMoves = false;
    m_transaction->invalidate |= invalidate;
    if (!lone)
    {
        m_transaction->recorded = true;
        return;
    }
    // A lone edit is a step of its own: its text is all it needs.
    m_transaction->changed = true;
    m_transaction->xml = QString::fromStdString(currentXml());
    commitTransaction();
}

// Drops the redo tail, then the oldest entry when the list is full, and
// appends the entry as the current state.
void QuorGraphEditor::appendUndoEntry(std::shared_ptr<GraphTransaction> const& entry)
{
    while (m_undoList.size() > m_undoIndex + 1)
        m_undoList.removeLast();
    if (m_undoIndex >= kMaxUndoSteps)
        m_undoList.removeFirst();
    else
        ++m_undoIndex;
    m_undoList.append(entry);
}

void QuorGraphEditor::commitTransaction()
{
    if (!isBound() || !m_transaction)
        return;
    std::shared_ptr<GraphTransaction> const transaction = m_transaction;
    m_transaction.reset();
    if (transaction->recorded)
    {
        QString const text = QString::fromStdString(currentXml());
        if (text != transaction->xml)
            transaction->changed = true;
        transaction->xml = text;
        transaction->recorded = false;
    }
    std::vector<ID> moved;
    moved.swap(transaction->moved);
    if (transaction->xml.isEmpty() || !transaction->changed)
        return;
    appendUndoEntry(transaction);
    if (transaction->invalidate)
        m_context->invalidate();
    m_context->notifyDescriptionChange();
    if (transaction->onlyMoves && !moved.empty())
        m_scene->refreshPositions(moved);
    else
        m_scene->refresh();
    if (m_inspector)
        m_inspector->refresh();
}

void QuorGraphEditor::rollbackTransaction()
{
    if (!isBound() || !m_transaction || m_transaction->xml.isEmpty())
        return;
    if (m_undoIndex >= 0 && m_undoIndex < m_undoList.size())
    {
        std::shared_ptr<GraphTransaction> const entry = m_undoList[m_undoIndex];
        if (m_context->graphDescription()->loadXml(entry->xml.toStdString()) && entry->invalidate)
            m_context->invalidate();
    }
    m_transaction.reset();
}

bool QuorGraphEditor::loadUndoEntry(int index)
{
    // The entries are texts the description produced itself; should one be
    // refused all the same, the description and the index stay as they were.
    if (!m_context->graphDescription()->loadXml(m_undoList[index]->xml.toStdString()))
        return false;
    m_undoIndex = index;
    m_context->notifyDescriptionChange();
    m_context->invalidate();
    refresh(false);
    return true;
}

// Edits made to the description outside the editor's transactions (a
// script, a host command) would be overwritten by loading a snapshot: they
// are recorded first as a step of their own.
bool QuorGraphEditor::recordOutsideEdits()
{
    if (m_undoIndex < 0 || m_undoIndex >= m_undoList.size())
        return false;
    std::string const current = currentXml();
    if (m_undoList[m_undoIndex]->xml.toStdString() == current)
        return false;
    auto entry = std::make_shared<GraphTransaction>();
    entry->xml = QString::fromStdString(current);
    entry->invalidate = true;
    entry->changed = true;
    appendUndoEntry(entry);
    return true;
}

// A value typed into the inspector but not confirmed yet (no Return, the
// field still focused, as when Undo is chosen from a menu) is confirmed
// before undo or redo load a snapshot: the refresh that follows would
// otherwise overwrite it. Confirmed, it becomes a step that redo brings back.
void QuorGraphEditor::confirmTypedValue()
{
    QWidget* field = m_inspectorWindow ? m_inspectorWindow->focusWidget() : nullptr;
    if (!field)
        return;
    QFocusEvent leave(QEvent::FocusOut, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(field, &leave);
}

void QuorGraphEditor::undo()
{
    if (!isBound())
        return;
    confirmTypedValue();
    if (m_transaction)
        commitTransaction();
    recordOutsideEdits();
    if (m_undoIndex <= 0)
        return;
    loadUndoEntry(m_undoIndex - 1);
}

void QuorGraphEditor::redo()
{
    if (!isBound())
        return;
    confirmTypedValue();
    if (!m_transaction && recordOutsideEdits())
        return;  // the outside edits are the newest state: nothing is left to redo
    if (m_undoIndex + 1 >= m_undoList.size())
        return;
    loadUndoEntry(m_undoIndex + 1);
}

} // namespace ZK
