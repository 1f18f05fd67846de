/*
 * Builds geometry in memory, reads its attributes back and hands out paths that belong to one test
 * run. The mesh and strand builders go through put, which stores values at the attribute's own
 * time, and get reads at that same time, so tests needn't deal with sample times. Temporary paths
 * and their removal agree on one folder named after the process id, and both places have to change
 * together.
 */
#pragma once
// Helpers shared by the interchange tests: fixture and temporary paths, and
// small geometry objects built attribute by attribute.

#include "geometry/zkGeoObject.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace iotest
{

// GTEST_SKIP returns from the function it stands in, so use this in the test body itself: inside a
// helper it would leave only the helper. The do/while makes it a single statement that is usable
// after an if.
#define IO_SKIP_WITHOUT_FIXTURES()                                                  \
    do                                                                              \
    {                                                                               \
        if (!QUOR_HAVE_SHARED)                                                      \
            GTEST_SKIP() << "shared fixtures are not available";                    \
    } while (0)

// Only builds the path and doesn't look whether the file exists.
inline std::string fixture(std::string const& name)
{
    return std::string(QUOR_SHARED_DIR) + "/fixtures/alembic/" + name;
}

// A fresh path in a per-test temporary folder.
inline std::string tempPath(std::string const& name)
{
    // Null when no test is running, so tempPath has to be called from a test or its fixture, not
    // from a static initialiser.
    auto const* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("quor_io_" + std::to_string(::getpid())) /
                                (std::string(info->test_suite_name()) + "_" + info->name());
    // Folders that exist already are no error, so a test can ask for several paths. The same name
    // gives the same path within one test.
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

// Removes the run's temporary folder when the tests end.
class TempCleanup : public ::testing::Environment
{
public:
    void TearDown() override
    {
        // With an error code the removal doesn't throw, and a run that made no temporary folder
        // passes quietly.
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                        ("quor_io_" + std::to_string(::getpid())),
                                    ec);
    }
};
// Registers the cleanup during static initialisation, before the tests run. As an inline variable
// it exists once however many test sources include this header. GoogleTest owns and deletes the
// object.
inline ::testing::Environment* const kTempCleanup = ::testing::AddGlobalTestEnvironment(new TempCleanup);

// A file that can't be opened gives an empty string, the same as an empty file.
inline std::string readText(std::string const& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A final newline adds no empty line, but empty lines in between are kept: "a\n\nb\n" gives "a",
// "" and "b".
inline std::vector<std::string> lines(std::string const& text)
{
    std::vector<std::string> out;
    std::stringstream s(text);
    std::string line;
    while (std::getline(s, line))
        out.push_back(line);
    return out;
}

template <typename T>
std::vector<T>& put(ZK::GeoObject& object, std::string const& name, ZK::AttributeTypes::DetailType detail,
                    std::vector<T> const& values, int flags = 0)
{
    // The count comes from the values and isn't compared with the object's topology, so tests can
    // store deliberately mismatched attributes.
    auto attribute = object.addAttribute<T>(name, detail, static_cast<int>(values.size()), ZK::AttributeTypes::Static);
    attribute->setFlags(flags);
    auto& stored = attribute->writable(attribute->time());
    stored = values;
    return stored;
}

// Returns a copy. A missing attribute gives an empty vector, so the result can't be told from an
// attribute without values.
template <typename T>
std::vector<T> get(ZK::GeoObject const& object, std::string const& name)
{
    auto attribute = object.getAttributeAs<T>(name);
    if (!attribute)
        return {};
    return attribute->readable(attribute->time());
}

// A unit quad (4 points, one face listed 0 1 2 3), shifted by dz.
inline std::shared_ptr<ZK::GeoObject> quadMesh(std::string const& name, float dz = 0.0f)
{
    using namespace ZK::AttributeTypes;
    auto mesh = std::make_shared<ZK::GeoObject>(name, ZK::GeometryType::Mesh);
    put<Imath::V3f>(*mesh, "P", Vertex, {{0, 0, dz}, {1, 0, dz}, {1, 1, dz}, {0, 1, dz}});
    put<int>(*mesh, "numFaceVertices", Face, {4});
    put<int>(*mesh, "vertexId", FaceVarying, {0, 1, 2, 3});
    return mesh;
}

// Two strands of 3 and 2 vertices, shifted by dx.
inline std::shared_ptr<ZK::GeoObject> twoStrands(std::string const& name, float dx = 0.0f)
{
    using namespace ZK::AttributeTypes;
    auto fibres = std::make_shared<ZK::GeoObject>(name, ZK::GeometryType::Fibres);
    // The points of both strands in one list: the first three belong to strand 0 and the last two
    // to strand 1, as "numVertices" {3, 2} divides them.
    put<Imath::V3f>(*fibres, "P", Vertex, {{dx, 0, 0}, {dx, 1, 0}, {dx, 2, 0}, {dx + 1, 0, 0}, {dx + 1, 1, 0}});
    put<int>(*fibres, "numVertices", Uniform, {3, 2});
    return fibres;
}

} // namespace iotest
