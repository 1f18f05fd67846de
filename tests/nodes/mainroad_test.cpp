// The main road end to end: a graph built through its edit interface over a
// mesh among the graph's inputs, Import -> Scatter -> Grow followed by every
// strand modifier, executed with the finishing pass. Each node must run and
// do its work on what the nodes before it produced.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <unistd.h>

#include "execution/zkQuorGraphExecution.h"
#include "graph/zkQuorGraphStatistics.h"
#include "framework/zkQuorNodeInfo.h"
#include "graph/zkQuorGraphMutation.h"
#include "io/zkAlembicIO.h"
#include "io/zkGeoCacheIO.h"
#include "feathers/feather_fixtures.h"
#include "nodes_fixture.h"
#include "strands/zkQuorData.h"

using namespace nodetest;

namespace
{

// One parameter value: an expression text, an int or a vector.
using Value = std::variant<char const*, int, V3>;

// One node of the road: its name, type and the settings that make it change
// the fibres it receives.
struct Stage
{
    char const* name;
    char const* type;
    std::vector<std::pair<char const*, Value>> settings;
};

std::vector<Stage> const& mainRoad()
{
    static std::vector<Stage> const stages = {
        {"import1", "import", {{"geometry", "body"}}},
        {"scatter1",
         "scatter",
         {{"densityMultiplier", "8"}, {"density", "0.4 + 0.6 * $s"}, {"seed", 23}, {"relaxIterations", 1}}},
        {"grow1", "grow", {{"lengthMin", "1"}, {"lengthMax", "2"}, {"segmentCount", 8}}},
        {"clumping1", "clumping", {{"clumpSize", "0.8"}, {"twist", "0.3"}}},
        {"curl1", "curl", {{"curl", "0.4"}, {"curlRandom", "0.5"}, {"length", "0.5"}}},
        {"scraggle1", "scraggle", {{"scraggle", "0.5"}, {"scraggleFrequency", "5"}, {"scraggleRandom", "0.3"}}},
        {"bend1", "bend", {{"bend", "1.2"}, {"bendRandom", "0.4"}, {"bendStart", "0.2"}}},
        {"direction1", "direction", {{"roll", "0.3"}, {"inclination", "0.25"}, {"random", "0.5"}}},
        {"motion1", "motion", {{"motion", "0.6"}, {"sceneScale", "1"}, {"time", "0.7"}}},
        {"transform1",
         "transform",
         {{"detail", 1},
          {"translate", V3(0.0f, 0.25f, 0.5f)},
          {"rotate", V3(0.2f, 0.0f, 0.1f)},
          {"scale", V3(1.0f, 1.1f, 0.9f)}}},
    };
    return stages;
}

constexpr std::size_t kGrowStage = 2;
constexpr std::size_t kClumpingStage = 3;
char const* const kFurName = "scatter1_body_grow1";

// The road's graph: a deformed mesh "body" (its rest pose one unit below) and
// one node per stage, chained on input 0.
struct Road
{
    Road()
    {
        graph = std::make_shared<zkQuorGraph>();
        graph->addObject(restGrid(6, 6, "body", V3(0.0f, 0.0f, 1.0f)));
        for (Stage const& stage : mainRoad())
        {
            ZK::ID const id = graph->mutation().createNode(stage.name, stage.type, ZK::ID());
            graph->refresh();
            for (auto const& setting : stage.settings)
                std::visit([&](auto const& value) { graph->mutation().setParameter(id, setting.first, value); },
                           setting.second);
            if (!ids.empty())
                graph->mutation().connect(ids.back(), 0, id, 0);
            ids.push_back(id);
        }
        rootAt(ids.size() - 1);
    }

    void rootAt(std::size_t stage)
    {
        graph->mutation().setRootNode(ids[stage]);
        graph->refresh();
    }

    std::shared_ptr<zkQuorData> run(int threads = -1, bool finish = true) { return runGraph(graph, threads, finish); }

    // Runs any graph with a fresh context; the statistics stay with the road.
    std::shared_ptr<zkQuorData> runGraph(std::shared_ptr<zkQuorGraph> const& target, int threads, bool finish)
    {
        auto context = std::make_shared<zkQuorApplicationContext>();
        context->threadCount = threads;
        statistics = std::make_shared<zkQuorGraphStatistics>();
        zkQuorGraphExecution execution(target);
        return execution.execute(context, 1.0f, statistics, finish);
    }

    // Every node up to the stage ran without error and left its statistics.
    void expectRanUpTo(std::size_t last) const
    {
        for (std::size_t s = 0; s <= last; ++s)
        {
            auto const info = statistics->getNodeStatistics(ids[s]);
            ASSERT_TRUE(info) << mainRoad()[s].name;
            EXPECT_FALSE(info->hasError) << mainRoad()[s].name << ": " << info->errorMessage;
            EXPECT_EQ(info->name, mainRoad()[s].name);
        }
    }

    std::shared_ptr<zkQuorGraph> graph;
    std::shared_ptr<zkQuorGraphStatistics> statistics;
    std::vector<ZK::ID> ids;
};

std::shared_ptr<ZK::GeoObject> furOf(std::shared_ptr<zkQuorData> const& block)
{
    return block ? block->getObject(kFurName) : nullptr;
}

bool sameBits(std::vector<V3> const& a, std::vector<V3> const& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(V3)) == 0;
}

// Fibres whose topology arrays agree with "P": one "numVertices", "rootID"
// and "id" per strand, each strand starting where the previous one ended, all
// positions finite.
void expectSaneFibres(ZK::GeoObject const& fur, std::size_t strands)
{
    auto const counts = valuesOf<int>(fur, "numVertices");
    auto const roots = valuesOf<int>(fur, "rootID");
    auto const P = valuesOf<V3>(fur, "P");
    ASSERT_EQ(counts.size(), strands);
    ASSERT_EQ(roots.size(), strands);
    EXPECT_EQ(valuesOf<float>(fur, "id").size(), strands);
    EXPECT_EQ(valuesOf<float>(fur, "length").size(), strands);
    EXPECT_EQ(valuesOf<float>(fur, "strandu").size(), P.size());
    std::size_t next = 0;
    for (std::size_t s = 0; s < strands; ++s)
    {
        ASSERT_EQ(static_cast<std::size_t>(roots[s]), next) << "strand " << s;
        next += static_cast<std::size_t>(counts[s]);
    }
    EXPECT_EQ(next, P.size());
    for (V3 const& p : P)
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
}

// The log lines of a node that passed an object on untouched or replaced
// attributes it could not use.
std::vector<std::string> skippedWork(std::string const& log)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < log.size())
    {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        std::string const line = log.substr(start, end - start);
        for (char const* sign :
             {"unchanged", "lack usable", "no clumping", "not clumped", "not inherited", "left as it is"})
            if (line.find(sign) != std::string::npos)
                lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// How many strands have a vertex that moved by more than a hair's breadth.
std::size_t movedStrands(ZK::GeoObject const& fur, std::vector<V3> const& before, std::vector<V3> const& after)
{
    auto const counts = valuesOf<int>(fur, "numVertices");
    auto const roots = valuesOf<int>(fur, "rootID");
    std::size_t moved = 0;
    for (std::size_t s = 0; s < counts.size(); ++s)
    {
        bool changed = false;
        for (int k = roots[s]; k < roots[s] + counts[s]; ++k)
            changed =
                changed || (after[static_cast<std::size_t>(k)] - before[static_cast<std::size_t>(k)]).length() > 1e-5f;
        moved += changed;
    }
    return moved;
}

// The largest relative gap between a strand's "length" and its polyline length.
float lengthGap(ZK::GeoObject const& fur)
{
    auto const counts = valuesOf<int>(fur, "numVertices");
    auto const roots = valuesOf<int>(fur, "rootID");
    auto const lengths = valuesOf<float>(fur, "length");
    auto const P = valuesOf<V3>(fur, "P");
    float gap = 0.0f;
    for (std::size_t s = 0; s < counts.size(); ++s)
    {
        float polyline = 0.0f;
        for (int k = roots[s] + 1; k < roots[s] + counts[s]; ++k)
            polyline += (P[static_cast<std::size_t>(k)] - P[static_cast<std::size_t>(k - 1)]).length();
        gap = std::max(gap, std::abs(polyline - lengths[s]) / std::max(lengths[s], 1e-6f));
    }
    return gap;
}

std::string temporaryFile(std::string const& stem)
{
    return (std::filesystem::temp_directory_path() / (stem + "_" + std::to_string(::getpid()))).string();
}

} // namespace

// Each modifier, evaluated as the root of the road, moves the fibres the
// stage before it produced, keeps their topology, and logs no skipped work.
TEST(MainRoadEndToEnd, EveryModifierChangesTheFibresItReceives)
{
    Road road;
    std::vector<V3> before;
    std::size_t strands = 0;
    for (std::size_t stage = kGrowStage; stage < mainRoad().size(); ++stage)
    {
        SCOPED_TRACE(mainRoad()[stage].name);
        road.rootAt(stage);
        testing::internal::CaptureStdout();
        auto const result = road.run(-1, false);
        std::string const log = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(result) << road.graph->errorString();
        EXPECT_FALSE(road.graph->hasError()) << road.graph->errorString();
        EXPECT_THAT(skippedWork(log), testing::IsEmpty());
        road.expectRanUpTo(stage);
        auto const fur = furOf(result);
        ASSERT_TRUE(fur);
        std::vector<V3> const P = valuesOf<V3>(*fur, "P");
        if (stage == kGrowStage)
        {
            strands = valuesOf<int>(*fur, "numVertices").size();
            ASSERT_GT(strands, 50u);
            EXPECT_EQ(P.size(), 9 * strands);
        }
        expectSaneFibres(*fur, strands);
        if (stage > kGrowStage)
        {
            ASSERT_EQ(P.size(), before.size());
            std::size_t const moved = movedStrands(*fur, before, P);
            if (stage == kClumpingStage)
            {
                // Of the clumped strands only the clump centres keep their shape.
                auto const clumps = valuesOf<float>(*fur, "clumpCount");
                auto const clumpIndex = valuesOf<float>(*fur, "clumpIndex");
                ASSERT_EQ(clumps.size(), 1u);
                ASSERT_EQ(clumpIndex.size(), strands);
                std::size_t const clumped =
                    strands - static_cast<std::size_t>(std::count(clumpIndex.begin(), clumpIndex.end(), 0.0f));
                EXPECT_GT(clumped, strands / 2);
                EXPECT_GE(moved + static_cast<std::size_t>(clumps[0]), clumped);
            }
            else
            {
                EXPECT_EQ(moved, strands);
            }
        }
        // Every node that reshapes a strand keeps "length" in line with it;
        // only the per-strand scale of Transform leaves it behind.
        if (stage + 1 < mainRoad().size())
        {
            EXPECT_LT(lengthGap(*fur), 1e-4f);
        }
        before = P;
    }
}

// The whole road with the finishing pass: every node reports a run, the
// fibres keep their count and lie on the deformed mesh's side of the rest pose.
TEST(MainRoadEndToEnd, FinishedRoadKeepsEveryFibre)
{
    Road road;
    road.rootAt(kGrowStage);
    auto const grown = furOf(road.run(-1, false));
    ASSERT_TRUE(grown);
    std::size_t const strands = valuesOf<int>(*grown, "numVertices").size();

    road.rootAt(mainRoad().size() - 1);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    auto const result = road.run();
    std::string const log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    ASSERT_TRUE(result) << road.graph->errorString();
    EXPECT_THAT(skippedWork(log), testing::IsEmpty());
    road.expectRanUpTo(mainRoad().size() - 1);
    for (std::size_t stage = kGrowStage; stage < mainRoad().size(); ++stage)
        EXPECT_EQ(road.statistics->getNodeStatistics(road.ids[stage])->fibreCount, static_cast<std::int64_t>(strands))
            << mainRoad()[stage].name;
    ASSERT_EQ(result->numObjects(), 1u);
    auto const fur = furOf(result);
    ASSERT_TRUE(fur);
    expectSaneFibres(*fur, strands);

    // Every root sits on the deformed body, one unit above its rest place.
    auto const P = valuesOf<V3>(*fur, "P");
    auto const rest = valuesOf<V3>(*fur, "Pundef");
    auto const roots = valuesOf<int>(*fur, "rootID");
    ASSERT_EQ(rest.size(), strands);
    for (std::size_t s = 0; s < strands; ++s)
        EXPECT_NEAR(P[static_cast<std::size_t>(roots[s])].z, rest[s].z + 1.0f + 0.5f, 1e-3f) << "strand " << s;
}

// The road stored as a cache file with its input mesh and loaded back gives
// the same fibres to the bit.
TEST(MainRoadEndToEnd, CacheFileRoundTripGivesTheSameFibres)
{
    Road road;
    auto const original = road.run();
    ASSERT_TRUE(furOf(original)) << road.graph->errorString();

    std::string const path = temporaryFile("quor_mainroad_graph");
    ASSERT_TRUE(ZK::GeoCacheIO::write(road.graph, path.c_str()));
    auto const loaded = zkQuorGraph::fromCache(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(loaded->rootNode());
    EXPECT_EQ(loaded->rootNode()->id(), road.ids.back());

    auto const again = road.runGraph(loaded, -1, true);
    ASSERT_TRUE(again) << loaded->errorString();
    road.expectRanUpTo(mainRoad().size() - 1);
    auto const fur = furOf(again);
    ASSERT_TRUE(fur);
    EXPECT_TRUE(sameBits(valuesOf<V3>(*fur, "P"), valuesOf<V3>(*furOf(original), "P")));
    EXPECT_EQ(hashOf(again), hashOf(original));
}

// The context's thread count does not change a bit of the result.
TEST(MainRoadEndToEnd, SameFibresWithOneFourAndThirtyTwoThreads)
{
    Road road;
    auto const one = road.run(1);
    ASSERT_TRUE(furOf(one)) << road.graph->errorString();
    std::vector<V3> const reference = valuesOf<V3>(*furOf(one), "P");
    // The modifiers changed the grown fibres: a road whose modifiers did
    // nothing would give the same result at any thread count too.
    road.rootAt(kGrowStage);
    auto const grown = road.run(1);
    road.rootAt(mainRoad().size() - 1);
    ASSERT_TRUE(furOf(grown));
    EXPECT_EQ(valuesOf<V3>(*furOf(grown), "P").size(), reference.size());
    EXPECT_FALSE(sameBits(valuesOf<V3>(*furOf(grown), "P"), reference));
    for (int threads : {4, 32})
    {
        auto const result = road.run(threads);
        ASSERT_TRUE(furOf(result)) << threads << " threads";
        EXPECT_TRUE(sameBits(valuesOf<V3>(*furOf(result), "P"), reference)) << threads << " threads";
        EXPECT_EQ(hashOf(result), hashOf(one)) << threads << " threads";
    }
}

// The finished fibres written as Alembic curves read back with the same
// positions and vertex counts.
TEST(MainRoadEndToEnd, AlembicExportReadsBackTheSamePositions)
{
    Road road;
    auto const fur = furOf(road.run());
    ASSERT_TRUE(fur) << road.graph->errorString();

    std::string const path = temporaryFile("quor_mainroad") + ".abc";
    {
        ZK::AlembicWriter writer(path, ZK::AlembicWriterOptions());
        ASSERT_TRUE(writer.isValid()) << writer.errorMessage();
        auto const group = writer.createGroup("groom");
        ASSERT_TRUE(group);
        auto const curves = group->createObject("fur", ZK::GeometryType::Fibres);
        ASSERT_TRUE(curves);
        EXPECT_TRUE(curves->write(fur));
        EXPECT_TRUE(writer.close());
    }

    std::shared_ptr<ZK::GeoObject> back;
    {
        ZK::AlembicReader reader(path);
        ASSERT_TRUE(reader.isValidAlembicArchive()) << reader.errorMessage();
        ZK::AlembicReader::Callback walk = [&](ZK::AlembicReader::ObjectContext const& object) {
            if (object.fullName() == "/groom/fur")
            {
                back = std::make_shared<ZK::GeoObject>(object.name(), ZK::GeometryType::None);
                EXPECT_TRUE(object.import(0.0f, back, Imath::M44f()).imported);
            }
            object.visitChildren();
        };
        reader.visit(walk);
    }
    std::filesystem::remove(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(valuesOf<int>(*back, "numVertices"), valuesOf<int>(*fur, "numVertices"));
    EXPECT_TRUE(sameBits(valuesOf<V3>(*back, "P"), valuesOf<V3>(*fur, "P")));
}

// Custom feathers take their barbs from the graph their cache file holds:
// two feathers naming the road's cache file both get its fibres, bent onto
// their rows, from one evaluation (they share its attributes).
TEST(MainRoadEndToEnd, CustomFeathersTakeTheirBarbsFromACacheFile)
{
    Road road;
    auto const original = road.run();
    auto const fur = furOf(original);
    ASSERT_TRUE(fur) << road.graph->errorString();
    std::string const path = temporaryFile("quor_custom_feather");
    ASSERT_TRUE(ZK::GeoCacheIO::write(road.graph, path.c_str()));

    zkQuorData block;
    for (char const* name : {"left", "right"})
    {
        auto feather = feathertest::makeFeather(name, 5);
        feather->setMetaDataBoolean("customFeatherGeometry", true);
        feather->setMetaDataString("customFeatherGeometryFileName", path);
        block.addObject(feather);
    }
    block.expandFeathers(false, 0.0f, 1.0f);
    std::filesystem::remove(path);

    auto const left = block.getObject("left_generated_feather");
    auto const right = block.getObject("right_generated_feather");
    ASSERT_TRUE(left);
    ASSERT_TRUE(right);
    EXPECT_EQ(valuesOf<V3>(*fur, "P").size(), valuesOf<V3>(*left, "P").size());
    EXPECT_EQ(left->getAttribute("numVertices"), right->getAttribute("numVertices"));
    for (V3 const& p : valuesOf<V3>(*left, "P"))
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
}
