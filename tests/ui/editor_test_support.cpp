/*
 * Loads an example graph, wraps it in a context that an editor can be bound to, and drives the
 * shown editor for the UI tests. The fixture holds the strong pointer to the graph while the
 * context keeps a weak one and locks it on each access, so a test can drop its graph and see how
 * the editor copes. Set-up runs from graph to context to visible, active window, and binds the
 * context last. The remaining helpers turn node names into ids, ids into viewport points, and
 * points into mouse clicks.
 */
#include "editor_test_support.h"
#include "zkQuorGraphInputObjectListModel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsView>
#include <QStringListModel>
#include <QTest>
#include <QTimer>

#include "execution/zkQuorGraphExecution.h"
#include "framework/zkQuorApplicationContext.h"
#include "framework/zkQuorTypeRegistry.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraphStatistics.h"
#include "zkGraphEditorGraphicsView.h"
#include "zkQuorGraphEditorActions.h"
#include "zkQuorGraphEditorScene.h"
#include "zkQuorGraphItems.h"
#include "zkQuorUserDataStore.h"

namespace UiTest
{

QString processScratchDir()
{
    return QStringLiteral(QUOR_UI_SCRATCH_DIR "/") + QString::number(QCoreApplication::applicationPid());
}

QString configSite(QString const& name) { return processScratchDir() + QStringLiteral("/sites/") + name; }

std::shared_ptr<zkQuorGraph> loadExampleGraph()
{
    if (QFileInfo::exists(QStringLiteral(QUOR_UI_EXAMPLE_CACHE)))
    {
        // A cache that exists but yields no graph falls through to the description below.
        if (std::shared_ptr<zkQuorGraph> graph = zkQuorGraph::fromCache(QUOR_UI_EXAMPLE_CACHE))
            return graph;
    }
    QFile file(QStringLiteral(QUOR_EXAMPLE_GRAPH));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return zkQuorGraph::fromMetadata(file.readAll().toStdString());
}

// The graph must not be null here, since the resolver is built from its description straight away.
GraphContext::GraphContext(std::shared_ptr<zkQuorGraph> const& graph, SourceInfo source)
    : m_graph(graph), m_source(std::move(source)),
      m_resolver(std::make_unique<ZK::QuorGraphDescriptionUtils::Resolver>(graph->description(),
                                                                           zkQuorTypeRegistry::global()))
{
}

bool GraphContext::isLoaded() const { return !m_graph.expired(); }

ZK::QuorGraphDescription* GraphContext::graphDescription() const
{
    // The lock lasts only for this call, so the returned raw pointer is good only while someone
    // else still owns the graph.
    std::shared_ptr<zkQuorGraph> const graph = m_graph.lock();
    return graph ? &graph->description() : nullptr;
}

ZK::QuorGraphMutation* GraphContext::graphMutation() const
{
    std::shared_ptr<zkQuorGraph> const graph = m_graph.lock();
    return graph ? &graph->mutation() : nullptr;
}

std::shared_ptr<zkQuorTypeRegistry> GraphContext::typeRegistry() const { return zkQuorTypeRegistry::global(); }

bool GraphContext::hasError() const
{
    std::shared_ptr<zkQuorGraph> const graph = m_graph.lock();
    return graph && graph->hasError();
}

std::string GraphContext::errorString() const
{
    std::shared_ptr<zkQuorGraph> const graph = m_graph.lock();
    return graph ? graph->errorString() : std::string();
}

std::shared_ptr<ZK::QuorUserDataStore> GraphContext::userData() const { return ZK::QuorUserDataStore::global(); }

ZK::QuorGraphDescriptionUtils::Resolver* GraphContext::resolver() const
{
    // Built from the graph's description, so it is withheld once that graph has expired.
    return isLoaded() ? m_resolver.get() : nullptr;
}

ZK::QuorGraphInputObjectListModel* GraphContext::createInputObjectListModel(QObject* parent) const
{
    return new ZK::QuorGraphInputObjectListModel(m_graph.lock(), parent);
}

void GraphContext::invalidate() const
{
    // Counted even when the graph is gone; only the refresh depends on it.
    ++invalidations;
    if (std::shared_ptr<zkQuorGraph> const graph = m_graph.lock())
        graph->refresh();
}

void GraphContext::evaluate()
{
    // Holding the lock keeps the graph alive for the whole run. With no graph, the earlier
    // statistics stay in place.
    std::shared_ptr<zkQuorGraph> const graph = m_graph.lock();
    if (!graph)
        return;
    auto statistics = std::make_shared<zkQuorGraphStatistics>();
    zkQuorGraphExecution execution(graph);
    execution.execute(std::make_shared<zkQuorApplicationContext>(), 0.0f, statistics, true);
    m_statistics = statistics;
}

void saveScreenshot(QWidget* widget, QString const& name)
{
    QDir().mkpath(QStringLiteral(QUOR_UI_ARTEFACT_DIR));
    QString const path = QStringLiteral(QUOR_UI_ARTEFACT_DIR "/%1.png").arg(name);
    ASSERT_TRUE(widget->grab().save(path)) << path.toStdString();
    std::printf("Editor screenshot: %s\n", path.toUtf8().constData());
}

// Call this before opening the dialog or menu, because a modal call blocks its caller. With a tick
// every 10 ms and a limit of 500 tries, it gives up after about five seconds, and the action is
// then never run.
void whenModalUp(std::function<void(QWidget*)> const& action)
{
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, action] {
        // A pop-up is preferred, so a menu opened over a modal dialog is the one handed to the
        // action.
        QWidget* up = QApplication::activePopupWidget();
        if (!up)
            up = QApplication::activeModalWidget();
        if (up || ++*tries > 500)
        {
            // Stopped before the action runs: if the action spins an event loop of its own,
            // another tick would run it a second time.
            timer->stop();
            timer->deleteLater();
            if (up)
                action(up);
        }
    });
    timer->start(10);
}

void EditorFixture::SetUp()
{
    graph = loadExampleGraph();
    ASSERT_TRUE(graph);
    context = std::make_shared<GraphContext>(graph);
    editor = std::make_unique<ZK::QuorGraphEditor>();
    editor->resize(1000, 700);
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    // Shortcuts reach the active window only.
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    // A host places the actions in its window, where their shortcuts work,
    // and places them again whenever the editor re-creates them.
    ZK::QuorGraphEditor* shown = editor.get();
    // Using the editor as the connection's context object ends the connection when the editor is
    // destroyed.
    QObject::connect(editor->actions(), &ZK::QuorGraphEditorActions::basicActionsUpdated, shown,
                     [shown] { shown->addActions(shown->actions()->basicActions()); });
    shown->addActions(shown->actions()->basicActions());
    editor->setContext(context);
    QApplication::processEvents();
}

void EditorFixture::TearDown()
{
    // The editor goes first, while the context and graph it is bound to still exist.
    editor.reset();
    QApplication::processEvents();
}

ZK::ID EditorFixture::nodeId(std::string const& name) const
{
    return graph->description().items().getNodeByName(name, true).id();
}

void EditorFixture::setPosition(ZK::ID const& id, float x, float y)
{
    ZK::QuorGraphElementDescription element = graph->description().items().getElement(id, true);
    // Writes to the description directly; the editor's history learns of it only at the next
    // recordUpdate.
    element.asMetadata().setMetadata<Imath::V3f>("gui:pos", Imath::V3f(x, y, 0.0f));
}

void EditorFixture::spreadExample()
{
    setPosition(nodeId("import1"), 0, 0);
    setPosition(nodeId("scatter1"), 200, 0);
    setPosition(nodeId("grow1"), 400, 0);
    editor->recordUpdate(false);
    editor->frameAll();
}

std::string EditorFixture::errorsOf(std::function<void()> const& run)
{
    // Google Test allows one stderr capture at a time, so calls to this must not be nested.
    testing::internal::CaptureStderr();
    run();
    return testing::internal::GetCapturedStderr();
}

QPoint EditorFixture::viewPoint(ZK::ID const& id) const
{
    // The point lies 20 scene units in from the item's top left corner: a box starting at (200, 0)
    // gives (220, 20) before mapping to the view. An id without an item gives (-1, -1), which is
    // outside the viewport.
    ZK::QuorGraphItem* item = editor->scene()->itemIndex().getItem(id);
    if (!item)
        return QPoint(-1, -1);
    QRectF const box = item->sceneBoundingRect();
    return editor->view()->mapFromScene(QPointF(box.left() + 20.0, box.top() + 20.0));
}

void EditorFixture::click(ZK::ID const& id, Qt::KeyboardModifiers modifiers)
{
    QTest::mouseClick(editor->view()->viewport(), Qt::LeftButton, modifiers, viewPoint(id));
}

void EditorFixture::select(std::initializer_list<ZK::ID> ids)
{
    // setSelected adds to what is selected, so clearing first makes the ids the whole selection.
    // Ids without an item are skipped silently.
    editor->clearSelection();
    for (ZK::ID const& id : ids)
    {
        if (ZK::QuorGraphItem* item = editor->scene()->itemIndex().getItem(id))
            item->setSelected(true);
    }
}

} // namespace UiTest
