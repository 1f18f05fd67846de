// The graph scripting command on the graph of one shape node: queries,
// edits that make the node evaluate again, and the errors a script sees.
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <maya/MGlobal.h>

#include <quorhost/QuorHostControl.h>

#include "maya_test_support.h"

namespace
{

// Fixture for the command tests. Each test starts from the same scene: a flat 10 x 10 plane, one
// Quor node holding the example graph, and the two connected. The helpers spell out zkQuorMaya1,
// so they depend on the name that the createNode in SetUp produces. Edits go to the node of the
// running test, and SetUp loads the graph again for the next one.
class GraphCommand : public PluginInProcess
{
protected:
    // The base class sets up first, since the commands below already need the host and the
    // plugin's node type. The plane and the node must both exist before their attributes are
    // connected.
    void SetUp() override
    {
        PluginInProcess::SetUp();
        run("polyPlane -w 10 -h 10 -sx 8 -sy 8 -n scalpTransform");
        // The stored graph's import1 asks for its geometry by the name scalp, so the shape has to
        // carry that name or there is no surface to grow on.
        run("rename scalpTransformShape scalp");
        run("createNode zkQuorMaya");
        // The graph's XML is full of double quotes, which would end the MEL string early. Base64
        // text contains none, so it can stand between the escaped quotes.
        run("setAttr -type \"zkQuorMayaData\" zkQuorMaya1.zkDataStor \"" + base64File(QUOR_EXAMPLE_GRAPH) + "\"");
        run("connectAttr time1.outTime zkQuorMaya1.currentTime");
        run("connectAttr scalp.worldMesh[0] zkQuorMaya1.inputGeometry[0]");
        // createNode leaves the new node selected, and the command falls back on the selection
        // when no node is named. The error cases without a node name need an empty selection here.
        run("select -clear");
    }

    // A zkQuorGraph call on zkQuorMaya1 that must succeed.
    static std::string graph(std::string const& arguments)
    {
        return run("zkQuorGraph " + arguments + " zkQuorMaya1");
    }

    // A call that must fail; answers the error line the host showed.
    static std::string failing(std::string const& command)
    {
        // The list of shown errors outlives a command. Clearing it first ensures that the last
        // entry read below belongs to this call.
        QuorHost::clearDisplay();
        MString result;
        MStatus const status = MGlobal::executeCommand(MString(command), result);
        // EXPECT and not ASSERT, because an ASSERT macro returns without a value and cannot be
        // used in a function that returns a string.
        EXPECT_FALSE(status == MStatus::kSuccess) << command;
        std::vector<std::string> const& errors = QuorHost::displayedErrors();
        // Calling back() on an empty vector is undefined. A command that fails silently gives an
        // empty string instead, which differs from each message the tests expect.
        return errors.empty() ? std::string() : errors.back();
    }

    // Height of the top of the node's bounding box. Reading the attribute makes the host bring the
    // node up to date, so a call after an edit measures the edited fur. The attribute prints as
    // three numbers, x first, and the third is left unread.
    static float maxY()
    {
        std::istringstream values(run("getAttr zkQuorMaya1.boundingBoxMax"));
        float x = 0.0f;
        float y = 0.0f;
        values >> x >> y;
        return y;
    }
};

// Reads the chain import1, scatter1, grow1 without changing it. The graph's root is the last node
// of the chain, the one whose output feeds no other node.
TEST_F(GraphCommand, QueriesReadTheNodesGraph)
{
    EXPECT_EQ(graph("-listNodes"), "import1 scatter1 grow1");
    EXPECT_EQ(graph("-listNodes -type grow"), "grow1");
    EXPECT_EQ(graph("-listNodes -type nothing"), "");
    EXPECT_EQ(graph("-nodeType -node scatter1"), "scatter");
    EXPECT_EQ(graph("-getRootNode"), "grow1");
    std::string const params = graph("-listParams -node grow1");
    // rfind with position 0 can match at the start alone, so this checks the first three names and
    // their order and lets further parameters follow.
    EXPECT_EQ(params.rfind("direction lengthMin lengthMax", 0), 0u) << params;
    EXPECT_EQ(graph("-paramType -node grow1 -param lengthMin"), "float");
    EXPECT_EQ(graph("-paramType -node grow1 -param segmentCount"), "int");
    EXPECT_EQ(graph("-paramType -node grow1 -param direction"), "vector");
    EXPECT_EQ(graph("-paramType -node grow1 -param seedOverride"), "boolean");
    EXPECT_EQ(graph("-getParamValue -node grow1 -param lengthMin"), "1.5");
    EXPECT_EQ(graph("-getParamValue -node grow1 -param segmentCount"), "8");
    // A parameter that varies over the surface answers its expression text, here $N. That is also
    // why it counts as not constant below, while the plain 1.5 of lengthMin does.
    EXPECT_EQ(graph("-getParamValue -node grow1 -param direction"), "$N");
    EXPECT_EQ(graph("-isParamConstant -node grow1 -param direction"), "0");
    EXPECT_EQ(graph("-isParamConstant -node grow1 -param lengthMin"), "1");
    EXPECT_EQ(graph("-getParamValue -node import1 -param geometry"), "scalp");
    EXPECT_EQ(graph("-inputNodeName 0 -node grow1"), "scatter1");
    EXPECT_EQ(graph("-inputNodeName 0 -node scatter1"), "import1");
    // The link from scatter1 to grow1 is now read from its other end. Output target 0 of scatter1
    // is grow1, and outputNodeInput gives the input of grow1 it arrives at, which is 0.
    EXPECT_EQ(graph("-outputNodeCount -node scatter1"), "1");
    EXPECT_EQ(graph("-outputNodeName 0 -node scatter1"), "grow1");
    EXPECT_EQ(graph("-outputNodeInput 0 -node scatter1"), "0");
    EXPECT_EQ(graph("-outputNodeCount -node grow1"), "0");
    EXPECT_EQ(graph("-getParamSourceNode -node grow1 -param lengthMin"), "");
    // Output 0 is also the answer for a parameter without a source, so this number alone does not
    // tell whether one is connected. The empty node name above does.
    EXPECT_EQ(graph("-getParamSourceOutput -node grow1 -param lengthMin"), "0");
    EXPECT_EQ(graph("-outputParamCount 0 -node grow1"), "0");
    // Without an editor there is no selection; selecting nodes of the graph succeeds.
    EXPECT_EQ(graph("-getSelection"), "");
    graph("-select \"grow1,scatter1\"");
    graph("-deselect grow1");
    // Neither a node name nor a host selection is given here, and clearing still succeeds. Naming
    // an object that is no Quor node makes the same flag fail, as the error table below shows.
    run("zkQuorGraph -clearSelection");
    // No action: success and no result.
    run("zkQuorGraph -node grow1");
}

TEST_F(GraphCommand, EditsChangeTheGraphAndTheNodeEvaluatesAgain)
{
    // The height has to be read before the first edit, as the stored graph's own result is what
    // the new height is compared with.
    float const before = maxY();
    graph("-setParamValueScalar 4 -node grow1 -param lengthMin");
    graph("-setParamValueScalar 4 -node grow1 -param lengthMax");
    EXPECT_EQ(graph("-getParamValue -node grow1 -param lengthMax"), "4");
    float const after = maxY();
    // With both limits at 4 each strand is 4 long, while the stored graph draws lengths up to 2.5.
    // The top rises by about 4 - 2.5 = 1.5, and the 0.2 leaves room for a longest random strand
    // that falls a little short of 2.5.
    EXPECT_NEAR(after - before, 1.5f, 0.2f) << before << " to " << after;

    // An int parameter drops the fraction towards zero. 2.9 becomes 2, where rounding would give
    // 3, and -2.9 becomes -2, where rounding down would give -3.
    graph("-setParamValueScalar 2.9 -node grow1 -param segmentCount");
    EXPECT_EQ(graph("-getParamValue -node grow1 -param segmentCount"), "2");
    graph("-setParamValueScalar -2.9 -node grow1 -param segmentCount");
    EXPECT_EQ(graph("-getParamValue -node grow1 -param segmentCount"), "-2");
    // Puts the stored count back, because the last check of this test needs strands that can be
    // drawn.
    graph("-setParamValueScalar 8 -node grow1 -param segmentCount");

    graph("-setParamValueVector 0.126 1 2 -node grow1 -param direction");
    // Every digit is kept: the value read back is the value set.
    std::istringstream direction(graph("-getParamValue -node grow1 -param direction"));
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    direction >> x >> y >> z;
    // EXPECT_FLOAT_EQ allows four units in the last place, so a value printed with too few digits,
    // such as 0.13, would fail.
    EXPECT_FLOAT_EQ(x, 0.126f);
    EXPECT_FLOAT_EQ(y, 1.0f);
    EXPECT_FLOAT_EQ(z, 2.0f);
    graph("-setParamValueExpr \"2*3\" -node grow1 -param lengthMin");
    // A constant expression answers its value, 6, and not its text 2*3. The text comes back for
    // expressions that vary, such as $N.
    EXPECT_EQ(graph("-getParamValue -node grow1 -param lengthMin"), "6");
    graph("-setParamValueBoolean true -node grow1 -param seedOverride");
    // Booleans are set with the word true but read back as 1.
    EXPECT_EQ(graph("-getParamValue -node grow1 -param seedOverride"), "1");
    graph("-setParamValueString \"*\" -node import1 -param geometry");
    EXPECT_EQ(graph("-getParamValue -node import1 -param geometry"), "*");

    // Renaming keeps the connections; the root follows the node.
    graph("-rename roots -node grow1");
    // The stored root is a node ID and not a name, as the root test below shows, so a new name
    // leaves it pointing at the same node.
    EXPECT_EQ(graph("-getRootNode"), "roots");
    EXPECT_EQ(graph("-outputNodeName 0 -node scatter1"), "roots");

    // Disconnecting the root's input leaves nothing to grow: no fur.
    graph("-disconnect 0 -node roots");
    EXPECT_EQ(graph("-inputNodeName 0 -node roots"), "");
    // The node given by -node is the source. The flag itself takes the target and the target's
    // input number.
    graph("-node scatter1 -connect roots 0");
    EXPECT_EQ(graph("-inputNodeName 0 -node roots"), "scatter1");
    // The plane lies at height 0, so a box that reaches above 0.5 can only come from fur. It also
    // shows that import1 still finds the plane through the * set above.
    EXPECT_GT(maxY(), 0.5f);
}

TEST_F(GraphCommand, CreatedNodesAreNumberedAndConnectedFromNothing)
{
    // Numbering starts at 0 and takes the lowest free number. scatter1 is already in the graph, so
    // the second new node becomes scatter2, and deleting scatter0 frees that name for the third.
    EXPECT_EQ(graph("-create -type scatter"), "scatter0");
    EXPECT_EQ(graph("-create -type scatter"), "scatter2");
    graph("-delete -node scatter0");
    EXPECT_EQ(graph("-create -type scatter"), "scatter0");
    // A graph connected into a cycle stays as it was.
    graph("-node grow1 -connect scatter1 0");
    // scatter1 already feeds grow1, so the link back would close a loop. The call itself succeeds,
    // and the proof that it had no effect is that import1 is still the input.
    EXPECT_EQ(graph("-inputNodeName 0 -node scatter1"), "import1");

    // A sampler drives a parameter.
    EXPECT_EQ(graph("-create -type noise"), "noise0");
    // The flag takes the source node and the number of its output, while -node and -param name the
    // parameter that is driven.
    graph("-setParamSource noise0 0 -node grow1 -param lengthMin");
    EXPECT_EQ(graph("-getParamSourceNode -node grow1 -param lengthMin"), "noise0");
    EXPECT_EQ(graph("-getParamSourceOutput -node grow1 -param lengthMin"), "0");
    // Links into parameters are counted apart from links into node inputs. noise0 has one driven
    // parameter here, yet its outputNodeCount below stays 0.
    EXPECT_EQ(graph("-outputParamCount 0 -node noise0"), "1");
    // The first number is the output of noise0, the second the position among the parameters that
    // output drives.
    EXPECT_EQ(graph("-outputParamNode 0 0 -node noise0"), "grow1");
    EXPECT_EQ(graph("-outputParamName 0 0 -node noise0"), "lengthMin");
    EXPECT_EQ(graph("-outputNodeCount -node noise0"), "0");
    graph("-clearParamSource -node grow1 -param lengthMin");
    EXPECT_EQ(graph("-getParamSourceNode -node grow1 -param lengthMin"), "");
}

// A "root" global that names no node, or none at all, answers no root, and
// says nothing; a root written in capitals names its node.
TEST_F(GraphCommand, ARootThatNamesNoNodeAnswersNone)
{
    std::string const folder = scratchFolder("graph_command_root");
    std::ifstream in(QUOR_EXAMPLE_GRAPH);
    std::string const graphText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The ID of grow1 in the example graph, as the last two cases confirm by answering that name.
    std::string const growId = "018165f2-f3ee-47ae-9183-ef86b59e3003";
    std::string const root = "name=\"root\" value=\"" + growId + "\"";
    // Stops the test when the example no longer holds this exact text. Otherwise replace() below
    // would get npos as its position and throw.
    ASSERT_NE(graphText.find(root), std::string::npos);
    struct Case
    {
        std::string value;
        std::string answer;
    };
    // The values cover text that is no ID, an empty value, a well-formed ID that no node has, and
    // the real ID in both letter cases. The real ID must stay last, because the deletion after the
    // loop needs grow1 to be the root.
    std::vector<Case> const cases = {
        {"-", ""}, {"", ""}, {"not a uuid", ""}, {"00000000-0000-0000-0000-000000000001", ""},
        {"018165F2-F3EE-47AE-9183-EF86B59E3003", "grow1"}, {growId, "grow1"},
    };
    for (Case const& c : cases)
    {
        std::string const path = folder + "/root.xml";
        // Each pass edits a fresh copy. After a replacement the original root text may be gone,
        // and the next search would not find it.
        std::string text = graphText;
        text.replace(text.find(root), root.size(), "name=\"root\" value=\"" + c.value + "\"");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before base64File reads it.
        std::ofstream(path) << text;
        run("setAttr -type \"zkQuorMayaData\" zkQuorMaya1.zkDataStor \"" + base64File(path) + "\"");
        QuorHost::clearDisplay();
        EXPECT_EQ(graph("-getRootNode"), c.answer) << c.value;
        // The streamed text is evaluated only when the expectation fails, so front() is not
        // reached with an empty list.
        EXPECT_TRUE(QuorHost::displayedErrors().empty()) << c.value << ": " << QuorHost::displayedErrors().front();
    }
    // Deleting the root leaves none.
    graph("-delete -node grow1");
    EXPECT_EQ(graph("-getRootNode"), "");
}

TEST_F(GraphCommand, TheSelectedTransformOfTheShapeIsTheTarget)
{
    // createNode put the shape under a transform of its own. Selecting that transform is enough
    // for the command to find the node below it.
    run("select transform1");
    EXPECT_EQ(run("zkQuorGraph -getRootNode"), "grow1");
    // This replaces the selection with the mesh. A selection without a Quor node is treated like
    // no selection at all.
    run("select scalp");
    EXPECT_NE(failing("zkQuorGraph -getRootNode").find("zkQuorGraph: no Quor node specified"), std::string::npos);
}

TEST_F(GraphCommand, ErrorsAreShownAndChangeNothing)
{
    // One failing command and the whole error line it must show. The comparison is exact, so a
    // change of wording has to be made here as well.
    struct Case
    {
        std::string command;
        std::string message;
    };
    // Where several things are missing, the row fixes which is reported: -create without type or
    // target complains about the type, and -paramNiceName about the parameter before the node.
    // Among the refused numbers, 1e308 is finite as a double but beyond the float maximum of about
    // 3.4e38, and 3e9 is above the int maximum of 2147483647.
    Case const cases[] = {
        {"zkQuorGraph -create", "zkQuorGraph: creating a node requires the -type flag"},
        {"zkQuorGraph -listNodes", "zkQuorGraph: no Quor node specified"},
        {"zkQuorGraph -paramNiceName", "zkQuorGraph: Parameter not specified (use -param flag)"},
        {"zkQuorGraph -inputNodeName 0", "zkQuorGraph: no Quor node specified"},
        {"zkQuorGraph -nodeType zkQuorMaya1", "zkQuorGraph: Node not specified (use -node flag)"},
        {"zkQuorGraph -nodeType -node nobody zkQuorMaya1", "zkQuorGraph: the current graph doesn't have a node named nobody"},
        {"zkQuorGraph -create -type bogus zkQuorMaya1", "zkQuorGraph: unknown node type bogus"},
        {"zkQuorGraph -rename grow1 -node grow1 zkQuorMaya1", "zkQuorGraph: the current graph already has a node named grow1"},
        {"zkQuorGraph -rename \"\" -node grow1 zkQuorMaya1", "zkQuorGraph: name cannot be empty"},
        {"zkQuorGraph -node grow1 -connect scatter1 3 zkQuorMaya1", "zkQuorGraph: the node scatter1 does not have an input 3"},
        {"zkQuorGraph -inputNodeName 5 -node grow1 zkQuorMaya1", "zkQuorGraph: the node grow1 does not have an input 5"},
        {"zkQuorGraph -outputNodeName 1 -node scatter1 zkQuorMaya1", "zkQuorGraph: the node scatter1 does not have an output target 1"},
        {"zkQuorGraph -getParamValue -node grow1 -param nothing zkQuorMaya1", "zkQuorGraph: grow1 doesn't have a parameter named nothing"},
        {"zkQuorGraph -setParamValueExpr 3 -node grow1 -param segmentCount zkQuorMaya1",
         "zkQuorGraph: segmentCount is not a float, vector, point or color (expression based) parameter"},
        {"zkQuorGraph -setParamValueBoolean true -node grow1 -param lengthMin zkQuorMaya1", "zkQuorGraph: lengthMin is not a boolean parameter"},
        {"zkQuorGraph -setParamValueVector 1 2 3 -node grow1 -param lengthMin zkQuorMaya1", "zkQuorGraph: lengthMin is not a vector parameter"},
        {"zkQuorGraph -setParamValueString x -node grow1 -param lengthMin zkQuorMaya1", "zkQuorGraph: lengthMin is not a string parameter"},
        {"zkQuorGraph -setParamValueScalar 1 -node import1 -param geometry zkQuorMaya1", "zkQuorGraph: geometry is not a scalar parameter"},
        {"zkQuorGraph -setParamSource scatter1 0 -node grow1 -param lengthMin zkQuorMaya1",
         "zkQuorGraph: the node scatter1 is not a valid parameter source because it is not a sampler node"},
        // Nodes that are not there, editor or not.
        {"zkQuorGraph -select \"grow1,nobody\" zkQuorMaya1", "zkQuorGraph: the current graph doesn't have a node named nobody"},
        {"zkQuorGraph -deselect nobody zkQuorMaya1", "zkQuorGraph: the current graph doesn't have a node named nobody"},
        {"zkQuorGraph -select grow1 nothingHere", "zkQuorGraph: no Quor node specified"},
        {"zkQuorGraph -clearSelection nothingHere", "zkQuorGraph: no Quor node specified"},
        // Values the parameter's rule refuses.
        {"zkQuorGraph -setParamValueScalar nan -node grow1 -param lengthMin zkQuorMaya1",
         "zkQuorGraph: Parameter \"lengthMin\" is not a number; it must be a finite number"},
        {"zkQuorGraph -setParamValueScalar 1e308 -node grow1 -param lengthMin zkQuorMaya1",
         "zkQuorGraph: Parameter \"lengthMin\" is 1e+308; it must be a finite number"},
        {"zkQuorGraph -setParamValueScalar -inf -node grow1 -param segmentCount zkQuorMaya1",
         "zkQuorGraph: Parameter \"segmentCount\" is -inf; it must be a finite number"},
        {"zkQuorGraph -setParamValueScalar 3e9 -node grow1 -param segmentCount zkQuorMaya1",
         "zkQuorGraph: Parameter \"segmentCount\" is 3e+09; it must be a whole number an int holds"},
        // Below the largest int, but taken through a float it is 2147483648, which no int holds.
        {"zkQuorGraph -setParamValueScalar 2147483600 -node grow1 -param segmentCount zkQuorMaya1",
         "zkQuorGraph: Parameter \"segmentCount\" is 2.14748e+09; it must be a whole number an int holds"},
        {"zkQuorGraph -setParamValueVector 0 nan 1 -node grow1 -param direction zkQuorMaya1",
         "zkQuorGraph: Parameter \"direction\" is (0, nan, 1); every component must be a finite number"},
    };
    // Taken before the failing commands and compared after them, so a node created or renamed by a
    // refused call would show up.
    std::string const description = graph("-listNodes");
    for (Case const& c : cases)
    {
        // The host shows the message under its own error head, once.
        EXPECT_EQ(failing(c.command), c.message) << c.command;
    }
    EXPECT_EQ(graph("-listNodes"), description);
    // These three parameters are the targets of the refused values above, and each must still hold
    // what the stored graph gave it.
    EXPECT_EQ(graph("-getParamValue -node grow1 -param lengthMin"), "1.5");
    EXPECT_EQ(graph("-getParamValue -node grow1 -param segmentCount"), "8");
    EXPECT_EQ(graph("-getParamValue -node grow1 -param direction"), "$N");

    // A bound the node declares: refused at the command, as its evaluation would refuse it.
    std::string const resolve = graph("-create -type resolve");
    // The new node's name comes from the create call and is not assumed. It is created after the
    // node list was compared, since it would change that list.
    EXPECT_EQ(failing("zkQuorGraph -setParamValueScalar -1 -node " + resolve + " -param falloffPower zkQuorMaya1"),
              "zkQuorGraph: Parameter \"falloffPower\" is -1; it must be a finite number of at least 0");
    // 0 lies exactly on the bound and is accepted, so the limit is inclusive.
    graph("-setParamValueScalar 0 -node " + resolve + " -param falloffPower");
}

// A result that holds nothing has the host's empty box: no corners at the
// ends of float.
TEST_F(GraphCommand, AnEmptyResultHasAnEmptyBox)
{
    // A negative density is accepted by the command and scatters no points, so there is nothing to
    // grow from.
    graph("-setParamValueScalar -1 -node scatter1 -param density");
    EXPECT_EQ(run("getAttr zkQuorMaya1.boundingBoxMin"), "0 0 0");
    EXPECT_EQ(run("getAttr zkQuorMaya1.boundingBoxMax"), "0 0 0");
    // The same node with fur has a box of its own.
    graph("-setParamValueScalar 1 -node scatter1 -param density");
    EXPECT_GT(maxY(), 0.5f);
}

// A pipeline script builds a graph from nothing and gets the fur the stored
// graph gives.
TEST(GraphCommandScript, BuildsTheGraphFromNothing)
{
    std::string const folder = scratchFolder("graph_command_script");
    // A line starting with # labels a result that is looked up later by the word after the sign. A
    // new graph numbers its nodes from 0, hence import0, scatter0 and grow0. The parameter values
    // repeat those of the stored graph, so both nodes should give equal fur. The box of the built
    // node is taken before the second node exists, and the failing command comes last so that it
    // cannot stop the rest.
    std::vector<std::string> const lines = {
        "polyPlane -w 10 -h 10 -sx 8 -sy 8 -n scalpTransform",
        "rename scalpTransformShape scalp",
        "createNode zkQuorMaya",
        "connectAttr time1.outTime zkQuorMaya1.currentTime",
        "connectAttr scalp.worldMesh[0] zkQuorMaya1.inputGeometry[0]",
        "#import", "zkQuorGraph -create -type import zkQuorMaya1",
        "zkQuorGraph -node import0 -param geometry -setParamValueString scalp zkQuorMaya1",
        "#scatter", "zkQuorGraph -create -type scatter zkQuorMaya1",
        "zkQuorGraph -node import0 -connect scatter0 0 zkQuorMaya1",
        "zkQuorGraph -node scatter0 -param densityMultiplier -setParamValueScalar 2 zkQuorMaya1",
        "zkQuorGraph -node scatter0 -param seed -setParamValueScalar 1234 zkQuorMaya1",
        "#grow", "zkQuorGraph -create -type grow zkQuorMaya1",
        "zkQuorGraph -node scatter0 -connect grow0 0 zkQuorMaya1",
        "zkQuorGraph -node grow0 -param lengthMin -setParamValueScalar 1.5 zkQuorMaya1",
        "zkQuorGraph -node grow0 -param lengthMax -setParamValueScalar 2.5 zkQuorMaya1",
        "zkQuorGraph -node grow0 -param segmentCount -setParamValueScalar 8 zkQuorMaya1",
        "zkQuorGraph -setRootNode grow0 zkQuorMaya1",
        "#built box",
        "createNode zkQuorMaya",
        "setAttr -type \"zkQuorMayaData\" zkQuorMaya2.zkDataStor \"" + base64File(QUOR_EXAMPLE_GRAPH) + "\"",
        "connectAttr time1.outTime zkQuorMaya2.currentTime",
        "connectAttr scalp.worldMesh[0] zkQuorMaya2.inputGeometry[0]",
        "#stored box zkQuorMaya2",
        "#error", "zkQuorGraph -node nobody -nodeType zkQuorMaya1",
    };
    HostRun const run = runHost(lines, folder);
    // The exit code 1 is the expected outcome, caused by the unknown node in the final command.
    EXPECT_EQ(run.exitCode, 1) << "the last command fails: " << run.err;
    EXPECT_EQ(run.marked.at("import"), "import0");
    EXPECT_EQ(run.marked.at("scatter"), "scatter0");
    EXPECT_EQ(run.marked.at("grow"), "grow0");
    Imath::Box3f const built = run.box("built");
    Imath::Box3f const stored = run.box("stored");
    // Two empty boxes would agree with each other. This makes sure that there is fur before the
    // boxes are compared.
    EXPECT_GT(built.max.y, 1.0f);
    // Random streams start from each node's own ID, and created nodes get
    // new IDs: the same fur, scattered at other points of the same plane.
    // About 200 roots on a 10 x 10 plane leave an edge strip 0.6 wide empty
    // with a chance of about 1 in 200,000, so the boxes agree to 0.6.
    for (int axis = 0; axis < 3; ++axis)
    {
        // For one edge the chance is 0.94 to the power 200, about 4 in a million, because each
        // root misses a strip 0.6 wide with probability 0.94.
        EXPECT_NEAR(built.min[axis], stored.min[axis], 0.6f) << axis;
        EXPECT_NEAR(built.max[axis], stored.max[axis], 0.6f) << axis;
    }
    EXPECT_TRUE(run.shows("ERROR zkQuorGraph: the current graph doesn't have a node named nobody")) << run.err;
}

} // namespace
