/*
 * Checks the behaviour zkQuorNode gives its subclasses, using a RecordingNode that logs the phases
 * called on it and the values its engine reads. The first tests cover parameters, names, seeds,
 * errors and the type description. The NodeEvaluation tests then push a shared input block through
 * a full run: pre, the per-object phases with the threaded engine, and post. They compare the call
 * log, the returned block, the statistics and the trace events, also when the node is ignored,
 * skipped or in error. The last tests cover hashing through the graph's dependencies, drawables
 * and strand systems.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include "cancelled_evaluation.h"
#include "foundation/zkMurmurHash.h"
#include "framework/zkQuorApplicationContext.h"
#include "framework/zkQuorNodeInfo.h"
#include "node_test_support.h"
#include "sampler_test_support.h"
#include "strands/strand_fixtures.h"
#include "strands/zkQuorStrandSystem.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using QuorTest::makeFibres;
using QuorTest::makePoints;
using QuorTest::NodeInGraph;
using QuorTest::RecordingNode;

namespace
{

// Keeps the order of the list, which decides the order and the index in which a node visits the
// objects.
std::shared_ptr<zkQuorData> blockWith(std::vector<std::shared_ptr<ZK::GeoObject>> const& objects)
{
    auto block = std::make_shared<zkQuorData>();
    for (auto const& object : objects)
        block->addObject(object);
    return block;
}

// An unknown tab gives an empty list, so a comparison with expected names fails instead of
// crashing.
std::vector<std::string> parameterNamesOfTab(zkQuorNode const& node, std::string const& tab)
{
    for (auto const& entry : node.tabs())
        if (entry.name == tab)
            return entry.parameterNames;
    return {};
}

} // namespace

// ---------------------------------------------------------------------------
// The base class and its common parameters

TEST(NodeBase, SetGraphBuildsParametersThenTheCommonTab)
{
    // The fixture has already put the node in a graph, which is what builds the parameters. The
    // node's own tab comes first and the common one last.
    NodeInGraph fixture;
    auto const& tabs = fixture.node->tabs();
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs.front().name, "Parameters");
    EXPECT_EQ(tabs.back().name, "Common");
    EXPECT_THAT(parameterNamesOfTab(*fixture.node, "Parameters"), ElementsAre("amount", "meshOnly", "flag"));
    EXPECT_THAT(parameterNamesOfTab(*fixture.node, "Common"),
                ElementsAre("group", "seedOverride", "seedOverrideValue", "node_color", "ignore", "evaluation_mode"));

    // The options are an array of C strings ended by a null pointer: three names, then null at
    // index 3.
    auto const mode = fixture.node->getParameterPtr("evaluation_mode");
    ASSERT_NE(mode->enumOptions(), nullptr);
    EXPECT_STREQ(mode->enumOptions()[0], "Always");
    EXPECT_STREQ(mode->enumOptions()[2], "Render");
    EXPECT_EQ(mode->enumOptions()[3], nullptr);
    EXPECT_TRUE(fixture.node->getParameterPtr("node_color")->hidden);
    EXPECT_TRUE(fixture.node->getParameterPtr("ignore")->hidden);
    EXPECT_FALSE(mode->hidden);
    EXPECT_EQ(fixture.node->color(), Imath::V3f(62, 132, 132));

    // The default is checked by range alone; tests that need a known value set the parameter
    // themselves.
    int const seedDefault = fixture.node->getParameterPtr("seedOverrideValue")->asInt();
    EXPECT_GE(seedDefault, 0);
    EXPECT_LE(seedDefault, 99998);
}

TEST(NodeBase, EvaluationModeIsHiddenForNewStreamsAndWithoutEvaluationControl)
{
    struct Case
    {
        bool newStream;
        bool control;
        bool hidden;
    };
    // The mode is shown in just one of these cases: the node works on an incoming stream and has
    // evaluation control. A new stream hides it even with control on.
    for (Case const c : {Case{false, true, false}, Case{true, true, true}, Case{false, false, true}})
    {
        auto node = std::static_pointer_cast<RecordingNode>(RecordingNode::factory->instantiate());
        node->makesNewStream = c.newStream;
        node->control = c.control;
        // The switches must be set before this call, because it builds the parameters and decides
        // there what is hidden. It does so without a graph too.
        node->setGraph(nullptr);
        EXPECT_EQ(node->getParameterPtr("evaluation_mode")->hidden, c.hidden)
            << "newStream " << c.newStream << " control " << c.control;
    }
}

TEST(NodeBase, DefaultColourFollowsTheNodeKind)
{
    auto node = std::static_pointer_cast<RecordingNode>(RecordingNode::factory->instantiate());
    std::vector<std::pair<int, Imath::V3f>> const table = {
        {1, {62, 95, 132}}, {2, {85, 128, 85}}, {3, {62, 132, 132}}, {4, {80, 80, 80}}};
    // The colour is worked out from the kind at the time of the call, so one node can go through
    // the whole table without being rebuilt.
    for (auto const& entry : table)
    {
        node->kind = entry.first;
        EXPECT_EQ(node->getDefaultNodeColor(), entry.second) << "kind " << entry.first;
    }
}

TEST(NodeBase, NamesInputsAndOutput)
{
    NodeInGraph fixture;
    auto& node = *fixture.node;
    // A space becomes an underscore, and an empty name is ignored, so the previous name stays.
    node.setName("two words");
    EXPECT_EQ(node.name(), "two_words");
    node.setName("");
    EXPECT_EQ(node.name(), "two_words");

    EXPECT_EQ(node.inputName(0), "Input");
    EXPECT_EQ(node.inputName(1), "");

    // Creating an input again at the same index and name replaces its description; the second
    // label is the one found, by name and by index alike.
    node.createInput(1, "guides", "Guides", false);
    node.createInput(1, "guides", "Guide Curves", true);
    ASSERT_NE(node.getInputInfo("guides"), nullptr);
    EXPECT_EQ(node.getInputInfo("guides")->label, "Guide Curves");
    EXPECT_EQ(node.getInputInfo(1), node.getInputInfo("guides"));
    // Unknown names and indices out of range answer with null, or with a nil ID for a dependency,
    // so callers have to check.
    EXPECT_EQ(node.getInputInfo(3), nullptr);
    EXPECT_EQ(node.input("missing"), nullptr);
    EXPECT_EQ(node.input(7u), nullptr);
    EXPECT_TRUE(node.inputDependency(4).isNil());

    auto block = std::make_shared<zkQuorData>();
    node.setOutput(block);
    // Setting a null output leaves the earlier block in place.
    node.setOutput(nullptr);
    EXPECT_EQ(node.output(), block);
}

TEST(NodeBase, MatchWild)
{
    struct Case
    {
        char const* pattern;
        char const* text;
        bool match;
    };
    // "?" takes exactly one character, so "a?c" rejects "ac", while "*" may take none. Case
    // counts. "*c" against "abcbc" needs a retry: the first "c" leaves "bc" over, so the star has
    // to grow until the last "c" is matched. "a*bc" against "abcbd" runs out of such retries and
    // fails.
    Case const cases[] = {
        {"a*c", "abbc", true}, {"a?c", "ac", false},  {"*", "", true},        {"a?c", "abc", true},
        {"*b*", "abc", true},  {"a*", "A", false},    {"ab", "abc", false},   {"*c", "abcbc", true},
        {"a**", "a", true},    {"a*b*c", "axbyc", true}, {"a*bc", "abcbd", false}, {"", "", true},
    };
    for (Case const& c : cases)
        EXPECT_EQ(zkQuorNode::matchwild(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
}

TEST(NodeBase, ElementCountByGeometryType)
{
    auto node = std::static_pointer_cast<RecordingNode>(RecordingNode::factory->instantiate());
    EXPECT_EQ(node->elementCount(nullptr), 0u);
    // Fibres are counted as whole curves, so 7 fibres of 3 vertices give 7 and not 21. Curves and
    // Strands give 0 even with points, and so does a fibre object without attributes.
    EXPECT_EQ(node->elementCount(makeFibres("f", 7, 3)), 7u);
    EXPECT_EQ(node->elementCount(makePoints("m", ZK::GeometryType::Mesh, 5)), 5u);
    EXPECT_EQ(node->elementCount(makePoints("p", ZK::GeometryType::Particles, 4)), 4u);
    EXPECT_EQ(node->elementCount(makePoints("q", ZK::GeometryType::Feather, 2)), 2u);
    EXPECT_EQ(node->elementCount(makePoints("c", ZK::GeometryType::Curves, 6)), 0u);
    EXPECT_EQ(node->elementCount(makePoints("s", ZK::GeometryType::Strands, 6)), 0u);
    EXPECT_EQ(node->elementCount(std::make_shared<ZK::GeoObject>("bare", ZK::GeometryType::Fibres)), 0u);
}

TEST(NodeBase, SeedComesFromTheOverrideOrTheGraph)
{
    NodeInGraph fixture;
    auto& node = *fixture.node;
    EXPECT_EQ(node.seed(), 0);
    // The graph's global seed is used until the override is switched on. Setting the override
    // value by itself changes nothing, which the second check of 1976 shows.
    fixture.graph->setGlobalInt("seed", 1976);
    EXPECT_EQ(node.seed(), 1976);
    node.getParameterPtr("seedOverrideValue")->setInt(42);
    EXPECT_EQ(node.seed(), 1976);
    node.getParameterPtr("seedOverride")->setBoolean(true);
    EXPECT_EQ(node.seed(), 42);

    auto orphan = std::static_pointer_cast<RecordingNode>(RecordingNode::factory->instantiate());
    // Without a graph there is no global to read, and the seed falls back to 0.
    orphan->setGraph(nullptr);
    EXPECT_EQ(orphan->seed(), 0);
}

TEST(NodeBase, ErrorsAccumulateOnTheNodeAndInTheGraph)
{
    NodeInGraph fixture;
    fixture.graph->setOwner("furShape");
    // The same message twice is kept twice. The node stores the bare text, while the graph's copy
    // names the node and the owner.
    fixture.node->error("x");
    fixture.node->error("x");
    EXPECT_TRUE(fixture.node->isError());
    EXPECT_EQ(fixture.node->errorText(), "x\nx\n");
    EXPECT_EQ(fixture.graph->errorString(), "( recorder in furShape ) x\n( recorder in furShape ) x\n");

    // Reset clears the error flag but leaves the text to be read. Setting the graph again clears
    // the flag as well.
    fixture.node->reset();
    EXPECT_FALSE(fixture.node->isError());
    EXPECT_EQ(fixture.node->errorText(), "x\nx\n");
    fixture.node->error("y");
    fixture.node->setGraph(fixture.graph);
    EXPECT_FALSE(fixture.node->isError());
}

TEST(NodeBase, TypeDescriptionListsTabsAndParameters)
{
    auto info = RecordingNode::factory->info();
    EXPECT_EQ(info.typeName, "recording");
    EXPECT_EQ(info.niceName, "Recording");
    EXPECT_EQ(info.kind, 3);
    EXPECT_EQ(info.minInputs, 1);
    EXPECT_EQ(info.maxInputs, 2);
    EXPECT_FALSE(info.newDataStream);
    ASSERT_EQ(info.parameterGroups.size(), 2u);
    EXPECT_EQ(info.parameterGroups[0].name, "Parameters");
    EXPECT_EQ(info.parameterGroups[1].name, "Common");
    // Three parameters of the node's own come first, then the six common ones, so "group" is at
    // index 3 and "evaluation_mode" at index 8. The indices below rely on this order.
    ASSERT_EQ(info.parameters.size(), 9u);
    EXPECT_EQ(info.parameters[2].name, "flag");
    // A boolean is reported through booleanValue and leaves the value text empty; a number such as
    // "amount" is reported as text.
    EXPECT_TRUE(info.parameters[2].booleanValue);
    EXPECT_EQ(info.parameters[2].value, "");
    EXPECT_EQ(info.parameters[3].name, "group");
    EXPECT_FALSE(info.parameters[3].booleanValue);
    EXPECT_TRUE(info.parameters[6].hidden);   // node_color
    EXPECT_TRUE(info.parameters[7].hidden);   // ignore
    EXPECT_EQ(info.parameters[8].enumOptions.size(), 3u);
    EXPECT_EQ(info.parameters[0].value, "1");
}

// ---------------------------------------------------------------------------
// The evaluation sequence

class NodeEvaluation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fixture.graph->setGlobalInt("seed", 1976);
        // Matches the third option, "Render", of the node's evaluation mode. Tests of skipped
        // nodes set a node mode that differs from this.
        fixture.graph->setGlobalInt("evaluation_mode", 2);
        // More than two grains of 2048 elements, so the engine is called several times for this
        // one object.
        fur = makeFibres("fur", 5000, 4);
        skin = makePoints("skin", ZK::GeometryType::Mesh, 3);
        reference = makePoints("leaf", ZK::GeometryType::Mesh, 8);
        // An object with this mark stays in the block but gets no per-object phase. Placed second
        // in the list, it also shows that such objects take no index.
        reference->setMetaDataBoolean(zkQuorData::kInstanceObjectReference, true);
        // An object without elements still gets its pre and post phases.
        empty = makeFibres("bald", 0, 0);
        input = blockWith({fur, reference, skin, empty});
    }

    RecordingNode& node() { return *fixture.node; }

    NodeInGraph fixture;
    std::shared_ptr<ZK::GeoObject> fur, skin, reference, empty;
    std::shared_ptr<zkQuorData> input;
};

TEST_F(NodeEvaluation, RunsEveryPhaseInOrderAndChangesInputZeroInPlace)
{
    node().getParameterPtr("amount")->setExpr("$id * 2 + $elementCount");
    auto const result = fixture.run({input});
    // A node that makes no new stream returns the same block it was given, not a copy.
    ASSERT_EQ(result, input);
    EXPECT_FALSE(node().isError());
    // The instance reference "leaf" is missing from the log, and the mesh after it has index 1,
    // not 2: skipped objects are not counted.
    EXPECT_THAT(node().calls, ElementsAre("pre", "preObject fur 0", "postObject fur", "preObject skin 1",
                                          "postObject skin", "preObject bald 2", "postObject bald", "post"));
    auto const& furValues = node().results["fur"];
    ASSERT_EQ(furValues.size(), 5000u);
    // Picks both ends and the two sides of a possible grain border. Element 2048 reads 2 * 2048 +
    // 5000 = 9096, so a chunk that started from the wrong index would show up.
    for (int i : {0, 1, 2047, 2048, 4999})
        EXPECT_FLOAT_EQ(furValues[static_cast<std::size_t>(i)], static_cast<float>(2 * i + 5000)) << i;
    EXPECT_EQ(node().results["bald"].size(), 0u);
    EXPECT_GE(node().engineCalls.load(), 3);   // 5000 elements in grains of 2048, plus the mesh
    EXPECT_EQ(node().foreignBlocks.load(), 0);
    // The node lets go of its output once the run has returned it.
    EXPECT_EQ(node().output(), nullptr);
    EXPECT_EQ(node().numInputs(), 2u);
}

TEST_F(NodeEvaluation, ResultsDoNotDependOnTheThreadCount)
{
    node().getParameterPtr("amount")->setExpr("sin($id) * $elementCount");
    std::vector<float> single, many;
    tbb::task_arena(1).execute([&] {
        fixture.run({input});
        single = node().results["fur"];
    });
    tbb::task_arena(8).execute([&] {
        // The first run worked on the input in place, so the second gets a copy of its own.
        fixture.run({input->deepCopy(nullptr)});
        many = node().results["fur"];
    });
    ASSERT_EQ(single.size(), 5000u);
    // Exact comparison of the floats, without a tolerance: splitting the work must not change a
    // single value.
    EXPECT_EQ(single, many);
    EXPECT_EQ(node().foreignBlocks.load(), 0);
}

TEST_F(NodeEvaluation, StatisticsRecordTheOutput)
{
    auto particles = makePoints("dust", ZK::GeometryType::Particles, 6);
    input->addObject(particles);
    // The feather and the braid have no attributes and are still counted as one each, so these
    // counts go by object. Particles go by element: one object with 6 points counts 6.
    input->addObject(std::make_shared<ZK::GeoObject>("plume", ZK::GeometryType::Feather));
    input->addObject(std::make_shared<ZK::GeoObject>("rope", ZK::GeometryType::Braid));
    input->addObject(std::make_shared<ZK::GeoObject>("groom", ZK::GeometryType::Strands));
    // The mapping has to be in place before the run, since the record is made during it.
    input->mapAttribute(ZK::GeometryType::Fibres, "id", "fur_id");
    fixture.graph->getVariablesObject()->addAttribute<float>("frame", ZK::AttributeTypes::Constant, 1,
                                                             ZK::AttributeTypes::Static);
    fixture.run({input});

    auto const info = node().nodeInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, "recorder");
    EXPECT_EQ(info->type, "recording");
    EXPECT_EQ(info->fibreCount, 5000 + 0);
    EXPECT_EQ(info->particleCount, 6);
    EXPECT_EQ(info->featherCount, 1);
    EXPECT_EQ(info->braidCount, 1);
    // The strands object is left out of the name list, while the instance reference is listed
    // although the engine did not visit it.
    EXPECT_EQ(info->objects.count("groom"), 0u);
    EXPECT_EQ(info->objects.count("leaf"), 1u);
    EXPECT_THAT(info->localVariables, ElementsAre("elementCount", "localA"));
    EXPECT_THAT(info->globalVariables, ElementsAre("frame"));
    EXPECT_THAT(info->mappings[4], ElementsAre("id -> fur_id"));
    EXPECT_EQ(info->attributes.count("numVertices"), 1u);
    EXPECT_GT(info->memoryUsage, 0);
    EXPECT_FALSE(info->hasError);
    EXPECT_GE(info->evaluationTime, 0.0f);
}

// The object names of the statistics are in byte order whatever they share:
// a long common prefix, one name the start of another, differences beyond
// the first eight bytes after the prefix, bytes above 127 and zero bytes.
TEST_F(NodeEvaluation, StatisticsListObjectNamesInByteOrder)
{
    std::string const prefix = "points_instance1_";
    // The explicit lengths keep the zero bytes, which would otherwise end the strings. Comparing
    // std::string treats bytes as unsigned, so "\xff" and "\xe9" sort after the letters and
    // digits.
    std::vector<std::string> const names = {
        prefix + "0123456789abcdef",      prefix + "0123456789abcdee", prefix + "01234567",
        prefix + "0123456",               prefix + "01234567\xff",     prefix + std::string("0123\0", 5),
        prefix + std::string("0123\0a", 6), prefix + "0123",          prefix + "\xe9t\xe9",
        prefix,                           "points_instance1",          "a",
    };
    auto block = std::make_shared<zkQuorData>();
    // Added from last to first, so the order of insertion cannot pass for the sorted one.
    for (std::size_t i = 0; i < names.size(); ++i)
        block->addObject(std::make_shared<ZK::GeoObject>(names[names.size() - 1 - i], ZK::GeometryType::Mesh));
    ASSERT_EQ(block->numObjects(), names.size());
    fixture.run({block});

    auto const info = node().nodeInfo();
    ASSERT_NE(info, nullptr);
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> const listed(info->objects.begin(), info->objects.end());
    EXPECT_EQ(listed, expected);
    for (std::string const& name : names)
        EXPECT_EQ(info->objects.count(name), 1u) << name;
    // Part of a listed name is not itself a name, so looking it up must find nothing.
    EXPECT_EQ(info->objects.count(prefix + "0"), 0u);
}

// Each name is listed once, also when two objects of a long list carry the
// same one (an object renamed after it was added).
TEST_F(NodeEvaluation, StatisticsListEachObjectNameOnce)
{
    auto block = std::make_shared<zkQuorData>();
    std::vector<std::string> expected;
    for (int i = 0; i < 9000; ++i)
    {
        // 7919 shares no factor with 9000, so the products modulo 9000 give each number from 0 to
        // 8999 once, in scrambled order: 0, 7919, 6838 and so on.
        std::string const name = "leaf" + std::to_string((i * 7919) % 9000);
        block->addObject(std::make_shared<ZK::GeoObject>(name, ZK::GeometryType::Mesh));
        expected.push_back(name);
    }
    // The last object, "leaf1081", takes the name "leaf8623" of object 17. Its old name is the
    // last one in expected and has to be dropped before the sort, while it is still at the end.
    // That leaves 8999 names.
    block->getObject(8999)->setName(expected[17]);
    expected.pop_back();
    std::sort(expected.begin(), expected.end());
    fixture.run({block});

    auto const info = node().nodeInfo();
    ASSERT_NE(info, nullptr);
    std::vector<std::string> const listed(info->objects.begin(), info->objects.end());
    EXPECT_EQ(listed, expected);
}

// A node failing elsewhere cancels the evaluation; a node that still runs
// keeps a whole record: every object named once, in order, every attribute.
TEST_F(NodeEvaluation, StatisticsAreWholeInACancelledEvaluation)
{
    auto block = std::make_shared<zkQuorData>();
    std::vector<std::string> expected;
    for (int i = 0; i < 9000; ++i)
    {
        std::string const name = "leaf" + std::to_string((i * 7919) % 9000);
        auto object = std::make_shared<ZK::GeoObject>(name, ZK::GeometryType::Mesh);
        object->addAttribute<float>("w", ZK::AttributeTypes::Constant, 1, ZK::AttributeTypes::Static);
        block->addObject(object);
        expected.push_back(name);
    }
    std::sort(expected.begin(), expected.end());
    // The assertion makes sure that the evaluation really was cancelled; without that the checks
    // below would prove nothing new.
    ASSERT_TRUE(CancelledEvaluation::run([&] { fixture.run({block}); }));

    auto const info = node().nodeInfo();
    ASSERT_NE(info, nullptr);
    std::vector<std::string> const listed(info->objects.begin(), info->objects.end());
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(info->attributes.count("w"), 1u);
}

// An attribute name is listed when any object shows it, also when objects
// with the same names before it had it hidden.
TEST_F(NodeEvaluation, StatisticsListAttributesShownByAnyObject)
{
    auto block = std::make_shared<zkQuorData>();
    for (int i = 0; i < 3000; ++i)
    {
        auto object = std::make_shared<ZK::GeoObject>("leaf" + std::to_string(i), ZK::GeometryType::Mesh);
        for (char const* name : {"P", "shownLate", "neverShown", "width"})
            object->addAttribute<float>(name, ZK::AttributeTypes::Constant, 1, ZK::AttributeTypes::Static);
        object->getAttribute("neverShown")->setFlags(ZK::AttributeTypes::Hidden);
        // Shown on the last of 3000 objects and hidden on the 2999 before it. Remembering the
        // first answer for a repeated name would lose it.
        if (i != 2999)
            object->getAttribute("shownLate")->setFlags(ZK::AttributeTypes::Hidden);
        block->addObject(object);
    }
    fixture.run({block});

    auto const info = node().nodeInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->objects.size(), 3000u) << "the work was done";
    EXPECT_THAT(info->attributes, ::testing::IsSupersetOf({"P", "shownLate", "width"}));
    EXPECT_EQ(info->attributes.count("neverShown"), 0u);
}

TEST_F(NodeEvaluation, TraceEventsAreNamedAfterNodeAndPhase)
{
    auto trace = std::make_shared<zkQuorExecutionTrace>();
    fixture.run({input}, trace);
    // A multiset, because the same event name begins once per object or chunk and the counts are
    // checked below.
    std::multiset<std::string> begun;
    int withObject = 0;
    int memoryEvents = 0;
    for (auto const& event : trace->events())
    {
        if (event.phase == "B")
        {
            EXPECT_EQ(event.category, "zkQuorNode");
            begun.insert(event.name);
            for (auto const& arg : event.args)
                if (arg.name == "objName")
                    ++withObject;
        }
        if (event.phase == "i")
        {
            EXPECT_EQ(event.category, "memUsage");
            ASSERT_EQ(event.args.size(), 1u);
            EXPECT_EQ(event.args[0].name, "bytes");
            ++memoryEvents;
        }
    }
    for (char const* phase : {"runEngine", "prepare", "pre", "post"})
        EXPECT_EQ(begun.count(std::string("recorder.") + phase), 1u) << phase;
    EXPECT_EQ(begun.count("recorder.preObject"), 3u);
    EXPECT_EQ(begun.count("recorder.postObject"), 3u);
    EXPECT_GE(begun.count("recorder.engine"), 3u);
    // Three objects give 3 events before and 3 after the engine, plus at least 3 engine events,
    // each carrying the object name.
    EXPECT_GE(withObject, 9);
    EXPECT_EQ(memoryEvents, 2);
}

TEST_F(NodeEvaluation, RejectedObjectsAreSkippedAndNotCounted)
{
    node().rejected = ZK::GeometryType::Mesh;
    fixture.run({input});
    // The rejected mesh takes no index, so "bald" moves up from 2 to 1.
    EXPECT_THAT(node().calls, ElementsAre("pre", "preObject fur 0", "postObject fur", "preObject bald 1",
                                          "postObject bald", "post"));
}

TEST_F(NodeEvaluation, PreAnsweringFalseEndsAfterPre)
{
    // A false answer ends the run without the object phases or post, but the input block is still
    // returned.
    node().preAnswer = false;
    auto const result = fixture.run({input});
    EXPECT_EQ(result, input);
    EXPECT_THAT(node().calls, ElementsAre("pre"));
}

TEST_F(NodeEvaluation, GroupsRestrictTheElementsOfTheObjectsTheyList)
{
    auto group = std::make_shared<zkQuorData::Group>("tips", zkQuorData::kElementGroup);
    group->addGroupMember("fur", 3);
    // The two members lie on either side of element 2048, so the group has to hold for later
    // chunks as well as for the first.
    group->addGroupMember("fur", 2050);
    input->addGroup(group);
    node().getParameterPtr("group")->setString("tips");
    fixture.run({input});

    auto const& furValues = node().results["fur"];
    int passed = 0;
    // Elements the engine passes over read as NaN in the recorded values, so counting the other
    // values counts the processed elements.
    for (float v : furValues)
        passed += std::isnan(v) ? 0 : 1;
    EXPECT_EQ(passed, 2);
    EXPECT_FALSE(std::isnan(furValues[3]));
    EXPECT_FALSE(std::isnan(furValues[2050]));
    // The mesh is not listed by the group: all its elements are processed.
    for (float v : node().results["skin"])
        EXPECT_FALSE(std::isnan(v));
}

TEST_F(NodeEvaluation, IgnoredModifierPassesInputZeroThrough)
{
    node().setIgnore(true);
    auto other = std::make_shared<zkQuorData>();
    auto const result = fixture.run({input, other});
    EXPECT_EQ(result, input);
    EXPECT_TRUE(node().calls.empty());
    // Ignoring a modifier drops the inputs after the first. This differs from skipping it by
    // evaluation mode, which keeps them.
    EXPECT_EQ(node().numInputs(), 1u);
    EXPECT_EQ(node().input(1u), nullptr);
}

TEST_F(NodeEvaluation, IgnoredGeneratorRunsAnyway)
{
    node().makesNewStream = true;
    // Ignoring has no effect on a node that makes its own stream. The result is a new block, empty
    // because this node adds nothing to it.
    node().setIgnore(true);
    auto const result = fixture.run({input});
    ASSERT_NE(result, nullptr);
    EXPECT_NE(result, input);
    EXPECT_EQ(result->numObjects(), 0u);
    EXPECT_THAT(node().calls, ::testing::Contains("preObject fur 0"));
}

TEST_F(NodeEvaluation, EvaluationModeAgainstTheGraphGlobal)
{
    struct Case
    {
        int nodeMode;
        int graphMode;
        bool runs;
    };
    // Mode 0 runs under either graph mode; 1 and 2 run just when the graph's value is equal. The
    // last case shows that a graph value of 0 does not let mode 2 run.
    for (Case const c : {Case{0, 1, true}, Case{0, 2, true}, Case{1, 1, true}, Case{1, 2, false}, Case{2, 2, true},
                         Case{2, 1, false}, Case{2, 0, false}})
    {
        // The log and the inputs carry over between cases on the shared node, so the log is
        // cleared and a new second input is made for each case.
        node().calls.clear();
        node().getParameterPtr("evaluation_mode")->setInt(c.nodeMode);
        fixture.graph->setGlobalInt("evaluation_mode", c.graphMode);
        auto other = std::make_shared<zkQuorData>();
        auto const result = fixture.run({input, other});
        EXPECT_EQ(result, input);
        EXPECT_EQ(!node().calls.empty(), c.runs) << c.nodeMode << " in " << c.graphMode;
        EXPECT_EQ(node().input(1u), other) << "a skipped modifier keeps all its inputs";
    }
}

TEST_F(NodeEvaluation, SkippedGeneratorOutputsAnEmptyBlockWithInputZerosInformation)
{
    node().makesNewStream = true;
    // Mode 1 against the graph's 2 means the node is skipped.
    node().getParameterPtr("evaluation_mode")->setInt(1);
    input->instanceReferences.insert("leaf");
    input->setSampleTime(12.5f);
    auto const result = fixture.run({input});
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(node().calls.empty());
    EXPECT_EQ(result->instanceReferences.count("leaf"), 1u);
    // The new block shares the referenced object itself, by pointer, and leaves out ordinary
    // objects such as "fur".
    EXPECT_EQ(result->getObject("leaf"), reference);
    EXPECT_EQ(result->getObject("fur"), nullptr);
    EXPECT_FLOAT_EQ(result->getSampleTime(), 12.5f);
}

TEST_F(NodeEvaluation, TooFewInputsKeepTheEngineFromRunning)
{
    // One block arrives where two are required. That is not an error: the engine stays idle and
    // input 0 goes through.
    node().minimum = 2;
    auto const result = fixture.run({input});
    EXPECT_EQ(result, input);
    EXPECT_TRUE(node().calls.empty());
    EXPECT_FALSE(node().isError());
}

TEST_F(NodeEvaluation, FailedParameterValidationFlagsTheNodeAndSkipsObjects)
{
    node().getParameterPtr("amount")->setExpr("$noSuchAttribute * 2");
    auto const result = fixture.run({input});
    EXPECT_EQ(result, nullptr);
    EXPECT_TRUE(node().isError());
    EXPECT_FALSE(node().getParameterPtr("amount")->valid);
    EXPECT_TRUE(node().getParameterPtr("meshOnly")->valid);
    // Validation comes after pre, and its failure skips the object phases but not post. The run
    // then returns null.
    EXPECT_THAT(node().calls, ElementsAre("pre", "post"));
    EXPECT_EQ(node().engineCalls.load(), 0);
    EXPECT_THAT(node().errorText(), ::testing::StartsWith("Error evaluating amount parameter - "));
    EXPECT_THAT(fixture.graph->errorString(),
                ::testing::StartsWith("( recorder in None ) Error evaluating amount parameter - "));
    // A failed run still leaves a record, with the error text but without object names.
    auto const info = node().nodeInfo();
    EXPECT_TRUE(info->hasError);
    EXPECT_EQ(info->errorMessage, node().errorText());
    EXPECT_TRUE(info->objects.empty());

    // A node in error returns at once on its next evaluation, without asking requires.
    int const calls = node().requiresCalls;
    // The error flag stays set between runs, so this call gives up before requires is asked and
    // the counter does not move.
    EXPECT_EQ(fixture.run({input}), nullptr);
    EXPECT_EQ(node().requiresCalls, calls);
}

TEST_F(NodeEvaluation, LogLinesNameTheGraphOwner)
{
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    node().message("without an owner");
    node().error("failed before");
    // The owner is looked up when a message is written: what was logged earlier keeps "None", and
    // later lines carry the new name.
    fixture.graph->setOwner("furShape");
    node().message("with an owner");
    node().error("failed");
    // Both streams are joined, so the test does not depend on which of them a message or an error
    // goes to.
    std::string const log =
        ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, HasSubstr("( recorder in None ) without an owner"));
    EXPECT_THAT(log, HasSubstr("( recorder in furShape ) with an owner"));
    EXPECT_EQ(fixture.graph->errorString(),
              "( recorder in None ) failed before\n( recorder in furShape ) failed\n");
}

TEST_F(NodeEvaluation, RebuiltParametersAreValidatedOnceEach)
{
    // The fixture built the parameters once already. If the rebuild left the old ones registered
    // for validation, the same failure would be reported twice. The parameter is fetched
    // afterwards, so that the expression goes to the new one.
    node().setGraph(fixture.graph);
    node().getParameterPtr("amount")->setExpr("$noSuchAttribute");
    fixture.run({blockWith({fur})});
    std::string const text = node().errorText();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

TEST_F(NodeEvaluation, AttachedSamplerThatFailsValidationReportsItsMessages)
{
    auto sampler = std::make_shared<QuorTest::FixedSampler>(Imath::V3f(3.0f));
    // The sampler itself is invalid here, without an expression involved; its message follows the
    // usual heading that names the parameter.
    sampler->selfValid = false;
    sampler->selfMessage = "no texture";
    node().getParameterPtr("amount")->setSampler(sampler);
    fixture.run({input});
    EXPECT_TRUE(node().isError());
    EXPECT_THAT(node().errorText(), ::testing::HasSubstr("Error evaluating amount parameter - no texture\n"));
}

TEST_F(NodeEvaluation, ParametersForOtherGeometryAreNotValidatedOrQueried)
{
    node().getParameterPtr("meshOnly")->setExpr("$noSuchAttribute");
    // With no mesh in the block the broken expression is not looked at. With the full input the
    // mesh would bring it into play.
    input = blockWith({fur});
    fixture.run({input});
    EXPECT_FALSE(node().isError());
    EXPECT_EQ(node().results["fur"].size(), 5000u);
}

TEST_F(NodeEvaluation, EngineErrorsFromManyThreadsFlagTheNode)
{
    // Just "fur" has an element 4000, so the text holds a single message, raised inside the engine
    // rather than by validation.
    node().failAt = 4000;
    auto const result = fixture.run({input});
    EXPECT_EQ(result, nullptr);
    EXPECT_TRUE(node().isError());
    EXPECT_EQ(node().errorText(), "element failed\n");
    // The failing object still finishes; later objects are validated and skipped.
    EXPECT_THAT(node().calls, ElementsAre("pre", "preObject fur 0", "postObject fur", "post"));
}

TEST_F(NodeEvaluation, DataBlocksDoNotKeepTheNodeAlive)
{
    std::weak_ptr<RecordingNode> watcher = fixture.node;
    // The hooks ask for a data block in both phases, so blocks exist whether the run goes to its
    // end or stops after pre. Neither path may leave one that still owns the node.
    node().onPre = [](RecordingNode& n) { n.getDataBlock(); };
    node().onPost = [](RecordingNode& n) { n.getDataBlock(); };
    fixture.run({input});
    node().preAnswer = false;
    fixture.run({input});
    // The graph and the fixture each hold the node; with both released, a remaining owner would
    // keep the watcher from expiring.
    fixture.graph->nodeInstances.clear();
    fixture.node.reset();
    EXPECT_TRUE(watcher.expired());
}

TEST_F(NodeEvaluation, NewDataStreamTakesTheGraphTime)
{
    fixture.graph->setSampleTime(4.0f);
    EXPECT_FLOAT_EQ(node().newDataStream()->getSampleTime(), 4.0f);
    EXPECT_EQ(node().newDataStream()->numObjects(), 0u);
}

// Each run hands the node the graph's time and application settings of that
// run, also when they changed since the last one; a node without a graph
// sees neither.
TEST_F(NodeEvaluation, EachRunHandsTheNodeTheGraphsTimeAndSettings)
{
    std::vector<zkQuorNode::EvaluationContext> seen;
    // Stores a copy of the context during pre, since a later run gives the node another one.
    node().onPre = [&](RecordingNode& n) { seen.push_back(n.evaluationContext()); };
    auto const first = std::make_shared<zkQuorApplicationContext>();
    auto const second = std::make_shared<zkQuorApplicationContext>();
    fixture.graph->setSampleTime(4.0f);
    fixture.graph->setContext(first);
    fixture.run({input});
    fixture.graph->setSampleTime(6.5f);
    fixture.graph->setContext(second);
    fixture.run({input->deepCopy(nullptr)});
    // With the graph gone the time is an empty optional rather than 0, so a caller can tell "no
    // time" from time 0 and choose a fallback, here 2.
    fixture.node->setGraph(nullptr);
    fixture.run({input->deepCopy(nullptr)});

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].sampleTime, std::optional<float>(4.0f));
    EXPECT_EQ(seen[0].application, first);
    EXPECT_EQ(seen[1].sampleTime, std::optional<float>(6.5f));
    EXPECT_EQ(seen[1].application, second);
    EXPECT_FALSE(seen[2].sampleTime.has_value());
    EXPECT_EQ(seen[2].application, nullptr);
    EXPECT_FLOAT_EQ(seen[2].sampleTimeOr(2.0f), 2.0f);
}

// ---------------------------------------------------------------------------
// Hashing and drawables

namespace
{

// A chain of `levels` diamonds: every level's node reads the previous
// level's node through both of its inputs.
struct Diamonds
{
    explicit Diamonds(int levels)
    {
        graph = std::make_shared<zkQuorGraph>();
        std::shared_ptr<RecordingNode> previous;
        for (int i = 0; i < levels; ++i)
        {
            auto node = std::static_pointer_cast<RecordingNode>(RecordingNode::factory->instantiate());
            node->setGraph(graph);
            node->setName("n" + std::to_string(i));
            // The ID has to be set before the node is stored, because it is the key under which
            // the graph finds the node.
            node->setId(ZK::ID::random());
            // A fixed value for each level makes the levels differ by something known instead of
            // by the default.
            node->getParameterPtr("seedOverrideValue")->setInt(i);
            if (previous)
            {
                node->setInputDependency(0, previous->id());
                node->setInputDependency(1, previous->id());
            }
            graph->nodeInstances[node->id()] = node;
            nodes.push_back(node);
            previous = node;
        }
    }

    ZK::MurmurHash rootHash() const
    {
        // Starts from an empty hash on each call, so two calls can be compared.
        ZK::MurmurHash hash;
        nodes.back()->_hash(hash);
        return hash;
    }

    std::shared_ptr<zkQuorGraph> graph;
    std::vector<std::shared_ptr<RecordingNode>> nodes;
};

} // namespace

TEST(NodeHash, DeepDiamondGraphsHashInLinearTime)
{
    // The first node is reached from the last along 2^63 paths. Hashing has to reuse what it has
    // worked out for a node, or this test would not end.
    Diamonds diamonds(64);
    ZK::MurmurHash const first = diamonds.rootHash();
    EXPECT_EQ(first, diamonds.rootHash());
    // A change 60 levels below the root must still alter the root's hash.
    diamonds.nodes[3]->getParameterPtr("amount")->setExpr("7");
    EXPECT_NE(first, diamonds.rootHash());
}

TEST(NodeHash, IgnoredModifiersDropOutButIgnoredGeneratorsCount)
{
    Diamonds diamonds(3);
    auto& middle = *diamonds.nodes[1];
    ZK::MurmurHash const plain = diamonds.rootHash();
    // Ignoring the node changes the hash of the chain, but from then on its parameters no longer
    // matter: setting "amount" to 42 leaves the hash as it was.
    middle.setIgnore(true);
    ZK::MurmurHash const ignored = diamonds.rootHash();
    EXPECT_NE(plain, ignored);
    middle.getParameterPtr("amount")->setExpr("42");
    EXPECT_EQ(ignored, diamonds.rootHash());

    // The node is still ignored here. As a generator it would run anyway, so its parameters count
    // again.
    middle.makesNewStream = true;
    ZK::MurmurHash const generator = diamonds.rootHash();
    middle.getParameterPtr("amount")->setExpr("43");
    EXPECT_NE(generator, diamonds.rootHash());
}

TEST(NodeHash, NodesWithoutAGraphHashTheirDependenciesAndParameters)
{
    auto node = std::static_pointer_cast<RecordingNode>(RecordingNode::factory->instantiate());
    node->setGraph(nullptr);
    ZK::MurmurHash a, b;
    node->_hash(a);
    // No graph means the ID cannot be resolved to a node, so the dependency itself has to enter
    // the hash.
    node->setInputDependency(0, ZK::ID::random());
    node->_hash(b);
    EXPECT_NE(a, b);
}

TEST(NodeHash, CyclicDependenciesEnd)
{
    Diamonds diamonds(2);
    // Closes the loop: node 0 reads node 1, which already reads node 0. The test asks just that
    // the hash returns and says nothing about its value.
    diamonds.nodes[0]->setInputDependency(0, diamonds.nodes[1]->id());
    ZK::MurmurHash hash;
    diamonds.nodes[1]->_hash(hash);
    SUCCEED();
}

TEST(NodeDrawables, IgnoredOrUnconnectedNodesAddNothing)
{
    class DrawingNode : public RecordingNode
    {
    public:
        void getDrawables(std::shared_ptr<zkQuorData> const&, std::vector<Imath::V3f>& points) override
        {
            // One point per call, so the size of the list tells how often the override was
            // reached.
            points.emplace_back(1.0f);
        }
    };
    auto graph = std::make_shared<zkQuorGraph>();
    auto upstream = std::static_pointer_cast<RecordingNode>(RecordingNode::factory->instantiate());
    upstream->setGraph(graph);
    upstream->setId(ZK::ID::random());
    graph->nodeInstances[upstream->id()] = upstream;
    auto node = std::make_shared<DrawingNode>();
    node->setGraph(graph);

    auto data = std::make_shared<zkQuorData>();
    std::vector<Imath::V3f> points;
    node->_getDrawables(data, points);
    EXPECT_TRUE(points.empty()) << "input 0 is not connected";

    // Drawables need a connected input 0, a data block and a node that is not ignored. Each step
    // here lifts or sets one of these, and the list grows just once.
    node->setInputDependency(0, upstream->id());
    node->_getDrawables(nullptr, points);
    EXPECT_TRUE(points.empty());
    node->_getDrawables(data, points);
    EXPECT_EQ(points.size(), 1u);
    node->setIgnore(true);
    node->_getDrawables(data, points);
    EXPECT_EQ(points.size(), 1u);
}

TEST_F(NodeEvaluation, StrandSystemInputIsBoundToTheUpstreamSurface)
{
    auto guides = std::make_shared<zkQuorData>();
    guides->strandSystem = std::make_shared<zkQuorStrandSystem>(strandtest::strandsObject({3, 3}, 1, "guideSet"));
    auto const grid = strandtest::gridMesh(2, 2.0f);
    input->addObject(grid);
    // Fetched from the block before the run. The pointer comparison below holds just if the node
    // binds this same surface and does not build another.
    auto const surface = input->getTriMeshFn(grid);
    auto trace = std::make_shared<zkQuorExecutionTrace>();
    fixture.run({input, guides}, trace);
    ASSERT_EQ(node().strandSystem(), guides->strandSystem);
    EXPECT_EQ(node().strandSystem()->surface, surface);
    // Counts the begin events of two steps, binding the surface and preparing for threads, each
    // expected once.
    int prepared = 0;
    for (auto const& event : trace->events())
        prepared += event.phase == "B" &&
                    (event.name == "recorder.setSurface" || event.name == "recorder.prepareForThreading");
    EXPECT_EQ(prepared, 2);
}

TEST_F(NodeEvaluation, StatisticsNameTheOutputsStrandSystem)
{
    // Type 0 is listed under strands and type 1 under guides. The same node runs twice, so the
    // second pass also shows that "set0" does not linger from the first record.
    for (int type : {0, 1})
    {
        input->strandSystem = std::make_shared<zkQuorStrandSystem>(strandtest::strandsObject({2}, type, "set"));
        input->strandSystem->name = "set" + std::to_string(type);
        fixture.run({input});
        auto const info = node().nodeInfo();
        EXPECT_EQ(info->strands.count("set0"), type == 0 ? 1u : 0u);
        EXPECT_EQ(info->guides.count("set1"), type == 1 ? 1u : 0u);
    }
}
