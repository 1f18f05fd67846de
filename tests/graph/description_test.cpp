/*
 * Tests the XML form of a quor graph: building it through QuorGraphDescription, saving, loading,
 * cloning and hashing it, and the text form of its IDs. A description works on a pugi document
 * owned by the caller, so edits made through any handle show in the text that xml() returns. Most
 * tests compare that text, either with a literal or with a copy taken before an operation that
 * must fail without changing anything.
 */
#include "graph/zkQuorGraphDescription.h"

#include "foundation/zkMurmurHash.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace ZK;

namespace
{

// Supplies an initialized, empty graph to each test.
struct GraphDocument : ::testing::Test
{
    // Must be declared before description, which refers to it: members are constructed in this
    // order and destroyed in reverse, so the document outlives its user.
    pugi::xml_document doc;
    QuorGraphDescription description{doc};

    void SetUp() override { description.initialize(); }
    // Looks the container up on each call, so a test that has just loaded new text gets the items
    // of the new content.
    QuorGraphContainerDescription items() { return description.items(); }
};

} // namespace

TEST(GraphDescription, EmptyGraphSavesToTheInitialDocument)
{
    pugi::xml_document doc;
    QuorGraphDescription description(doc);
    // Writes the starting elements into the blank document. The comparison below is exact,
    // including tabs, the order of the elements and the final line break, so a change to the
    // initial state or the formatting shows up here.
    description.initialize();
    EXPECT_EQ(description.xml(),
              "<quor-graph version=\"2\">\n"
              "\t<items />\n"
              "\t<globals>\n"
              "\t\t<metadata name=\"_cleanstateversion\" value=\"1\" />\n"
              "\t</globals>\n"
              "</quor-graph>\n");
}

TEST_F(GraphDocument, SavedTextRoundTrips)
{
    // The node is a handle into the document: the setters below change the XML directly, and
    // nothing has to be written back before xml() is called.
    QuorGraphNodeDescription node = items().addNode();
    node.setName("scatter0");
    node.setType("scatter");
    node.setConfig("a < b & \"c\"");
    node.asIO().setNumInputs(2);
    node.asIO().setNumOutputs(1);
    node.asParameters().getParameter("density", true).setValue<std::string>("$u * 2");
    node.asMetadata().setMetadata<Imath::V3f>("gui:pos", Imath::V3f(1, 2, 0));
    std::string const text = description.xml();

    pugi::xml_document other;
    QuorGraphDescription copy(other);
    // The second description isn't initialized first, as loading supplies the whole content.
    ASSERT_TRUE(copy.loadXml(text));
    EXPECT_EQ(copy.xml(), text);
    // Looking the node up by its old id shows that ids survive saving, which references between
    // nodes depend on. The config also checks that escaped characters are turned back.
    EXPECT_EQ(copy.items().getNode(node.id(), false).config(), "a < b & \"c\"");
}

// The text as a string is the one saving writes to a stream, escapes,
// indentation, text of other scripts and all.
TEST_F(GraphDocument, TextIsWhatSavingWrites)
{
    QuorGraphNodeDescription node = items().addNode();
    // Non-ASCII letters, markup characters, line breaks and tabs take different paths through
    // escaping, in attributes as well as in element text, so the sample contains them all.
    node.setName("gr\u00f6\u00dfe \u7fbd");
    node.setType("grow");
    node.setConfig("a < b & \"c\"\n\td");
    node.asMetadata().setMetadata<std::string>("note", "line one\nline two");
    items().addNote().setValue("<b>bold</b> & more");
    std::stringstream stream;
    description.save(stream);
    EXPECT_EQ(description.xml(), stream.str());
    // The two outputs could agree and both lack escapes; this makes sure that < and & are really
    // written as entities.
    EXPECT_NE(stream.str().find("&lt; b &amp;"), std::string::npos);
}

TEST_F(GraphDocument, LoadDropsDeclarationAndComments)
{
    ASSERT_TRUE(description.loadXml("<?xml version=\"1.0\"?><!-- c --><quor-graph version=\"2\"><items/></quor-graph>"));
    // The globals written by initialize() are gone: loading replaces the document rather than
    // merging into it, and adds no globals of its own.
    EXPECT_EQ(description.xml(), "<quor-graph version=\"2\">\n\t<items />\n</quor-graph>\n");
}

TEST_F(GraphDocument, MalformedTextIsReportedAndReplacesNothing)
{
    // The text before the failed loads. Both ways in, from a string and from a stream, must leave
    // it unchanged, so a failed load can't cost the user the graph already open.
    std::string const before = description.xml();
    EXPECT_FALSE(description.loadXml("<quor-graph version=\"2\"><items><node id=\"x\"></items>"));
    EXPECT_EQ(description.xml(), before);
    std::stringstream stream("<quor-graph");
    EXPECT_FALSE(description.load(stream));
    EXPECT_EQ(description.xml(), before);
}

TEST_F(GraphDocument, NestingBeyondTheLimitIsRefused)
{
    // Subgraphs nested 100,000 deep: 2.9 MB of text whose indented form would
    // grow with the square of the depth. Nesting up to the limit still loads.
    auto nested = [](int depth) {
        std::string text = "<quor-graph version=\"2\"><items>";
        // Each subgraph gets an id of its own, so that depth is the only thing unusual about the
        // text.
        for (int i = 0; i < depth; ++i)
            text += "<subgraph id=\"" + ID::random().toAttributeString() + "\">";
        for (int i = 0; i < depth; ++i)
            text += "</subgraph>";
        return text + "</items></quor-graph>";
    };
    std::string const before = description.xml();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(description.loadXml(nested(100000)));
    std::string const errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("nest deeper than 256 levels"), std::string::npos) << errors;
    EXPECT_EQ(description.xml(), before);

    // The root and the items element take up two levels, so 254 subgraphs reach exactly 256, the
    // deepest nesting allowed.
    EXPECT_TRUE(description.loadXml(nested(254)));
    // Passing true counts through all levels; only one subgraph sits directly in items.
    EXPECT_EQ(items().numSubgraphs(true), 254);
}

// One changed byte turns "<param" into text: what the element held is lost,
// and loading says so, naming the node. The configuration text is no loss.
TEST_F(GraphDocument, TextOutsideElementsIsReported)
{
    std::string const good = "<quor-graph version=\"2\"><items><node id=\"" + ID::random().toAttributeString() +
                             "\" name=\"scraggle1\" type=\"scraggle\"><config>a config</config>"
                             "<param name=\"scraggle\" value=\"0.5\" /><param name=\"scraggleFrequency\" "
                             "value=\"4\" /></node></items></quor-graph>";
    // The undamaged text is loaded first, to show that the message below comes from the damage and
    // not from the node's ordinary content.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(description.loadXml(good));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    std::string damaged = good;
    // Replaces only the opening bracket. The XML is still well formed, but the rest of the element
    // is now loose text inside the node.
    damaged[damaged.find("<param name=\"scraggleFrequency")] = ' ';
    testing::internal::CaptureStderr();
    // Loading still succeeds, because the remaining graph is usable. The message is the only sign
    // that a parameter was lost.
    EXPECT_TRUE(description.loadXml(damaged));
    std::string const errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("the text \"param name=\"scraggleFrequency\" value=\"4\" />\" inside \"node\" of node "
                          "\"scraggle1\" is no element"),
              std::string::npos)
        << errors;
    // Of the two parameters just "scraggle" is left; the damaged one isn't restored from its text.
    EXPECT_EQ(items().getNodeByName("scraggle1", true).asParameters().numParameters(), 1);
}

TEST_F(GraphDocument, EmptyTextLeavesAnEmptyDocument)
{
    EXPECT_TRUE(description.loadXml(""));
    EXPECT_FALSE(description.getRootHandle());
    EXPECT_FALSE(description.items().valid());
    // Without the argument items() only looks and gives an invalid container if there is none.
    // With true it creates the missing root and items element, but not the globals that
    // initialize() adds.
    EXPECT_TRUE(description.items(true).valid());
    EXPECT_EQ(description.xml(), "<quor-graph version=\"2\">\n\t<items />\n</quor-graph>\n");
}

TEST_F(GraphDocument, CopiesShareTheDocumentAndClonesDoNot)
{
    // Copying a description copies a reference to the document, not its content, so the note added
    // through the alias is found through the original.
    QuorGraphDescription alias = description;
    ID const id = alias.items().addNote().id();
    EXPECT_TRUE(description.items().getNote(id, false).valid());

    pugi::xml_document cloneDoc;
    // A clone needs a document of its own to write to, which the caller supplies and has to keep
    // alive.
    QuorGraphDescription clone = description.clone(cloneDoc);
    EXPECT_EQ(clone.xml(), description.xml());
    // An edit after cloning must stay in the clone, while the note added before cloning exists in
    // both.
    clone.items().addNode();
    EXPECT_EQ(description.items().numNodes(true), 0);
    EXPECT_TRUE(clone.items().getNote(id, false).valid());
}

TEST_F(GraphDocument, HashOfGlobalsFollowsOrderAndValues)
{
    // Starts from a fresh hash each time, so that two results differ only through the globals fed
    // into them.
    auto hashOf = [](QuorGraphDescription const& d) {
        MurmurHash hash;
        d.hashGlobals(hash);
        return hash;
    };
    QuorGraphMetadataDescription globals = description.globals();
    globals.setMetadata<std::string>("a", "1");
    globals.setMetadata<std::string>("b", "2");
    MurmurHash const ab = hashOf(description);

    pugi::xml_document otherDoc;
    QuorGraphDescription other(otherDoc);
    // Both documents start with the same metadata from initialize(). From there they receive the
    // same two entries in opposite order, so order alone must change the hash.
    other.initialize();
    other.globals().setMetadata<std::string>("b", "2");
    other.globals().setMetadata<std::string>("a", "1");
    EXPECT_NE(hashOf(other), ab);

    // An entry with an empty value hashes like a missing value.
    pugi::xml_document emptyDoc;
    QuorGraphDescription withEmpty(emptyDoc);
    withEmpty.loadXml("<quor-graph><globals><metadata name=\"x\" value=\"\"/></globals></quor-graph>");
    pugi::xml_document missingDoc;
    QuorGraphDescription withMissing(missingDoc);
    withMissing.loadXml("<quor-graph><globals><metadata name=\"x\"/></globals></quor-graph>");
    EXPECT_EQ(hashOf(withEmpty), hashOf(withMissing));
}

TEST(GraphID, TextForms)
{
    // A text to parse and whether the result should be nil. Malformed text isn't an error: it
    // gives the nil ID.
    struct Case
    {
        char const* text;
        bool nil;
    };
    Case const cases[] = {
        {"-", true},
        {"", true},
        {"00000000-0000-0000-0000-000000000000", true},
        {"{1b4e28ba-2fa1-41d2-883f-0016d3cca427}", true},
        {"1b4e28ba2fa1-41d2-883f-0016d3cca427", true},
        {"1b4e28ba-2fa1-41d2-883f-0016d3cca427", false},
        {"1B4E28BA-2FA1-41D2-883F-0016D3CCA427", false},
        {"1b4e28ba-2fa1-41d2-883f-0016d3cca427trailing", false},
    };
    for (Case const& c : cases)
    {
        ID const id(c.text);
        EXPECT_EQ(id.isNil(), c.nil) << c.text;
        if (!c.nil)
        {
            // Upper-case digits are accepted and written back in lower case. Characters after the
            // 36 that make up an ID are ignored, so all three valid cases end in the same text.
            EXPECT_EQ(id.toAttributeString(), "1b4e28ba-2fa1-41d2-883f-0016d3cca427") << c.text;
        }
    }
    // The nil ID is written as a dash, not as a row of zeros; both read back as nil.
    EXPECT_EQ(ID().toAttributeString(), "-");
    std::string const fresh = QuorGraphDescription().uniqueID().toString();
    // In a random UUID the character at index 14 is the version, 4, and the one at index 19
    // carries the variant, which limits it to 8, 9, a or b.
    EXPECT_EQ(fresh[14], '4');
    EXPECT_NE(std::string("89ab").find(fresh[19]), std::string::npos);
}
