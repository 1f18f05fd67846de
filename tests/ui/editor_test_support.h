#pragma once

// A host for the editor tests: a graph editor context over a live graph that
// the test owns (loaded from the example cache, or from the example graph
// description when the cache was not written), and a fixture that shows an
// editor bound to it.

#include <memory>
#include <string>

#include <QPoint>
#include <QString>
#include <QString>

#include <gtest/gtest.h>

#include "graph/zkQuorGraph.h"
#include "graph/zkQuorGraphDescriptionUtils.h"
#include "zkQuorGraphEditor.h"
#include "zkQuorGraphEditorContext.h"

class QGraphicsItem;
class zkQuorGraphStatistics;

namespace UiTest
{

// A scratch folder of this test process's own: ctest runs the editor tests
// as separate processes side by side, and they must not share presets or a
// home folder.
QString processScratchDir();

// The configuration directory of that name which the process-wide user data
// store was made over (the test main lists "a" and "b").
QString configSite(QString const& name);

// The example graph as a host holds it.
std::shared_ptr<zkQuorGraph> loadExampleGraph();

// The context a host hands the editor. It holds the graph weakly: once the
// host drops its graph the context reports isLoaded() false.
class GraphContext : public ZK::QuorGraphEditorContext
{
public:
    explicit GraphContext(std::shared_ptr<zkQuorGraph> const& graph, SourceInfo source = {0, "furShape1"});

    bool isLoaded() const override;
    ZK::QuorGraphDescription* graphDescription() const override;
    ZK::QuorGraphMutation* graphMutation() const override;
    std::shared_ptr<zkQuorTypeRegistry> typeRegistry() const override;
    std::shared_ptr<zkQuorGraphStatistics> statistics() const override { return m_statistics; }
    SourceInfo graphSourceInfo() const override { return m_source; }
    bool hasError() const override;
    std::string errorString() const override;
    std::shared_ptr<ZK::QuorUserDataStore> userData() const override;
    ZK::QuorGraphDescriptionUtils::Resolver* resolver() const override;
    ZK::QuorGraphInputObjectListModel* createInputObjectListModel(QObject* parent) const override;
    // Refreshes the live graph from the description, as a host does before
    // it evaluates again.
    void invalidate() const override;
    void notifyDescriptionChange() const override { ++notifications; }

    // The host's evaluation: runs the graph and keeps its statistics.
    void evaluate();
    void setStatistics(std::shared_ptr<zkQuorGraphStatistics> statistics) { m_statistics = std::move(statistics); }

    mutable int invalidations = 0;
    mutable int notifications = 0;

private:
    std::weak_ptr<zkQuorGraph> m_graph;
    SourceInfo m_source;
    std::shared_ptr<zkQuorGraphStatistics> m_statistics;
    std::unique_ptr<ZK::QuorGraphDescriptionUtils::Resolver> m_resolver;
};

// Saves a picture of the widget under the build tree and prints its path.
void saveScreenshot(QWidget* widget, QString const& name);

// Runs the action once a modal dialog or pop-up menu is up (polled from the
// event loop the dialog or menu runs).
void whenModalUp(std::function<void(QWidget*)> const& action);

class EditorFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::string xml() const { return graph->description().xml(); }
    ZK::QuorGraphDescription& description() { return graph->description(); }
    ZK::ID nodeId(std::string const& name) const;
    void setPosition(ZK::ID const& id, float x, float y);
    // Places the example's nodes side by side (one display-only undo step)
    // and shows them all in the view.
    void spreadExample();
    // Text written to standard error while the function runs.
    static std::string errorsOf(std::function<void()> const& run);
    // The viewport point over the centre of the element's item.
    QPoint viewPoint(ZK::ID const& id) const;
    void click(ZK::ID const& id, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void select(std::initializer_list<ZK::ID> ids);

    std::shared_ptr<zkQuorGraph> graph;
    std::shared_ptr<GraphContext> context;
    std::unique_ptr<ZK::QuorGraphEditor> editor;
};

// The editor with the example's nodes side by side in view.
class SpreadEditorFixture : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        spreadExample();
    }
};

} // namespace UiTest
