// The editor widget: construction, binding, the stored viewport, framing,
// the status bar and key handling.

#include "zkQuorGraphEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include <QDebug>
#include <QGraphicsItem>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/zkLog.h"
#include "graph/zkQuorGraphStatistics.h"
#include "zkGraphEditorGraphicsView.h"
#include "zkQtUtils.h"
#include "zkQuorGraphEditorActions.h"
#include "zkQuorGraphEditorContext.h"
#include "zkQuorGraphEditorScene.h"
#include "zkQuorGraphEditorSearchPanel.h"
#include "zkQuorGraphEditorTheme.h"
#include "zkQuorInspector.h"

namespace ZK
{

namespace
{
// How long a reported error stays in the status bar.
constexpr int kNoticeMilliseconds = 10000;
} // namespace

QuorGraphEditor::QuorGraphEditor(QWidget* parent) : QWidget(parent), m_theme(QuorGraphEditorTheme::Default)
{
    m_actions = new QuorGraphEditorActions(this);
    m_autoConnect = true;

    float const s = QtUtils::scaleFactor();
    int const margin = static_cast<int>(2.0f * s);
    m_layout = new QVBoxLayout;
    m_layout->setSpacing(margin);
    m_layout->setContentsMargins(margin, margin, margin, margin);
    setContentsMargins(margin, margin, margin, margin);
    setLayout(m_layout);

    setStyleSheet(m_theme ? m_theme->getStylesheet() : QString());
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setContextMenuPolicy(Qt::CustomContextMenu);

    registerDefaultNodeInspectors();

    m_scene = new QuorGraphEditorScene(this);
    m_view = new GraphEditorGraphicsView(this);
    m_view->setScene(m_scene);
    m_view->viewport()->installEventFilter(this);
    m_layout->addWidget(m_view, 1);

    m_searchPanel = new QuorGraphEditorSearchPanel;
    m_searchPanel->hide();
    m_layout->addWidget(m_searchPanel, 0);

    m_statusBar = new QStatusBar;
    m_layout->addWidget(m_statusBar, 0);

    m_inspectorWindow = new QWidget(window(), Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                                                  Qt::WindowCloseButtonHint);
    m_inspectorWindow->setAttribute(Qt::WA_MacAlwaysShowToolWindow);
    m_inspectorWindow->setFocusPolicy(Qt::StrongFocus);
    m_inspectorWindow->setGeometry(QRectF(200.0 * s, 200.0 * s, 400.0 * s, 400.0 * s).toRect());
    m_inspectorWindow->setWindowTitle(QWidget::tr("Inspector"));
    m_inspectorWindow->setWindowOpacity(0.95);
    auto* inspectorLayout = new QVBoxLayout;
    inspectorLayout->setContentsMargins(0, 0, 0, 0);
    inspectorLayout->setSpacing(0);
    m_inspectorWindow->setLayout(inspectorLayout);

    connect(m_scene, &QuorGraphEditorScene::elementDoubleClicked, this, &QuorGraphEditor::elementDoubleClicked);
    connect(m_scene, &QuorGraphEditorScene::elementRightClicked, this, &QuorGraphEditor::elementRightClicked);
    connect(m_scene, &QuorGraphEditorScene::noteDoubleClicked, this, &QuorGraphEditor::noteDoubleClicked);
    connect(m_scene, &QuorGraphEditorScene::groupDoubleClicked, this, &QuorGraphEditor::groupDoubleClicked);
    connect(m_scene, &QGraphicsScene::selectionChanged, this, &QuorGraphEditor::selectionChanged);
    connect(m_scene, &QuorGraphEditorScene::toggleSwitchClicked, this, &QuorGraphEditor::toggleSwitchClicked);
    connect(m_scene, &QuorGraphEditorScene::dragStarted, this, &QuorGraphEditor::dragStarted);
    connect(m_scene, &QuorGraphEditorScene::dragEnded, this, &QuorGraphEditor::dragEnded);
    connect(m_scene, &QuorGraphEditorScene::arrowDrawCompletedPort, this, &QuorGraphEditor::arrowDrawCompletedPort);
    connect(m_scene, &QuorGraphEditorScene::arrowDrawCompletedItem, this, &QuorGraphEditor::arrowDrawCompletedItem);
    connect(m_scene, &QuorGraphEditorScene::groupCollapseButtonClicked, this,
            &QuorGraphEditor::groupCollapseButtonClicked);
    connect(m_scene, &QuorGraphEditorScene::groupRightClicked, this, &QuorGraphEditor::groupRightClicked);
    connect(m_scene, &QuorGraphEditorScene::groupResized, this, &QuorGraphEditor::groupResized);
    connect(m_searchPanel, &QuorGraphEditorSearchPanel::inputChanged, this, &QuorGraphEditor::setSearchQuery);
    connect(m_searchPanel, &QuorGraphEditorSearchPanel::dismiss, this, &QuorGraphEditor::dismissSearchWidget);
    connect(m_searchPanel, &QuorGraphEditorSearchPanel::search, this, &QuorGraphEditor::cycleSearchHighlight);
    connect(m_searchPanel, &QuorGraphEditorSearchPanel::lostFocus, this, &QuorGraphEditor::searchLostFocus);
    connect(m_view, &GraphEditorGraphicsView::zoomFinished, this, &QuorGraphEditor::saveViewport);
    connect(m_view, &GraphEditorGraphicsView::panFinished, this, &QuorGraphEditor::saveViewport);
}

QuorGraphEditor::~QuorGraphEditor()
{
    // Closing the widget below still moves the focus out of the find bar
    // and may end a pan: nothing may reach the editor from its children now.
    m_searchPanel->disconnect(this);
    m_view->disconnect(this);
    m_view->viewport()->removeEventFilter(this);
    // The inspector's widget lives in the inspector window; release it while
    // the window still exists. The scene has no Qt parent: it goes here,
    // after the view that shows it has let it go.
    setInspector(nullptr);
    delete m_quickMenu.data();
    m_view->setScene(nullptr);
    delete m_scene;
    m_scene = nullptr;
    delete m_inspectorWindow;
    m_inspectorWindow = nullptr;
}

bool QuorGraphEditor::isBound() const { return m_context && m_context->isLoaded(); }

QuorGraphDescription* QuorGraphEditor::boundDescription() const
{
    return isBound() ? m_context->graphDescription() : nullptr;
}

void QuorGraphEditor::setContext(std::shared_ptr<QuorGraphEditorContext> const& context)
{
    if (context == m_context)
        return;
    m_context = context;
    m_actions->recreateAllActions();
    reset();
}

// A description written without the editor (by a script, or shipped as an
// example) may place no element at all: every node would stand on the
// others.
bool QuorGraphEditor::placesNothing() const
{
    QuorGraphContainerDescription const scope = getScopeContainer();
    if (!scope)
        return false;
    int elements = 0;
    for (pugi::xml_node child = scope.handle().first_child(); child; child = child.next_sibling())
    {
        QuorGraphElementDescription const element(child);
        int const kind = element.elementType();
        if (kind != kElementNode && kind != kElementSubgraph && kind != kElementNote && kind != kElementGroup)
            continue;
        if (element.asMetadata().hasMetadata(GUIMetadata::GraphPosition::key()))
            return false;
        ++elements;
    }
    return elements > 1;
}

void QuorGraphEditor::reset()
{
    m_transaction.reset();
    m_undoList.clear();
    m_undoIndex = -1;
    setInspector(nullptr);
    if (isBound() && placesNothing())
    {
        // Laid out once and the places stored with the graph; the layout is
        // where the graph starts, not a step to undo.
        m_scene->reset();
        m_scene->refresh();
        m_scene->clearSelection();
        autoLayoutSelectedNodes();
        m_transaction.reset();
        m_undoList.clear();
        m_undoIndex = -1;
    }
    else
        m_scene->reset();
    // The first step's commit builds the items from the new graph; the
    // refresh after it finds them current.
    recordUpdate(true);
    setUpdatesEnabled(false);
    refresh(false);
    // The view is restored once the rebuilt scene has been laid out; the
    // editor as context object keeps the call from outliving it.
    m_frameUntilMoved = false;
    QTimer::singleShot(0, this, [this] {
        if (!restoreViewport())
            frameOpened();
        setUpdatesEnabled(true);
    });
}

void QuorGraphEditor::refresh(bool full)
{
    if (full)
        m_scene->reset();
    m_scene->refresh();
    if (m_inspector)
        m_inspector->refresh();
    updateStatus();
}

void QuorGraphEditor::setScopeId(ID const& id)
{
    m_scopeId = id;
    m_scene->setScopeId(id);
}

QuorGraphContainerDescription QuorGraphEditor::getScopeContainer() const
{
    QuorGraphDescription* description = boundDescription();
    if (!description)
        return QuorGraphContainerDescription();
    if (m_scopeId.isNil())
        return description->items();
    return description->items().getElement(m_scopeId, true).asContainer();
}

void QuorGraphEditor::setShowHeatMap(bool show)
{
    m_showHeatMap = show;
    m_scene->setShowHeatMap(show);
}

namespace
{
// The text of the globals as the description's text holds them: at their
// depth, indented as the whole is.
QString globalsText(pugi::xml_node const& globals, pugi::xml_node const& document)
{
    unsigned depth = 0;
    for (pugi::xml_node up = globals.parent(); up && up != document; up = up.parent())
        ++depth;
    if (document.type() == pugi::node_element)
        ++depth;
    std::ostringstream stream;
    globals.print(stream, "\t", pugi::format_indent, pugi::encoding_auto, depth);
    return QString::fromStdString(stream.str());
}
} // namespace

void QuorGraphEditor::saveViewport()
{
    m_frameUntilMoved = false;
    QuorGraphDescription* description = boundDescription();
    if (!description)
        return;
    // The view is no undo step: the current entry takes it over, so that
    // undo does not mistake it for an edit made behind the editor's back.
    // Writing out a large graph's whole text costs more than a wheel notch
    // may: where the entry holds the globals as they stand, only their text
    // is replaced in it.
    std::shared_ptr<GraphTransaction> const entry =
        !m_transaction && m_undoIndex >= 0 && m_undoIndex < m_undoList.size() ? m_undoList[m_undoIndex] : nullptr;
    pugi::xml_node const before = description->globals().handle();
    bool const single = before && !before.next_sibling(before.name());
    QString const old = entry && single ? globalsText(before, description->handle()) : QString();
    QuorGraphMetadataDescription globals = description->globals(true);
    globals.setMetadata<double>("view_scale", m_view->viewportTransform().m11());
    globals.setMetadata<Imath::V3f>("view_pan", Imath::V3f(float(m_view->horizontalScrollBar()->value()),
                                                          float(m_view->verticalScrollBar()->value()), 0.0f));
    if (!entry)
        return;
    qsizetype const at = old.isEmpty() ? -1 : entry->xml.lastIndexOf(old);
    if (at >= 0 && (at == 0 || entry->xml.at(at - 1) == QLatin1Char('\n')))
        entry->xml.replace(at, old.size(), globalsText(globals.handle(), description->handle()));
    else
        entry->xml = QString::fromStdString(currentXml());
}

bool QuorGraphEditor::restoreViewport()
{
    QuorGraphDescription* description = boundDescription();
    if (!description || !description->hasGlobal("view_scale") || !description->hasGlobal("view_pan"))
        return false;
    QuorGraphMetadataDescription const globals = description->globals();
    float scale = globals.getMetadata<float>("view_scale", 0.0f);
    // A stored scale outside what the view can zoom to (zero, negative, not
    // a number, damaged text) would leave a view the wheel cannot repair.
    if (!(scale >= GraphEditorGraphicsView::kMinimumScale && scale <= GraphEditorGraphicsView::kMaximumScale))
        scale = std::clamp(std::isfinite(scale) ? scale : 1.0f, GraphEditorGraphicsView::kMinimumScale,
                           GraphEditorGraphicsView::kMaximumScale);
    Imath::V3f const pan = globals.getMetadata<Imath::V3f>("view_pan", Imath::V3f(0.0f));
    m_view->resetTransform();
    m_view->scale(scale, scale);
    m_view->horizontalScrollBar()->setValue(static_cast<int>(pan.x));
    m_view->verticalScrollBar()->setValue(static_cast<int>(pan.y));
    return true;
}

// The elements' extent: the items that stand for no element (the shown
// scope's container sits at the origin) are left out.
QRectF QuorGraphEditor::elementsRect() const
{
    QuorGraphEditorScene::ItemIndex const& index = m_scene->itemIndex();
    QRectF rect;
    for (auto const& entry : index.ioItems)
        rect |= entry.second ? entry.second->sceneBoundingRect() : QRectF();
    for (auto const& entry : index.noteItems)
        rect |= entry.second ? entry.second->sceneBoundingRect() : QRectF();
    for (auto const& entry : index.groupItems)
        rect |= entry.second ? entry.second->sceneBoundingRect() : QRectF();
    return rect.isNull() ? m_scene->itemsBoundingRect() : rect;
}

void QuorGraphEditor::frameAll()
{
    QRectF const r = elementsRect().adjusted(-20.0, -20.0, 20.0, 20.0);
    m_view->ensureVisible(r, 50, 50);
    m_view->fitInView(r, Qt::KeepAspectRatio);
}

void QuorGraphEditor::viewAll() { m_view->centerOn(elementsRect().center()); }

// Centred alone, a graph wider than the view had its ends cut off; framed
// alone, a few nodes would be blown up past their drawn size.
void QuorGraphEditor::frameOpened()
{
    if (!isBound())
        return;
    frameAll();
    if (m_view->viewportTransform().m11() > 1.0)
    {
        m_view->resetTransform();
        viewAll();
    }
    m_frameUntilMoved = true;
}

bool QuorGraphEditor::eventFilter(QObject* watched, QEvent* event)
{
    // After the view has taken its new size.
    if (watched == m_view->viewport() && event->type() == QEvent::Resize && m_frameUntilMoved)
        QTimer::singleShot(0, this, [this] {
            if (m_frameUntilMoved)
                frameOpened();
        });
    return QWidget::eventFilter(watched, event);
}

void QuorGraphEditor::frameSelected()
{
    QList<QGraphicsItem*> const selected = m_scene->selectedItems();
    if (selected.isEmpty())
        return;
    m_frameUntilMoved = false;
    QRectF r;
    for (QGraphicsItem* item : selected)
        r = r.united(item->mapRectToScene(item->boundingRect().united(item->childrenBoundingRect())));
    r.adjust(-20.0, -20.0, 20.0, 20.0);
    m_view->centerOn(r.center());
    m_view->fitInView(r, Qt::KeepAspectRatio);
}

QPointF QuorGraphEditor::screenToScene(QPoint const& globalPos)
{
    return m_view->mapToScene(m_view->mapFromGlobal(globalPos));
}

void QuorGraphEditor::reportError(std::string const& text)
{
    ZK_LOG_ERROR(text);
    showNotice(QString::fromStdString(text));
}

void QuorGraphEditor::showNotice(QString const& text)
{
    m_notice = text;
    if (!m_noticeTimer)
    {
        m_noticeTimer = new QTimer(this);
        m_noticeTimer->setSingleShot(true);
        connect(m_noticeTimer, &QTimer::timeout, this, [this] {
            m_notice.clear();
            updateStatus();
        });
    }
    m_noticeTimer->start(kNoticeMilliseconds);
    updateStatus();
}

void QuorGraphEditor::updateStatus()
{
    if (!m_notice.isEmpty())
    {
        m_statusBar->showMessage(m_notice, 0);
        return;
    }
    if (!isBound())
    {
        m_statusBar->showMessage(QStringLiteral("No graph loaded"), 0);
        return;
    }
    if (m_context->hasError())
    {
        m_statusBar->showMessage(QString::fromStdString(m_context->errorString()), 0);
        return;
    }
    QuorGraphEditorContext::SourceInfo const source = m_context->graphSourceInfo();
    std::shared_ptr<zkQuorGraphStatistics> const statistics = m_context->statistics();
    float const time = statistics ? statistics->getTotalEvaluationTime() : 0.0f;
    m_statusBar->showMessage(QString::asprintf("%s: %s - Graph Evaluation Time: %.2fs",
                                               source.kind == 1 ? "Cache or Groom File" : "Scene Node",
                                               source.text.c_str(), double(time)),
                             0);
}

void QuorGraphEditor::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        dismissSearchWidget();
    else if (event->key() == Qt::Key_Tab)
        showQuickMenu();
    QWidget::keyPressEvent(event);
}

bool QuorGraphEditor::focusNextPrevChild(bool next)
{
    QWidget* const focus = focusWidget();
    if (next && !(focus && m_searchPanel->isAncestorOf(focus)))
        return false;
    return QWidget::focusNextPrevChild(next);
}

void QuorGraphEditor::debugDumpGraph()
{
    if (QuorGraphDescription* description = boundDescription())
        qDebug() << description->xml().c_str();
}

} // namespace ZK
