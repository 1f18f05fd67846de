/*
 * Runs old graph documents through the upgrade and checks both the resulting XML and the messages
 * printed on the way. Most tests load a text, call the fixture's upgrade() and inspect the graph;
 * the last two call GraphV2::migrate directly. A version number decides whether the document is
 * converted, while a separate counter in the globals, _cleanstateversion, keeps one-time steps
 * from running again. Missing parameters and IDs are filled in on top of that, from the installed
 * test types.
 */
#include "graph/zkGraphUpgrade.h"

#include "test_types.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace ZK;
using ::testing::HasSubstr;
using ::testing::Not;

namespace
{

struct GraphUpgrade : ::testing::Test
{
    // Declared first so that the type lookup is in place before the document is used and is
    // removed last.
    GraphTest::TestTypes types;
    pugi::xml_document doc;
    QuorGraphDescription description{doc};
    std::string out;
    std::string err;

    // A failed ASSERT returns from this helper but not from the calling test, which goes on with
    // whatever the document then holds.
    void load(char const* text) { ASSERT_TRUE(description.loadXml(text)); }
    // out and err are replaced on each call, so they hold the messages of the latest run alone.
    // The result is kept in a variable because both captures have to be ended before returning.
    bool upgrade()
    {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        bool const result = cleanGraphData(doc);
        out = ::testing::internal::GetCapturedStdout();
        err = ::testing::internal::GetCapturedStderr();
        return result;
    }
    QuorGraphNodeDescription named(std::string const& name) const
    {
        return description.items().getNodeByName(name, true);
    }
};

} // namespace

TEST_F(GraphUpgrade, Version)
{
    struct Case
    {
        char const* text;
        int version;
    };
    // Zero stands for a document without a quor-graph root, and also for version text that is not
    // a number. A root without the attribute gives -1, and hexadecimal text is accepted.
    for (Case const& c : {Case{"<scatter1 type=\"scatter\"/>", 0}, Case{"<quor-graph/>", -1},
                          Case{"<quor-graph version=\"1\"/>", 1}, Case{"<quor-graph version=\"0x3\"/>", 3},
                          Case{"<quor-graph version=\"abc\"/>", 0}})
    {
        load(c.text);
        EXPECT_EQ(getGraphVersionFromXML(doc), c.version) << c.text;
    }
}

TEST_F(GraphUpgrade, OneTimeStepsRunOnce)
{
    load("<quor-graph version=\"2\"><items>"
         "<node id=\"1b4e28ba-2fa1-41d2-883f-0016d3cca427\" name=\"t\" type=\"texture\"/>"
         "<sampler id=\"2b4e28ba-2fa1-41d2-883f-0016d3cca427\" name=\"s\" type=\"texture\"><outputs><ref id=\"3b4e28ba-2fa1-41d2-883f-0016d3cca427\" value=\"x\"/></outputs></sampler>"
         "</items><globals/></quor-graph>");
    EXPECT_TRUE(upgrade());
    // The document is already at the current version, so no upgrade is announced, yet the one-time
    // steps run because the globals hold no _cleanstateversion.
    EXPECT_THAT(out, Not(HasSubstr("Upgrading")));
    // The rename applies to nodes and not to samplers, so s keeps its type. What s loses is the
    // value on its output ref.
    EXPECT_EQ(named("t").type(), "texture_");
    EXPECT_EQ(named("s").type(), "texture");
    EXPECT_FALSE(named("s").asIO().outputRef(0).hasValue());
    EXPECT_EQ(description.globals().getMetadata<int>("_cleanstateversion", 0), 1);

    // Puts the old type name back. With the counter now at 1 the rename is skipped, so a node may
    // carry this type from here on.
    named("t").setType("texture");
    upgrade();
    EXPECT_EQ(named("t").type(), "texture");
}

TEST_F(GraphUpgrade, OlderVersionsAreReported)
{
    load("<quor-graph version=\"1\"><items/><globals/></quor-graph>");
    // Version 1 is announced as being upgraded but its number does not move, so the run returns
    // false and reports an error. The one-time steps are carried out all the same, as the counter
    // below shows.
    EXPECT_FALSE(upgrade());
    EXPECT_THAT(out, HasSubstr("Upgrading graph from version 1 to version 2"));
    EXPECT_THAT(err, HasSubstr("ERROR Graph version reports incorrect version 1 after upgrade, expected 2"));
    EXPECT_EQ(getGraphVersionFromXML(doc), 1);
    EXPECT_EQ(description.globals().getMetadata<int>("_cleanstateversion", 0), 1);

    load("<quor-graph><items/></quor-graph>");
    upgrade();
    EXPECT_THAT(out, HasSubstr("Upgrading graph from version -1 to version 2"));
    EXPECT_THAT(err, HasSubstr("incorrect version -1 after upgrade"));
}

TEST_F(GraphUpgrade, NewerVersionsAreLeftAlone)
{
    load("<quor-graph version=\"3\"><items><node id=\"1b4e28ba-2fa1-41d2-883f-0016d3cca427\" name=\"t\" "
         "type=\"texture\"><param name=\"x\"/></node></items><globals/></quor-graph>");
    // Comparing the whole text shows that nothing is touched in a newer document: even the texture
    // node, which would be renamed in a version 2 graph, stays as it is.
    std::string const before = description.xml();
    EXPECT_FALSE(upgrade());
    EXPECT_THAT(err, HasSubstr("Graph version 3 is newer than version 2"));
    EXPECT_EQ(description.xml(), before);
}

TEST_F(GraphUpgrade, VersionTextReadingZeroKeepsItsContent)
{
    // This text reads as version 0, the same number as a document in the old layout. The
    // quor-graph root is there, though, so the content must not be converted as old nodes and
    // lost.
    load("<quor-graph version=\"zero\"><items><node id=\"1b4e28ba-2fa1-41d2-883f-0016d3cca427\" name=\"keep\" "
         "type=\"other\"/></items><globals/></quor-graph>");
    upgrade();
    EXPECT_THAT(out, HasSubstr("Upgrading graph from version 0 to version 2"));
    EXPECT_TRUE(named("keep").valid());
}

TEST_F(GraphUpgrade, MissingParametersAndIds)
{
    // The counter is preset to 1, which leaves the filling in of parameters and IDs as the work to
    // be seen.
    load("<quor-graph version=\"2\"><items>"
         "<node id=\"1b4e28ba-2fa1-41d2-883f-0016d3cca427\" name=\"s\" type=\"scatter\"><param name=\"density\" value=\"3\"/><param name=\"gone\" value=\"1\"/></node>"
         "<node id=\"2b4e28ba-2fa1-41d2-883f-0016d3cca427\" name=\"u\" type=\"unknown\"><param name=\"p\" value=\"1\"/></node>"
         "</items><globals><metadata name=\"_cleanstateversion\" value=\"1\"/></globals></quor-graph>");
    upgrade();
    QuorGraphParameterCollectionDescription parameters = named("s").asParameters();
    // relax and seed are appended in the order of the type table, and the existing 3 for density
    // is kept. gone stays although the type does not have it, and node_color is not added although
    // the type does.
    EXPECT_EQ(parameters.listParameters(), (std::vector<std::string>{"density", "gone", "relax", "seed"}));
    EXPECT_EQ(parameters.getParameter("density").getValue<std::string>(""), "3");
    // The default of a boolean comes from the type's boolean flag and is written out as text.
    EXPECT_EQ(parameters.getParameter("relax").getValue<std::string>(""), "true");
    EXPECT_EQ(parameters.getParameter("seed").getValue<std::string>(""), "1");
    pugi::xml_node first = parameters.getParameter("density").handle();
    // The parameter was loaded without an ID. The new one is put in front of its name and value.
    EXPECT_STREQ(first.first_attribute().name(), "id");
    ID const id = parameters.getParameter("seed").id();
    EXPECT_FALSE(id.isNil());
    // With no type information there is nothing to fill in, so the node keeps its single
    // parameter.
    EXPECT_EQ(named("u").asParameters().numParameters(), 1);

    upgrade();
    // A second run must not hand out new IDs, since connections refer to elements by ID.
    EXPECT_EQ(parameters.getParameter("seed").id(), id);
    EXPECT_EQ(parameters.numParameters(), 4);
}

TEST_F(GraphUpgrade, MigratesUnversionedGraphs)
{
    // The old layout has no common root. Each node is a top-level element named after itself, with
    // a small number as its id, and an input holds the number of the node it reads.
    load("<quor root=\"scatter1\" other=\"x\"/>"
         "<scatter1 type=\"scatter\" graph_x=\"0\" graph_y=\"0\"><id value=\"1\"/><node_color value=\"[0.5, 0.25, 1]\"/>"
         "<density value=\"5\" type=\"3\"/></scatter1>"
         "<grow1 type=\"grow\" graph_x=\"200\" graph_y=\"100\"><id value=\"2\"/><input0 value=\"1\" type=\"8\"/></grow1>"
         "<stray/>"
         "<notes><note text=\"hello\" graph_x=\"100\" graph_y=\"50\"/></notes>");
    upgrade();
    EXPECT_THAT(out, HasSubstr("Upgrading graph from version 0 to version 2"));
    EXPECT_THAT(err, Not(HasSubstr("ERROR")));
    EXPECT_EQ(getGraphVersionFromXML(doc), 2);

    QuorGraphNodeDescription scatter = named("scatter1");
    QuorGraphNodeDescription grow = named("grow1");
    ASSERT_TRUE(scatter.valid() && grow.valid());
    // stray has no type and is not taken over as a node.
    EXPECT_EQ(description.items().numNodes(true), 2);
    EXPECT_EQ(description.listGlobals(), (std::vector<std::string>{"root", "other", "_cleanstateversion"}));
    // The root global held a node's name and now holds that node's new ID.
    EXPECT_EQ(description.globals().getMetadata<std::string>("root", ""), scatter.id().toString());
    // Old id 1 was scatter1, so the input now reads the output of that node. The input0 entry is
    // used up and does not remain as a parameter.
    EXPECT_EQ(grow.asIO().inputRef(0).value(), scatter.asIO().outputRef(0).id());
    EXPECT_FALSE(grow.asParameters().getParameter("input0").valid());
    EXPECT_FALSE(scatter.asIO().outputRef(0).hasValue());
    EXPECT_FALSE(scatter.handle().child("inputs"));
    EXPECT_EQ(scatter.asIO().numOutputs(), 1);

    pugi::xml_node first = scatter.handle().first_child();
    // node_color turns into metadata placed ahead of the other children, with its numbers
    // rewritten to two decimals.
    EXPECT_STREQ(first.attribute("name").value(), "gui:color");
    EXPECT_STREQ(first.attribute("value").value(), "[0.50, 0.25, 1.00]");
    // Positions are shifted so that the middle of the graph lies at the origin. The nodes span 0
    // to 200 and 0 to 100, so the centre is (100, 50): scatter1 moves from (0, 0) to (-100, -50)
    // and grow1 from (200, 100) to (100, 50).
    EXPECT_EQ(scatter.asMetadata().getMetadata<Imath::V3f>("gui:pos", Imath::V3f(9)), Imath::V3f(-100, -50, 0));
    EXPECT_EQ(grow.asMetadata().getMetadata<Imath::V3f>("gui:pos", Imath::V3f(9)), Imath::V3f(100, 50, 0));
    EXPECT_EQ(description.items().numNotes(false), 1);
}

TEST_F(GraphUpgrade, MigrationEdgeCases)
{
    load("<a type=\"scatter\" graph_x=\"100\" graph_y=\"50\"><id value=\"7\"/></a>"
         "<b type=\"scatter\" graph_x=\"100000\"><id value=\"7\"/><node_color value=\"bad\"/></b>"
         "<c type=\"scatter\"><input0 value=\"7\" type=\"8\"/></c>");
    pugi::xml_document copy;
    copy.append_copy(doc.first_child());
    GraphV2::migrate(doc);

    QuorGraphNodeDescription a = named("a");
    QuorGraphNodeDescription b = named("b");
    QuorGraphNodeDescription c = named("c");
    // The later node owns a shared old id.
    EXPECT_EQ(c.asIO().inputRef(0).value(), b.asIO().outputRef(0).id());
    // A colour that cannot be read is stored as zeros; the entry is not dropped.
    EXPECT_EQ(b.asMetadata().getMetadata<std::string>("gui:color", ""), "[0.00, 0.00, 0.00]");
    // b is ignored for the bounds and pulled back to the centre.
    EXPECT_EQ(b.asMetadata().getMetadata<Imath::V3f>("gui:pos", Imath::V3f(9)).x, 0.0f);
    // c has no position and counts as (0, 0), so with b ignored the bounds run to (100, 50) and
    // the centre is (50, 25). Taking that from a's (100, 50) leaves (50, 25).
    EXPECT_EQ(a.asMetadata().getMetadata<Imath::V3f>("gui:pos", Imath::V3f(9)), Imath::V3f(50, 25, 0));
}

// An old input marked by its type under a name other than input<i> has no
// upstream id to read: it stays unconnected, never connected to whichever
// node carries no id (old id 0).
TEST_F(GraphUpgrade, MigratedInputWithoutItsIdStaysUnconnected)
{
    load("<a type=\"scatter\"/>"
         "<c type=\"scatter\"><id value=\"2\"/><inputA value=\"7\" type=\"8\"/></c>");
    GraphV2::migrate(doc);

    QuorGraphNodeDescription const c = named("c");
    // The input slot is still created, so the node keeps its number of inputs. The entry itself
    // survives as a parameter marked as an input.
    ASSERT_EQ(c.asIO().numInputs(), 1);
    EXPECT_TRUE(c.asIO().inputRef(0).value().isNil());
    EXPECT_EQ(c.asParameters().getParameter("inputA").handle().attribute("input").value(), std::string("true"));
}
