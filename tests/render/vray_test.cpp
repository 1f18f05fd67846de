// The V-Ray plug-in: its descriptors and parameters, the frame flow (the
// cache of each frame loaded at frame start, dropped at frame end), the
// renderer plug-ins it makes of hand-made results and of the example cache,
// its errors through the log, and the built library run by quorRenderVRay.
#include "zkQuorVRay.h"
#include "zkQuorVRayGeometry.h"

#include "render_test_support.h"

#include <vray_standin.h>
#include <vrayplugins.h>

#include "execution/zkQuorGraphExecution.h"
#include "geometry/zkAttribute.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "graph/zkQuorGraphStatistics.h"
#include "strands/zkQuorData.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

// Declared here so that the tests can call the library's entry point directly; only the driver
// tests at the end go through a separate program.
VRAY_EXPORT VUtils::LibDesc* getLibDesc();

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using V3 = Imath::V3f;
namespace AT = ZK::AttributeTypes;

namespace
{

using RenderTest::put;

VUtils::PluginDesc* pluginDesc()
{
    VUtils::PluginDesc* found = nullptr;
    // The lambda captures nothing and hands its result back through the void pointer. Each call
    // overwrites found, so it ends as the last descriptor, or null if there is none;
    // DescriptorsAndParameters checks that there is exactly one.
    getLibDesc()->enumPluginDescs([](VUtils::PluginDesc* desc, void* out) { *static_cast<VUtils::PluginDesc**>(out) = desc; },
                                  &found);
    return found;
}

// A zkQuorVRay plug-in made through its descriptor, with a renderer.
struct Plugin
{
    explicit Plugin(bool withProgress = true, bool withManager = true) : renderer(withProgress, withManager)
    {
        base = pluginDesc()->newPlugin(nullptr);
        // base stays the pointer that newPlugin gave, since deletePlugin takes that one back.
        // plugin is the same object seen as a zkQuorVRay, for the calls the tests make on it.
        plugin = dynamic_cast<zkQuorVRay*>(static_cast<VUtils::VRayStaticGeomSource*>(base));
        plugin->preRenderBegin(&renderer);
    }
    // The destructor body runs before the members are destroyed, so the renderer is still alive
    // while the plug-in is deleted.
    ~Plugin() { pluginDesc()->deletePlugin(base); }

    // A refused name or value fails the test here, so a misspelt parameter cannot pass as one left
    // at its default.
    void set(char const* name, std::string const& value) { EXPECT_TRUE(plugin->paramList().setValueText(name, value)); }

    // Frame start at a frame; what the log wrote meanwhile is kept.
    void frameBegin(int frame)
    {
        renderer.setFrame(frame);
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        plugin->frameBegin(&renderer);
        // Reading a capture also ends it. gtest allows one capture per stream at a time, so both
        // must be read before the next frameBegin.
        messages = ::testing::internal::GetCapturedStdout();
        errors = ::testing::internal::GetCapturedStderr();
    }

    VRayStandIn::Renderer renderer;
    VUtils::PluginBase* base = nullptr;
    zkQuorVRay* plugin = nullptr;
    std::string messages;
    std::string errors;
};

TEST(VRay, DescriptorsAndParameters)
{
    VUtils::LibDesc* lib = getLibDesc();
    EXPECT_STREQ(lib->getName(), "zkQuorVRay");
    EXPECT_EQ(lib->getAPIMajorVersion(), 7);
    EXPECT_EQ(lib->getPlugin(), nullptr);
    int calls = 0;
    // The return value and the number of calls are checked separately: the enumeration must report
    // one descriptor and also pass exactly one to the callback.
    EXPECT_EQ(lib->enumPluginDescs([](VUtils::PluginDesc*, void* n) { ++*static_cast<int*>(n); }, &calls), 1);
    EXPECT_EQ(calls, 1);

    VUtils::PluginDesc* desc = pluginDesc();
    EXPECT_EQ(desc->getPluginID(), 0x0BC74F25);
    EXPECT_STREQ(desc->getName(), "zkQuorVRay");
    EXPECT_STREQ(desc->getDescription(), lib->getText());
    EXPECT_EQ(desc->getDeprecation(), nullptr);
    EXPECT_EQ(desc->getAliases(), nullptr);
    EXPECT_TRUE(desc->supportsInterface(0x7776FFFF));
    EXPECT_TRUE(desc->supportsInterface(0x77770003));
    // The descriptor does not announce this interface, although the plug-in itself hands it out
    // further down. The two answers are checked apart, so a change to one need not show in the
    // other.
    EXPECT_FALSE(desc->supportsInterface(0x77C07203));
    // Deleting null has to do nothing; there is no result to check, only that the test goes on.
    desc->deletePlugin(nullptr);

    Plugin p;
    EXPECT_NE(dynamic_cast<VUtils::VRaySceneModifierInterface*>(p.plugin->newInterface(0x77C07203)), nullptr);
    EXPECT_NE(dynamic_cast<VUtils::StaticGeomSourceInterface*>(p.plugin->newInterface(0x77770003)), nullptr);
    // An interface must lead back to the very pointer that newPlugin returned.
    EXPECT_EQ(p.plugin->newInterface(0x77C07203)->getPlugin(), p.base);
    std::vector<std::string> names;
    for (auto const& entry : p.plugin->paramList().desc().entries)
        names.push_back(entry.name);
    // ElementsAre checks the order as well as the names, so a new parameter has to be added at its
    // place in this list too.
    EXPECT_THAT(names, ElementsAre("density", "length", "width", "sampleGenerator", "verbosity", "file",
                                   "imageSearchPath", "dynamicHairTesselation", "segmentLength", "obeyROI", "minROI",
                                   "maxROI"));
    auto const* segment = p.plugin->paramList().desc().find("segmentLength");
    // The label is compared letter by letter, so the text here and the one in the descriptor can
    // only change together.
    EXPECT_EQ(segment->uiText, "Segement Length");
    EXPECT_EQ(segment->floatDefault, 4.0f);
    EXPECT_EQ(p.plugin->paramList().desc().find("sampleGenerator")->count, 0);
}

class VRayFrames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cache = RenderTest::exampleCache();
        ASSERT_FALSE(cache.empty());
        // The folder name holds a space on purpose: the first test below writes it as %SPACE% in
        // the file parameter.
        folder = RenderTest::scratch("vray frames/a b");
        // The scratch folder may still hold the copy of an earlier test; without
        // overwrite_existing the copy would throw.
        std::filesystem::copy_file(cache, folder / "fur.0007.fur", std::filesystem::copy_options::overwrite_existing);
    }
    std::string cache;
    std::filesystem::path folder;
};

TEST_F(VRayFrames, TheCacheOfEachFrameIsLoadedAtFrameStartAndDroppedAtFrameEnd)
{
    Plugin p;
    std::string pattern = (folder / "fur.%04d.fur").string();
    // %SPACE% stands for a space in the parameter, next to the %04d of the frame number. The path
    // expected below has a real space again.
    pattern.replace(pattern.find("a b"), 3, "a%SPACE%b");
    p.set("file", pattern);
    p.set("density", "0.5");
    // These two settings are numbers rather than plain switches: 3 is expected to turn the region
    // of interest on and 2 to leave dynamic tessellation off, while PatternsAndSettings expects 0
    // to be off and 1 on.
    p.set("obeyROI", "3");
    p.set("dynamicHairTesselation", "2");
    p.set("minROI", "1,2,3");
    p.set("maxROI", "4,5,6");
    p.frameBegin(7);
    // Frame 7 through %04d gives 0007, the name under which SetUp placed the copy.
    EXPECT_EQ(p.plugin->cachePath(), (folder / "fur.0007.fur").string());
    ASSERT_NE(p.plugin->graph(), nullptr) << p.errors;
    auto const* context = dynamic_cast<zkQuorVRayContext const*>(p.plugin->context().get());
    // An assertion, as the lines below use the pointer.
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->density, 0.5f);
    EXPECT_TRUE(context->outputUVW);
    EXPECT_TRUE(context->useRegionOfInterest);
    EXPECT_FALSE(context->dynamicHairTesselation);
    EXPECT_EQ(context->regionOfInterest.min, V3(1, 2, 3));
    EXPECT_THAT(p.renderer.progressMessages().back(), HasSubstr("zkQuorVRay: reading " + p.plugin->cachePath()));

    VUtils::NewInstanceParameters parameters;
    // Made while the graph is held and deleted only after frameEnd: dropping the frame's graph
    // must leave an existing instance fit to be deleted, while a new one is refused.
    VUtils::VRayStaticGeometry* instance = p.plugin->newInstance(parameters);
    ASSERT_NE(instance, nullptr);
    p.plugin->frameEnd(&p.renderer);
    EXPECT_EQ(p.plugin->graph(), nullptr);
    EXPECT_EQ(p.plugin->newInstance(parameters), nullptr);
    p.plugin->deleteInstance(instance);
    p.plugin->frameEnd(&p.renderer);   // nothing held: nothing to do

    // Another frame of the same pattern names no file.
    p.frameBegin(8);
    EXPECT_EQ(p.plugin->graph(), nullptr);
    EXPECT_THAT(p.errors, HasSubstr("Failed to read a valid graph from " + (folder / "fur.0008.fur").string() + "!"));
}

TEST_F(VRayFrames, PatternsAndSettings)
{
    struct Row
    {
        std::string file;
        int frame;
        std::string path;   // empty: nothing loaded
        char const* error;
    };
    std::string const plain = (folder / "fur.0007.fur").string();
    // A plain path ignores the frame number, so frame 3 still reads the file of frame 7. With a
    // second placeholder at the end, the path expected is still fur.0007.fur. A placeholder that
    // cannot take a number is refused, with its own message, before any file is read.
    std::vector<Row> const rows = {
        {plain, 3, plain, ""},
        {(folder / "fur.%04d.fur%d").string(), 7, plain, ""},
        {(folder / "fur.%04d.%q.fur").string(), 7, "", "cannot put frame 7 into the file name"},
        {(folder / "damaged.fur").string(), 1, "", "Failed to read a valid graph from"},
    };
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the loop reads the file.
    std::ofstream(folder / "damaged.fur") << "not a cache";
    for (Row const& row : rows)
    {
        // A new plug-in for each row, so that no graph or setting carries over. It has no progress
        // callback, which sends the reading notice to the log.
        Plugin p(false);
        p.set("file", row.file);
        p.set("obeyROI", "0");
        p.set("dynamicHairTesselation", "1");
        p.frameBegin(row.frame);
        if (row.path.empty())
        {
            EXPECT_EQ(p.plugin->graph(), nullptr) << row.file;
            EXPECT_THAT(p.errors, HasSubstr(row.error)) << row.file;
            VUtils::NewInstanceParameters parameters;
            EXPECT_EQ(p.plugin->newInstance(parameters), nullptr);
            continue;
        }
        EXPECT_EQ(p.plugin->cachePath(), row.path) << row.file;
        ASSERT_NE(p.plugin->graph(), nullptr) << p.errors;
        // Without a progress callback the notice goes to the log.
        EXPECT_THAT(p.messages, HasSubstr("Quor VRay"));
        EXPECT_THAT(p.messages, HasSubstr("zkQuorVRay: reading " + row.path));
        auto const* context = dynamic_cast<zkQuorVRayContext const*>(p.plugin->context().get());
        EXPECT_FALSE(context->useRegionOfInterest);
        EXPECT_TRUE(context->dynamicHairTesselation);
    }

    // Nothing to read is said, not rendered in silence.
    Plugin empty;
    empty.frameBegin(1);
    EXPECT_EQ(empty.plugin->graph(), nullptr);
    EXPECT_THAT(empty.errors, HasSubstr("zkQuorVRay: no cache file given (file); nothing is rendered for this frame"));

    // Here the renderer has no plug-in manager. The cache is still read, but no instance can be
    // made, as there is nothing to create its plug-ins with.
    Plugin noManager(true, false);
    noManager.set("file", plain);
    noManager.frameBegin(1);
    ASSERT_NE(noManager.plugin->graph(), nullptr);
    VUtils::NewInstanceParameters parameters;
    EXPECT_EQ(noManager.plugin->newInstance(parameters), nullptr);
}

// Hand-made results turned into renderer plug-ins.
class VRayGeometry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The manager is asked for through the renderer's interface lookup, and the same renderer
        // records the plug-ins created, which the tests then count.
        auto const manager = dynamic_cast<VUtils::PluginManagerInterface*>(
            renderer.newInterface(VUtils::EXT_PLUGIN_MANAGER));
        // The parameters point at the fixture's own string table and attributes, so a test can
        // still add a user attribute after SetUp, as the one for shine does.
        parameters.stringManager = &strings;
        parameters.userAttributes = &userAttributes;
        geometry = std::make_unique<zkQuorVRayStaticGeometry>(parameters, nullptr, context,
                                                              manager->getPluginManager());
    }

    // The object joins result straight away and is returned for the test to fill, so attributes
    // put on it later are seen by the calls under test.
    std::shared_ptr<ZK::GeoObject> add(std::string const& name, ZK::GeometryType type)
    {
        auto object = std::make_shared<ZK::GeoObject>(name, type);
        result->addObject(object);
        return object;
    }

    // A unit square as one face of 4 vertices, with normals along z. Cut into triangles it has 6
    // corners, the number the mesh test counts on.
    std::shared_ptr<ZK::GeoObject> quad(std::string const& name)
    {
        auto mesh = add(name, ZK::GeometryType::Mesh);
        put(*mesh, "P", AT::Vertex, std::vector<V3>{V3(0, 0, 0), V3(1, 0, 0), V3(1, 1, 0), V3(0, 1, 0)});
        put(*mesh, "N", AT::Vertex, std::vector<V3>(4, V3(0, 0, 1)));
        put(*mesh, "numFaceVertices", AT::Face, std::vector<int>{4});
        put(*mesh, "vertexId", AT::FaceVarying, std::vector<int>{0, 1, 2, 3});
        return mesh;
    }

    VRayStandIn::Renderer renderer;
    VUtils::StringManager strings;
    VUtils::VRayUserAttributes userAttributes;
    VUtils::NewInstanceParameters parameters;
    std::shared_ptr<zkQuorVRayContext> context = std::make_shared<zkQuorVRayContext>();
    std::shared_ptr<zkQuorData> result = std::make_shared<zkQuorData>();
    // Declared last and so destroyed first, while the renderer, the strings and the attributes it
    // was given are still alive.
    std::unique_ptr<zkQuorVRayStaticGeometry> geometry;
};

TEST(VRayTransforms, TheParentAppliesAfterTheObjectsOwnMatrix)
{
    // Parent: a quarter turn about z, then up by 10; object: along x by 1,
    // scaled by 2.
    VUtils::Transform parent;
    // f[0] and f[1] hold where the x and y axes go: x turns into y, and y into minus x.
    parent.m.f[0] = VUtils::Vector(0, 1, 0);
    parent.m.f[1] = VUtils::Vector(-1, 0, 0);
    parent.offs = VUtils::Vector(0, 0, 10);
    Imath::M44f own;
    own.setScale(V3(2, 2, 2));
    // setScale writes the whole matrix, so the translation has to be set after it. Imath keeps the
    // translation in the fourth row, and there it is not scaled.
    own[3][0] = 1.0f;
    VUtils::Transform const t = zkQuorVRayCompose(parent, own);
    // The point (1, 0, 0): scaled to 2, moved to 3, turned to (0, 3), up by 10.
    VUtils::Vector const p(t.m.f[0].x + t.offs.x, t.m.f[0].y + t.offs.y, t.m.f[0].z + t.offs.z);
    EXPECT_FLOAT_EQ(p.x, 0.0f);
    EXPECT_FLOAT_EQ(p.y, 3.0f);
    EXPECT_FLOAT_EQ(p.z, 10.0f);
}

TEST_F(VRayGeometry, FibresBecomeHair)
{
    auto fibres = add("hair", ZK::GeometryType::Fibres);
    // Seven points for strands of 3 and 4 vertices, each the same, so that any entry of the vertex
    // list can stand for the rest.
    put(*fibres, "P", AT::Vertex, std::vector<V3>(7, V3(1, 2, 3)));
    put(*fibres, "numVertices", AT::Uniform, std::vector<int>{3, 4});
    put(*fibres, "clump", AT::Uniform, std::vector<float>{5, 6});
    put(*fibres, "s", AT::Uniform, std::vector<float>{0.1f, 0.2f});
    result->mapAttribute(ZK::GeometryType::Fibres, "clump", "clump");
    result->mapAttribute(ZK::GeometryType::Fibres, "s", "s");
    auto child = std::dynamic_pointer_cast<zkQuorVRayHairInstance>(
        geometry->generateInstanceGeometry(&renderer, fibres, result));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(renderer.pluginType(child->plugin), "GeomMayaHair");
    EXPECT_EQ(child->plugin->getParameter("colors"), nullptr);
    VUtils::FloatRefList const widths = child->widths->getFloatList(0.0);
    // No width was put on the fibres, so each of the 7 points gets the same default. This list is
    // made for the plug-in and owned by it, whereas the vertices are handed over without a copy of
    // their own.
    ASSERT_EQ(widths.count(), 7);
    EXPECT_EQ(widths[6], 0.05f);
    EXPECT_TRUE(widths.owned());
    VUtils::VectorRefList const vertices = child->vertices->getVectorList(0.0);
    EXPECT_FALSE(vertices.owned());
    EXPECT_EQ(vertices[6].z, 3.0f);
    ASSERT_EQ(child->mapChannels.keyframes.size(), 1u);
    // Two attributes are mapped but only clump becomes a channel; s is expected to be left out.
    ASSERT_EQ(child->mapChannels.keyframes[0].channels.size(), 1u);
    auto const& channel = child->mapChannels.keyframes[0].channels[0];
    EXPECT_EQ(channel.index, 1);
    EXPECT_EQ(channel.name, "clump");
    EXPECT_THAT(channel.counts, ElementsAre(1, 1));
    // Strand 1 has the clump value 6. A float fills the components of the channel's vector, so y
    // is as good a place to look as x.
    EXPECT_EQ(channel.verts[1].y, 6.0f);
    // The order matters: the plug-in is created first and its frame begun after that, with nothing
    // else in between.
    EXPECT_THAT(renderer.events(), ElementsAre(HasSubstr("create GeomMayaHair"), HasSubstr("frameBegin")));

    // Now 3 + 5 = 8 vertices are claimed for 7 points. The strands would run past the end of the
    // points, so no instance is expected, and the reason goes to the log.
    put(*fibres, "numVertices", AT::Uniform, std::vector<int>{3, 5});
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(geometry->generateInstanceGeometry(&renderer, fibres, result), nullptr);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("do not add up to its points"));
}

TEST_F(VRayGeometry, MeshesBecomeStaticMeshesWithUvwChannel)
{
    auto mesh = quad("skin");
    put(*mesh, "heat", AT::Vertex, std::vector<float>{1, 2, 3, 4});
    result->mapAttribute(ZK::GeometryType::Mesh, "heat", "heat");
    auto child = std::dynamic_pointer_cast<zkQuorVRayMeshInstance>(
        geometry->generateInstanceGeometry(&renderer, mesh, result));
    ASSERT_NE(child, nullptr);
    // One quad makes two triangles, so 6 vertex indices; the normals are per vertex and use the
    // same ones.
    EXPECT_EQ(child->faces.ints.size(), 6u);
    EXPECT_EQ(child->faceNormals.ints, child->faces.ints);
    ASSERT_EQ(child->mapChannels.channels.size(), 2u);
    auto const& uvw = child->mapChannels.channels[0];
    // The texture channel gives each triangle corner an entry of its own, numbered straight
    // through, instead of sharing entries by vertex.
    EXPECT_THAT(uvw.faces, ElementsAre(0, 1, 2, 3, 4, 5));
    ASSERT_EQ(uvw.verts.size(), 6u);
    EXPECT_TRUE(std::all_of(uvw.verts.begin(), uvw.verts.end(), [](VUtils::Vector const& v) { return v.z == 0.0f; }));
    EXPECT_THAT(child->mapChannelNames.strings, ElementsAre("uvw_channel", "heat"));
    auto const& heat = child->mapChannels.channels[1];
    EXPECT_EQ(heat.index, 1);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(heat.verts[i].x, float(child->faces.ints[i] + 1));
}

// Per-object values of the mapped attributes become the child's user
// attributes under their own names: a float v as (v, v, v, 1), a vector as a
// colour; per-point values are no user attributes, and the parent instance's
// own user attribute of a name wins.
TEST_F(VRayGeometry, PerObjectValuesBecomeUserAttributesTheParentsOwnWin)
{
    auto mesh = quad("skin");
    put(*mesh, "tint", AT::Constant, std::vector<V3>{V3(1, 2, 3)});
    put(*mesh, "gain", AT::Constant, std::vector<float>{0.5f});
    put(*mesh, "shine", AT::Constant, std::vector<float>{0.25f});
    put(*mesh, "heat", AT::Vertex, std::vector<float>{1, 2, 3, 4});
    // Mapped to different host names so that the test can tell which of the two names ends up on
    // the child.
    for (char const* name : {"tint", "gain", "shine", "heat"})
        result->mapAttribute(ZK::GeometryType::Mesh, name, std::string("host_") + name);
    // Set on the parent instance before the children are made; its 7 must survive against the 0.25
    // of the object.
    userAttributes[strings.getStringID("shine")] = VUtils::UserAttributeValue(7.0f);

    std::vector<double> const times = {1.0};
    std::vector<VUtils::Transform> const transforms(1);
    geometry->addChildren(&renderer, nullptr, result, transforms.data(), times.data(), 1);
    ASSERT_EQ(geometry->children().size(), 1u);
    VUtils::VRayUserAttributes const& own = geometry->children()[0]->userAttributes;
    // at() throws for a missing attribute, so a lost one fails the test instead of being read as a
    // default.
    auto const value = [&](char const* name) { return own.at(strings.getStringID(name)); };
    EXPECT_EQ(value("tint").type, VUtils::UserAttributeValue::type_color);
    EXPECT_THAT(value("tint").components, ElementsAre(1.0f, 2.0f, 3.0f, 1.0f));
    EXPECT_EQ(value("gain").type, VUtils::UserAttributeValue::type_float);
    EXPECT_THAT(value("gain").components, ElementsAre(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(value("shine").components[0], 7.0f);
    EXPECT_EQ(own.count(strings.getStringID("heat")), 0u);
    EXPECT_EQ(own.count(strings.getStringID("host_tint")), 0u);
}

TEST_F(VRayGeometry, InstancesShareTheirSourcePlugin)
{
    auto source = quad("leaf");
    source->setMetaDataBoolean("instanceObjectReference", true);
    result->instanceReferences.insert("leaf");
    std::vector<std::shared_ptr<zkQuorVRayGeometryInstance>> children;
    for (char const* name : {"i1", "i2"})
    {
        auto instance = add(name, ZK::GeometryType::Instance);
        instance->setMetaDataString("instanceObject", "leaf");
        children.push_back(geometry->generateInstanceGeometry(&renderer, instance, result));
        ASSERT_NE(children.back(), nullptr);
    }
    // Both instances name leaf, so the second must find the plug-in made for the first. The
    // renderer holds one in all, however many instances use it.
    EXPECT_EQ(children[0]->plugin, children[1]->plugin);
    EXPECT_EQ(renderer.plugins().size(), 1u);

    // Missing, "nullptr" and self-naming references give nothing, at once.
    for (char const* name : {"nothing", "nullptr", "loop"})
    {
        auto instance = add(std::string("bad_") + name, ZK::GeometryType::Instance);
        instance->setMetaDataString("instanceObject", name);
        EXPECT_EQ(geometry->generateInstanceGeometry(&renderer, instance, result), nullptr);
    }
    auto loop = add("loop", ZK::GeometryType::Instance);
    loop->setMetaDataString("instanceObject", "loop");
    result->instanceReferences.insert("loop");
    // An instance that names itself and is also listed as a reference: following it would lead
    // back to the same object without end, so the call has to notice this and give null.
    auto loop2 = add("loop2", ZK::GeometryType::Instance);
    loop2->setMetaDataString("instanceObject", "loop2");
    result->instanceReferences.insert("loop2");
    EXPECT_EQ(geometry->generateInstanceGeometry(&renderer, loop2, result), nullptr);
}

// The instance objects become the children; their source does not, or it
// would render a second time where it was modelled, where no node put it.
// Each child that uses the shared plug-in ends its frame on it.
TEST_F(VRayGeometry, InstanceChildrenOnlyAndEachEndsTheFrameOfItsPlugin)
{
    auto source = quad("leaf");
    zkQuorData::markInstanceObjectReference(*source);
    result->instanceReferences.insert("leaf");
    // Two instances of one leaf, moved up by 2 and by 4, so that each child can be told by its
    // offset.
    for (float const y : {2.0f, 4.0f})
    {
        auto instance = add("leaf_" + std::to_string(int(y)), ZK::GeometryType::Instance);
        instance->setMetaDataString("instanceObject", "leaf");
        instance->setXform(Imath::M44f().setTranslation(V3(0, y, 0)));
    }
    quad("skin");

    std::vector<double> const times = {1.0};
    std::vector<VUtils::Transform> const transforms(1);
    geometry->addChildren(&renderer, nullptr, result, transforms.data(), times.data(), 1);

    auto const& children = geometry->children();
    // Two instances and the skin, in the order they were added. The leaf itself is not among them,
    // as it is only marked as a source.
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0]->plugin, children[1]->plugin);
    EXPECT_NE(children[2]->plugin, children[0]->plugin);
    // One plug-in for the source (shared) and one for the skin: none for the
    // source in place.
    ASSERT_EQ(renderer.plugins().size(), 2u);
    std::string const leaf = renderer.pluginName(children[0]->plugin);
    std::string const skin = renderer.pluginName(children[2]->plugin);
    for (std::size_t i = 0; i < 2; ++i)
    {
        ASSERT_NE(children[i]->compiledGeometry, nullptr);
        ASSERT_EQ(children[i]->transforms.size(), 1u);
        // Child 0 must be at 2 and child 1 at 4: a shared plug-in must not lead to a shared
        // placement.
        EXPECT_EQ(children[i]->transforms[0].offs.y, 2.0f * float(i + 1));
    }

    auto const count = [&](std::string const& event) {
        return std::count(renderer.events().begin(), renderer.events().end(), event);
    };
    // The shared plug-in begins its frame once, when it is made, yet ends it once for each child
    // that uses it, as counted after clearGeometry.
    EXPECT_EQ(count("frameBegin " + leaf), 1);
    geometry->clearGeometry(&renderer, nullptr);
    EXPECT_EQ(count("deleteInstance " + leaf), 2);
    EXPECT_EQ(count("frameEnd " + leaf), 2);
    EXPECT_EQ(count("frameEnd " + skin), 1);
    EXPECT_TRUE(geometry->children().empty());
    // Clearing must also delete the plug-ins from the renderer; the shared one may go only once,
    // after both children are done with it.
    EXPECT_TRUE(renderer.plugins().empty());
}

TEST_F(VRayFrames, CompilingTheExampleMakesHairWithTheCoresValues)
{
    Plugin p;
    p.set("file", cache);
    p.frameBegin(1);
    VUtils::StringManager strings;
    VUtils::VRayUserAttributes userAttributes;
    // Named like an attribute the example's hair has itself, with a value chosen here, so that the
    // check below shows which of the two was taken.
    userAttributes[strings.getStringID("clumpCount")] = VUtils::UserAttributeValue(42.0f);
    VUtils::NewInstanceParameters parameters;
    parameters.stringManager = &strings;
    parameters.userAttributes = &userAttributes;
    auto* instance = dynamic_cast<zkQuorVRayStaticGeometry*>(p.plugin->newInstance(parameters));
    ASSERT_NE(instance, nullptr);

    std::vector<double> const times = {0.75, 1.0, 1.25};
    std::vector<VUtils::Transform> transforms(3);
    // Only the middle sample is moved, so a mix-up of the three transforms would show in
    // transforms[1].
    transforms[1].offs = VUtils::Vector(0, 1, 0);
    instance->compileGeometry(&p.renderer, nullptr, transforms.data(), times.data(), 3);
    // These times are exact in binary, so comparing them as floats needs no tolerance.
    EXPECT_THAT(instance->sampleTimes(), ElementsAre(0.75f, 1.0f, 1.25f));
    ASSERT_FALSE(instance->children().empty());
    auto hair = std::dynamic_pointer_cast<zkQuorVRayHairInstance>(instance->children().front());
    ASSERT_NE(hair, nullptr);
    ASSERT_NE(hair->compiledGeometry, nullptr);
    EXPECT_EQ(hair->transforms.size(), 3u);
    EXPECT_EQ(hair->transforms[1].offs.y, 1.0f);
    // The parent instance's user attribute wins over the object's own.
    EXPECT_EQ(hair->userAttributes.at(strings.getStringID("clumpCount")).components[0], 42.0f);

    // The expected points come from running the same cache through the graph directly, at the
    // first sample time and with outputUVW on as the plug-in sets it. The test thus compares the
    // plug-in with the core and holds no numbers of its own.
    auto const graph = zkQuorGraph::fromCache(cache);
    zkQuorGraphExecution execution(graph);
    auto context = std::make_shared<zkQuorVRayContext>();
    context->outputUVW = true;
    auto const expected = execution.execute(context, 0.75f, std::make_shared<zkQuorGraphStatistics>(), true);
    ASSERT_NE(expected, nullptr);
    std::shared_ptr<ZK::GeoObject> fibres;
    for (auto const& object : expected->objects())
        if (object->getGeometryType() == ZK::GeometryType::Fibres)
            fibres = object;
    ASSERT_NE(fibres, nullptr);
    auto const P = fibres->getAttributeAs<V3>("P");
    std::vector<V3> const& points = P->readable(P->time());
    VUtils::VectorRefList const list = hair->vertices->getVectorList(0.75);
    // Has to hold before the comparison below, which reads as many entries from the list as there
    // are points.
    ASSERT_EQ(list.count(), static_cast<long>(points.size()));
    // The renderer's vectors are read as V3f, which relies on both being three floats in a row.
    // The comparison is exact: the plug-in may pass the points on but not change them.
    EXPECT_TRUE(std::equal(points.begin(), points.end(), reinterpret_cast<V3 const*>(list.data())));
    EXPECT_NE(hair->plugin->getParameter("strand_uvw"), nullptr);

    std::size_t const events = p.renderer.events().size();
    instance->compileGeometry(&p.renderer, nullptr, transforms.data(), times.data(), 3);
    EXPECT_EQ(p.renderer.events().size(), events);   // a second compile builds nothing new
    // Gives up the test's own hold on the child, so that clearGeometry drops the last one.
    hair.reset();
    instance->clearGeometry(&p.renderer, nullptr);
    EXPECT_TRUE(instance->children().empty());
    // The order follows the renderer's own: geometry cleared, then the instance deleted, then the
    // frame ended. After that no plug-in may be left.
    p.plugin->deleteInstance(instance);
    p.plugin->frameEnd(&p.renderer);
    EXPECT_TRUE(p.renderer.plugins().empty());
}

TEST(VRayDriver, TheExampleRendersOverTwoFrames)
{
    std::string const cache = RenderTest::exampleCache();
    ASSERT_FALSE(cache.empty());
    std::filesystem::path const folder = RenderTest::scratch("vray runs");
    std::filesystem::copy_file(cache, folder / "fur.0001.fur", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(cache, folder / "fur.0002.fur", std::filesystem::copy_options::overwrite_existing);
    // Runs the driver as a separate process, with its output and errors in files. The paths are
    // quoted because the folder name holds a space. One cache pattern serves both frames, and the
    // times are offsets from each frame.
    std::string const command = RenderTest::quoted(QUOR_RENDER_DRIVER) + " --frames 1,2 --times -0.25,0.25 " +
                                RenderTest::quoted(QUOR_PROCEDURAL) + " " +
                                RenderTest::quoted("file=" + (folder / "fur.%04d.fur").string()) + " > " +
                                RenderTest::quoted((folder / "out").string()) + " 2> " +
                                RenderTest::quoted((folder / "err").string());
    int const status = std::system(command.c_str());
    std::string const out = RenderTest::readFile(folder / "out");
    std::string const err = RenderTest::readFile(folder / "err");
    // The error text is shown on failure, since it says why the driver stopped.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err;
    EXPECT_THAT(err, HasSubstr("zkQuorVRay: reading " + (folder / "fur.0001.fur").string()));
    EXPECT_THAT(err, HasSubstr("zkQuorVRay: reading " + (folder / "fur.0002.fur").string()));
    std::vector<std::string> events;
    for (std::string const& line : RenderTest::lines(out))
        if (line.rfind("event ", 0) == 0)
            events.push_back(line.substr(6, line.find(' ', 6) - 6));
    // The calls of one frame, in order. The second frame must repeat the list in full, so nothing
    // is kept from the first, and each create has its delete.
    std::vector<std::string> const frame = {"create", "frameBegin", "newInstance", "compile",
                                            "clear",  "deleteInstance", "frameEnd", "delete"};
    std::vector<std::string> twice = frame;
    twice.insert(twice.end(), frame.begin(), frame.end());
    EXPECT_EQ(events, twice);
    EXPECT_THAT(out, HasSubstr("plugin GeomMayaHair"));
    EXPECT_THAT(out, HasSubstr("hair_vertices list type 4 count "));
    // Frame 2 with the offset -0.25; this shows that the offsets are taken from the second frame
    // as well, and not only from the first.
    EXPECT_THAT(out, HasSubstr("time 1.75:"));
}

// What a renderer must not take is refused with the same words in every
// renderer, through the progress callback and the log, and the run fails; so
// does a frame whose cache does not load.
TEST(VRayDriver, UnusableValuesAndUnreadableCachesFail)
{
    std::string const cache = RenderTest::exampleCache();
    ASSERT_FALSE(cache.empty());
    std::filesystem::path const folder = RenderTest::scratch("vray refusals");
    // The rows shared by the renderers' tests, to which two are added: a cache that does not
    // exist, and a density at which the graph gives no result.
    std::vector<RenderTest::Refusal> rows = RenderTest::refusals();
    rows.push_back({"", "", "", "", "/nonexistent/fur.fur", "Failed to read a valid graph from /nonexistent/fur.fur"});
    rows.push_back({"", "", "", "density=1e9", "", "zkQuorVRay: the graph gave no result, nothing is rendered"});
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        RenderTest::Refusal const& row = rows[i];
        // Each row writes to files of its own, so the output of a failed row is still there after
        // the run.
        std::string const out = (folder / ("out" + std::to_string(i))).string();
        std::string const err = (folder / ("err" + std::to_string(i))).string();
        // Options for the driver go before the library, parameters for the plug-in after it. A row
        // without a file uses the example cache, so that only its bad value can make it fail.
        std::string const arguments = row.vrayOptions + " " + RenderTest::quoted(QUOR_PROCEDURAL) + " " +
                                      RenderTest::quoted("file=" + (row.file.empty() ? cache : row.file)) + " " +
                                      row.vrayParameters;
        int const status = std::system((RenderTest::quoted(QUOR_RENDER_DRIVER) + " " + arguments + " > " +
                                        RenderTest::quoted(out) + " 2> " + RenderTest::quoted(err))
                                           .c_str());
        std::string const errors = RenderTest::readFile(err);
        // The process must have ended by itself: one stopped by a signal is a crash and does not
        // count as a refusal.
        ASSERT_TRUE(WIFEXITED(status)) << arguments;
        EXPECT_EQ(WEXITSTATUS(status), 1) << arguments;
        // The renderer's progress callback, then the system's log.
        EXPECT_THAT(errors, HasSubstr("[vray] error: ")) << arguments;
        EXPECT_THAT(errors, HasSubstr(row.message)) << arguments;
        // The version is matched as a pattern, so a new version number does not break the test.
        EXPECT_THAT(errors, ::testing::ContainsRegex("Quor VRay [0-9.]+: ERROR ")) << arguments;
        // A refused run must not have made any hair; an error message alone would not show that.
        EXPECT_THAT(RenderTest::readFile(out), ::testing::Not(HasSubstr("plugin GeomMayaHair"))) << arguments;
    }
}

} // namespace
