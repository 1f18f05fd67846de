/*
 * Exercises a live graph through its description: tests edit nodes, parameters and globals in the
 * document, call refresh() so that the instances follow, and check what the graph then reports.
 * Many start from GraphBuilder, while tests of globals, variables and objects that need no node
 * instances use a bare zkQuorGraph on the stack. Further tests send whole graphs through copies,
 * XML text, encoded text and cache files, and compare IDs, seeds, hashes and samples afterwards.
 * Where a message is expected, stderr is captured around the call, and cache files go to the
 * temporary directory under names made from the process ID.
 */
#include <gtest/gtest.h>
#include <boost/uuid/uuid.hpp>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <unistd.h>

#include "foundation/zkMurmurHash.h"
#include "graph/zkGraphTypes.h"
#include "io/zkGeoCacheIO.h"
#include "framework/zkQuorSampler.h"
#include "execution_test_support.h"

using namespace ExecTest;

namespace
{

// Reaches the parameter in the description, not in the live node. After changing a value through
// the result, callers run refresh() before they read the live parameter.
ZK::QuorGraphParameterDescription parameterOf(zkQuorGraph& graph, ZK::ID const& node, std::string const& name)
{
    return graph.description().items().getNode(node, true).asParameters().getParameter(name);
}

// The process ID keeps test processes running side by side from sharing a file: stem "a" in
// process 42 gives "a_42.fur". Within one process the same stem gives the same path again, so each
// test needs its own stem.
std::string temporaryPath(std::string const& stem)
{
    return (std::filesystem::temp_directory_path() / (stem + "_" + std::to_string(::getpid()) + ".fur")).string();
}

} // namespace

TEST(LiveGraph, RegistryIsTheDocumentTypeLookup)
{
    registerTestTypes();
    ZK::TypeInfo const* info = ZK::findGraphType("exec_gather");
    // Fatal, because the next check dereferences the pointer.
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->maxInputs, 3);
    // The lookup also covers sampler types: a node of type "expression" gets a sampler instance,
    // not a node instance, as NumericParametersFollowSamplerAttachments shows.
    EXPECT_NE(ZK::findGraphType("expression"), nullptr);
    EXPECT_EQ(ZK::findGraphType("no_such_type"), nullptr);
}

TEST(LiveGraph, RefreshKeepsInstancesWhileIdAndTypeStay)
{
    GraphBuilder b;
    ZK::ID const src = b.node("src", "exec_source");
    ZK::ID const add = b.node("add", "exec_add");
    b.connect(src, add, 0);
    // Both instances are fetched before the edit, so the comparisons after refresh() can tell a
    // kept instance from a rebuilt one.
    auto const keptSource = b.graph->getNode(src);
    auto const replaced = b.graph->getNode(add);
    ASSERT_TRUE(keptSource && replaced);
    EXPECT_EQ(replaced->inputDependency(0), src);

    // Only the description changes here; the new type takes effect at refresh(). The ID stays the
    // same, so the type alone forces the new instance.
    b.graph->description().items().getNode(add, true).setType("exec_gather");
    b.graph->refresh();
    EXPECT_EQ(b.graph->getNode(src), keptSource);
    ASSERT_TRUE(b.graph->getNode(add));
    EXPECT_NE(b.graph->getNode(add), replaced);
    EXPECT_EQ(b.graph->getNode(add)->nodeTypeName(), "exec_gather");

    b.graph->mutation().deleteNode(src);
    b.graph->refresh();
    EXPECT_FALSE(b.graph->hasNode(src));
    // Deleting a node must also clear the connections that came from it: input 0 held the ID of
    // src before and reads nil now.
    EXPECT_TRUE(b.graph->getNode(add)->inputDependency(0).isNil());
}

TEST(LiveGraph, RefreshNamesNodesAndFindsThemByName)
{
    GraphBuilder b;
    ZK::ID const id = b.node("my node", "exec_source");
    // The space in the description's name becomes an underscore in the live name. The conversion
    // already holds before the explicit refresh() and must come out the same after it.
    EXPECT_EQ(b.graph->getNode(id)->name(), "my_node");
    b.graph->refresh();
    EXPECT_EQ(b.graph->getNode(id)->name(), "my_node");
    // Lookup accepts the spelling used in the description, although the instance itself reports
    // "my_node".
    EXPECT_EQ(b.graph->getNode(std::string("my node")), b.graph->getNode(id));
    EXPECT_FALSE(b.graph->hasNode(std::string("other")));
    EXPECT_EQ(b.graph->getNodesOfType("exec_source").size(), 1u);
    EXPECT_TRUE(b.graph->getNodesOfType("exec_add").empty());
}

TEST(LiveGraph, BooleanParametersReadOnlyTrueAndOne)
{
    struct Case
    {
        char const* text;
        bool value;
    };
    GraphBuilder b;
    ZK::ID const add = b.node("add", "exec_add");
    // The match is exact and case-sensitive: "TRUE" and "yes" read as false, and so does an empty
    // value.
    for (Case const c : {Case{"1", true}, Case{"true", true}, Case{"TRUE", false}, Case{"yes", false},
                         Case{"", false}})
    {
        parameterOf(*b.graph, add, "fail").setValue<std::string>(c.text);
        b.graph->refresh();
        EXPECT_EQ(b.graph->getNode(add)->getParameterPtr("fail")->asBoolean(), c.value) << c.text;
    }
}

// Of two parameter elements of one name the first counts, also among more
// elements than any node declares.
TEST(LiveGraph, FirstParameterOfANameCounts)
{
    for (int others : {3, 500})
    {
        GraphBuilder b;
        ZK::ID const add = b.node("add", "exec_add");
        parameterOf(*b.graph, add, "fail").setValue<std::string>("true");
        // The extra elements are appended as raw XML, since a lookup by name gives one element and
        // offers no way to add a second of the same name.
        pugi::xml_node node = b.graph->description().items().getNode(add, true).handle();
        for (int i = 0; i < others; ++i)
        {
            pugi::xml_node extra = node.append_child("param");
            extra.append_attribute("name").set_value(("unknown" + std::to_string(i)).c_str());
            extra.append_attribute("value").set_value("1");
        }
        // Appended last, so this "false" stands behind the "true" set above. If the last element
        // won, the parameter would read false.
        pugi::xml_node later = node.append_child("param");
        later.append_attribute("name").set_value("fail");
        later.append_attribute("value").set_value("false");
        b.graph->refresh();
        EXPECT_TRUE(b.graph->getNode(add)->getParameterPtr("fail")->asBoolean()) << others;
    }
}

TEST(LiveGraph, NumericParametersFollowSamplerAttachments)
{
    GraphBuilder b;
    ZK::ID const add = b.node("add", "exec_add");
    ZK::ID const sampler = b.node("expr", "expression");
    ZK::ID const other = b.node("src", "exec_source");
    b.set(add, "amount", "5");
    // Samplers and nodes are looked up apart: the expression element is found by getSampler(), and
    // getNode() gives nothing for its ID.
    EXPECT_TRUE(b.graph->getSampler(sampler));
    EXPECT_FALSE(b.graph->getNode(sampler));

    ZK::QuorGraphParameterDescription const amount = parameterOf(*b.graph, add, "amount");
    ZK::ID const samplerOutput = b.graph->description().items().getNode(sampler, true).asIO().outputRef(0).id();
    // The connection runs from the sampler's output ID to the parameter's own ID, not to an input
    // of the node.
    b.graph->mutation().connect(samplerOutput, amount.id());
    b.graph->refresh();
    // This one pointer is also read after the second refresh() below. That works because the node
    // keeps its ID and type, so its instance stays and its parameters are updated in place.
    auto const parameter = b.graph->getNode(add)->getParameterPtr("amount");
    EXPECT_EQ(parameter->attachedSampler(), b.graph->getSampler(sampler));
    // The index of the output within the sampler, here that of outputRef(0) connected above.
    EXPECT_EQ(parameter->samplerOutput(), 0);
    // Attaching a sampler leaves the parameter's own text in place, so it is still there once the
    // attachment goes.
    EXPECT_EQ(parameter->getExpr(), "5");

    // An output of a node that is not a sampler counts as no attachment.
    ZK::ID const nodeOutput = b.graph->description().items().getNode(other, true).asIO().outputRef(0).id();
    b.graph->description().items().getNode(add, true).asParameters().getParameter("amount").setAttachmentID(
        nodeOutput);
    // The value changes along with the attachment, to show that refresh() still takes in the new
    // text while it drops the sampler.
    parameterOf(*b.graph, add, "amount").setValue<std::string>("7");
    b.graph->refresh();
    EXPECT_FALSE(parameter->attachedSampler());
    EXPECT_EQ(parameter->getExpr(), "7");
}

TEST(LiveGraph, UnknownTypesGetNoInstance)
{
    GraphBuilder b;
    ZK::QuorGraphNodeDescription element = b.graph->description().items().addNode();
    element.setName("ghost");
    element.setType("no_such_type");
    // The root names an element that exists in the description but gets no instance, so rootNode()
    // has to come back empty instead of failing.
    b.graph->mutation().setRootNode(element.id());
    testing::internal::CaptureStderr();
    b.graph->refresh();
    std::string const errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("Failed to create node of unknown type: no_such_type"), std::string::npos);
    EXPECT_FALSE(b.graph->hasNode(element.id()));
    EXPECT_FALSE(b.graph->rootNode());
    // An unknown type is only logged to stderr; it does not put the graph into its error state.
    EXPECT_FALSE(b.graph->hasError());
}

TEST(LiveGraph, GlobalsDropDefaultsAndNeedTheirElement)
{
    zkQuorGraph graph;
    graph.setGlobalFloat("density", 0.5f);
    EXPECT_FLOAT_EQ(graph.getGlobalFloat("density", 1.0f), 0.5f);
    // Zero is the default of a float global, so setting it removes the element instead of storing
    // 0. The read that follows then returns the caller's fallback, 1.0. A global set to zero
    // therefore can't be told from one that was never set.
    graph.setGlobalFloat("density", 0.0f);
    EXPECT_FALSE(graph.description().hasGlobal("density"));
    EXPECT_FLOAT_EQ(graph.getGlobalFloat("density", 1.0f), 1.0f);
    // The same rule for integers: 0 is not stored, so the fallback 9 comes back.
    graph.setGlobalInt("count", 0);
    EXPECT_EQ(graph.getGlobalInt("count", 9), 9);
    graph.setGlobalVector("v", Imath::V3f(1, 2, 3));
    EXPECT_EQ(graph.getGlobalVector("v", Imath::V3f(0)), Imath::V3f(1, 2, 3));
    EXPECT_EQ(graph.getOwner(), "None");
    graph.setOwner("shape");
    EXPECT_EQ(graph.getOwner(), "shape");

    // Without the "globals" element a set stores nothing and does not create the element again, so
    // the 4 is lost and the fallback 9 is returned.
    graph.getNodeProperties().first_child().remove_child("globals");
    graph.setGlobalInt("count", 4);
    EXPECT_EQ(graph.getGlobalInt("count", 9), 9);
}

TEST(LiveGraph, RootThatIsNoUUIDGivesNoRoot)
{
    GraphBuilder b;
    b.root(b.node("src", "exec_source"));
    EXPECT_TRUE(b.graph->rootNode());
    // The root is kept as text in a global, and rootNode() follows that text at once, with no
    // refresh() in between. Text that is no ID must give an empty root and not throw.
    b.graph->setGlobalString("root", "not-an-id");
    EXPECT_FALSE(b.graph->rootNode());
    b.graph->setGlobalString("root", "-");
    EXPECT_FALSE(b.graph->rootNode());
}

TEST(LiveGraph, VariablesKeepSamplesPerTime)
{
    zkQuorGraph graph;
    graph.addVariable<float>("F", 3.0f, ZK::AttributeTypes::Static);
    // A static variable holds one sample, so the second add replaces 3 with 4 instead of adding to
    // it.
    graph.addVariable<float>("F", 4.0f, ZK::AttributeTypes::Static);
    EXPECT_EQ(graph.getVariableValue<float>("F"), 4.0f);
    EXPECT_EQ(graph.getVariablesObject()->getAttributeAs<float>("F")->numSamples(), 1u);

    // A dynamic variable is stored at the graph's current sample time, so the time has to be set
    // before each add. "wind" gets 10 at time 1 and 20 at time 2, while "gust" is written twice at
    // time 2 and keeps the later value, 12.
    graph.setSampleTime(1.0f);
    graph.addVariable<float>("wind", 10.0f, ZK::AttributeTypes::Dynamic);
    graph.setSampleTime(2.0f);
    graph.addVariable<float>("wind", 20.0f, ZK::AttributeTypes::Dynamic);
    graph.addVariable<float>("gust", 10.0f, ZK::AttributeTypes::Dynamic);
    graph.addVariable<float>("gust", 12.0f, ZK::AttributeTypes::Dynamic);
    EXPECT_EQ(graph.getVariableValue<float>("gust"), 12.0f);
    struct Case
    {
        float time;
        float value;
    };
    // Between samples the value is interpolated linearly: time 1.5 lies halfway, which gives 10 +
    // 0.5 * (20 - 10) = 15. Outside the sampled range the nearest sample holds, so time 0 gives 10
    // and time 3 gives 20.
    for (Case const c : {Case{1.5f, 15.0f}, Case{0.0f, 10.0f}, Case{3.0f, 20.0f}})
    {
        graph.setSampleTime(c.time);
        EXPECT_FLOAT_EQ(graph.getVariableValue<float>("wind"), c.value) << c.time;
    }

    graph.addVariable<Imath::V3f>("dir", Imath::V3f(1, 0, 0), ZK::AttributeTypes::Static);
    // Reading with the wrong type, or reading a name that doesn't exist, gives a zero value and no
    // error. The type of a missing variable is reported as Float, so getVariableType() can't serve
    // as a test for existence.
    EXPECT_EQ(graph.getVariableValue<float>("dir"), 0.0f);
    EXPECT_EQ(graph.getVariableValue<Imath::V3f>("missing"), Imath::V3f(0.0f));
    EXPECT_EQ(graph.getVariableType("dir"), ZK::AttributeTypes::Vector);
    EXPECT_EQ(graph.getVariableType("missing"), ZK::AttributeTypes::Float);

    ZK::MurmurHash before;
    graph.hash(before);
    // An int attribute placed directly on the variables object is counted but not listed:
    // getVariableNames() gives four names, while numVariables() is 5.
    graph.getVariablesObject()->addAttribute<int>("count", ZK::AttributeTypes::Constant, 1,
                                                  ZK::AttributeTypes::Static);
    std::set<std::string> names;
    graph.getVariableNames(names);
    EXPECT_EQ(names, (std::set<std::string>{"F", "dir", "gust", "wind"}));
    EXPECT_EQ(graph.numVariables(), 5);

    graph.emptyVariables();
    EXPECT_EQ(graph.numVariables(), 0);
}

TEST(LiveGraph, HashFollowsVariablesAndGlobals)
{
    auto digest = [](zkQuorGraph const& graph) {
        ZK::MurmurHash hash;
        graph.hash(hash);
        return hash.toString();
    };
    GraphBuilder b;
    b.root(b.node("src", "exec_source"));
    std::string const first = digest(*b.graph);
    // Hashing the same unchanged graph twice must give the same digest; otherwise the inequalities
    // below would prove nothing.
    EXPECT_EQ(digest(*b.graph), first);
    b.graph->addVariable<float>("F", 2.0f, ZK::AttributeTypes::Static);
    std::string const withVariable = digest(*b.graph);
    EXPECT_NE(withVariable, first);
    b.graph->setGlobalInt("seed", 3);
    EXPECT_NE(digest(*b.graph), withVariable);
}

// A description that names no seed for a node: the seed its load makes up
// comes from the node's ID, so every load of it, upgraded or not, in this
// process or another, has the same seed and the same hash.
TEST(LiveGraph, SeedsADescriptionLacksComeOutTheSameAtEveryLoad)
{
    registerTestTypes();
    // The node carries no parameter elements, so no seed can come from the text, and its ID is
    // fixed so that each load starts from the same one.
    std::string const text = "<quor-graph version=\"2\"><items>"
                             "<node id=\"6b1ae5d5-e1c5-406f-9196-50089b104ee4\" name=\"src\" type=\"exec_source\">"
                             "<inputs /><outputs><ref id=\"53525a84-847a-4509-b5d8-49fc6a20afd6\" /></outputs>"
                             "</node></items><globals>"
                             "<metadata name=\"root\" value=\"6b1ae5d5-e1c5-406f-9196-50089b104ee4\" />"
                             "</globals></quor-graph>";
    auto digest = [](zkQuorGraph const& graph) {
        ZK::MurmurHash hash;
        graph.hash(hash);
        return hash.toString();
    };
    auto seedOf = [](zkQuorGraph const& graph) {
        return graph.getNode("src")->getParameterPtr("seedOverrideValue")->asInt();
    };
    std::shared_ptr<zkQuorGraph> const upgraded = zkQuorGraph::fromMetadata(text);
    ASSERT_TRUE(upgraded && upgraded->rootNode());
    // Held by shared pointer because a graph that isn't creates no nodes, as
    // GraphNotHeldBySharedPointerRefusesNodes shows.
    auto const plain = std::make_shared<zkQuorGraph>();
    plain->replaceMetadata(text);
    ASSERT_TRUE(plain->rootNode());
    for (int load = 0; load < 3; ++load)
    {
        std::shared_ptr<zkQuorGraph> const again = zkQuorGraph::fromMetadata(text);
        EXPECT_EQ(seedOf(*again), seedOf(*upgraded));
        // Hashes are compared only between graphs loaded the same way: fromMetadata() against
        // fromMetadata(), and the decoded copy against the graph it was encoded from. The seed
        // alone must also agree across the two ways, which the last check covers.
        EXPECT_EQ(digest(*again), digest(*upgraded));
        auto const copy = std::make_shared<zkQuorGraph>();
        EXPECT_TRUE(copy->decode64(plain->encode64()));
        EXPECT_EQ(seedOf(*copy), seedOf(*plain));
        EXPECT_EQ(digest(*copy), digest(*plain));
    }
    EXPECT_EQ(seedOf(*plain), seedOf(*upgraded));
}

TEST(LiveGraph, EmptyObjectsRemovesMeshesAndOptionallyVariables)
{
    zkQuorGraph graph;
    graph.addObject(std::make_shared<ZK::GeoObject>("body", ZK::GeometryType::Mesh));
    graph.addObject(std::make_shared<ZK::GeoObject>("head", ZK::GeometryType::Mesh));
    graph.addObject(std::make_shared<ZK::GeoObject>("guides", ZK::GeometryType::Strands));
    graph.emptyObjects(false);
    // The two meshes are gone; what remains is the strands object and the variables object, which
    // counts as an object too.
    EXPECT_EQ(graph.numObjects(), 2u);
    EXPECT_TRUE(graph.getObject("guides"));
    EXPECT_TRUE(graph.getVariablesObject());
    graph.emptyObjects(true);
    EXPECT_FALSE(std::as_const(graph).getVariablesObject());
}

TEST(LiveGraph, CopyIsIndependentAndTakesTheStoredUUID)
{
    GraphBuilder b;
    ZK::ID const src = b.node("src", "exec_source");
    b.set(src, "count", 6);
    b.root(src);
    b.graph->addVariable<float>("F", 2.0f, ZK::AttributeTypes::Static);
    b.graph->addObject(std::make_shared<ZK::GeoObject>("body", ZK::GeometryType::Mesh));
    b.graph->setSampleTime(3.0f);
    // An error on the source graph, so that the checks below can show that a copy starts without
    // it.
    b.graph->addError("earlier failure");

    auto const copy = b.graph->copy();
    EXPECT_NE(copy->getUUID(), b.graph->getUUID());
    EXPECT_FALSE(copy->hasError());
    EXPECT_TRUE(copy->errorString().empty());
    EXPECT_FALSE(copy->getContext());
    // The copy has its own instance under the same node ID, so IDs taken from the source graph
    // stay usable on the copy.
    EXPECT_NE(copy->getNode(src), b.graph->getNode(src));
    EXPECT_EQ(copy->getNode(src)->getParameterPtr("count")->asInt(), 6);
    EXPECT_EQ(copy->getVariableValue<float>("F"), 2.0f);
    EXPECT_EQ(copy->getSampleTime(), 3.0f);
    ASSERT_TRUE(copy->getObject("body"));
    // Geometry is duplicated as well, not shared between the two graphs.
    EXPECT_NE(copy->getObject("body"), b.graph->getObject("body"));
    copy->setGlobalInt("seed", 5);
    EXPECT_FALSE(b.graph->description().hasGlobal("seed"));

    // Without a stored "uuid" global the copy above got a UUID of its own. Once the global is set,
    // a copy takes its UUID from that text.
    ZK::ID const stored = ZK::ID::random();
    b.graph->setGlobalString("uuid", stored.toString());
    auto const carried = b.graph->copy();
    EXPECT_EQ(ZK::ID(carried->getGlobalString("uuid", "")), stored);
    // Compared byte by byte from the start of each. This form of std::equal takes its length from
    // the first range, so the second must be at least as long.
    EXPECT_TRUE(std::equal(stored.bytes().begin(), stored.bytes().end(), carried->getUUID().begin()));
}

TEST(LiveGraph, MalformedUUIDIsReportedAndIgnored)
{
    GraphBuilder b;
    b.root(b.node("src", "exec_source"));
    // The first 36 characters form a valid UUID, so only a check of the whole text rejects this
    // value.
    b.graph->setGlobalString("uuid", "12345678-1234-1234-1234-1234567890ab trailing");
    // Declared outside EXPECT_NO_THROW, because the checks below still need the result. The bad
    // UUID must not stop the copy, which still has its root.
    std::shared_ptr<zkQuorGraph> copy;
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(copy = b.graph->copy());
    std::string const errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("\"uuid\""), std::string::npos);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->rootNode());
}

TEST(LiveGraph, MetadataLoadingKeepsTheDescriptionOnMalformedText)
{
    GraphBuilder b;
    ZK::ID const src = b.node("src", "exec_source");
    std::string const good = b.graph->description().xml();

    auto const loaded = zkQuorGraph::fromMetadata(good);
    EXPECT_TRUE(loaded->hasNode(src));

    testing::internal::CaptureStderr();
    // The text breaks off with its elements still open. The load must return false and leave the
    // earlier description and its nodes in place.
    EXPECT_FALSE(loaded->initWithMetadata("<quor-graph><items>", true));
    // The captured text is not needed, but this call ends the capture, and GoogleTest allows only
    // one stderr capture at a time.
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(loaded->hasNode(src));

    auto const decoded = std::make_shared<zkQuorGraph>();
    EXPECT_TRUE(decoded->decode64(b.graph->encode64()));
    EXPECT_TRUE(decoded->hasNode(src));
}

TEST(LiveGraph, CacheFileRoundTripRestoresTheWholeGraph)
{
    // A missing file gives an empty pointer, not an exception.
    EXPECT_FALSE(zkQuorGraph::fromCache(temporaryPath("quor_missing_graph")));

    GraphBuilder b;
    ZK::ID const src = b.node("src", "exec_source");
    ZK::ID const add = b.node("add", "exec_add");
    b.set(src, "count", 3);
    // An expression that reads the graph variable "wind", so the amount depends on the time at
    // which the graph runs.
    b.set(add, "amount", "$wind");
    b.connect(src, add, 0);
    b.root(add);
    ZK::ID const stored = ZK::ID::random();
    b.graph->setGlobalString("uuid", stored.toString());
    // Stores 10 at time 1 and 20 at time 2.
    for (float time : {1.0f, 2.0f})
    {
        b.graph->setSampleTime(time);
        b.graph->addVariable<float>("wind", time * 10.0f, ZK::AttributeTypes::Dynamic);
    }
    auto mesh = std::make_shared<ZK::GeoObject>("body", ZK::GeometryType::Mesh);
    auto P = mesh->addAttribute<Imath::V3f>("P", ZK::AttributeTypes::Vertex, 0, ZK::AttributeTypes::Dynamic);
    // Each writable(time) fills the sample of that time, so the mesh has two different positions
    // to bring back from the file.
    P->writable(1.0f) = {Imath::V3f(1.0f)};
    P->writable(2.0f) = {Imath::V3f(2.0f)};
    b.graph->addObject(mesh);
    // The current time lies between the samples, so a cache that kept only the values at the
    // current time would fail the checks at times 1 and 2.
    b.graph->setSampleTime(1.5f);

    std::string const path = temporaryPath("quor_graph_cache");
    ASSERT_TRUE(ZK::GeoCacheIO::write(b.graph, path.c_str()));
    auto const loaded = zkQuorGraph::fromCache(path);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(std::equal(stored.bytes().begin(), stored.bytes().end(), loaded->getUUID().begin()));
    ASSERT_TRUE(loaded->rootNode());
    EXPECT_EQ(loaded->rootNode()->id(), add);
    EXPECT_EQ(loaded->getNode(add)->inputDependency(0), src);
    loaded->setSampleTime(1.5f);
    // Halfway between 10 and 20, which needs both samples to have been restored.
    EXPECT_FLOAT_EQ(loaded->getVariableValue<float>("wind"), 15.0f);
    auto const body = loaded->getObject("body");
    ASSERT_TRUE(body);
    auto const bodyP = body->getAttributeAs<Imath::V3f>("P");
    EXPECT_EQ(bodyP->readable(1.0f), (std::vector<Imath::V3f>{Imath::V3f(1.0f)}));
    EXPECT_EQ(bodyP->readable(2.0f), (std::vector<Imath::V3f>{Imath::V3f(2.0f)}));

    // The loaded graph executes: the variable drives the parameter per time.
    auto const result = run(loaded, nullptr, 2.0f);
    // At time 2 "wind" is 20, and the count of 3 gives three points, whose x values come out as
    // 20, 21 and 22. This needs the variable, the expression, the connection and the root all
    // restored.
    EXPECT_EQ(xs(result, "src"), (std::vector<float>{20.0f, 21.0f, 22.0f}));
    std::filesystem::remove(path);
}

// A description read from a cache is checked as one read from text: a
// damaged element left as text is reported, naming the file and the node.
// What a damaged element leaves in a stored description (text outside
// elements, an ID text that reads as no ID) refuses the load, naming the
// node; the refusal is logged.
TEST(LiveGraph, DamagedDescriptionsOfCachedGraphsAreRefused)
{
    struct Case
    {
        char const* name;
        // Runs on a finished graph and gets the ID of the "add" node, whose XML it edits.
        std::function<void(GraphBuilder&, ZK::ID const& add)> damage;
        std::vector<std::string> logged;   // {path} stands for the cache's path
    };
    // Gives the raw XML element, so that a case can write text straight into the attributes and
    // between the elements.
    auto const element = [](GraphBuilder& b, ZK::ID const& id) {
        return b.graph->description().items().getNode(id, true).handle();
    };
    std::vector<Case> const cases = {
        {"text outside elements",
         [&](GraphBuilder& b, ZK::ID const& add) {
             // What a param element leaves when its opening bracket is lost: the parser then sees
             // plain text. Two messages are expected, one that quotes the text and its node and
             // one that refuses the load with the number of such texts.
             element(b, add).append_child(pugi::node_pcdata).set_value("param name=\"amount\" value=\"3\" />");
         },
         {"The graph of {path}: the text \"param name=\"amount\" value=\"3\" />\" inside \"node\" of node \"add\"",
          "Cannot load the graph of {path}: its description holds 1 text outside elements, what is left of damaged "
          "elements"}},
        {"a node ID",
         [&](GraphBuilder& b, ZK::ID const& add) {
             // The length and the hyphens still fit a UUID, but "=" and "t" are not hexadecimal
             // digits, so a check of the shape alone would let it pass.
             element(b, add).attribute("id").set_value("2=tea437-bfa2-4b44-a076-fed8a5bc86d7");
         },
         {"Cannot load the graph of {path}: the id \"2=tea437-bfa2-4b44-a076-fed8a5bc86d7\" of a \"node\" element "
          "of node \"add\" is not an ID"}},
        {"an input's source",
         [&](GraphBuilder& b, ZK::ID const& add) {
             // This attribute holds the ID that input 0 reads from, so the case relies on src
             // having been connected to add beforehand.
             element(b, add).child("inputs").child("ref").attribute("value").set_value(
                 "df372833-d150-4td7-a986-ca52e44b0850");
         },
         {"Cannot load the graph of {path}: the value \"df372833-d150-4td7-a986-ca52e44b0850\" of a \"ref\" "
          "element of node \"add\" is not an ID"}},
    };
    for (Case const& c : cases)
    {
        GraphBuilder b;
        ZK::ID const src = b.node("src", "exec_source");
        ZK::ID const add = b.node("add", "exec_add");
        b.connect(src, add, 0);
        // Done last and with no refresh() after it, so the damage goes into the file as written
        // and is first met when the cache is loaded.
        c.damage(b, add);
        std::string const path = temporaryPath("quor_graph_damaged");
        ASSERT_TRUE(ZK::GeoCacheIO::write(b.graph, path.c_str()));
        testing::internal::CaptureStderr();
        EXPECT_FALSE(zkQuorGraph::fromCache(path)) << c.name;
        std::string const errors = testing::internal::GetCapturedStderr();
        // Taken by value, because the placeholder is replaced in the copy while the case stays
        // unchanged.
        for (std::string line : c.logged)
        {
            // 6 is the length of "{path}". Each expected line must contain the placeholder:
            // without it find() gives npos and replace() throws std::out_of_range.
            line.replace(line.find("{path}"), 6, path);
            EXPECT_NE(errors.find(line), std::string::npos) << c.name << ": " << errors;
        }
        std::filesystem::remove(path);
    }
}

TEST(LiveGraph, GraphNotHeldBySharedPointerRefusesNodes)
{
    GraphBuilder b;
    ZK::ID const src = b.node("src", "exec_source");
    // On the stack, so no shared pointer owns it. Loading valid text into it must not throw; it
    // logs a message and leaves the graph without node instances.
    zkQuorGraph local;
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(local.initWithMetadata(b.graph->description().xml(), false));
    // A path at which no file was written: the call returns false, and its output falls within the
    // same capture.
    EXPECT_FALSE(local.initWithCache(temporaryPath("quor_never_written")));
    std::string const errors = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(local.hasNode(src));
    EXPECT_NE(errors.find("shared pointer"), std::string::npos);
}
