// The shape node inside the host: its attribute set as scenes store it, what
// makes its output dirty, the update counter and the callbacks that bump it,
// and registration beside a plug-in that took its type id.
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <maya/MFnAttribute.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MGlobal.h>
#include <maya/MNodeMessage.h>
#include <maya/MSelectionList.h>

#include <quorhost/QuorHostControl.h>

#include "maya_test_support.h"

namespace
{

class ShapeNodeInHost : public PluginInProcess
{
protected:
    void SetUp() override
    {
        PluginInProcess::SetUp();
        run("createNode zkQuorMaya");
        MSelectionList list;
        list.add("zkQuorMaya1");
        list.getDependNode(0, m_node);
    }

    int update() { return std::stoi(run("getAttr zkQuorMaya1.update")); }

    MObject m_node;
};

TEST_F(ShapeNodeInHost, AttributesComeInTheirOrderWithTheirShortNames)
{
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
        started = started || attribute.name() == "inputGeometry";
        if (started && attribute.parent().isNull())
            own.emplace_back(attribute.name().str(), attribute.shortName().str());
    }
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
    EXPECT_FALSE(flags("outputData").isStorable());
    EXPECT_FALSE(flags("outputData").isWritable());
    EXPECT_TRUE(flags("zkDataStor").isStorable());
    EXPECT_TRUE(flags("zkDataStor").isHidden());
    EXPECT_FALSE(flags("zkDataStor").isCached());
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
    EXPECT_TRUE(density.getMin(limit) == MStatus::kSuccess && limit == 0.001);
    EXPECT_TRUE(density.getSoftMax(limit) == MStatus::kSuccess && limit == 100.0);
    EXPECT_FALSE(density.hasMax());
    run("setAttr zkQuorMaya1.shaderIOR 5");
    EXPECT_EQ(run("getAttr zkQuorMaya1.shaderIOR"), "3") << "the shader values have hard limits";
    run("setAttr zkQuorMaya1.renderDensity 500");
    EXPECT_EQ(run("getAttr zkQuorMaya1.renderDensity"), "500") << "a soft maximum does not clamp";
}

std::set<std::string> g_dirtied;

void recordDirty(MObject&, MPlug& plug, void*)
{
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
        run("getAttr zkQuorMaya1.outputData");   // both outputs clean again
        run("getAttr zkQuorMaya1.outVrayPluginData");
        g_dirtied.clear();
        run(change.command);
        EXPECT_EQ(g_dirtied.count("outputData"), change.dirties ? 1u : 0u) << change.command;
        EXPECT_EQ(g_dirtied.count("outVrayPluginData"), change.dirties ? 1u : 0u) << change.command;
    }
    MMessage::removeCallback(id);
}

TEST_F(ShapeNodeInHost, ChangesTheGraphCannotSeeBumpTheUpdateCounter)
{
    run("polyPlane -w 2 -h 2 -sx 2 -sy 2 -n ground");
    run("connectAttr groundShape.worldMesh[0] zkQuorMaya1.inputGeometry[0]");
    run("getAttr zkQuorMaya1.outputData");   // compute watches the mesh
    int const draws = QuorHost::geometryDrawDirtyCount(m_node);
    EXPECT_EQ(update(), 5);

    run("addAttr -ln quorVariableF_speed -at double zkQuorMaya1");
    run("setAttr zkQuorMaya1.quorVariableF_speed 2");
    EXPECT_EQ(update(), 6) << "a dynamic \"quor\" attribute of the node";
    run("setAttr zkQuorMaya1.renderDensity 3");
    EXPECT_EQ(update(), 6);

    run("rename groundShape floorShape");
    EXPECT_EQ(update(), 7) << "a connected mesh got a new name";
    run("addAttr -ln aiSubdivType -at long floorShape");
    run("setAttr floorShape.aiSubdivType 1");
    EXPECT_EQ(update(), 8) << "a subdivision hint of a connected mesh";
    run("setAttr floorShape.smoothShading 0");
    EXPECT_EQ(update(), 8) << "other mesh attributes reach the node through the graph";
    EXPECT_EQ(QuorHost::geometryDrawDirtyCount(m_node), draws + 3) << "every bump marks the drawing dirty";

    run("setAttr zkQuorMaya1.update 1023");
    run("setAttr zkQuorMaya1.quorVariableF_speed 3");
    EXPECT_EQ(update(), 0) << "the counter wraps at 1024";
}

TEST_F(ShapeNodeInHost, EveryNodeGetsItsOwnUuidAndTheMeshItsAttributes)
{
    run("createNode zkQuorMaya");
    std::string const first = run("getAttr zkQuorMaya1.uuid");
    std::string const second = run("getAttr zkQuorMaya2.uuid");
    EXPECT_EQ(first.size(), 36u);
    EXPECT_NE(first, second);

    run("polyPlane -n ground");
    run("connectAttr groundShape.worldMesh[0] zkQuorMaya1.inputGeometry[0]");
    run("getAttr zkQuorMaya1.outputData");
    EXPECT_EQ(run("getAttr groundShape.quorSubdivisionIterations"), "2");
    EXPECT_EQ(run("getAttr groundShape.quorSubdivision"), "0");
    EXPECT_EQ(run("getAttr groundShape.quorUVSetName"), "");
}

TEST(ShapeNodeRegistration, StopsAtTheNodeWhenItsTypeIdIsTaken)
{
    std::string const folder = scratchFolder("thief");
    std::string const script = folder + "/script.txt";
    {
        std::ofstream out(script);
        out << "loadPlugin " << QUOR_MAYA_PLUGIN << "\nexists zkQuorInit\n";
    }
    std::string const command = std::string(QUOR_HOST_PATH) + " --script-path " + QUOR_MAYA_SCRIPTS_DIR + " " +
                                QUOR_ID_THIEF_PLUGIN + " " + script + " > " + folder + "/out.txt 2> " + folder +
                                "/err.txt";
    std::system(command.c_str());
    std::ifstream errors(folder + "/err.txt");
    std::string const err((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
    std::ifstream output(folder + "/out.txt");
    std::string const out((std::istreambuf_iterator<char>(output)), std::istreambuf_iterator<char>());
    EXPECT_NE(err.find("Can't register zkQuorMaya node!"), std::string::npos) << err;
    EXPECT_EQ(err.find("Can't register zkQuorMayaData"), std::string::npos) << "the data type registered: " << err;
    EXPECT_NE(out.find("// Result: 0 //"), std::string::npos) << "the script is not sourced after a failure: " << out;
}

} // namespace
