// The graph editor's scene over a graph of 2,000 nodes: synchronising the
// items with the description (as after every committed edit) and laying the
// whole graph out. Runs on Qt's offscreen platform unless another is set.

#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <QApplication>

#include "framework/zkQuorTypeRegistry.h"
#include "graph/zkQuorGraph.h"
#include "graph/zkQuorGraphMutation.h"
#include "zkQuorGraphEditor.h"
#include "zkQuorGraphEditorContext.h"
#include "zkQuorGraphEditorScene.h"
#include "zkQuorGraphItems.h"
#include "zkQuorUserDataStore.h"

namespace
{

constexpr int kChains = 500;  // of four nodes each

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
    QAbstractItemModel* createInputObjectListModel(QObject*) const override { return nullptr; }
    void invalidate() const override {}
    void notifyDescriptionChange() const override {}

private:
    std::shared_ptr<zkQuorGraph> m_graph;
};

// Chains of import, scatter, grow and curl, all piled at the origin; built
// once (building is not what is measured).
std::shared_ptr<zkQuorGraph> makeGraph()
{
    static std::shared_ptr<zkQuorGraph> built;
    if (built)
        return built;
    auto graph = std::make_shared<zkQuorGraph>();
    ZK::QuorGraphMutation& mutation = graph->mutation();
    char const* const types[] = {"import", "scatter", "grow", "curl"};
    for (int chain = 0; chain < kChains; ++chain)
    {
        ZK::ID previous;
        for (char const* type : types)
        {
            ZK::ID const node = mutation.createNode(type + std::to_string(chain), type, ZK::ID());
            if (!previous.isNil())
                mutation.connect(previous, 0, node, 0);
            previous = node;
        }
    }
    built = graph;
    return graph;
}

struct Editor
{
    Editor() : graph(makeGraph()), editor(std::make_unique<ZK::QuorGraphEditor>())
    {
        editor->resize(1000, 700);
        editor->setContext(std::make_shared<BenchContext>(graph));
    }
    std::shared_ptr<zkQuorGraph> graph;
    std::unique_ptr<ZK::QuorGraphEditor> editor;
};

void checkScene(benchmark::State& state, ZK::QuorGraphEditorScene const* scene)
{
    std::size_t const items = scene->itemIndex().ioItems.size();
    std::size_t const arrows = scene->itemIndex().inputArrows.size();
    if (items != 4 * kChains || arrows != 3 * kChains)
        state.SkipWithError("the scene does not show the whole graph");
    state.counters["nodes"] = double(items);
    state.counters["arrows"] = double(arrows);
}

// After an edit: every item exists and is updated in place.
void BM_SceneSync(benchmark::State& state)
{
    Editor bench;
    ZK::QuorGraphEditorScene* scene = bench.editor->scene();
    for (auto _ : state)
        scene->refresh();
    checkScene(state, scene);
}
BENCHMARK(BM_SceneSync)->Unit(benchmark::kMillisecond);

// Binding a graph: every item is made.
void BM_SceneSyncFromNothing(benchmark::State& state)
{
    Editor bench;
    ZK::QuorGraphEditorScene* scene = bench.editor->scene();
    for (auto _ : state)
    {
        state.PauseTiming();
        scene->reset();
        state.ResumeTiming();
        scene->refresh();
    }
    checkScene(state, scene);
}
BENCHMARK(BM_SceneSyncFromNothing)->Unit(benchmark::kMillisecond);

// Auto layout of the whole graph, nodes piled at the origin each time: the
// depth walk, the writes, the refreshed scene and the undo step.
void BM_AutoLayout(benchmark::State& state)
{
    Editor bench;
    ZK::QuorGraphEditor* editor = bench.editor.get();
    ZK::QuorGraphContainerDescription const items = bench.graph->description().items();
    std::vector<ZK::ID> const nodes = items.listNodes(false);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (ZK::ID const& id : nodes)
            items.getElement(id, false).asMetadata().setMetadata<Imath::V3f>("gui:pos", Imath::V3f(0.0f));
        editor->refresh(false);
        state.ResumeTiming();
        editor->autoLayoutSelectedNodes();
    }
    // The work was done: the curls stand in one column, the imports three
    // columns to their left.
    ZK::QuorGraphEditorScene::ItemIndex const& index = editor->scene()->itemIndex();
    qreal const curl = index.getIOItem(items.getNodeByName("curl0", false).id())->scenePos().x();
    qreal const import = index.getIOItem(items.getNodeByName("import0", false).id())->scenePos().x();
    if (curl - import != 600.0)
        state.SkipWithError("the graph was not laid out");
    checkScene(state, editor->scene());
}
BENCHMARK(BM_AutoLayout)->Unit(benchmark::kMillisecond);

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
