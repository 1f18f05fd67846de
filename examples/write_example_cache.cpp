// Writes the bundled example scene the way a host does: the scalp mesh goes
// into a graph's input container, the graph description (fur_graph.xml) into
// the container's node-properties document, and the graph is written as a
// cache file with ZK::GeoCacheIO. The graph is then executed once, and the
// fur it generates is written as an Alembic archive of curves and the scalp
// as an OBJ file.
//
//   quorWriteExampleCache <output folder> [graph description]
//
// The output folder is created when missing. Writes example.fur,
// example_fur.abc and example_scalp.obj into it.
#include <cmath>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <filesystem>

#include <Imath/ImathVec.h>

#include "execution/zkQuorGraphExecution.h"
#include "execution/zkQuorGraphStatistics.h"
#include "foundation/zkLog.h"
#include "framework/zkQuorApplicationContext.h"
#include "geometry/zkGeoContainer.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "io/zkAlembicIO.h"
#include "io/zkGeoCacheIO.h"
#include "io/zkGeoObjIO.h"
#include "strands/zkQuorData.h"

namespace
{

using ZK::AttributeTypes::Dynamic;
using ZK::AttributeTypes::Static;

// Quads along each side of the scalp patch.
int const kPatchQuads = 8;
// The patch lies on a sphere of this radius around the origin, facing +y.
float const kSphereRadius = 10.0f;
// Half the patch's extent in the tangent plane before it is bent onto the
// sphere: about 70 degrees of arc across.
float const kPatchHalfWidth = 0.6f;

template <typename T>
void fill(ZK::GeoObject& object, std::string const& name, ZK::AttributeTypes::DetailType detail,
          ZK::AttributeTypes::TemporalType temporal, std::vector<T> const& values)
{
    auto const attribute = object.addAttribute<T>(name, detail, static_cast<int>(values.size()), temporal);
    attribute->writable(attribute->time()) = values;
}

// A square grid of quads bent onto the top of a sphere, like a scalp: the
// mesh attributes a host hands over (world-space points and normals, face
// sizes, face-vertex indices and texture coordinates) and its rest pose.
std::shared_ptr<ZK::GeoObject> makeScalp()
{
    int const side = kPatchQuads + 1;
    std::vector<Imath::V3f> points;
    std::vector<Imath::V3f> normals;
    std::vector<float> pointU;
    std::vector<float> pointV;
    for (int j = 0; j < side; ++j)
    {
        for (int i = 0; i < side; ++i)
        {
            float const s = static_cast<float>(i) / kPatchQuads;
            float const t = static_cast<float>(j) / kPatchQuads;
            Imath::V3f const direction =
                Imath::V3f((2.0f * s - 1.0f) * kPatchHalfWidth, 1.0f, (1.0f - 2.0f * t) * kPatchHalfWidth)
                    .normalized();
            points.push_back(direction * kSphereRadius);
            normals.push_back(direction);
            pointU.push_back(s);
            pointV.push_back(t);
        }
    }

    std::vector<int> faceSizes;
    std::vector<int> faceVertices;
    std::vector<float> u;
    std::vector<float> v;
    for (int j = 0; j < kPatchQuads; ++j)
    {
        for (int i = 0; i < kPatchQuads; ++i)
        {
            // Counter-clockwise seen from outside the sphere.
            int const corners[4] = {j * side + i, j * side + i + 1, (j + 1) * side + i + 1, (j + 1) * side + i};
            faceSizes.push_back(4);
            for (int corner : corners)
            {
                faceVertices.push_back(corner);
                u.push_back(pointU[static_cast<std::size_t>(corner)]);
                v.push_back(pointV[static_cast<std::size_t>(corner)]);
            }
        }
    }

    auto scalp = std::make_shared<ZK::GeoObject>("scalp", ZK::GeometryType::Mesh);
    fill(*scalp, "P", ZK::AttributeTypes::Vertex, Dynamic, points);
    fill(*scalp, "N", ZK::AttributeTypes::Vertex, Dynamic, normals);
    fill(*scalp, "numFaceVertices", ZK::AttributeTypes::Face, Static, faceSizes);
    fill(*scalp, "vertexId", ZK::AttributeTypes::FaceVarying, Static, faceVertices);
    fill(*scalp, "u", ZK::AttributeTypes::FaceVarying, Static, u);
    fill(*scalp, "v", ZK::AttributeTypes::FaceVarying, Static, v);
    fill(*scalp, "Pundef", ZK::AttributeTypes::Vertex, Static, points);
    fill(*scalp, "Nundef", ZK::AttributeTypes::Vertex, Static, normals);
    return scalp;
}

bool readText(std::string const& path, std::string& text)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return static_cast<bool>(in) || in.eof();
}

int fail(std::string const& text)
{
    ZK_LOG_ERROR(text);
    return 1;
}

// The fibres objects of the result as curves, one group "fur" at frame 0.
// Answers how many objects were written; -1 on failure.
int writeFur(zkQuorData const& result, std::string const& path)
{
    ZK::AlembicWriter writer(path, ZK::AlembicWriterOptions());
    std::shared_ptr<ZK::AlembicGroupWriter> const group = writer.createGroup("fur");
    if (!writer.isValid() || !group || !group->write(Imath::M44f()))
        return -1;
    int written = 0;
    for (std::shared_ptr<ZK::GeoObject> const& object : result.objects())
    {
        if (object->getGeometryType() != ZK::GeometryType::Fibres)
            continue;
        std::shared_ptr<ZK::AlembicObjectWriter> const curves =
            group->createObject(object->getName(), ZK::GeometryType::Fibres);
        if (!curves || !curves->write(object))
            return -1;
        ++written;
    }
    return writer.close() ? written : -1;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2 || argc > 3)
    {
        std::cerr << "usage: quorWriteExampleCache <output folder> [graph description]" << std::endl;
        return 1;
    }
    std::filesystem::path const folder = argv[1];
    std::string const graphPath = argc == 3 ? argv[2] : QUOR_EXAMPLE_GRAPH;

    std::string description;
    if (!readText(graphPath, description))
        return fail("Cannot read the graph description " + graphPath);

    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return fail("Cannot create the output folder " + folder.string() + ": " + error.message());

    auto graph = std::make_shared<zkQuorGraph>();
    if (!graph->initWithMetadata(description, true))
        return fail("The graph description " + graphPath + " is not well-formed XML");
    graph->setSampleTime(0.0f);
    std::shared_ptr<ZK::GeoObject> const scalp = makeScalp();
    graph->addObject(scalp);

    std::string const cachePath = (folder / "example.fur").string();
    if (!ZK::GeoCacheIO::write(graph, cachePath.c_str()))
        return fail("Cannot write the cache file " + cachePath);
    std::cout << "Wrote the example cache: " << cachePath << std::endl;

    auto scalpOnly = std::make_shared<ZK::GeoContainer>();
    scalpOnly->addObject(scalp);
    std::string const scalpPath = (folder / "example_scalp.obj").string();
    if (!ZK::GeoObjIO::write(scalpOnly, scalpPath, "scalp", true, true))
        return fail("Cannot write the OBJ file " + scalpPath);
    std::cout << "Wrote the scalp mesh as OBJ: " << scalpPath << std::endl;

    auto const statistics = std::make_shared<zkQuorGraphStatistics>();
    zkQuorGraphExecution execution(graph);
    std::shared_ptr<zkQuorData> const result =
        execution.execute(std::make_shared<zkQuorApplicationContext>(), 0.0f, statistics, true);
    if (!result)
    {
        std::string const errors = execution.graph()->errorString();
        return fail("The example graph gave no result" + (errors.empty() ? std::string() : ": " + errors));
    }

    std::string const furPath = (folder / "example_fur.abc").string();
    int const furObjects = writeFur(*result, furPath);
    if (furObjects < 0)
        return fail("Cannot write the Alembic archive " + furPath);
    std::cout << "Wrote " << furObjects << " fur object(s) as Alembic curves: " << furPath << std::endl;

    return 0;
}
