// The shape node inside the host: its attribute set as scenes store it, what
// makes its output dirty, the update counter and the callbacks that bump it,
// and registration beside a plug-in that took its type id.
#include <cxxabi.h>
#include <sys/wait.h>

#include <memory>
#include <typeinfo>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <maya/MFnAttribute.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MArgList.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnPluginData.h>
#include <maya/MPxData.h>
#include <maya/MPxSurfaceShapeUI.h>
#include <maya/MDagPath.h>
#include <maya/MGlobal.h>
#include <maya/MNodeMessage.h>
#include <maya/MSelectionList.h>

#include <quorhost/QuorHostControl.h>

#include "maya_test_support.h"

namespace
{

// Gives each test a scene with one fresh node. The base SetUp must run first: it empties the
// scene, which is why the new node can be found as zkQuorMaya1, the name the tests write out in
// their commands.
class ShapeNodeInHost : public PluginInProcess
{
protected:
    void SetUp() override
    {
        PluginInProcess::SetUp();
        run("createNode zkQuorMaya");
        m_node = nodeNamed("zkQuorMaya1");
    }

    // std::stoi throws when the text does not begin with a number, so a failed getAttr can end the
    // test here instead of returning a wrong count.
    int update() { return std::stoi(run("getAttr zkQuorMaya1.update")); }

    MObject m_node;
};

TEST_F(ShapeNodeInHost, AttributesComeInTheirOrderWithTheirShortNames)
{
    // Long and short names in the order the node adds them. The comparison goes by index, so a new
    // attribute has to be entered at its own position, not simply at the end.
    char const* const expected[][2] = {
        {"inputGeometry", "ing"}, {"inputStrandData", "icd"}, {"guideSets", "ggs"}, {"outputData", "od"},
        {"zkDataStor", "zds"}, {"drawFeedback", "df"}, {"centerSamplesAroundZero", "csz"},
        {"overrideCacheWithInputs", "orc"}, {"featherDisplayStyle", "fds"}, {"verbosity", "vbs"},
        {"correctiveGroomHandling", "cgh"}, {"subdDisplay", "sbd"}, {"displayOutput", "dsf"}, {"fileMode", "fm"},
        {"pluginVersion", "ver"}, {"uuid", "uid"}, {"cacheFileName", "cfn"}, {"outputCacheFileName", "ofn"},
        {"outputCacheFrameRangeStart", "frs"}, {"outputCacheFrameRangeEnd", "fre"},
        {"outputCacheNumberOfSamples", "nos"}, {"outputCacheUpdateViewport", "uvp"},
        {"outputCacheGeneratePreview", "gp"}, {"imageSearchPath", "isp"}, {"increaseRenderBounds", "irb"},
        {"vrayDynamicHairTesselation", "vdh"}, {"vraySegmentLength", "vsl"}, {"outVrayPluginData", "ovd"},
        {"renderDensity", "rds"}, {"renderLength", "rdl"}, {"renderWidth", "rdw"}, {"viewportLength", "vpl"},
        {"viewportWidth", "vpw"}, {"viewportDensity", "vds"}, {"displayCacheCurrentSize", "dcz"},
        {"displayCacheMaximumSize", "dcm"}, {"update", "upd"}, {"currentTime", "time"}, {"color", "clr"},
        {"shaderIOR", "sior"}, {"shaderMelanin", "smln"}, {"shaderMelaninRedness", "smlr"},
        {"shaderRoughness", "srghn"}, {"shaderSpecularIntensity", "sspi"}, {"liveABCToggle", "labt"},
        {"liveABCFilename", "labf"}, {"traceFilename", "trf"}, {"regionOfInterest", "roi"},
        {"renderObeyRegionOfInterest", "rroi"}};
    // The node's own attributes follow those every DAG shape has.
    MFnDependencyNode const node(m_node);
    std::vector<std::pair<std::string, std::string>> own;
    bool started = false;
    for (unsigned int i = 0; i < node.attributeCount(); ++i)
    {
        MFnAttribute const attribute(node.attribute(i));
        // Once inputGeometry is seen the flag stays set, so everything from there on counts as the
        // node's own. Children of a compound attribute have a parent and are left out, so a
        // compound counts once.
        started = started || attribute.name() == "inputGeometry";
        if (started && attribute.parent().isNull())
            own.emplace_back(attribute.name().str(), attribute.shortName().str());
    }
    // A fatal check, because the loop below indexes both lists with one counter and would run past
    // the shorter one.
    ASSERT_EQ(own.size(), std::size(expected));
    for (std::size_t i = 0; i < own.size(); ++i)
    {
        EXPECT_EQ(own[i].first, expected[i][0]);
        EXPECT_EQ(own[i].second, expected[i][1]);
    }
}

TEST_F(ShapeNodeInHost, DefaultsRangesAndFlagsAreThoseScenesExpect)
{
    struct Default
    {
        char const* attribute;
        char const* value;
    };
    // Values are compared as the text getAttr prints, so a compound such as color reads "1 1 1".
    // The update counter starts at 5, the number the counter test below builds on.
    Default const defaults[] = {
        {"drawFeedback", "1"}, {"centerSamplesAroundZero", "1"}, {"overrideCacheWithInputs", "0"},
        {"featherDisplayStyle", "0"}, {"verbosity", "1"}, {"correctiveGroomHandling", "1"}, {"subdDisplay", "0"},
        {"displayOutput", "1"}, {"fileMode", "0"}, {"outputCacheFrameRangeStart", "1"},
        {"outputCacheFrameRangeEnd", "10"}, {"outputCacheNumberOfSamples", "3"}, {"increaseRenderBounds", "0.1"},
        {"vraySegmentLength", "4"}, {"renderDensity", "10"}, {"renderLength", "1"}, {"viewportDensity", "1"},
        {"displayCacheMaximumSize", "256"}, {"update", "5"}, {"currentTime", "1"}, {"color", "1 1 1"},
        {"shaderIOR", "1.55"}, {"shaderMelanin", "0.2"}, {"shaderMelaninRedness", "0.5"},
        {"shaderRoughness", "0.2"}, {"shaderSpecularIntensity", "0.5"}, {"liveABCToggle", "0"},
        {"renderObeyRegionOfInterest", "0"}, {"cacheFileName", ""}, {"pluginVersion", "5.2.4"}};
    for (Default const& d : defaults)
        EXPECT_EQ(run(std::string("getAttr zkQuorMaya1.") + d.attribute), d.value) << d.attribute;

    MFnDependencyNode const node(m_node);
    auto flags = [&](char const* name) { return MFnAttribute(node.attribute(name)); };
    // The output is computed, so it is neither saved nor settable, whereas zkDataStor is saved
    // with the scene but kept out of the user's sight.
    EXPECT_FALSE(flags("outputData").isStorable());
    EXPECT_FALSE(flags("outputData").isWritable());
    EXPECT_TRUE(flags("zkDataStor").isStorable());
    EXPECT_TRUE(flags("zkDataStor").isHidden());
    EXPECT_FALSE(flags("zkDataStor").isCached());
    // Geometry inputs form an array whose indices carry no meaning. With kDelete, breaking a
    // connection removes its element instead of leaving an empty slot behind.
    EXPECT_TRUE(flags("inputGeometry").isArray());
    EXPECT_FALSE(flags("inputGeometry").isReadable());
    EXPECT_FALSE(flags("inputGeometry").indexMatters());
    EXPECT_EQ(flags("inputGeometry").disconnectBehavior(), MFnAttribute::kDelete);
    EXPECT_FALSE(flags("uuid").isWritable());
    EXPECT_FALSE(flags("uuid").isConnectable());
    EXPECT_TRUE(flags("update").isHidden());
    EXPECT_TRUE(flags("update").isAffectsWorldSpace());
    EXPECT_TRUE(flags("currentTime").isKeyable());
    EXPECT_FALSE(flags("regionOfInterest").isArray());
    EXPECT_TRUE(flags("traceFilename").isUsedAsFilename());
    EXPECT_FALSE(flags("renderDensity").isAffectsAppearance());
    EXPECT_TRUE(flags("viewportDensity").isChannelBoxFlagSet());

    double limit = 0.0;
    MFnNumericAttribute const density(node.attribute("renderDensity"));
    // The operands of && run from left to right, so limit is compared after getMin has filled it,
    // and the same variable can serve the next query.
    EXPECT_TRUE(density.getMin(limit) == MStatus::kSuccess && limit == 0.001);
    EXPECT_TRUE(density.getSoftMax(limit) == MStatus::kSuccess && limit == 100.0);
    EXPECT_FALSE(density.hasMax());
    // A hard limit changes the stored value: 5 is written and 3 is read back. The soft maximum of
    // 100 on renderDensity lets 500 through unchanged.
    run("setAttr zkQuorMaya1.shaderIOR 5");
    EXPECT_EQ(run("getAttr zkQuorMaya1.shaderIOR"), "3") << "the shader values have hard limits";
    run("setAttr zkQuorMaya1.renderDensity 500");
    EXPECT_EQ(run("getAttr zkQuorMaya1.renderDensity"), "500") << "a soft maximum does not clamp";
}

// The names of the plugs reported dirty since the last clear. It is a global because the callback
// is a plain function, and a set because one change may report the same plug several times;
// count() then gives 0 or 1.
std::set<std::string> g_dirtied;

void recordDirty(MObject&, MPlug& plug, void*)
{
    // The last argument asks for long names and the first leaves out the node, so the entry reads
    // "outputData" and not "od" or a name with the node in front.
    g_dirtied.insert(plug.partialName(false, false, false, false, false, true).str());
}

TEST_F(ShapeNodeInHost, OnlyTheListedAttributesMakeTheOutputsDirty)
{
    MCallbackId const id = MNodeMessage::addNodeDirtyPlugCallback(m_node, recordDirty);
    struct Change
    {
        char const* command;
        bool dirties;
    };
    // The rows run in sequence on one node, each starting from the values the earlier ones left.
    // That is why fileMode goes to 1 and then back to 0: both rows are real changes.
    Change const changes[] = {
        {"setAttr -type \"string\" zkQuorMaya1.liveABCFilename \"/tmp/x.abc\"", true},
        {"setAttr zkQuorMaya1.viewportDensity 2", true},
        {"setAttr zkQuorMaya1.fileMode 1", true},
        {"setAttr zkQuorMaya1.fileMode 0", true},
        {"currentTime 4", false},   // the node's time is not connected here
        {"setAttr zkQuorMaya1.renderDensity 3", false},
        {"setAttr zkQuorMaya1.verbosity 2", false},
        {"setAttr zkQuorMaya1.shaderIOR 1.2", false},
        {"setAttr zkQuorMaya1.drawFeedback 0", false},
        {"setAttr zkQuorMaya1.centerSamplesAroundZero 0", false},
    };
    for (Change const& change : changes)
    {
        // Dirt does not travel again through a plug that is already dirty, so without this
        // evaluation a change could go unreported and a row expecting no dirt would prove nothing.
        run("getAttr zkQuorMaya1.outputData");   // both outputs clean again
        run("getAttr zkQuorMaya1.outVrayPluginData");
        // Cleared after the evaluations and right before the command, so that the set holds what
        // this one change caused.
        g_dirtied.clear();
        run(change.command);
        EXPECT_EQ(g_dirtied.count("outputData"), change.dirties ? 1u : 0u) << change.command;
        EXPECT_EQ(g_dirtied.count("outVrayPluginData"), change.dirties ? 1u : 0u) << change.command;
    }
    // The callback is registered on this test's node and has to go before the next test empties
    // the scene and creates another.
    MMessage::removeCallback(id);
}

TEST_F(ShapeNodeInHost, ChangesTheGraphCannotSeeBumpTheUpdateCounter)
{
    run("polyPlane -w 2 -h 2 -sx 2 -sy 2 -n ground");
    run("connectAttr groundShape.worldMesh[0] zkQuorMaya1.inputGeometry[0]");
    run("getAttr zkQuorMaya1.outputData");   // compute watches the mesh
    // Taken as a baseline, since creating, connecting and evaluating may already have marked the
    // drawing. The check further down looks at the difference alone.
    int const draws = QuorHost::geometryDrawDirtyCount(m_node);
    EXPECT_EQ(update(), 5);

    // Adding the attribute and setting it move the counter by one in total, from 5 to 6. The
    // built-in renderDensity set afterwards does not move it.
    run("addAttr -ln quorVariableF_speed -at double zkQuorMaya1");
    run("setAttr zkQuorMaya1.quorVariableF_speed 2");
    EXPECT_EQ(update(), 6) << "a dynamic \"quor\" attribute of the node";
    run("setAttr zkQuorMaya1.renderDensity 3");
    EXPECT_EQ(update(), 6);

    run("rename groundShape floorShape");
    EXPECT_EQ(update(), 7) << "a connected mesh got a new name";
    // Here too the new attribute and its first value together count as one bump, from 7 to 8.
    run("addAttr -ln aiSubdivType -at long floorShape");
    run("setAttr floorShape.aiSubdivType 1");
    EXPECT_EQ(update(), 8) << "a subdivision hint of a connected mesh";
    run("setAttr floorShape.smoothShading 0");
    EXPECT_EQ(update(), 8) << "other mesh attributes reach the node through the graph";
    // The three bumps are the dynamic attribute, the rename and the subdivision hint. The
    // renderDensity and smoothShading changes in between must not add to the number.
    EXPECT_EQ(QuorHost::geometryDrawDirtyCount(m_node), draws + 3) << "every bump marks the drawing dirty";

    // Setting the counter by hand causes no bump of its own: the one bump that follows takes 1023
    // to 1024, which wraps to 0.
    run("setAttr zkQuorMaya1.update 1023");
    run("setAttr zkQuorMaya1.quorVariableF_speed 3");
    EXPECT_EQ(update(), 0) << "the counter wraps at 1024";
}

TEST_F(ShapeNodeInHost, EveryNodeGetsItsOwnUuidAndTheMeshItsAttributes)
{
    run("createNode zkQuorMaya");
    std::string const first = run("getAttr zkQuorMaya1.uuid");
    std::string const second = run("getAttr zkQuorMaya2.uuid");
    // The textual form of a UUID has 32 hexadecimal digits and 4 hyphens, 36 characters in all.
    EXPECT_EQ(first.size(), 36u);
    EXPECT_NE(first, second);

    run("polyPlane -n ground");
    run("connectAttr groundShape.worldMesh[0] zkQuorMaya1.inputGeometry[0]");
    // The output is evaluated before the mesh attributes are read, as they are expected on a mesh
    // connected to a node that has computed.
    run("getAttr zkQuorMaya1.outputData");
    EXPECT_EQ(run("getAttr groundShape.quorSubdivisionIterations"), "2");
    EXPECT_EQ(run("getAttr groundShape.quorSubdivision"), "0");
    EXPECT_EQ(run("getAttr groundShape.quorUVSetName"), "");
}

// Creates data of the zkQuorMayaData type. The object in holder owns what the returned pointer
// refers to, so the caller must keep holder alive for as long as it uses the pointer.
MPxData* makeGraphData(MObject& holder)
{
    MFnPluginData fn;
    holder = fn.create(MTypeId(0x1158C6));
    return fn.data();
}

std::string asText(MPxData& data, bool binary)
{
    std::ostringstream out;
    EXPECT_TRUE((binary ? data.writeBinary(out) : data.writeASCII(out)) == MStatus::kSuccess);
    return out.str();
}

TEST_F(ShapeNodeInHost, TheGraphDataKeepsItsDescriptionInBothSceneForms)
{
    MObject holder;
    MObject otherHolder;
    MPxData* data = makeGraphData(holder);
    MPxData* other = makeGraphData(otherHolder);
    ASSERT_TRUE(data && other);
    EXPECT_EQ(data->name().str(), "zkQuorMayaData");
    EXPECT_EQ(asText(*data, true), "") << "no graph, no bytes";
    EXPECT_EQ(asText(*data, false), "");

    std::string const description = base64File(QUOR_EXAMPLE_GRAPH);
    MArgList args;
    args.addArg(MString("ignored"));
    args.addArg(MString(description));
    // Reading starts at the second argument, so "ignored" in front of it must not be taken for the
    // description.
    unsigned int position = 1;
    ASSERT_TRUE(data->readASCII(args, position) == MStatus::kSuccess);
    EXPECT_EQ(position, 1u) << "the position is not advanced";
    std::string const binary = asText(*data, true);
    EXPECT_FALSE(binary.empty());
    // Both forms carry the same text; the ASCII one merely puts it in quotes, as a scene file's
    // setAttr needs.
    EXPECT_EQ(asText(*data, false), "\"" + binary + "\"");

    // Reading back what was written gives the same text.
    std::istringstream in(binary);
    // The second object is filled from the first one's output, so the comparison is between two
    // written texts and does not require them to equal the file's original encoding.
    ASSERT_TRUE(other->readBinary(in, static_cast<unsigned int>(binary.size())) == MStatus::kSuccess);
    EXPECT_EQ(asText(*other, true), binary);

    // Failed reads leave the held graph as it was.
    std::istringstream empty("");
    EXPECT_FALSE(other->readBinary(empty, 0) == MStatus::kSuccess);
    // Ten bytes are there while the full length is announced, so the read comes up short. The case
    // after it has the right length, but the percent sign is not in the base64 alphabet.
    std::istringstream truncated(binary.substr(0, 10));
    EXPECT_FALSE(other->readBinary(truncated, static_cast<unsigned int>(binary.size())) == MStatus::kSuccess);
    std::string const damaged = "not%%base64";
    std::istringstream bad(damaged);
    EXPECT_FALSE(other->readBinary(bad, static_cast<unsigned int>(damaged.size())) == MStatus::kSuccess);
    EXPECT_EQ(asText(*other, true), binary);

    // A copy shares the graph of its source; data of another type are not taken.
    MObject thirdHolder;
    MPxData* third = makeGraphData(thirdHolder);
    third->copy(*data);
    EXPECT_EQ(asText(*third, true), binary);
    MFnPluginData feather;
    // An id of one of the other data types the plug-in registers. Copying from it must leave the
    // graph taken from data in place.
    MObject const featherHolder = feather.create(MTypeId(0x1158E1));
    ASSERT_NE(feather.data(), nullptr);
    third->copy(*feather.data());
    EXPECT_EQ(asText(*third, true), binary);
}

TEST_F(ShapeNodeInHost, TheDisplayCacheKeepsResultsWithinItsBudget)
{
    run("polyPlane -w 10 -h 10 -sx 8 -sy 8 -n scalpTransform");
    run("rename scalpTransformShape scalp");
    run("setAttr -type \"zkQuorMayaData\" zkQuorMaya1.zkDataStor \"" + base64File(QUOR_EXAMPLE_GRAPH) + "\"");
    run("connectAttr time1.outTime zkQuorMaya1.currentTime");
    run("connectAttr scalp.worldMesh[0] zkQuorMaya1.inputGeometry[0]");
    run("setAttr zkQuorMaya1.viewportDensity 100");   // results of a few MiB each
    // A new length gives the display a state of its own, asking for the bounding box makes the
    // node evaluate it, and the size is read last. Reading the size earlier would show the value
    // from before this length.
    auto cached = [&](char const* length) {
        run(std::string("setAttr zkQuorMaya1.viewportLength ") + length);
        run("getAttr zkQuorMaya1.boundingBoxMax");
        return std::stoi(run("getAttr zkQuorMaya1.displayCacheCurrentSize"));
    };
    // The size is written before each new result is added.
    EXPECT_EQ(cached("1"), 0);
    // Each reading lags one result behind: this one shows the size of the result for length 1, and
    // the next shows the results for 1 and 1.5 together.
    int const one = cached("1.5");
    EXPECT_GE(one, 1);
    int const two = cached("2");
    EXPECT_GT(two, one) << "both results stay within 256 MiB";
    // The result for length 2 is held by now as well, but a hit does not rewrite the size
    // attribute, so the previous reading stands.
    EXPECT_EQ(cached("1.5"), two) << "a state seen before is a hit: nothing is evaluated";
    run("setAttr zkQuorMaya1.displayCacheMaximumSize 0");
    int const kept = cached("2.5");
    EXPECT_LT(kept, two) << "a budget of 0 keeps only the newest result";
    EXPECT_GE(kept, 1);
    run("setAttr zkQuorMaya1.displayCacheMaximumSize -4");
    // This reading is thrown away. The call gives the cache a result under the negative budget, so
    // that the next reading shows what was kept.
    cached("3");
    // Results grow a little with the length, so the bound is twice one result: a single kept
    // result stays under it, while two would not.
    EXPECT_LT(cached("3.5"), 2 * kept) << "a negative budget counts as 0, not as a huge one";
    EXPECT_TRUE(QuorHost::displayedErrors().empty());
}

// Gives these tests the loaded plug-in and an empty scene without the node that the other fixture
// creates.
class PluginRegistration : public PluginInProcess
{
};

// The class of a user-interface object, by its name.
std::string className(MPxSurfaceShapeUI const& object)
{
    int status = 0;
    // typeid on a reference to a polymorphic object names its actual class. The demangled text
    // comes from malloc, hence std::free as the deleter, and the returned string is built before
    // that buffer is released.
    std::unique_ptr<char, void (*)(void*)> const name(
        abi::__cxa_demangle(typeid(object).name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? name.get() : typeid(object).name();
}

TEST_F(PluginRegistration, DataTypesComeAsTheirKindAndShapesWithTheirOwnDrawingClass)
{
    struct DataCase
    {
        unsigned id;
        MFn::Type kind;
    };
    for (DataCase const& c : {DataCase{0x1158C6, MFn::kPluginData}, DataCase{0x1158D9, MFn::kPluginGeometryData},
                              DataCase{0x1158E1, MFn::kPluginGeometryData},
                              DataCase{0x1158E2, MFn::kPluginGeometryData}})
    {
        // The trace prints the id in decimal: 0x1158C6 shows up as 1136838 in a failure.
        SCOPED_TRACE(c.id);
        MFnPluginData data;
        MStatus status;
        MObject const object = data.create(MTypeId(c.id), &status);
        ASSERT_TRUE(status == MStatus::kSuccess);
        EXPECT_EQ(object.apiType(), c.kind);
    }
    struct ShapeCase
    {
        char const* type;
        char const* drawing;
    };
    for (ShapeCase const& c : {ShapeCase{"zkQuorGroom", "zkQuorMayaGroomUI"},
                               ShapeCase{"zkQuorMayaFeather", "zkQuorMayaFeatherUI"},
                               ShapeCase{"zkQuorMayaBraid", "zkQuorMayaBraidUI"}})
    {
        SCOPED_TRACE(c.type);
        // createNode returns the name the host gave the node, which the lookup and the delete
        // below both use.
        std::string const name = run(std::string("createNode ") + c.type);
        MSelectionList list;
        list.add(name.c_str());
        MDagPath path;
        ASSERT_TRUE(list.getDagPath(0, path) == MStatus::kSuccess);
        MPxSurfaceShapeUI const* const drawing = MPxSurfaceShapeUI::surfaceShapeUI(path);
        ASSERT_NE(drawing, nullptr);
        EXPECT_EQ(className(*drawing), c.drawing);
        run("delete " + name);
    }
}

// Runs quorHost as a separate process per case, because another plug-in has to take the id or
// command name before this one loads. For 1158D5 the groom node's message must appear, while the
// message for the zkQuorMaya node, registered earlier, must not.
TEST(ShapeNodeRegistration, StopsAtTheStepWhoseNameOrTypeIdIsTaken)
{
    struct Case
    {
        char const* variable;   // what the thief takes
        char const* value;
        char const* shown;      // the failed step's message
        char const* registered; // the message of an earlier step, which succeeded
    };
    std::vector<Case> const cases = {
        {"QUOR_STOLEN_TYPE_ID", "1158C8", "Can't register zkQuorMaya node!", "Can't register zkQuorMayaData"},
        {"QUOR_STOLEN_TYPE_ID", "1158D5", "Can't register zkQuorGroom node!", "Can't register zkQuorMaya node!"},
        {"QUOR_STOLEN_TYPE_ID", "1158D6", "Can't register zkQuorMayaFeather node!", "Can't register zkQuorGroom"},
        {"QUOR_STOLEN_TYPE_ID", "1158D7", "Can't register zkQuorMayaBraid node!", "Can't register zkQuorMayaBraid Geometry"},
        {"QUOR_STOLEN_CONTEXT_COMMAND", "zkQuorGroomCtxCommand", "Error registering zkQuorGroomCtxCommand command",
         "Can't register"},
    };
    std::string const folder = scratchFolder("thief");
    std::string const script = folder + "/script.txt";
    {
        std::ofstream out(script);
        // The last command tells whether the start-up script was sourced: a result of 0 means that
        // zkQuorInit is unknown. One script serves all cases, as only the environment differs.
        out << "loadPlugin " << QUOR_MAYA_PLUGIN << "\nexists zkQuorInit\n";
    }
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.value);
        ::setenv(c.variable, c.value, 1);
        // The id thief stands in the plug-in's place on the command line, so it is loaded before
        // the script, whose first line then loads the real plug-in.
        std::string const command = std::string(QUOR_HOST_PATH) + " --script-path " + QUOR_MAYA_SCRIPTS_DIR + " " +
                                    QUOR_ID_THIEF_PLUGIN + " " + script + " > " + folder + "/out.txt 2> " + folder +
                                    "/err.txt";
        // The child inherits the variable set just above, which is removed again straight after so
        // that the next case starts without it. The verdict comes from the two output files, not
        // from the exit status.
        std::system(command.c_str());
        ::unsetenv(c.variable);
        std::ifstream errors(folder + "/err.txt");
        std::string const err((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
        std::ifstream output(folder + "/out.txt");
        std::string const out((std::istreambuf_iterator<char>(output)), std::istreambuf_iterator<char>());
        EXPECT_NE(err.find(c.shown), std::string::npos) << err;
        EXPECT_EQ(err.find(c.registered), std::string::npos) << "the earlier step registered: " << err;
        EXPECT_NE(out.find("// Result: 0 //"), std::string::npos) << "the script is not sourced after a failure: " << out;
    }
}

TEST(ShapeNodeRegistration, LoadsAndUnloadsWhenItsScriptIsNotOnThePath)
{
    std::string const folder = scratchFolder("noscript");
    // No script path is given here, and the command arrives on standard input. The status of a
    // shell pipeline is that of its last program, so it is quorHost's and not echo's.
    std::string const command = "echo 'exists zkQuorInit' | " + std::string(QUOR_HOST_PATH) + " " + QUOR_MAYA_PLUGIN +
                                " > " + folder + "/out.txt 2> " + folder + "/err.txt";
    int const status = std::system(command.c_str());
    std::ifstream errors(folder + "/err.txt");
    std::string const err((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
    std::ifstream output(folder + "/out.txt");
    std::string const out((std::istreambuf_iterator<char>(output)), std::istreambuf_iterator<char>());
    // The plug-in loads, runs the script and unloads; the error its missing
    // start-up script showed fails the session.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << err;
    EXPECT_NE(err.find("Cannot find file \"zkQuor\" for source statement."), std::string::npos) << err;
    EXPECT_NE(out.find("// Result: 0 //"), std::string::npos) << out;
    EXPECT_EQ(err.find("de-register"), std::string::npos) << err;
}

} // namespace
