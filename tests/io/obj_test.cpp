// OBJ output: groups, world-space points, per-mesh normals and texture
// coordinates with running indices, and failures reported.
#include "io/zkGeoObjIO.h"

#include "geometry/zkGeoContainer.h"
#include "io_test_util.h"

#include <gmock/gmock.h>

using namespace iotest;
namespace AT = ZK::AttributeTypes;
using Imath::V3f;
using ::testing::Contains;
using ::testing::ElementsAre;

namespace
{

// Corner i takes its coordinates from the bits of i: bit 0 is x, bit 1 is y, bit 2 is z, so corner
// 5 (binary 101) lies at (1, 0, 1). The two flags decide whether the mesh carries N and u/v at
// all, apart from what the writer is later asked to write.
std::shared_ptr<ZK::GeoObject> cube(std::string const& name, bool normals, bool uvs)
{
    auto mesh = std::make_shared<ZK::GeoObject>(name, ZK::GeometryType::Mesh);
    std::vector<V3f> P;
    for (int i = 0; i < 8; ++i)
        P.emplace_back(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1));
    put<V3f>(*mesh, "P", AT::Vertex, P);
    put<int>(*mesh, "numFaceVertices", AT::Face, std::vector<int>(6, 4));
    // 24 corners to match the six counts of 4 above. The first face is 0 1 2 3, which the
    // one-based OBJ indices turn into "f 1 2 3 4".
    put<int>(*mesh, "vertexId", AT::FaceVarying,
             {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 5, 4, 2, 3, 7, 6, 0, 2, 6, 4, 1, 3, 7, 5});
    if (normals)
        put<V3f>(*mesh, "N", AT::Vertex, std::vector<V3f>(8, V3f(0, 0, 1)));
    if (uvs)
    {
        // One value per face corner, so a cube adds 24 texture coordinates to the running index
        // but eight normals.
        put<float>(*mesh, "u", AT::FaceVarying, std::vector<float>(24, 0.5f));
        put<float>(*mesh, "v", AT::FaceVarying, std::vector<float>(24, 0.25f));
    }
    return mesh;
}

// Exports to a file, checks the answer against expected and returns the lines read back. Mind the
// argument order: uvs comes before normals here, as in GeoObjIO::write, while cube takes normals
// first.
std::vector<std::string> writeLines(std::shared_ptr<ZK::GeoContainer> const& container, std::string const& name,
                                    bool uvs, bool normals, bool expected = true)
{
    std::string const path = tempPath("out.obj");
    EXPECT_EQ(ZK::GeoObjIO::write(container, path, name, uvs, normals), expected);
    return lines(readText(path));
}

// rfind from position 0 can match nowhere but at the start of the line. The head needs its
// trailing space where prefixes overlap: "v " leaves out the "vn" and "vt" lines.
std::vector<std::string> startingWith(std::vector<std::string> const& all, std::string const& head)
{
    std::vector<std::string> out;
    for (auto const& line : all)
        if (line.rfind(head, 0) == 0)
            out.push_back(line);
    return out;
}

} // namespace

TEST(ObjWriterTest, CubeWithoutNormalsOrTextures)
{
    auto container = std::make_shared<ZK::GeoContainer>();
    // The cube has both normals and texture coordinates, so their absence from the output comes
    // from the two false flags.
    container->addObject(cube("cube", true, true));
    auto const all = writeLines(container, "myNode", false, false);
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[0], "o myNode");
    EXPECT_EQ(all[1], "g cube");
    EXPECT_EQ(startingWith(all, "v ").size(), 8u);
    EXPECT_TRUE(startingWith(all, "vn").empty());
    EXPECT_TRUE(startingWith(all, "vt").empty());
    auto const faces = startingWith(all, "f");
    ASSERT_EQ(faces.size(), 6u);
    EXPECT_EQ(faces[0], "f 1 2 3 4");
    // Corner 7 has its three bits set, which also shows that points keep their order.
    EXPECT_EQ(startingWith(all, "v ")[7], "v 1 1 1");
}

// The first cube uses up 8 points, 24 texture coordinates and 8 normals, so the second one's first
// corner is 9/25/9. The four cases cover the four ways a corner can be spelled, including the
// empty middle of "9//9".
TEST(ObjWriterTest, IndicesRunOnAcrossMeshesOfEveryKind)
{
    struct Case
    {
        bool uvs, normals;
        char const* secondFirstFace;
    };
    for (Case const c : {Case{false, false, "f 9 10 11 12"}, Case{true, false, "f 9/25 10/26 11/27 12/28"},
                         Case{false, true, "f 9//9 10//10 11//11 12//12"},
                         Case{true, true, "f 9/25/9 10/26/10 11/27/11 12/28/12"}})
    {
        auto container = std::make_shared<ZK::GeoContainer>();
        container->addObject(cube("a", true, true));
        container->addObject(cube("b", true, true));
        auto const faces = startingWith(writeLines(container, "", c.uvs, c.normals), "f");
        ASSERT_EQ(faces.size(), 12u);
        // Six faces per cube, so entry 6 opens the second mesh.
        EXPECT_EQ(faces[6], c.secondFirstFace);
    }
}

TEST(ObjWriterTest, EachMeshDecidesOnItsOwnNormalsAndTextures)
{
    auto container = std::make_shared<ZK::GeoContainer>();
    container->addObject(cube("plain", false, false));
    container->addObject(cube("full", true, true));
    auto const all = writeLines(container, "n", true, true);
    // Both counts come from "full" alone; "plain" adds neither kind although both were asked for.
    EXPECT_EQ(startingWith(all, "vn").size(), 8u);
    EXPECT_EQ(startingWith(all, "vt").size(), 24u);
    auto const faces = startingWith(all, "f");
    ASSERT_EQ(faces.size(), 12u);
    EXPECT_EQ(faces[0], "f 1 2 3 4");
    // The second mesh's normals and texture coordinates are the first written.
    EXPECT_EQ(faces[6], "f 9/1/1 10/2/2 11/3/3 12/4/4");
}

TEST(ObjWriterTest, WorldTransformMovesPointsAndTurnsNormals)
{
    auto mesh = cube("moved", true, false);
    Imath::M44f ws;
    // Imath puts each new step in front of the matrix, so a point is turned first and then moved.
    // The other way round, corner 0 would land at (-2, 1, 3) and not at (1, 2, 3).
    ws.translate(V3f(1, 2, 3));
    ws.rotate(V3f(0, 0, float(M_PI) / 2));
    mesh->setXform(ws);
    auto container = std::make_shared<ZK::GeoContainer>();
    container->addObject(mesh);
    // The cube's own normals point along Z, which a turn about Z leaves alone. Along X, the
    // quarter turn has to give (0, 1, 0), and a translation wrongly added to a normal would show
    // too.
    put<V3f>(*mesh, "N", AT::Vertex, std::vector<V3f>(8, V3f(1, 0, 0)));
    auto const all = writeLines(container, "", false, true);
    EXPECT_EQ(startingWith(all, "v ")[0], "v 1 2 3");
    auto const vn = startingWith(all, "vn")[0];
    float x, y, z;
    ASSERT_EQ(std::sscanf(vn.c_str(), "vn %f %f %f", &x, &y, &z), 3);
    // Compared with a tolerance because the cosine of a float quarter turn is not exactly zero.
    EXPECT_NEAR(x, 0.0f, 1e-6f);
    EXPECT_NEAR(y, 1.0f, 1e-6f);
    EXPECT_NEAR(z, 0.0f, 1e-6f);
}

// A container with nothing to export counts as success: writeLines expects true by default in both
// calls.
TEST(ObjWriterTest, OnlyNonMeshObjectsGiveTheObjectLineOrNothing)
{
    auto container = std::make_shared<ZK::GeoContainer>();
    container->addObject(twoStrands("hair"));
    EXPECT_THAT(writeLines(container, "node", true, true), ElementsAre("o node"));
    EXPECT_TRUE(writeLines(container, "", true, true).empty());
}

TEST(ObjWriterTest, MalformedMeshesAreLeftOutAndReported)
{
    auto outside = cube("outside", false, false);
    // Index 8 is one past the last of the eight points, the smallest index that does not fit.
    put<int>(*outside, "vertexId", AT::FaceVarying, std::vector<int>(24, 8));
    auto bare = std::make_shared<ZK::GeoObject>("bare", ZK::GeometryType::Mesh);
    auto container = std::make_shared<ZK::GeoContainer>();
    container->addObject(outside);
    container->addObject(bare);
    container->addObject(cube("good", false, false));
    // The stream takes the good meshes; a file of that path is not made.
    std::string const path = tempPath("partial.obj");
    {
        // The stream lives in a scope of its own so that it is flushed and closed before the file
        // is read.
        std::ofstream out(path);
        EXPECT_FALSE(ZK::GeoObjIO::write(container, out, "", false, false));
    }
    auto const all = lines(readText(path));
    EXPECT_THAT(startingWith(all, "g "), ElementsAre("g good"));
    // Meshes left out use up no indices: "good" starts at 1 although "outside" had eight points of
    // its own.
    EXPECT_EQ(startingWith(all, "f")[0], "f 1 2 3 4");

    // So does a file of a path: it holds the good meshes, and the export
    // still answers false for the ones left out.
    std::string const file = tempPath("some.obj");
    {
        std::ofstream old(file);
        old << "old\n";
    }
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ZK::GeoObjIO::write(container, file, "node", false, false));
    std::string const log = testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, ::testing::HasSubstr("mesh outside has point indices that do not fit; left out"));
    EXPECT_THAT(log, ::testing::HasSubstr("mesh bare lacks"));
    EXPECT_THAT(log, ::testing::HasSubstr("holds 1 of 3 meshes"));
    auto const written = lines(readText(file));
    EXPECT_THAT(startingWith(written, "g "), ElementsAre("g good"));
    EXPECT_THAT(startingWith(written, "o "), ElementsAre("o node"));
    EXPECT_EQ(startingWith(written, "v ").size(), 8u);
    EXPECT_EQ(startingWith(written, "f ").size(), 6u);
    EXPECT_FALSE(std::filesystem::exists(file + ".partial"));
}

TEST(ObjWriterTest, WriteFailuresAreReportedAndKeepTheOldFile)
{
    auto container = std::make_shared<ZK::GeoContainer>();
    container->addObject(cube("cube", false, false));
    EXPECT_FALSE(ZK::GeoObjIO::write(container, tempPath("no/such/dir/x.obj"), "", false, false));

    std::string const path = tempPath("keep.obj");
    {
        std::ofstream old(path);
        old << "old\n";
    }
    // With no mesh left to write the old file survives, unlike the export above where one good
    // mesh was enough to replace it.
    auto broken = std::make_shared<ZK::GeoContainer>();
    broken->addObject(std::make_shared<ZK::GeoObject>("bare", ZK::GeometryType::Mesh));
    EXPECT_FALSE(ZK::GeoObjIO::write(broken, path, "", false, false));
    EXPECT_EQ(readText(path), "old\n");

    // This Linux device opens normally and fails on writing, so the error may not show until
    // buffered output is flushed. Where it cannot be opened the check is passed over.
    std::ofstream full("/dev/full");
    if (full.is_open())
    {
        EXPECT_FALSE(ZK::GeoObjIO::write(container, full, "node", false, false));
    }
    // A stream that was never opened has to give false as well.
    std::ofstream closed;
    EXPECT_FALSE(ZK::GeoObjIO::write(container, closed, "node", false, false));
}
