// The V-Ray host integration's translator: loaded by the integration's
// stand-in exporter, it turns a zkQuorMaya node into a zkQuorVRay plug-in
// whose parameters the plug-in library then reads to grow the node's fur.
#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <maya/MAnimControl.h>
#include <maya/MTime.h>

#include "bridge_scene.h"
#include "vray_standin.h"
#include "vraymaya_standin.h"

namespace
{

// What one render left behind. The vertices are summed and the box is extended over the hair
// plug-ins of that render, both at the first time only. The box starts empty, its minimum above
// its maximum, so a render without hair cannot match a real box.
struct Fur
{
    std::size_t vertices = 0;
    Imath::Box3f box;
    std::vector<std::string> messages;
};

// Handed to enumPluginDescs as its callback, with the address of a descriptor pointer passed
// through as void. The pointer is written only on a name match, so a library without the plug-in
// leaves it null and SetUp stops there.
void pick(VUtils::PluginDesc* desc, void* found)
{
    if (desc && std::string(desc->getName()) == "zkQuorVRay")
        *static_cast<VUtils::PluginDesc**>(found) = desc;
}

// Each test gets its own exporter, while the plug-in library is shared by the whole process. A
// test exports a node through m_exporter, hands the translated plug-in to render and looks at the
// fur that comes back.
class VRayBridge : public BridgeScene
{
protected:
    void SetUp() override
    {
        BridgeScene::SetUp();
        ASSERT_TRUE(m_exporter.load(QUOR_VRAY_TRANSLATOR)) << m_exporter.error();
        // RTLD_NOW resolves the library's functions here, so an unresolved one fails SetUp and not
        // a later render. RTLD_LOCAL keeps its symbols out of the lookup of libraries loaded
        // afterwards. With no dlclose, a later test gets the same loaded copy back.
        m_library = dlopen(QUOR_VRAY_PLUGIN, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_library, nullptr) << dlerror();
        auto const getLibDesc = reinterpret_cast<VUtils::GetLibDescFunc>(dlsym(m_library, "getLibDesc"));
        ASSERT_NE(getLibDesc, nullptr);
        getLibDesc()->enumPluginDescs(pick, &m_desc);
        ASSERT_NE(m_desc, nullptr);
    }

    // The plug-in library stays loaded, as a renderer keeps its plug-ins:
    // the core inside it keeps process-wide services (its log) to the end.
    void TearDown() override { m_exporter.unload(); }

    // Renders the frame as the renderer does: the scene's values of the
    // translated plug-in are set on a zkQuorVRay plug-in, which builds its
    // hair at the times.
    Fur render(VRayMaya::PluginInstance* translated, int frame, std::vector<double> const& times)
    {
        Fur fur;
        VRayStandIn::Renderer renderer;
        renderer.setFrame(frame);
        VUtils::PluginBase* const plugin = m_desc->newPlugin(nullptr);
        auto* const vrayPlugin = dynamic_cast<VUtils::VRayPlugin*>(plugin);
        auto* const source =
            dynamic_cast<VUtils::StaticGeomSourceInterface*>(plugin->newInterface(VUtils::EXT_STATIC_GEOM_SOURCE));
        // A fatal assertion needs a function returning void, so this one only records the failure
        // and the next lines leave with empty fur.
        EXPECT_TRUE(vrayPlugin && source);
        if (!vrayPlugin || !source)
            return fur;
        // The values cross over as text, taken at the first time, so times must not be empty. This
        // loop is render's only contact with the translated plug-in: whatever reading a parameter
        // sets off, such as the writing of the cache behind "file", happens here, before
        // renderBegin.
        for (VUtils::VRayPluginParameter* parameter : m_exporter.parameters(translated))
            EXPECT_TRUE(vrayPlugin->paramList().setValueText(
                parameter->getName(), VRayMayaStandIn::Exporter::valueText(parameter, times.front())))
                << parameter->getName();
        // The scene-modifier interface is optional: without it, the two calls that enclose the
        // whole render are skipped.
        auto* const modifier = dynamic_cast<VUtils::VRaySceneModifierInterface*>(
            plugin->newInterface(VUtils::EXT_SCENE_MODIFIER));
        if (modifier)
            modifier->preRenderBegin(&renderer);
        vrayPlugin->renderBegin(&renderer);
        vrayPlugin->frameBegin(&renderer);
        VUtils::StringManager strings;
        VUtils::VRayUserAttributes attributes;
        VUtils::NewInstanceParameters parameters;
        parameters.renderID = 1;
        parameters.userAttributes = &attributes;
        parameters.stringManager = &strings;
        if (VUtils::VRayStaticGeometry* const instance = source->newInstance(parameters))
        {
            std::vector<VUtils::Transform> transforms(times.size());
            instance->compileGeometry(&renderer, nullptr, transforms.data(), times.data(), static_cast<int>(times.size()));
            // compileGeometry leaves the hair as further plug-ins in the renderer, so it is
            // counted there, ahead of clearGeometry below, which ends the geometry's life.
            // Plug-ins of other types are passed over.
            for (VUtils::Plugin* child : renderer.plugins())
            {
                if (renderer.pluginType(child) != "GeomMayaHair")
                    continue;
                VUtils::VRayPluginParameter* const vertices = child->getParameter("hair_vertices");
                VUtils::VectorRefList const list = vertices ? vertices->getVectorList(times.front()) : VUtils::VectorRefList();
                fur.vertices += static_cast<std::size_t>(list.count());
                for (long i = 0; i < list.count(); ++i)
                    fur.box.extendBy(Imath::V3f(list[i].x, list[i].y, list[i].z));
            }
            instance->clearGeometry(&renderer, nullptr);
            source->deleteInstance(instance);
        }
        // Also reached when newInstance gave null, so that each begin call gets its end call.
        vrayPlugin->frameEnd(&renderer);
        vrayPlugin->renderEnd(&renderer);
        if (modifier)
            modifier->postRenderEnd(&renderer);
        m_desc->deletePlugin(plugin);
        fur.messages = renderer.progressMessages();
        return fur;
    }

    static bool holds(std::vector<std::string> const& messages, std::string const& text)
    {
        for (std::string const& message : messages)
            if (message.find(text) != std::string::npos)
                return true;
        return false;
    }

    VRayMayaStandIn::Exporter m_exporter;
    void* m_library = nullptr;
    VUtils::PluginDesc* m_desc = nullptr;
};

// The unload here is followed by the one in TearDown, so unloading twice must do no harm.
TEST_F(VRayBridge, TheTranslatorIsRegisteredForTheShapeNodeUntilUnloaded)
{
    EXPECT_TRUE(m_exporter.serves("zkQuorMaya"));
    m_exporter.unload();
    EXPECT_FALSE(m_exporter.serves("zkQuorMaya"));
}

TEST_F(VRayBridge, ThePlugInGrowsTheNodesFurFromTheCacheOfItsKeyedSteps)
{
    growFur();
    for (char const* line : {"setAttr zkQuorMaya1.renderWidth 0.5", "setAttr zkQuorMaya1.verbosity 2",
                             "setAttr zkQuorMaya1.vraySegmentLength 2.5",
                             "setAttr -type \"string\" zkQuorMaya1.imageSearchPath \"/textures\""})
        run(line);
    // The scene stands at the frame that is rendered below, so that nodeBox and the cache describe
    // the same fur.
    MAnimControl::setCurrentTime(MTime(12.0, MTime::uiUnit()));
    Imath::Box3f const own = nodeBox();
    // An empty box has the lowest float as its maximum and fails here, so the comparison at the
    // end cannot be between two boxes without fur.
    ASSERT_GT(own.max.y, 3.5f);

    unsigned char flags = 0;
    VRayMaya::PluginInstance* const plugin = m_exporter.exportNode("zkQuorMaya1", {11.75, 12.0, 12.25}, flags);
    ASSERT_NE(plugin, nullptr);
    EXPECT_STREQ(plugin->type(), "zkQuorVRay");
    EXPECT_STREQ(plugin->name(), "zkQuorMaya1@zkQuorVray");
    EXPECT_EQ(flags & 1, 0);

    std::vector<std::string> names;
    for (VUtils::VRayPluginParameter* parameter : m_exporter.parameters(plugin))
        names.push_back(parameter->getName());
    EXPECT_EQ(names, (std::vector<std::string>{"sampleGenerator", "file", "verbosity", "density", "width", "length",
                                               "imageSearchPath", "dynamicHairTesselation", "segmentLength",
                                               "obeyROI", "minROI", "maxROI"}));
    auto value = [&](char const* name) {
        return VRayMayaStandIn::Exporter::valueText(m_exporter.parameter(plugin, name), 12.0);
    };
    EXPECT_EQ(value("sampleGenerator"), "11.75,12,12.25");
    EXPECT_EQ(value("verbosity"), "2");
    EXPECT_EQ(value("width"), "0.5");
    EXPECT_EQ(value("segmentLength"), "2.5");
    EXPECT_EQ(value("imageSearchPath"), "/textures");
    EXPECT_EQ(value("dynamicHairTesselation"), "1");
    EXPECT_EQ(value("obeyROI"), "0");

    // A negative index answers the text as it is: nothing is written yet.
    EXPECT_EQ(m_exporter.parameter(plugin, "file")->getString(-1, 12.0), "");
    EXPECT_TRUE(std::filesystem::is_empty(m_folder));

    Fur const fur = render(plugin, 12, {12.0});
    // The render has made the cache by now, so the same negative index that gave an empty text
    // above gives its path. Key times are cut to whole frames in the name: 11.75 would give _11,
    // so _12 means that the first step did not name the file.
    std::string const file = m_exporter.parameter(plugin, "file")->getString(-1, 12.0);
    EXPECT_EQ(file.rfind(m_folder + "/", 0), 0u) << file;
    EXPECT_NE(file.find("_12.fur"), std::string::npos) << "the cache of the file's key frame: " << file;
    EXPECT_TRUE(holds(fur.messages, "zkQuorVRay: reading " + file));
    ASSERT_GT(fur.vertices, 0u);
    expectSameBox(fur.box, own);
    m_exporter.endExport();
}

// Each of the seven render attributes reaches its parameter with the node's
// own value, none of them the plug-in's default.
TEST_F(VRayBridge, TheSevenRenderAttributesReachTheirParameters)
{
    // One row drives both halves of the test: the command that sets the attribute, and the
    // parameter and text expected from it.
    struct Row
    {
        char const* line;
        char const* parameter;
        char const* value;
    };
    // The seven values differ from each other, so two parameters swapped by the translator would
    // show. The fractions, such as 2.25 and 0.75, are exact in binary, so their text has no
    // rounding tail.
    std::vector<Row> const rows = {
        {"setAttr zkQuorMaya1.verbosity 2", "verbosity", "2"},
        {"setAttr zkQuorMaya1.renderDensity 2.5", "density", "2.5"},
        {"setAttr zkQuorMaya1.renderWidth 0.5", "width", "0.5"},
        {"setAttr zkQuorMaya1.renderLength 0.75", "length", "0.75"},
        {"setAttr -type \"string\" zkQuorMaya1.imageSearchPath \"/textures/fur\"", "imageSearchPath", "/textures/fur"},
        {"setAttr zkQuorMaya1.vrayDynamicHairTesselation 0", "dynamicHairTesselation", "0"},
        {"setAttr zkQuorMaya1.vraySegmentLength 2.25", "segmentLength", "2.25"},
    };
    for (Row const& row : rows)
        run(row.line);
    unsigned char flags = 0;
    VRayMaya::PluginInstance* const plugin = m_exporter.exportNode("zkQuorMaya1", {1.0}, flags);
    ASSERT_NE(plugin, nullptr);
    for (Row const& row : rows)
    {
        VUtils::VRayPluginParameter* const parameter = m_exporter.parameter(plugin, row.parameter);
        ASSERT_NE(parameter, nullptr) << row.parameter;
        EXPECT_EQ(VRayMayaStandIn::Exporter::valueText(parameter, 1.0), row.value) << row.parameter;
    }
    m_exporter.endExport();
}

// A node without a graph: the plug-in reads the cache the node wrote and
// reports through the renderer's progress channel that it gave nothing.
TEST_F(VRayBridge, ANodeWithoutAGraphIsReportedByThePlugIn)
{
    unsigned char flags = 0;
    VRayMaya::PluginInstance* const plugin = m_exporter.exportNode("zkQuorMaya1", {7.0}, flags);
    ASSERT_NE(plugin, nullptr);
    Fur const fur = render(plugin, 7, {7.0});
    // Zero vertices would also come from a render that broke off early; the message tells the two
    // apart.
    EXPECT_EQ(fur.vertices, 0u);
    EXPECT_TRUE(holds(fur.messages, "zkQuorVRay: the graph gave no result, nothing is rendered"));
    m_exporter.endExport();
}

// A cache-mode node whose frame's file is missing: the plug-in reports the
// file it cannot read through the renderer's progress channel.
TEST_F(VRayBridge, AMissingCacheIsReportedByThePlugIn)
{
    // The frame replaces %04d, padded to four digits: frame 7 reads missing.0007.fur.
    std::string const pattern = m_folder + "/missing.%04d.fur";
    run("setAttr zkQuorMaya1.fileMode 1");
    run("setAttr -type \"string\" zkQuorMaya1.cacheFileName \"" + pattern + "\"");
    unsigned char flags = 0;
    VRayMaya::PluginInstance* const plugin = m_exporter.exportNode("zkQuorMaya1", {7.0}, flags);
    ASSERT_NE(plugin, nullptr);
    Fur const fur = render(plugin, 7, {7.0});
    EXPECT_EQ(fur.vertices, 0u);
    EXPECT_TRUE(holds(fur.messages, "Failed to read a valid graph from " + m_folder + "/missing.0007.fur!"));
    m_exporter.endExport();
}

// The integration may keep the parameters after the node is deleted; they
// then no longer reach it.
TEST_F(VRayBridge, ParametersOutlivingTheirNodeNoLongerCallIt)
{
    unsigned char flags = 0;
    VRayMaya::PluginInstance* const plugin = m_exporter.exportNode("zkQuorMaya1", {3.0}, flags);
    ASSERT_NE(plugin, nullptr);
    VUtils::VRayPluginParameter* const file = m_exporter.parameter(plugin, "file");
    VUtils::VRayPluginParameter* const samples = m_exporter.parameter(plugin, "sampleGenerator");
    ASSERT_TRUE(file && samples);
    run("delete zkQuorMaya1");
    EXPECT_EQ(file->getString(0, 3.0), "");
    auto* const keyed =
        static_cast<VUtils::AnimatedParameterInterface*>(samples->newInterface(VUtils::EXT_ANIMATED_PARAM));
    ASSERT_NE(keyed, nullptr);
    keyed->createKeyFrame(4.0, 0);
    // A time of 1e30 lies after every step, so the list must end empty, the exported step 3.0
    // included.
    keyed->clearKeyFrames(1e30, 0);
    EXPECT_EQ(samples->getFloatList(0.0).count(), 0);
}

// The key-frame protocol of the two parameters.
TEST_F(VRayBridge, KeyFramesAddStepsAndClearingDropsEarlierOnes)
{
    unsigned char flags = 0;
    // Exported without times, so the list starts empty and holds just what the test adds.
    VRayMaya::PluginInstance* const plugin = m_exporter.exportNode("zkQuorMaya1", {}, flags);
    ASSERT_NE(plugin, nullptr);
    VUtils::VRayPluginParameter* const samples = m_exporter.parameter(plugin, "sampleGenerator");
    auto* const keyed =
        static_cast<VUtils::AnimatedParameterInterface*>(samples->newInterface(VUtils::EXT_ANIMATED_PARAM));
    for (double t : {9.5, 10.0, 10.5})
        keyed->createKeyFrame(t, 0);
    // A key with 1 as its second argument is not taken in: the list still ends at 10.5.
    keyed->createKeyFrame(11.0, 1);
    EXPECT_EQ(VRayMayaStandIn::Exporter::valueText(samples, 0.0), "9.5,10,10.5");
    // The limit itself survives: of 9.5, 10 and 10.5, only 9.5 lies before 10 and goes.
    keyed->clearKeyFrames(10.0, 0);
    EXPECT_EQ(VRayMayaStandIn::Exporter::valueText(samples, 0.0), "10,10.5");
    keyed->clearKeyFrames(1e30, 0);
    EXPECT_EQ(VRayMayaStandIn::Exporter::valueText(samples, 0.0), "");

    VUtils::VRayPluginParameter* const file = m_exporter.parameter(plugin, "file");
    auto* const fileKeys = static_cast<VUtils::AnimatedParameterInterface*>(file->newInterface(VUtils::EXT_ANIMATED_PARAM));
    EXPECT_EQ(fileKeys->numKeyframesPerFrame(), 1);
    // Rounding down would give -1 here, and rounding to nearest would give 11 for the 10.75 below.
    fileKeys->createKeyFrame(-0.5, 0);
    EXPECT_NE(file->getString(0, 0.0).find("_0.fur"), std::string::npos) << "truncated toward zero";
    fileKeys->createKeyFrame(10.75, 0);
    // The text is asked for at time 0.0, yet the name carries 10: the latest key frame decides it,
    // not the time passed in.
    EXPECT_NE(file->getString(0, 0.0).find("_10.fur"), std::string::npos);
}

} // namespace
