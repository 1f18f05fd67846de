/*
 * Supplies the steps the inspector panels share, and the panels for notes and groups. Setting an
 * inspection set stores it, runs the panel's change hook and then refresh(), which copies the
 * stored text from the graph description into the field. An edit goes the other way: the field's
 * text is compared with the stored one, and a difference is written in one transaction. The panels
 * ask loadedContext() before they read or write and do nothing when it gives null.
 */
#include "zkQuorInspector.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "graph/zkQuorGraphDescription.h"
#include "graph/zkQuorGraphMutation.h"
#include "zkQuorGraphEditor.h"
#include "zkQuorGraphEditorContext.h"

namespace ZK
{

QuorInspector::QuorInspector(QWidget* parent) : QWidget(parent) {}

QString QuorInspector::title() const { return QStringLiteral("Inspector"); }

void QuorInspector::setInspectionSet(QuorInspectionSet const& set)
{
    // The set goes in before the hook runs because overrides read inspectionSet() there: the group
    // panel rebuilds and refreshes from it.
    m_set = set;
    onInspectionSetChanged();
    refresh();
}

std::shared_ptr<QuorGraphEditorContext> loadedContext(QuorGraphEditor* editor)
{
    // A null editor gives a null context, so callers need one test for no editor, no context and
    // no loaded graph.
    std::shared_ptr<QuorGraphEditorContext> context = editor ? editor->context() : nullptr;
    return context && context->isLoaded() ? context : nullptr;
}

void writeNameField(QuorInspector& inspector, QuorGraphEditor* editor, QString const& text,
                    std::optional<std::string> const& stored, std::function<void(std::string const&)> const& write)
{
    // Only the blank test trims. A name with spaces around it goes to write() with those spaces.
    if (text.trimmed().isEmpty())
    {
        inspector.refresh();
        return;
    }
    std::string const name = text.toStdString();
    // editingFinished also comes when the field loses focus without a change; this test keeps such
    // visits out of the undo history.
    if (!stored || *stored == name)
        return;
    editor->beginTransaction();
    write(name);
    editor->recordUpdate(false);
    editor->commitTransaction();
    inspector.refresh();
}

// --- Note and group inspectors

void NoteEditor::focusOutEvent(QFocusEvent* event)
{
    // The signal goes out before the base class handles the event. The note inspector lives on the
    // same thread, so it has stored the text by the time emit returns.
    emit focusLost();
    QTextEdit::focusOutEvent(event);
}

QuorGraphNoteInspector::QuorGraphNoteInspector(QuorGraphEditor* editor) : m_editor(editor), m_text(new NoteEditor)
{
    auto* layout = new QVBoxLayout;
    setLayout(layout);
    layout->addWidget(m_text, 1);
    connect(m_text, &NoteEditor::focusLost, this, &QuorGraphNoteInspector::inputChanged);
}

void QuorGraphNoteInspector::refresh()
{
    std::shared_ptr<QuorGraphEditorContext> const context = loadedContext(m_editor);
    if (!context)
        return;
    QuorGraphNoteDescription const note = context->graphDescription()->items().getNote(noteId(), true);
    m_text->setPlainText(note ? QString::fromStdString(note.value()) : QString());
}

void QuorGraphNoteInspector::inputChanged()
{
    std::shared_ptr<QuorGraphEditorContext> const context = loadedContext(m_editor);
    if (!context)
        return;
    QuorGraphNoteDescription note = context->graphDescription()->items().getNote(noteId(), true);
    std::string const text = m_text->toPlainText().toStdString();
    if (!note || note.value() == text)
        return;
    m_editor->beginTransaction();
    note.setValue(text);
    m_editor->recordUpdate(false);
    m_editor->commitTransaction();
}

QuorGraphGroupInspector::QuorGraphGroupInspector(QuorGraphEditor* editor) : m_editor(editor), m_layout(new QVBoxLayout)
{
    setLayout(m_layout);
}

void QuorGraphGroupInspector::onInspectionSetChanged()
{
    rebuild();
    refresh();
}

void QuorGraphGroupInspector::rebuild()
{
    // takeAt() hands over the item and gives null once the layout is empty, which ends the loop.
    // An item does not own its widget, so both are deleted; for the stretch, widget() is null and
    // that delete does nothing.
    while (QLayoutItem* item = m_layout->takeAt(0))
    {
        delete item->widget();
        delete item;
    }
    // The old field went with its row. Without a loaded graph the pointer stays null, which
    // refresh() and nameInputEditingFinished() test for.
    m_name = nullptr;
    if (!loadedContext(m_editor))
        return;
    setUpdatesEnabled(false);
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    m_name = new QLineEdit;
    rowLayout->addWidget(new QLabel(QStringLiteral("Name")));
    rowLayout->addWidget(m_name);
    m_layout->addWidget(row);
    m_layout->addStretch(0);
    connect(m_name, &QLineEdit::editingFinished, this, &QuorGraphGroupInspector::nameInputEditingFinished);
    setUpdatesEnabled(true);
}

void QuorGraphGroupInspector::refresh()
{
    std::shared_ptr<QuorGraphEditorContext> const context = loadedContext(m_editor);
    if (!context || inspectionSet().empty() || !m_name)
        return;
    QuorGraphGroupDescription const group = context->graphDescription()->items().getGroup(inspectionSet().id(), true);
    // setText() does not emit editingFinished, so filling the field does not lead to a write.
    m_name->setText(group ? QString::fromStdString(group.label()) : QString());
}

void QuorGraphGroupInspector::nameInputEditingFinished()
{
    std::shared_ptr<QuorGraphEditorContext> const context = loadedContext(m_editor);
    if (!context || !m_name)
        return;
    ID const id = inspectionSet().id();
    QuorGraphGroupDescription const group = context->graphDescription()->items().getGroup(id, true);
    // The lambda can capture locals by reference because writeNameField() calls it, if at all,
    // before it returns. A missing group passes nullopt, so nothing is written.
    writeNameField(*this, m_editor, m_name->text(), group ? std::optional<std::string>(group.label()) : std::nullopt,
                   [&](std::string const& label) { context->graphMutation()->setGroupLabel(id, label); });
}

} // namespace ZK
