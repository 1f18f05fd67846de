// The Arnold integration's extension: loaded through the integration's
// stand-in, it translates a zkQuorMaya node into a zkQuorArnold procedural
// node that the procedural library then loads and evaluates.
#include <dlfcn.h>

#include <algorithm>
#include <cfloat>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Imath/ImathBox.h>

#include <maya/MAnimControl.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MGlobal.h>
#include <maya/MSelectionList.h>
#include <maya/MTime.h>

#include "ai.h"
#include "ai_standin.h"
#include "bridge_scene.h"
#include "mtoa_standin.h"
#include "zkQuorMayaExportInterface.h"

namespace
{

// The procedural's methods, as the renderer finds them in its node library.
AtProceduralNodeMethods const* g_procedural = nullptr;
// The handle is kept but not closed here, because g_procedural points at a method table inside
// this library and would dangle once the library was unloaded.
void* g_proceduralLibrary = nullptr;
// Made once in SetUpTestSuite and shared by the tests of the suite. It stays null when an earlier
// assertion there fails, which is why SetUp checks it again.
MtoaStandIn::LoadedExtension* g_extension = nullptr;

// What one run of the procedural produced, added up over its child nodes. When initialised is
// false the counts stay zero and the box stays empty, so a caller looks at that flag before it
// trusts the rest.
struct Fur
{
    bool initialised = false;
    std::size_t curves = 0;
    std::size_t points = 0;
    Imath::Box3f box;
};

// Runs the procedural on its node as the renderer does.
Fur render(AtNode* node)
{
    Fur fur;
    void* data = nullptr;
    // The procedural hands its own state back through data, and the calls below pass it on
    // unchanged. When it returns zero the function leaves at once, without asking for children and
    // without the cleanup call.
    fur.initialised = g_procedural->ProceduralInit(node, &data) != 0;
    if (!fur.initialised)
        return fur;
    int const children = g_procedural->ProceduralNumNodes(node, data);
    for (int i = 0; i < children; ++i)
    {
        // Children that are not curves are passed over, so the totals speak of the fur alone even
        // if the procedural returns other kinds of node.
        AtNode const* const child = g_procedural->ProceduralGetNode(node, data, i);
        if (!child || std::string(AiNodeEntryGetName(AiNodeGetNodeEntry(child))) != "curves")
            continue;
        AtArray const* const points = AiNodeGetArray(child, AtString("points"));
        AtArray const* const counts = AiNodeGetArray(child, AtString("num_points"));
        // The child counts as one curve, and num_points then adds the others: with five entries
        // the total grows by 1 + 4 = 5. A child without that array stays a single curve.
        ++fur.curves;
        fur.curves += counts ? AiArrayGetNumElements(counts) - 1 : 0;
        // The number of elements leaves out the motion keys, so the loop below reads the points of
        // the first key. That is enough for the box here, because the test that compares it does
        // not move the plane between the motion steps.
        std::uint32_t const n = points ? AiArrayGetNumElements(points) : 0;
        fur.points += n;
        for (std::uint32_t p = 0; p < n; ++p)
        {
            AtVector const v = AiArrayGetVec(points, p);
            fur.box.extendBy(Imath::V3f(v.x, v.y, v.z));
        }
    }
    g_procedural->ProceduralCleanup(node, data);
    return fur;
}

// Searches for a part of a message, not the whole of it, among the messages gathered since the
// last clearMessages. A test therefore has to clear them before the action whose message it wants
// to prove.
bool said(char const* text)
{
    for (AiStandIn::Message const& message : AiStandIn::messages())
        if (message.text.find(text) != std::string::npos)
            return true;
    return false;
}

// The suite loads the procedural library and the extension once, while each test gets a new scene,
// an empty message list and a universe of its own. Tests export a node through a
// MtoaStandIn::Session and may then pass the result to render, which goes through the method table
// found here.
class MtoaBridge : public BridgeScene
{
protected:
    static void SetUpTestSuite()
    {
        BridgeScene::SetUpTestSuite();
        AiStandIn::echoMessages(false);
        // RTLD_NOW makes an unresolved symbol fail here with a readable error instead of in the
        // middle of a render. RTLD_LOCAL keeps the library's names out of the lookups of modules
        // loaded later, such as the extension below.
        g_proceduralLibrary = dlopen(QUOR_ARNOLD_PROCEDURAL, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(g_proceduralLibrary, nullptr) << dlerror();
        auto const loader = reinterpret_cast<AtNodeLoader>(dlsym(g_proceduralLibrary, "NodeLoader"));
        ASSERT_NE(loader, nullptr);
        ASSERT_GT(AiStandIn::registerNodeLibrary(loader), 0);
        // The method table can be looked up only after the loader has been registered, since the
        // record is found by node name among the registered libraries.
        AtNodeLib const* const record = AiStandIn::nodeLibraryRecord("zkQuorArnold");
        ASSERT_NE(record, nullptr);
        g_procedural = static_cast<AtProceduralNodeMethods const*>(record->methods->dmethods);
        g_extension = new MtoaStandIn::LoadedExtension(QUOR_MTOA_EXTENSION);
        ASSERT_TRUE(g_extension->loaded()) << g_extension->error();
        g_extension->initializeNodeTypes();
    }

    static void TearDownTestSuite()
    {
        // The extension goes before the base class takes down what it set up first, the reverse of
        // the order in SetUpTestSuite.
        delete g_extension;
        g_extension = nullptr;
        BridgeScene::TearDownTestSuite();
    }

    void SetUp() override
    {
        BridgeScene::SetUp();
        ASSERT_NE(g_extension, nullptr);
        AiStandIn::clearMessages();
        m_universe = AiUniverse();
    }

    void TearDown() override { AiUniverseDestroy(m_universe); }

    AtUniverse* m_universe = nullptr;
};

// Returns the values of all motion keys in one row and reports the number of keys through the
// reference. A missing array gives no values and zero keys. The array samples with three times is
// one element with three keys, so 1 * 3 = 3 values are read.
std::vector<float> arrayOf(AtNode const* node, char const* name, std::uint8_t& keys)
{
    std::vector<float> values;
    AtArray const* const array = AiNodeGetArray(node, AtString(name));
    keys = array ? AiArrayGetNumKeys(array) : 0;
    std::uint32_t const n = array ? AiArrayGetNumElements(array) * keys : 0;
    for (std::uint32_t i = 0; i < n; ++i)
        values.push_back(AiArrayGetFlt(array, i));
    return values;
}

TEST_F(MtoaBridge, RegistersItsTranslatorAndTheArnoldAttributesOfTheNodeType)
{
    CExtension const& extension = g_extension->extension();
    ASSERT_EQ(extension.required(), std::vector<std::string>{"zkQuorMaya"});
    ASSERT_EQ(extension.translators().size(), 1u);
    EXPECT_EQ(extension.translators()[0].mayaType, "zkQuorMaya");
    EXPECT_EQ(extension.translators()[0].name, "zkQuorArnoldMaya");
    // The list may hold more attributes than the ones named below and in any order, so each name
    // is searched for by itself.
    std::vector<std::string> const made = MtoaStandIn::madeAttributes();
    for (char const* name : {"zkQuorMaya.aiMinPixelWidth", "zkQuorMaya.aiMode", "zkQuorMaya.aiDispMap",
                             "zkQuorMaya.aiDispHeight", "zkQuorMaya.aiDispPadding", "zkQuorMaya.aiDispZeroValue",
                             "zkQuorMaya.aiDispAutobump"})
        EXPECT_NE(std::find(made.begin(), made.end(), name), made.end()) << name;
}

// The node's render settings, its motion steps and its per-frame cache reach
// the procedural, which grows the same fur as the node's own evaluation.
TEST_F(MtoaBridge, TheProceduralNodeGrowsTheNodesFurFromItsFrameCache)
{
    growFur();
    for (char const* line : {"setAttr zkQuorMaya1.renderWidth 0.5", "setAttr zkQuorMaya1.verbosity 2",
                             "setAttr -type \"string\" zkQuorMaya1.imageSearchPath \"/textures\""})
        run(line);
    // The box is taken at frame 12, the frame the export below must arrive at. growFur raised the
    // flat plane to y = 3, so a top above 3.5 shows that there is fur and not just the plane in
    // the box.
    MAnimControl::setCurrentTime(MTime(12.0, MTime::uiUnit()));
    Imath::Box3f const own = nodeBox();
    ASSERT_GT(own.max.y, 3.5f) << "the fur grows above the raised plane";

    MtoaStandIn::Session session(g_extension->extension(), m_universe);
    // The export frame is fractional on purpose: 12.9 has to become frame 12, where rounding would
    // give 13. The three motion steps are passed separately and must reach the samples array
    // unchanged.
    AtNode* const node = session.exportNode("zkQuorMaya1", 12.9, {11.75, 12.0, 12.25});
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(std::string(AiNodeEntryGetName(AiNodeGetNodeEntry(node))), "zkQuorArnold");
    EXPECT_TRUE(said("[zkQuorArnoldMaya] Exporting zkQuorMaya1"));

    EXPECT_EQ(AiNodeGetInt(node, AtString("frame")), 12);
    EXPECT_EQ(AiNodeGetInt(node, AtString("verbosity")), 2);
    EXPECT_FLOAT_EQ(AiNodeGetFlt(node, AtString("density")), 1.0f);
    EXPECT_FLOAT_EQ(AiNodeGetFlt(node, AtString("width")), 0.5f);
    EXPECT_FLOAT_EQ(AiNodeGetFlt(node, AtString("length")), 1.0f);
    EXPECT_STREQ(AiNodeGetStr(node, AtString("imageSearchPath")).c_str(), "/textures");
    EXPECT_EQ(AiStandIn::userDeclaration(node, "min_pixel_width"), "constant FLOAT");
    EXPECT_EQ(AiStandIn::userDeclaration(node, "mode"), "constant INT");
    std::uint8_t keys = 0;
    EXPECT_EQ(arrayOf(node, "samples", keys), (std::vector<float>{11.75f, 12.0f, 12.25f}));
    EXPECT_EQ(keys, 3);
    EXPECT_TRUE(arrayOf(node, "regionOfInterest", keys).empty()) << "the node does not obey a region";
    // One matrix at the export and one at every further motion step.
    auto const* const dag = dynamic_cast<CDagTranslator const*>(session.translator());
    ASSERT_NE(dag, nullptr);
    EXPECT_EQ(dag->exportedMatrices().size(), 3u);

    std::string const file = AiNodeGetStr(node, AtString("filename")).c_str();
    // SetUp pointed QUOR_TMP at m_folder, so the cache must lie below it. Searching backwards from
    // position 0 can match only at the start, which makes this a test of the prefix.
    EXPECT_EQ(file.rfind(m_folder + "/", 0), 0u) << file;
    ASSERT_TRUE(std::filesystem::is_regular_file(file)) << file;
    // The steps are forgotten once the cache is written.
    auto* const shape = dynamic_cast<ZK::QuorMayaExportInterface*>(
        MFnDependencyNode(session.translator()->GetMayaObject()).userNode());
    ASSERT_NE(shape, nullptr);
    std::vector<double> steps;
    shape->EIgetSampleTimes(steps);
    EXPECT_TRUE(steps.empty());

    // The session is still open while the procedural reads the node. From here on the fur comes
    // from the cache file, so an equal box shows that the graph and its settings survived the way
    // through it.
    Fur const fur = render(node);
    ASSERT_TRUE(fur.initialised);
    EXPECT_TRUE(said("[zkQuorArnold] Reading " ));
    EXPECT_GT(fur.curves, 0u);
    expectSameBox(fur.box, own);
    EXPECT_EQ(AiStandIn::errorCount(), 0);
}

TEST_F(MtoaBridge, ARegionOfInterestTheNodeObeysIsHandedOnAsSixCorners)
{
    growFur();
    for (char const* line : {"setAttr zkQuorMaya1.renderObeyRegionOfInterest 1", "createNode transform -n region",
                             "addAttr -ln center -at double3 region", "addAttr -ln size -at double3 region",
                             "setAttr region.center 1 2 3", "setAttr region.size 2 4 6",
                             "connectAttr region.message zkQuorMaya1.regionOfInterest"})
        run(line);
    // No motion steps are given, so the region must arrive with a single key. The frame of -0.5
    // becomes 0, which shows that the fraction is cut off towards zero; rounding down would give
    // -1.
    MtoaStandIn::Session session(g_extension->extension(), m_universe);
    AtNode* const node = session.exportNode("zkQuorMaya1", -0.5, {});
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(AiNodeGetInt(node, AtString("frame")), 0);
    std::uint8_t keys = 0;
    // The corners are the centre less and plus half the size: 1 - 1, 2 - 2, 3 - 3 for the lower
    // one and 1 + 1, 2 + 2, 3 + 3 for the upper one.
    EXPECT_EQ(arrayOf(node, "regionOfInterest", keys), (std::vector<float>{0, 0, 0, 2, 4, 6}));
    EXPECT_EQ(keys, 1);
}

// A node without a graph, a node in cache mode without a file, a cache
// pattern whose frame is missing and a file that is no cache: the translator warns on the renderer's channel
// where it can tell, the procedural reports the file it cannot read, and
// nothing crashes.
TEST_F(MtoaBridge, AMissingOrUnreadableCacheIsReportedThroughTheRenderersMessages)
{
    // The lines change the one node of the scene and are not undone, so a case builds on those
    // before it. The last case relies on the fileMode set earlier, and a new case has to fit into
    // that order. A null warning means that no particular text is looked for.
    struct Case
    {
        char const* what;
        std::vector<std::string> lines;
        char const* warning;
    };
    // The frame number is filled in with four digits, so the export at frame 7 looks for
    // missing.0007.fur, the name the warning must carry.
    std::string const pattern = m_folder + "/missing.%04d.fur";
    std::vector<Case> const cases = {
        {"no graph", {}, "gave no result, nothing is rendered"},
        {"no cache file", {"setAttr zkQuorMaya1.fileMode 1"}, "has neither a graph nor a cache file to render"},
        {"missing cache", {"setAttr zkQuorMaya1.fileMode 1", "setAttr -type \"string\" zkQuorMaya1.cacheFileName \"" + pattern + "\""},
         "missing.0007.fur for frame 7 does not exist"},
        {"not a cache", {"setAttr -type \"string\" zkQuorMaya1.cacheFileName \"" + m_folder + "/broken.fur\""}, nullptr},
    };
    std::ofstream(m_folder + "/broken.fur") << "not a cache";
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (std::string const& line : c.lines)
            run(line);
        // Cleared after the settings and before the export, so that neither a warning nor an error
        // of the previous case can satisfy the checks of this one.
        AiStandIn::clearMessages();
        MtoaStandIn::Session session(g_extension->extension(), m_universe);
        AtNode* const node = session.exportNode("zkQuorMaya1", 7.0, {});
        ASSERT_NE(node, nullptr);
        Fur const fur = render(node);
        if (c.warning)
        {
            EXPECT_TRUE(said(c.warning));
        }
        // Either outcome is accepted: the procedural may refuse to initialise, or it may
        // initialise and return no curves.
        EXPECT_FALSE(fur.initialised && fur.curves > 0);
        EXPECT_GT(AiStandIn::errorCount(), 0) << "the procedural reports the file it cannot read";
    }
}

// The node bumps its update counter whenever it re-evaluates: that is no
// change the render needs to hear of.
TEST_F(MtoaBridge, ChangesOfTheUpdateCounterAreIgnored)
{
    MtoaStandIn::Session session(g_extension->extension(), m_universe);
    // The export comes first because the translator and the Maya object it stands for are taken
    // from the session afterwards.
    ASSERT_NE(session.exportNode("zkQuorMaya1", 1.0, {}), nullptr);
    CNodeTranslator* const translator = session.translator();
    MObject node = translator->GetMayaObject();
    MFnDependencyNode const fn(node);
    MPlug update = fn.findPlug("update", true);
    translator->NodeChanged(node, update);
    EXPECT_EQ(translator->updateMode(), 0);
    EXPECT_EQ(translator->baseChanges(), 0);
    // The counterpart of the check above: a change of renderDensity must get through, or a
    // translator that ignored all changes would pass as well.
    MPlug density = fn.findPlug("renderDensity", true);
    translator->NodeChanged(node, density);
    EXPECT_EQ(translator->updateMode(), 1);
    EXPECT_EQ(translator->baseChanges(), 1);
}

} // namespace
