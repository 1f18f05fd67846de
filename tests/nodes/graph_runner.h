#pragma once

// A graph built through its edit interface and executed the way a host runs
// it, for the source nodes whose work depends on the execution (its time, its
// context, nested executions).

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <unistd.h>

#include "execution/zkQuorGraphExecution.h"
#include "graph/zkQuorGraphMutation.h"
#include "graph/zkQuorGraphStatistics.h"
#include "nodes_fixture.h"

namespace nodetest
{

// One parameter setting: an expression text, an int, a bool or a vector.
using Setting = std::pair<char const*, std::variant<char const*, std::string, int, bool, V3>>;

struct GraphRunner
{
    GraphRunner() : graph(std::make_shared<zkQuorGraph>()) {}

    // Adds a node, connects the given upstream nodes to its inputs in order
    // and makes it the root.
    ZK::ID add(std::string const& name, std::string const& type, std::vector<Setting> const& settings = {},
               std::vector<ZK::ID> const& inputs = {})
    {
        ZK::ID const id = graph->mutation().createNode(name, type, ZK::ID());
        graph->refresh();
        set(id, settings);
        for (std::size_t i = 0; i < inputs.size(); ++i)
            graph->mutation().connect(inputs[i], 0, id, static_cast<int>(i));
        graph->mutation().setRootNode(id);
        graph->refresh();
        return id;
    }

    void set(ZK::ID const& id, std::vector<Setting> const& settings)
    {
        for (Setting const& setting : settings)
            std::visit([&](auto const& value) { graph->mutation().setParameter(id, setting.first, value); },
                       setting.second);
        graph->refresh();
    }

    // Executes the graph at time (in frames); empty when a node failed.
    std::shared_ptr<zkQuorData> run(float time = 1.0f, int threads = -1)
    {
        auto context = this->context ? this->context : std::make_shared<zkQuorApplicationContext>();
        context->threadCount = threads;
        statistics = std::make_shared<zkQuorGraphStatistics>();
        zkQuorGraphExecution execution(graph);
        auto result = execution.execute(context, time, statistics, false);
        errors = execution.graph() ? execution.graph()->errorString() : std::string();
        return result;
    }

    std::shared_ptr<zkQuorGraph> graph;
    std::shared_ptr<zkQuorGraphStatistics> statistics;
    std::string errors;
    // The context the execution hands to the graph; a plain one when unset.
    std::shared_ptr<zkQuorApplicationContext> context;
};

// A path in the temporary folder, unique to this process.
inline std::string temporaryPath(std::string const& stem)
{
    return (std::filesystem::temp_directory_path() / (stem + "_" + std::to_string(::getpid()))).string();
}

} // namespace nodetest
