// The graph editor over a large graph: 2,000 or 20,000 nodes in chains of
// ten, at random positions (as a big groom graph after hand edits) or laid
// out. Each case runs at both sizes (the "nodes" argument): what an artist
// waits for must grow no faster than the graph.
// Measures what an artist waits for: opening the graph, one pan step, one
// wheel notch and one mouse move each painted, an edit recorded for undo, a
// search keystroke, copying, pasting and deleting everything, and building
// the graph through the mutation interface. Runs on Qt's offscreen platform
// unless another is set.
//
// Targets on a 32-core machine: open under 1 s; pan, zoom and hover under
// 16 ms; edits and search keystrokes under 50 ms; copy, paste and delete of
// all 2,000 nodes under 1 s; building under 1 s. At 20,000 nodes each case
// takes at most 15 times its 2,000-node time.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "framework/zkQuorTypeRegistry.h"
#include "graph/zkQuorGraph.h"
#include "graph/zkQuorGraphMutation.h"
#include "zkGraphEditorGraphicsView.h"
#include "zkQuorGraphEditor.h"
#include "zkQuorGraphEditorContext.h"
#include "zkQuorGraphEditorScene.h"
#include "zkQuorGraphItems.h"
#include "zkQuorUserDataStore.h"

namespace
{

constexpr int kChainLength = 10;
constexpr int kSmall = 2000;
constexpr int kLarge = 20000;
char const* const kTypes[kChainLength] = {"import", "scatter",  "grow",         "curl",      "clumping",
                                          "bend",   "scraggle", "displacement", "direction", "width"};

// A host that owns the graph and never evaluates it.
class BenchContext : public ZK::QuorGraphEditorContext
{
public:
    explicit BenchContext(std::shared_ptr<zkQuorGraph> graph) : m_graph(std::move(graph)) {}
    bool isLoaded() const override { return true; }
    ZK::QuorGraphDescription* graphDescription() const override { return &m_graph->description(); }
    ZK::QuorGraphMutation* graphMutation() const override { return &m_graph->mutation(); }
    std::shared_ptr<zkQuorTypeRegistry> typeRegistry() const override { return zkQuorTypeRegistry::global(); }
    std::shared_ptr<zkQuorGraphStatistics> statistics() const override { return nullptr; }
    SourceInfo graphSourceInfo() const override { return {}; }
    bool hasError() const override { return false; }
    std::string errorString() const override { return {}; }
    std::shared_ptr<ZK::QuorUserDataStore> userData() const override { return ZK::QuorUserDataStore::global(); }
    ZK::QuorGraphDescriptionUtils::Resolver* resolver() const override { return nullptr; }
    ZK::QuorGraphInputObjectListModel* createInputObjectListModel(QObject*) const override { return nullptr; }
    void invalidate() const override {}
    void notifyDescriptionChange() const override {}

private:
    std::shared_ptr<zkQuorGraph> m_graph;
};

// Chains of import, scatter, grow and seven modifiers, each node at a random
// place in a square of 20,000 units, as hand edits leave a big graph.
std::shared_ptr<zkQuorGraph> buildGraph(int nodes)
{
    int const chains = nodes / kChainLength;
    auto graph = std::make_shared<zkQuorGraph>();
    ZK::QuorGraphMutation& mutation = graph->mutation();
    ZK::QuorGraphContainerDescription const items = graph->description().items();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(-10000.0f, 10000.0f);
    for (int chain = 0; chain < chains; ++chain)
    {
        ZK::ID previous;
        for (char const* type : kTypes)
        {
            ZK::ID const node = mutation.createNode(type + std::to_string(chain), type, ZK::ID());
            // The new node is the container's last element: a search by ID
            // would make building the graph grow with its square.
            ZK::QuorGraphElementDescription const element(items.handle().last_child());
            if (element.id() != node)
                return nullptr;
            element.asMetadata().setMetadata<Imath::V3f>("gui:pos",
                                                         Imath::V3f(place(random), place(random), 0.0f));
            if (!previous.isNil())
                mutation.connect(previous, 0, node, 0);
            previous = node;
        }
    }
    return graph;
}

// The same graph as a description text, written directly: what the editor
// opens, without the cost of building it.
std::string makeGraphText(int nodes)
{
    int const chains = nodes / kChainLength;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(-10000.0f, 10000.0f);
    auto id = [](int serial) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "00000000-0000-4000-8000-%012d", serial);
        return std::string(buffer);
    };
    int serial = 0;
    std::string out = "<quor-graph version=\"2\"><items>";
    for (int chain = 0; chain < chains; ++chain)
    {
        std::string previous;
        for (char const* type : kTypes)
        {
            std::string const node = id(++serial);
            std::string const output = id(++serial);
            out += "<node id=\"" + node + "\" name=\"" + type + std::to_string(chain) + "\" type=\"" + type +
                   "\"><inputs>";
            if (!previous.empty())
                out += "<ref id=\"" + id(++serial) + "\" value=\"" + previous + "\"/>";
            out += "</inputs><outputs><ref id=\"" + output + "\"/></outputs>";
            char position[96];
            std::snprintf(position, sizeof position, "[%.2f, %.2f, 0.00]", double(place(random)),
                          double(place(random)));
            out += "<metadata name=\"gui:pos\" value=\"" + std::string(position) + "\"/></node>";
            previous = output;
        }
    }
    return out + "</items><globals/></quor-graph>";
}

std::string const& graphText(int nodes)
{
    static std::string const small = makeGraphText(kSmall);
    static std::string const large = makeGraphText(kLarge);
    return nodes == kLarge ? large : small;
}

// The size of the graph last opened.
int graphNodes = 0;

std::shared_ptr<zkQuorGraph> loadGraph(int nodes)
{
    graphNodes = nodes;
    auto graph = std::make_shared<zkQuorGraph>();
    graph->description().loadXml(graphText(nodes));
    return graph;
}

// Paints the view now, as the window system would after a change.
void paint(ZK::QuorGraphEditor* editor)
{
    editor->view()->viewport()->repaint();
}

// An editor shown on the graph: the whole graph framed (most nodes on
// screen, the worst case for drawing) or, when asked, zoomed to 1:1 on its
// centre.
struct Editor
{
    explicit Editor(int nodes, bool laidOut = false, bool framed = true)
        : nodes(nodes), graph(loadGraph(nodes)), editor(std::make_unique<ZK::QuorGraphEditor>())
    {
        editor->resize(1600, 1000);
        editor->show();
        editor->setContext(std::make_shared<BenchContext>(graph));
        // The editor shows the opened graph first (framed whole); the view
        // asked for is set after that.
        QApplication::processEvents();
        if (laidOut)
        {
            editor->scene()->clearSelection();
            editor->autoLayoutSelectedNodes();
        }
        if (framed)
            editor->frameAll();
        else
        {
            editor->view()->resetTransform();
            editor->view()->centerOn(editor->scene()->itemsBoundingRect().center());
        }
        QApplication::processEvents();
        paint(editor.get());
    }
    ZK::GraphEditorGraphicsView* view() const { return editor->view(); }
    int nodes;
    std::shared_ptr<zkQuorGraph> graph;
    std::unique_ptr<ZK::QuorGraphEditor> editor;
};

int nodesIn(ZK::QuorGraphDescription const& description)
{
    return int(description.items().listNodes(true).size());
}

// The process's peak resident memory so far per node of the graph, in KB:
// run one case alone (--benchmark_filter) for that case's own peak.
void countPeakMemory(benchmark::State& state, int nodes)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peakKBPerNode"] = double(usage.ru_maxrss) / double(std::max(nodes, 1));
}

void checkScene(benchmark::State& state, ZK::QuorGraphEditor const* editor, std::size_t nodes)
{
    countPeakMemory(state, graphNodes);
    ZK::QuorGraphEditorScene::ItemIndex const& index = editor->scene()->itemIndex();
    if (index.ioItems.size() != nodes)
        state.SkipWithError("the scene does not show the whole graph");
    state.counters["nodes"] = double(index.ioItems.size());
    state.counters["arrows"] = double(index.inputArrows.size());
}

// Building the graph through the mutation interface, as a script does.
void BM_BuildThroughMutation(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::shared_ptr<zkQuorGraph> const graph = buildGraph(int(state.range(0)));
        if (!graph || nodesIn(graph->description()) != state.range(0))
            state.SkipWithError("the graph was not built");
        benchmark::DoNotOptimize(graph.get());
    }
    countPeakMemory(state, int(state.range(0)));
}
BENCHMARK(BM_BuildThroughMutation)->ArgName("nodes")->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);

// Opening: binding the editor to the graph, framing it and the first paint.
void BM_Open(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        std::shared_ptr<zkQuorGraph> const graph = loadGraph(int(state.range(0)));
        auto editor = std::make_unique<ZK::QuorGraphEditor>();
        editor->resize(1600, 1000);
        editor->show();
        QApplication::processEvents();
        state.ResumeTiming();
        editor->setContext(std::make_shared<BenchContext>(graph));
        editor->frameAll();
        paint(editor.get());
        state.PauseTiming();
        checkScene(state, editor.get(), std::size_t(state.range(0)));
        editor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Open)->ArgName("nodes")->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);

// One pan step (the view moves by 20 pixels) and its paint. Arguments:
// laid out or not, framed or at 1:1.
void BM_Pan(benchmark::State& state)
{
    Editor bench(int(state.range(2)), state.range(0) != 0, state.range(1) != 0);
    QScrollBar* bar = bench.view()->horizontalScrollBar();
    int step = 20;
    for (auto _ : state)
    {
        bar->setValue(bar->value() + step);
        step = -step;
        paint(bench.editor.get());
    }
    checkScene(state, bench.editor.get(), std::size_t(bench.nodes));
}
BENCHMARK(BM_Pan)
    ->ArgsProduct({{0, 1}, {0, 1}, {kSmall, kLarge}})
    ->ArgNames({"laidOut", "framed", "nodes"})
    ->Unit(benchmark::kMillisecond);

// One wheel notch in or out about the middle of the view, and its paint.
void BM_Zoom(benchmark::State& state)
{
    Editor bench(int(state.range(2)), state.range(0) != 0, state.range(1) != 0);
    QWidget* viewport = bench.view()->viewport();
    QPointF const middle(viewport->width() / 2.0, viewport->height() / 2.0);
    int notch = 120;
    for (auto _ : state)
    {
        QWheelEvent wheel(middle, viewport->mapToGlobal(middle), QPoint(), QPoint(0, notch), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        notch = -notch;
        paint(bench.editor.get());
    }
    checkScene(state, bench.editor.get(), std::size_t(bench.nodes));
}
BENCHMARK(BM_Zoom)
    ->ArgsProduct({{0, 1}, {0, 1}, {kSmall, kLarge}})
    ->ArgNames({"laidOut", "framed", "nodes"})
    ->Unit(benchmark::kMillisecond);

// The mouse moving over the view (hover over whatever lies under it), and
// the paint that follows.
void BM_Hover(benchmark::State& state)
{
    Editor bench(int(state.range(2)), state.range(0) != 0, state.range(1) != 0);
    QWidget* viewport = bench.view()->viewport();
    int x = 0;
    for (auto _ : state)
    {
        QPointF const point((x * 37) % viewport->width(), (x * 53) % viewport->height());
        ++x;
        QMouseEvent move(QEvent::MouseMove, point, viewport->mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        paint(bench.editor.get());
    }
    checkScene(state, bench.editor.get(), std::size_t(bench.nodes));
}
BENCHMARK(BM_Hover)
    ->ArgsProduct({{0, 1}, {0, 1}, {kSmall, kLarge}})
    ->ArgNames({"laidOut", "framed", "nodes"})
    ->Unit(benchmark::kMillisecond);

// An edit recorded for undo: one node moved, as at the end of a drag.
void BM_Edit(benchmark::State& state)
{
    Editor bench(int(state.range(0)));
    ZK::ID const node = bench.graph->description().items().getNodeByName("grow100", false).id();
    int x = 0;
    for (auto _ : state)
    {
        bench.editor->setElementPosition(node, x, 0);
        x = (x + 10) % 1000;
        paint(bench.editor.get());
    }
    checkScene(state, bench.editor.get(), std::size_t(bench.nodes));
}
BENCHMARK(BM_Edit)->ArgName("nodes")->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);

// The same edit without the paint: the description written, the undo step
// recorded and the items moved.
void BM_EditRecorded(benchmark::State& state)
{
    Editor bench(int(state.range(0)));
    ZK::ID const node = bench.graph->description().items().getNodeByName("grow100", false).id();
    int const steps = bench.editor->undoIndex();
    int x = 0;
    for (auto _ : state)
    {
        bench.editor->setElementPosition(node, x, 0);
        x = (x + 10) % 1000;
    }
    if (bench.editor->undoIndex() == steps)
        state.SkipWithError("no edit was recorded");
    QApplication::processEvents();
    checkScene(state, bench.editor.get(), std::size_t(bench.nodes));
}
BENCHMARK(BM_EditRecorded)->ArgName("nodes")->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);

// One keystroke in the search field: the query runs and the match is shown.
void BM_SearchKeystroke(benchmark::State& state)
{
    Editor bench(int(state.range(0)));
    QString const queries[] = {QStringLiteral("g"), QStringLiteral("gr"), QStringLiteral("gro"),
                               QStringLiteral("grow1"), QStringLiteral("grow12")};
    std::size_t i = 0;
    for (auto _ : state)
    {
        bench.editor->setSearchQuery(queries[i++ % 5]);
        paint(bench.editor.get());
    }
    checkScene(state, bench.editor.get(), std::size_t(bench.nodes));
}
BENCHMARK(BM_SearchKeystroke)->ArgName("nodes")->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);

void selectAll(ZK::QuorGraphEditor* editor)
{
    for (auto const& entry : editor->scene()->itemIndex().ioItems)
        entry.second->setSelected(true);
}

// Copying every node.
void BM_CopyAll(benchmark::State& state)
{
    Editor bench(int(state.range(0)));
    selectAll(bench.editor.get());
    for (auto _ : state)
        bench.editor->copySelected();
    checkScene(state, bench.editor.get(), std::size_t(bench.nodes));
}
BENCHMARK(BM_CopyAll)->ArgName("nodes")->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);

// Pasting every node next to its original.
void BM_PasteAll(benchmark::State& state)
{
    Editor bench(int(state.range(0)));
    selectAll(bench.editor.get());
    bench.editor->copySelected();
    for (auto _ : state)
    {
        state.PauseTiming();
        bench.graph->description().loadXml(graphText(bench.nodes));
        bench.editor->refresh(true);
        state.ResumeTiming();
        bench.editor->paste();
        paint(bench.editor.get());
    }
    checkScene(state, bench.editor.get(), std::size_t(2 * bench.nodes));
}
BENCHMARK(BM_PasteAll)->ArgName("nodes")->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);

// Deleting every node.
void BM_DeleteAll(benchmark::State& state)
{
    Editor bench(int(state.range(0)));
    for (auto _ : state)
    {
        state.PauseTiming();
        bench.graph->description().loadXml(graphText(bench.nodes));
        bench.editor->refresh(true);
        selectAll(bench.editor.get());
        state.ResumeTiming();
        bench.editor->deleteSelected();
        paint(bench.editor.get());
    }
    checkScene(state, bench.editor.get(), 0);
}
BENCHMARK(BM_DeleteAll)->ArgName("nodes")->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);

// Synchronising the items with the description, as after every committed edit.
void BM_SceneSync(benchmark::State& state)
{
    Editor bench(int(state.range(0)));
    ZK::QuorGraphEditorScene* scene = bench.editor->scene();
    for (auto _ : state)
        scene->refresh();
    checkScene(state, bench.editor.get(), std::size_t(bench.nodes));
}
BENCHMARK(BM_SceneSync)->ArgName("nodes")->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);

// Auto layout of the whole graph from its random places: the depth walk,
// the writes, the refreshed scene and the undo step.
void BM_AutoLayout(benchmark::State& state)
{
    Editor bench(int(state.range(0)));
    ZK::QuorGraphEditor* editor = bench.editor.get();
    for (auto _ : state)
    {
        state.PauseTiming();
        bench.graph->description().loadXml(graphText(bench.nodes));
        editor->refresh(false);
        editor->scene()->clearSelection();
        state.ResumeTiming();
        editor->autoLayoutSelectedNodes();
    }
    // The work was done: each chain's last node stands nine columns right of its first.
    ZK::QuorGraphContainerDescription const items = bench.graph->description().items();
    ZK::QuorGraphEditorScene::ItemIndex const& index = editor->scene()->itemIndex();
    qreal const last = index.getIOItem(items.getNodeByName("width0", false).id())->scenePos().x();
    qreal const first = index.getIOItem(items.getNodeByName("import0", false).id())->scenePos().x();
    if (last - first != 1800.0)
        state.SkipWithError("the graph was not laid out");
    checkScene(state, editor, std::size_t(bench.nodes));
}
BENCHMARK(BM_AutoLayout)->ArgName("nodes")->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
