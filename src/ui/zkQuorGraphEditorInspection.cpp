// Inspector hosting: the registry of inspector factories by node type, the
// inspector window, and the node information pop-up.

#include "zkQuorGraphEditor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>

#include "graph/zkQuorGraphStatistics.h"
#include "zkQuorGraphEditorContext.h"
#include "zkQuorGraphEditorScene.h"
#include "zkQuorGraphItems.h"
#include "zkQuorGraphNodeInfoPanel.h"
#include "zkQuorInspector.h"
#include "zkQuorNodeInspector.h"
#include "zkQuorNoiseInspector.h"
#include "zkQuorSamplerInspectors.h"

namespace ZK
{

// Picks an inspector for what is selected in the scene and hosts it in the inspector window.
// Factories are kept by node type name. A double-click leads through showInspector to
// inspectSelected, which builds the inspector, has setInspector swap it into the window's layout
// and then hands it the ID to edit. The information pop-up is a separate path, started by a
// right-click and fed by the context's statistics.
void QuorGraphEditor::registerCustomNodeInspector(QString const& typeName, InspectorFactory const& factory)
{
    // createNodeInspector calls whatever it finds without testing it, so an empty factory must not
    // get in.
    if (!factory)
        return;
    // A later registration replaces an earlier one for the same name, so a custom inspector for
    // "noise", say, has to be registered after the defaults.
    m_inspectorRegistry.insert(typeName, factory);
}

void QuorGraphEditor::registerDefaultNodeInspectors()
{
    // Types with inspectors of their own; every other node type is shown by
    // the default node inspector.
    registerCustomNodeInspector(QStringLiteral("import"), [](QuorGraphEditor* editor) {
        return QSharedPointer<QuorInspector>(new QuorGraphImportNodeInspector(editor));
    });
    registerCustomNodeInspector(QStringLiteral("expression"), [](QuorGraphEditor* editor) {
        return QSharedPointer<QuorInspector>(new QuorGraphExpressionSamplerInspector(editor));
    });
    registerCustomNodeInspector(QStringLiteral("curve"), [](QuorGraphEditor* editor) {
        return QSharedPointer<QuorInspector>(new QuorGraphFloatCurveSamplerInspector(editor));
    });
    registerCustomNodeInspector(QStringLiteral("noise"), [](QuorGraphEditor* editor) {
        return QSharedPointer<QuorInspector>(new QuorGraphNoiseSamplerInspector(editor));
    });
    registerCustomNodeInspector(QStringLiteral("groom"), [](QuorGraphEditor* editor) {
        return QSharedPointer<QuorInspector>(new QuorGraphGroomSamplerInspector(editor));
    });
    registerCustomNodeInspector(QStringLiteral("geometry"), [](QuorGraphEditor* editor) {
        return QSharedPointer<QuorInspector>(new QuorGraphGeometrySamplerInspector(editor));
    });
}

QSharedPointer<QuorInspector> QuorGraphEditor::createNodeInspector(QString const& typeName)
{
    auto const found = m_inspectorRegistry.constFind(typeName);
    if (found != m_inspectorRegistry.constEnd())
        return found.value()(this);
    return QSharedPointer<QuorInspector>(new QuorDefaultGraphNodeInspector(this));
}

void QuorGraphEditor::inspectSelected()
{
    // Without a bound graph the window keeps the inspector it has.
    if (!isBound())
        return;
    QList<QGraphicsItem*> const selected = m_scene->selectedItems();
    // Inspectors show one element: with none or several selected, the window is emptied.
    if (selected.size() != 1)
    {
        setInspector(nullptr);
        return;
    }
    QGraphicsItem* item = selected.first();
    QuorInspectionSet set;
    QSharedPointer<QuorInspector> inspector;
    switch (item->type())
    {
    case QuorGraphItem::IOItemType:
    {
        auto* io = static_cast<QuorGraphIOItem*>(item);
        set.setId(io->id());
        // A subgraph matches neither kind, so its inspector stays null and the window is emptied.
        if (io->elementType() == QuorGraphIOItem::NodeElement || io->elementType() == QuorGraphIOItem::SamplerElement)
        {
            // The type comes from the description because the scene gives the item only the type's
            // display name, which is not the registry's key.
            QuorGraphNodeDescription const node = m_context->graphDescription()->items().getNode(io->id(), true);
            inspector = createNodeInspector(QString::fromStdString(node.type()));
        }
        break;
    }
    case QuorGraphItem::NoteItemType:
        set.setId(static_cast<QuorGraphItem*>(item)->id());
        inspector.reset(new QuorGraphNoteInspector(this));
        break;
    case QuorGraphItem::GroupItemType:
        set.setId(static_cast<QuorGraphItem*>(item)->id());
        inspector.reset(new QuorGraphGroupInspector(this));
        break;
    default:
        break;
    }
    // setInspector already refreshes the new inspector, before the set below reaches it, so its
    // refresh() has to cope with having no element yet.
    setInspector(inspector);
    if (m_inspector)
        m_inspector->setInspectionSet(set);
}

void QuorGraphEditor::setInspector(QSharedPointer<QuorInspector> inspector)
{
    // The old widget leaves the layout while m_inspector still holds it; the assignment below may
    // delete it.
    if (m_inspector)
        m_inspectorWindow->layout()->removeWidget(m_inspector.data());
    m_inspector = inspector;
    if (m_inspector)
    {
        m_inspectorWindow->layout()->addWidget(m_inspector.data());
        m_inspector->show();
        m_inspectorWindow->setWindowTitle(m_inspector->title());
        m_inspector->refresh();
    }
    else
    {
        m_inspectorWindow->setWindowTitle(QStringLiteral("Inspector"));
    }
}

void QuorGraphEditor::showInspector()
{
    // The inspector is rebuilt from the current selection at each call, even if the window was
    // already open.
    m_inspectorWindow->show();
    inspectSelected();
    m_inspectorWindow->raise();
    m_inspectorWindow->activateWindow();
}

void QuorGraphEditor::hideInspector() { m_inspectorWindow->hide(); }

// The clicked item is ignored here and in the next two handlers: the selection decides what is
// shown.
void QuorGraphEditor::elementDoubleClicked(QuorGraphIOItem*) { showInspector(); }
void QuorGraphEditor::noteDoubleClicked(QuorGraphNoteItem*) { showInspector(); }
void QuorGraphEditor::groupDoubleClicked(QuorGraphGroupItem*) { showInspector(); }

void QuorGraphEditor::elementRightClicked(QuorGraphIOItem* item)
{
    // Samplers and subgraphs get no pop-up.
    if (item && item->elementType() == QuorGraphIOItem::NodeElement)
        displayInfoPopup(item->id());
}

void QuorGraphEditor::displayInfoPopup(ID const& id)
{
    if (!isBound())
        return;
    std::shared_ptr<zkQuorGraphStatistics> const statistics = m_context->statistics();
    std::shared_ptr<zkQuorNodeInfo> const info = statistics ? statistics->getNodeStatistics(id) : nullptr;
    // A node without a record opens nothing.
    if (!info)
        return;
    auto* panel = new QuorGraphNodeInfoPanel(info, nullptr);
    QPoint const cursor = QCursor::pos();
    panel->move(cursor.x() + 2, cursor.y());
    panel->show();
    // Measured after show(), as the frame's height is not known before. With 1040 available, the
    // cursor at 900 and a frame of 300, 1200 exceeds 1040 and the panel moves up to 740.
    if (QScreen* screen = QGuiApplication::primaryScreen())
    {
        int const available = screen->availableGeometry().height();
        int const frame = panel->frameGeometry().height();
        if (cursor.y() + frame > available)
            panel->move(cursor.x(), available - frame);
    }
    panel->refresh();
}

} // namespace ZK
