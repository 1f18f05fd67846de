/*
 * Tests the file node, which reads Alembic archives into data blocks: its parameters, the mapping
 * of frames to samples, name queries, curves, errors, normals and function sets. Tests on shared
 * archives first call SKIP_WITHOUT_FIXTURES, while the last two write their own archive with
 * writeArchive and read it back. FileGraph wraps a GraphRunner holding a single node, and after
 * run() the error text stands in runner.errors. Where the block a node itself puts out matters,
 * GraphFixture runs the node without an execution around it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "geometry/mesh_fixtures.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "graph_runner.h"
#include "io/zkAlembicIO.h"
#include "nodes/zkQuorFile.h"

using namespace nodetest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace
{

bool haveFixtures()
{
    return QUOR_HAVE_SHARED;
}

std::string fixture(std::string const& name)
{
    return std::string(QUOR_SHARED_DIR) + "/fixtures/alembic/" + name;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: inside a
// helper it would leave only the helper and the test would go on. The do-while makes it a single
// statement.
#define SKIP_WITHOUT_FIXTURES()                                                                                        \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!haveFixtures())                                                                                           \
            GTEST_SKIP() << "shared fixtures are not available";                                                       \
    } while (0)

// Keeps the order of the block, which the ElementsAre checks depend on.
std::vector<std::string> objectNames(zkQuorData const& block)
{
    std::vector<std::string> names;
    for (auto const& object : block.objects())
        names.push_back(object->getName());
    return names;
}

bool nearMatrix(Imath::M44f const& a, Imath::M44f const& b, float tolerance = 1e-5f)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::abs(a[r][c] - b[r][c]) > tolerance)
                return false;
    return true;
}

// A graph of one File node reading path.
struct FileGraph
{
    explicit FileGraph(std::string const& path, std::vector<Setting> settings = {})
    {
        // The path goes first, as settings are applied in order: a "file" entry among the caller's
        // settings would override it.
        settings.insert(settings.begin(), Setting{"file", path});
        node = runner.add("file1", "file", settings);
    }

    std::shared_ptr<zkQuorData> run(float frame = 1.0f) { return runner.run(frame); }

    GraphRunner runner;
    ZK::ID node;
};

// The world matrix of /parent/child_scaled in xform_anim.abc at sample k.
Imath::M44f childScaledWorld(int k)
{
    // Each sample turns the child by a further 30 degrees about y.
    float const c = std::cos(float(M_PI) / 6.0f * float(k));
    float const s = std::sin(float(M_PI) / 6.0f * float(k));
    // Imath keeps the translation in the last row. The upper part is the rotation scaled by 2.
    // Sample 0 gives a plain scale of 2 at (1, 0, -2); sample 1 has the first row (1.732, 0, -1)
    // and the translation (2, 0.5, -2).
    return Imath::M44f(2 * c, 0, -2 * s, 0, 0, 2, 0, 0, 2 * s, 0, 2 * c, 0, 1.0f + float(k), 0.5f * float(k), -2, 1);
}

// An archive of our exporter: the meshes and fibres, each under its own group.
void writeArchive(std::string const& path,
                  std::vector<std::pair<std::string, std::shared_ptr<ZK::GeoObject>>> const& objects)
{
    // The ASSERT macros return from this helper only. A failure here marks the test as failed, but
    // the caller still goes on to read the path.
    ZK::AlembicWriter writer(path, ZK::AlembicWriterOptions());
    ASSERT_TRUE(writer.isValid()) << writer.errorMessage();
    for (auto const& entry : objects)
    {
        // Separate groups let one archive hold two objects of the same leaf name, which the test
        // with two "body" meshes needs.
        auto const group = writer.createGroup(entry.first);
        ASSERT_TRUE(group);
        auto const object = group->createObject(entry.second->getName(), entry.second->getGeometryType());
        ASSERT_TRUE(object);
        // The transform goes on the group and the points on the object below it, so a reader has
        // to combine the two levels to place the mesh.
        ASSERT_TRUE(group->write(entry.second->xform()));
        ASSERT_TRUE(object->write(entry.second));
    }
    // Closing explicitly finishes the archive before a graph opens it, and turns a failed close
    // into a test failure.
    ASSERT_TRUE(writer.close());
}

} // namespace

TEST(FileNode, TypeDescriptionAndParameters)
{
    ZK::TypeInfo const& info = zkQuorFile::factory->info();
    EXPECT_EQ(info.typeName, "file");
    EXPECT_EQ(info.niceName, "File");
    EXPECT_EQ(info.kind, 1);
    EXPECT_EQ(info.maxInputs, 0);
    EXPECT_TRUE(info.newDataStream);
    // The registration order is fixed: "file" comes directly before "scatter".
    EXPECT_EQ(zkQuorTypeRegistry::global()->getTypeIndex("file") + 1, zkQuorTypeRegistry::global()->getTypeIndex("scatter"));
    GraphFixture fixture;
    auto node = fixture.add<zkQuorFile>("file1");
    EXPECT_EQ(node->getParameterPtr("file")->uiType(), ZK::kUIFilePath);
    EXPECT_EQ(node->getParameterPtr("query")->asString(), "*");
    EXPECT_EQ(node->getParameterPtr("frame")->label(), "Frame Time");
    EXPECT_FLOAT_EQ(node->getParameterPtr("fps")->asFloat(), 24.0f);
    EXPECT_FLOAT_EQ(node->getParameterPtr("timeScale")->asFloat(), 1.0f);
    EXPECT_FLOAT_EQ(node->getParameterPtr("timeOffset")->asFloat(), 0.0f);
}

// Frames map to archive seconds through fps, scale and offset; transforms
// accumulate down the hierarchy and a non-inheriting one starts afresh.
TEST(FileNode, AnimatedTransformsFollowTheMappedTime)
{
    SKIP_WITHOUT_FIXTURES();
    struct Case
    {
        float frame;
        std::vector<Setting> settings;
        int sample;
    };
    // Seconds are frame / fps * timeScale + timeOffset. At the default 24 fps the frames 1, 2 and
    // 3 fall on 1/24, 2/24 and 3/24 s, which are the samples 0, 1 and 2.
    std::vector<Case> const cases = {
        {1.0f, {}, 0},
        {2.0f, {}, 1},
        {3.0f, {}, 2},
        // fps 0 leaves the frame undivided: 0.5 * 0.25 = 0.125 s, the third sample.
        {0.5f, {{"fps", "0"}, {"timeScale", "0.25"}}, 2},
        // 48 / 24 * 0.5 + 2 = 3 s, past the last sample.
        {48.0f, {{"timeScale", "0.5"}, {"timeOffset", "2"}}, 2},
        // An explicit frame expression replaces the execution's time.
        {3.0f, {{"frame", "2"}}, 1},
    };
    for (Case const& c : cases)
    {
        FileGraph graph(fixture("xform_anim.abc"), c.settings);
        auto const result = graph.run(c.frame);
        ASSERT_TRUE(result) << graph.runner.errors;
        EXPECT_THAT(objectNames(*result), ElementsAre("tri"));
        auto const tri = result->getObject("tri");
        EXPECT_TRUE(nearMatrix(tri->xform(), childScaledWorld(c.sample)))
            << "frame " << c.frame << " sample " << c.sample;
        auto const P = valuesOf<V3>(*tri, "P");
        ASSERT_EQ(P.size(), 3u);
        // The points are animated as well as the transform: the third vertex rises by 0.5 per
        // sample, from y = 1 to y = 2 at sample 2. A reader that sampled only the transforms would
        // pass the matrix check and fail here.
        EXPECT_NEAR(P[2].y, 1.0f + 0.5f * float(c.sample), 1e-5f);
    }
}

TEST(FileNode, QueryMatchesLeafNamesOfMeshesAndCurvesOnly)
{
    SKIP_WITHOUT_FIXTURES();
    struct Case
    {
        char const* file;
        char const* query;
        bool found;
    };
    // "Tri" fails because matching respects case, the full path because only the leaf name is
    // compared, and "child_scaled" because it names a transform. The last three cases query "*",
    // so only the content of their files can make them fail.
    for (Case const& c : {Case{"xform_anim.abc", "tri", true}, Case{"xform_anim.abc", "t?i", true},
                          Case{"xform_anim.abc", "*", true}, Case{"xform_anim.abc", "Tri", false},
                          Case{"xform_anim.abc", "/parent/child_scaled/tri", false},
                          Case{"xform_anim.abc", "child_scaled", false}, Case{"xform_identity.abc", "*", false},
                          Case{"points.abc", "*", false}, Case{"empty.abc", "*", false}})
    {
        FileGraph graph(fixture(c.file), {{"query", c.query}});
        auto const result = graph.run();
        EXPECT_EQ(bool(result), c.found) << c.file << " " << c.query;
        // A query without a match is an error and gives no result, not an empty block; the message
        // quotes the query as it was set.
        if (!c.found)
        {
            EXPECT_THAT(graph.runner.errors,
                        HasSubstr(std::string("No objects in file match requested query (") + c.query + ")"));
        }
    }
}

TEST(FileNode, CurvesBecomeFibresWithTheirHostNames)
{
    SKIP_WITHOUT_FIXTURES();
    for (char const* file : {"curves.abc", "curves_acyclic.abc", "groom_layout.abc"})
    {
        FileGraph graph(fixture(file));
        auto const result = graph.run();
        ASSERT_TRUE(result) << file << ": " << graph.runner.errors;
        ASSERT_GE(result->numObjects(), 1u) << file;
        for (auto const& object : result->objects())
        {
            EXPECT_EQ(object->getGeometryType(), ZK::GeometryType::Fibres) << file;
            auto const counts = valuesOf<int>(*object, "numVertices");
            // The vertex counts must account for every point. In curves.abc they are 4, 3 and 5,
            // so "P" has to hold 12 points; a lost or repeated curve would break the sum.
            std::size_t total = 0;
            for (int n : counts)
                total += static_cast<std::size_t>(n);
            EXPECT_EQ(total, valuesOf<V3>(*object, "P").size()) << file;
        }
        EXPECT_EQ(result->getAttributeMapping(ZK::GeometryType::Fibres, "id"), "fur_id");
        EXPECT_EQ(result->getAttributeMapping(ZK::GeometryType::Fibres, "N"), "surf_n");
    }
    FileGraph graph(fixture("curves.abc"));
    auto const result = graph.run();
    ASSERT_TRUE(result);
    EXPECT_THAT(valuesOf<int>(*result->objects().front(), "numVertices"), ElementsAre(4, 3, 5));
}

// Broken input is a clean node error, and the same process then runs a good
// graph.
TEST(FileNode, UnreadableFilesFailCleanlyAndTheNextGraphRuns)
{
    SKIP_WITHOUT_FIXTURES();
    // The name carries the process id and nothing here creates the file, so it stands for a path
    // that does not exist.
    std::string const missing = temporaryPath("quor_file_missing") + ".abc";
    struct Case
    {
        std::string path;
        std::string error;
    };
    // An empty path is reported as a missing file, hence the two spaces in its message. The folder
    // does exist, so it passes that check and fails as an archive instead. The last case fails on
    // its topology, with a message of its own.
    std::vector<Case> const cases = {
        {missing, "File " + missing + " does not exist!"},
        {"", "File  does not exist!"},
        {fixture("not_alembic.abc"), "File " + fixture("not_alembic.abc") + " does not contain a valid Alembic archive!"},
        {fixture("truncated.abc"), "does not contain a valid Alembic archive!"},
        {std::string(QUOR_SHARED_DIR) + "/fixtures/alembic",
         "File " + std::string(QUOR_SHARED_DIR) + "/fixtures/alembic does not contain a valid Alembic archive!"},
        {fixture("mesh_heterogeneous.abc"), "Heterogeneous topology"},
    };
    for (Case const& c : cases)
    {
        FileGraph bad(c.path);
        EXPECT_FALSE(bad.run(3.0f)) << c.path;
        EXPECT_THAT(bad.runner.errors, HasSubstr(c.error)) << c.path;

        // A good graph follows each bad one within the same pass, so state left behind by any
        // single failure would show up next to its cause.
        FileGraph good(fixture("triangle_static.abc"));
        auto const result = good.run();
        ASSERT_TRUE(result) << good.runner.errors;
        EXPECT_EQ(result->numObjects(), 1u);
    }
}

// A mesh without normals in the archive gets area-weighted normals in "N" and
// "Nundef"; every mesh registers its function set under its name. Two objects
// of one leaf name: the later one stays.
TEST(FileNode, ExportedMeshesGetNormalsAndFunctionSets)
{
    auto const data = meshfixture::gridData(2, 1);
    auto bare = meshfixture::makeMesh(data, "body");
    // With "N" removed before writing, the archive has no normals and the node has to compute
    // them.
    bare->removeAttribute("N");
    Imath::M44f moved;
    moved.setTranslation(V3(0.0f, 0.0f, 4.0f));
    bare->setXform(moved);
    auto other = meshfixture::makeMesh(meshfixture::gridData(1, 1), "body");
    auto fur = standingFibres({1.0f, 2.0f}, 4, "fur");

    std::string const path = temporaryPath("quor_file_export") + ".abc";
    writeArchive(path, {{"first", bare}, {"fur_group", fur}});
    // The query leaves "fur" out, so only the mesh is read.
    FileGraph graph(path, {{"query", "b*"}});
    auto const result = graph.run(0.0f);
    ASSERT_TRUE(result) << graph.runner.errors;
    auto const body = result->getObject("body");
    ASSERT_TRUE(body);
    EXPECT_TRUE(nearMatrix(body->xform(), moved));
    auto const N = valuesOf<V3>(*body, "N");
    ASSERT_EQ(N.size(), data.P.size());
    // The grid is flat, so its normals lie along z. The absolute value leaves the direction open,
    // which depends on the winding.
    for (V3 const& n : N)
        EXPECT_NEAR(std::abs(n.z), 1.0f, 1e-5f);
    // Both attributes must hold exactly the same values, hence no tolerance.
    EXPECT_EQ(valuesOf<V3>(*body, "Nundef"), N);
    EXPECT_EQ(result->getAttributeMapping(ZK::GeometryType::Mesh, "u"), "s");

    // The execution drops its function sets; the node's own output has one.
    GraphFixture fixture;
    auto node = fixture.add<zkQuorFile>("file1");
    node->getParameterPtr("file")->setString(path);
    // Run without an execution, the node gets its time from this constant.
    node->getParameterPtr("frame")->setExpr("0");
    auto const direct = GraphFixture::run(node);
    ASSERT_TRUE(direct);
    EXPECT_THAT(direct->meshFunctionSetNames, ElementsAre("body"));
    ASSERT_EQ(direct->meshFunctionSets.size(), 1u);
    // The function set has to cover the same vertices as the mesh it is registered for.
    EXPECT_EQ(direct->meshFunctionSets[0]->numVertices(), data.P.size());

    // Rewrites the same path with two meshes called "body". The first is a grid of 2 by 1 cells
    // with 6 points, the second of 1 by 1 with 4, so the point count below tells which one stayed.
    writeArchive(path, {{"first", bare}, {"second", other}, {"fur_group", fur}});
    FileGraph both(path);
    auto const again = both.run(0.0f);
    ASSERT_TRUE(again) << both.runner.errors;
    EXPECT_THAT(objectNames(*again), ElementsAre("body", "fur"));
    EXPECT_EQ(valuesOf<V3>(*again->getObject("body"), "P").size(), 4u) << "the later body wins";
    EXPECT_EQ(valuesOf<V3>(*again->getObject("fur"), "P"), valuesOf<V3>(*fur, "P"));
    std::filesystem::remove(path);
}

// A mesh whose archive holds normals is read posed, as it stands, and its
// function set serves the nodes downstream: fur scattered and grown on it
// starts on its surface and points along its normals.
TEST(FileNode, MeshesWithNormalsCarryFurAsTheyStand)
{
    auto lifted = meshfixture::makeMesh(meshfixture::gridData(4, 4), "ground");
    // If the mesh had no normals, this test would take the path of computed normals, which the
    // previous test covers.
    ASSERT_TRUE(lifted->hasAttribute("N"));
    Imath::M44f moved;
    moved.setTranslation(V3(0.0f, 0.0f, 3.0f));
    lifted->setXform(moved);
    std::string const path = temporaryPath("quor_file_posed") + ".abc";
    writeArchive(path, {{"grp", lifted}});

    // Three nodes are needed, so the runner is used directly. Every add() makes its node the root,
    // so "grow1" has to be added last.
    GraphRunner runner;
    ZK::ID const file = runner.add("file1", "file", {{"file", path}, {"frame", "0"}});
    ZK::ID const scatter = runner.add("scatter1", "scatter", {{"densityMultiplier", "20"}}, {file});
    ZK::ID const grow = runner.add("grow1", "grow", {}, {scatter});
    (void)grow;
    auto const result = runner.run(0.0f);
    ASSERT_TRUE(result) << runner.errors;
    std::shared_ptr<ZK::GeoObject> fur;
    // The result may hold other objects beside the fur, so it is picked by geometry type and not
    // by name.
    for (auto const& object : result->objects())
        if (object->getGeometryType() == ZK::GeometryType::Fibres)
            fur = object;
    ASSERT_TRUE(fur);
    auto const counts = valuesOf<int>(*fur, "numVertices");
    auto const P = valuesOf<V3>(*fur, "P");
    ASSERT_FALSE(counts.empty());
    // Offset of the current root in "P", which stores the strands one after another: counts of 4
    // and 4 put the roots at 0 and 4.
    std::size_t first = 0;
    for (int n : counts)
    {
        // The next point is read at first + 1, so a strand of one vertex would reach into its
        // neighbour.
        ASSERT_GE(n, 2);
        V3 const root = P[first];
        V3 const next = P[first + 1];
        EXPECT_NEAR(root.z, 0.0f, 1e-4f);  // in the mesh's own space, which "ws" places
        // The ground's normals point along +z, so fur that follows them rises from its root.
        EXPECT_GT(next.z, root.z);
        first += static_cast<std::size_t>(n);
    }
    std::filesystem::remove(path);
}
