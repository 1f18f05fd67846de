#include "zkQuorInspector.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "graph/zkQuorGraphDescription.h"
#include "zkQuorGraphEditor.h"
#include "zkQuorGraphEditorContext.h"

namespace ZK
{

QuorInspector::QuorInspector(QWidget* parent) : QWidget(parent) {}

QString QuorInspector::title() const { return QStringLiteral("Inspector"); }

void QuorInspector::setInspectionSet(QuorInspectionSet const& set)
{
    m_set = set;
    onInspectionSetChanged();
    refresh();
}

// --- Summary inspectors

namespace
{
// The inspected element, or an invalid view when there is none.
QuorGraphElementDescription inspected(QuorGraphEditor* editor, QuorInspectionSet const& set)
{
    std::shared_ptr<QuorGraphEditorContext> const context = editor ? editor->context() : nullptr;
    if (set.empty() || !context || !context->isLoaded())
        return QuorGraphElementDescription();
    return context->graphDescription()->items().getElement(set.id(), true);
}
} // namespace

QuorElementSummaryInspector::QuorElementSummaryInspector(QuorGraphEditor* editor) : m_editor(editor)
{
    auto* layout = new QVBoxLayout;
    m_heading = new QLabel;
    m_heading->setWordWrap(true);
    m_form = new QFormLayout;
    layout->addWidget(m_heading);
    layout->addLayout(m_form);
    layout->addStretch(1);
    setLayout(layout);
}

void QuorElementSummaryInspector::refresh()
{
    Summary const summary = summarise();
    m_heading->setText(summary.heading.isEmpty() ? QString() : QStringLiteral("<b>%1</b>").arg(summary.heading));
    while (m_form->rowCount() > 0)
        m_form->removeRow(0);
    for (auto const& row : summary.rows)
    {
        auto* value = new QLabel(row.second);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        m_form->addRow(row.first, value);
    }
    m_rows = summary.rows;
}

QString QuorElementSummaryInspector::heading() const { return m_heading->text(); }

QStringList QuorElementSummaryInspector::rows() const
{
    QStringList lines;
    for (auto const& row : m_rows)
        lines.append(row.first + QStringLiteral(": ") + row.second);
    return lines;
}

QuorGraphNoteInspector::QuorGraphNoteInspector(QuorGraphEditor* editor) : QuorElementSummaryInspector(editor) {}

QuorElementSummaryInspector::Summary QuorGraphNoteInspector::summarise() const
{
    Summary summary;
    QuorGraphNoteDescription const note = inspected(editor(), inspectionSet()).asNote();
    if (!note)
        return summary;
    summary.heading = QStringLiteral("Note");
    summary.rows.append({QStringLiteral("Text"), QString::fromStdString(note.value())});
    return summary;
}

QuorGraphGroupInspector::QuorGraphGroupInspector(QuorGraphEditor* editor) : QuorElementSummaryInspector(editor) {}

QuorElementSummaryInspector::Summary QuorGraphGroupInspector::summarise() const
{
    Summary summary;
    QuorGraphGroupDescription const group = inspected(editor(), inspectionSet()).asGroup();
    if (!group)
        return summary;
    summary.heading = QStringLiteral("Group");
    summary.rows.append({QStringLiteral("Label"), QString::fromStdString(group.label())});
    summary.rows.append(
        {QStringLiteral("Members"), QString::number(group.asContainer().listItems(false).size())});
    return summary;
}

} // namespace ZK
