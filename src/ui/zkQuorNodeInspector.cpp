/*
 * Builds the panel for a graph node: a name row that stays, and content below it that is replaced
 * when another element is inspected. A new inspection set only marks the content as stale; the
 * refresh() that follows clears and rebuilds it through onRebuild(), then refreshes the name row
 * and calls onRefresh(). Subclasses plug in at those two hooks. The default inspector fills the
 * content with a parameter panel for what getParameters() returns.
 */
#include "zkQuorNodeInspector.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "graph/zkQuorGraphDescription.h"
#include "graph/zkQuorGraphDescriptionUtils.h"
#include "graph/zkQuorGraphMutation.h"
#include "zkQuorGraphEditor.h"
#include "zkQuorGraphEditorContext.h"
#include "zkQuorParameterInspector.h"

namespace ZK
{

namespace
{

// Deletes everything an earlier build put into layout.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0))
    {
        // Widgets in a nested layout belong to the parent widget, not to that layout, so deleting
        // the layout alone would leave them on screen. For a nested layout the item is the layout
        // itself, and the delete below frees it once it is empty.
        if (QWidget* widget = item->widget())
            delete widget;
        else if (QLayout* child = item->layout())
            clearLayout(child);
        delete item;
    }
}
} // namespace

// --- Name row

QuorElementNameInspector::QuorElementNameInspector(QuorGraphEditor* editor)
    : m_editor(editor), m_name(new QLineEdit), m_icon(new QPushButton)
{
    auto* layout = new QHBoxLayout;
    setLayout(layout);
    m_icon->setIconSize(QSize(35, 35));
    m_icon->setFlat(true);
    // The button only displays the icon; disabled, it takes no clicks.
    m_icon->setEnabled(false);
    layout->addWidget(m_icon);
    layout->addWidget(new QLabel(QStringLiteral("Name")));
    layout->addWidget(m_name);
    connect(m_name, &QLineEdit::editingFinished, this, &QuorElementNameInspector::nameInputEditingFinished);
}

void QuorElementNameInspector::refresh()
{
    std::shared_ptr<QuorGraphEditorContext> const context = loadedContext(m_editor);
    if (!context)
        return;
    QuorGraphDescriptionUtils::ResolvedNodeInfo const node = context->resolver()->resolveNode(inspectionSet().id());
    m_typeInfo = node.typeInfo;
    // The type name picks the resource: a type called noise loads :/gui/icons/zkQuor_noise_mask.
    m_icon->setIcon(QIcon(QStringLiteral(":/gui/icons/zkQuor_%1_mask").arg(QString::fromStdString(m_typeInfo.typeName))));
    m_name->setText(QString::fromStdString(node.name));
}

void QuorElementNameInspector::nameInputEditingFinished()
{
    std::shared_ptr<QuorGraphEditorContext> const context = loadedContext(m_editor);
    if (!context)
        return;
    ID const id = inspectionSet().id();
    QuorGraphNodeDescription const node = context->graphDescription()->items().getNode(id, true);
    // The typed text is compared with the name in the description at this moment, not with the one
    // shown at the last refresh.
    writeNameField(*this, m_editor, m_name->text(), node ? std::optional<std::string>(node.name()) : std::nullopt,
                   [&](std::string const& name) { context->graphMutation()->renameNode(id, name); });
}

// --- Node inspector

QuorGraphNodeInspector::QuorGraphNodeInspector(QuorGraphEditor* editor)
    : m_editor(editor), m_nameInspector(new QuorElementNameInspector(editor)), m_content(new QVBoxLayout)
{
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    setLayout(layout);
    layout->addWidget(m_nameInspector);
    layout->addLayout(m_content);
}

QString QuorGraphNodeInspector::title() const { return QStringLiteral("Inspector"); }

void QuorGraphNodeInspector::onInspectionSetChanged()
{
    // If no graph is loaded or the set is empty, the flag stays up until a later refresh() can
    // build.
    m_needsRebuild = true;
    // The name row keeps a set of its own and refreshes itself when it receives one.
    m_nameInspector->setInspectionSet(inspectionSet());
}

void QuorGraphNodeInspector::refresh()
{
    if (!loadedContext(m_editor) || inspectionSet().empty())
        return;
    // Building comes first so that onRefresh() finds the widgets of the current element and not
    // those of the previous one.
    if (m_needsRebuild)
        rebuild();
    m_nameInspector->refresh();
    onRefresh();
}

void QuorGraphNodeInspector::rebuild()
{
    // The old content goes even without a loaded graph; the early return then leaves the flag set,
    // so the next possible refresh() builds anew.
    clearLayout(m_content);
    if (!loadedContext(m_editor))
        return;
    onRebuild();
    m_needsRebuild = false;
}

// --- Default node inspector

QuorDefaultGraphNodeInspector::QuorDefaultGraphNodeInspector(QuorGraphEditor* editor) : QuorGraphNodeInspector(editor) {}

ParameterCollectionInfo QuorDefaultGraphNodeInspector::getParameters()
{
    ParameterCollectionInfo collection;
    std::shared_ptr<QuorGraphEditorContext> const context = loadedContext(editor());
    if (!context)
        return collection;
    QuorGraphDescriptionUtils::ResolvedNodeInfo const node = context->resolver()->resolveNode(inspectionSet().id());
    collection.parameters = node.typeInfo.parameters;
    collection.groups = node.typeInfo.parameterGroups;
    return collection;
}

void QuorDefaultGraphNodeInspector::onRefresh()
{
    // The QPointer turns null when clearLayout() deletes the panel, so a refresh before the next
    // build skips it.
    if (m_parameterInspector)
        m_parameterInspector->refresh();
}

void QuorDefaultGraphNodeInspector::onRebuild()
{
    m_parameters = getParameters();
    m_parameterInspector = new QuorParameterInspector(editor());
    onRebuildTabs();
    m_parameterInspector->setParameterCollection(m_parameters);
    // This also refreshes the panel, so it comes after the collection that tells the panel what to
    // show.
    m_parameterInspector->setInspectionSet(inspectionSet());
    // Placed in the content layout, the panel is found and deleted by the next clearLayout().
    inspectorLayout()->addWidget(m_parameterInspector);
}

} // namespace ZK
