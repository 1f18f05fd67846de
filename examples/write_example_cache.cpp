// Writes the bundled example scene the way a host does: the scalp mesh and a
// small hand-groomed strand set go into a graph's input container, the graph
// description (fur_graph.xml) into the container's node-properties document,
// and the graph is written as a cache file with ZK::GeoCacheIO. The graph is
// then executed once; what it made is summarised (strands, vertices, box),
// the fur is written as an Alembic archive of curves and the scalp as an OBJ
// file.
//
//   quorWriteExampleCache [--] <output folder> [graph description]
//
// The output folder is created when missing. Writes example.fur,
// example_fur.abc and example_scalp.obj into it, as one set: each is written
// under a temporary name first and the three replace the earlier ones only
// when all were written, so a run that fails to write one leaves the earlier
// set whole. A graph that gives no result still gets its cache and the scalp
// (to be inspected), and the message says that the archive is not new.
#include <cmath>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <filesystem>

#include <Imath/ImathBox.h>
#include <Imath/ImathVec.h>

#include "execution/zkQuorGraphExecution.h"
#include "graph/zkQuorGraphStatistics.h"
#include "foundation/zkFileReplace.h"
#include "foundation/zkLog.h"
#include "foundation/zkVersion.h"
#include "framework/zkQuorApplicationContext.h"
#include "geometry/zkGeoContainer.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "io/zkAlembicIO.h"
#include "io/zkGeoCacheIO.h"
#include "io/zkGeoObjIO.h"
#include "strands/zkQuorData.h"

#include "example_scene.h"

namespace
{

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

// The outputs of one run, each written under a temporary name beside its
// target and moved into place together by commit(); whatever was not
// committed is removed when the set goes.
class OutputSet
{
public:
    ~OutputSet()
    {
        for (Output const& output : m_outputs)
            ZK::FileReplace::discard(output.temporary);
    }

    // The name to write target under.
    std::string stage(std::string const& target)
    {
        m_outputs.push_back({target, ZK::FileReplace::temporaryFor(target)});
        return m_outputs.back().temporary;
    }

    // Moves every output into place, the last one staged first; false, with
    // a message saying which files are new and which are the earlier ones,
    // when one could not be.
    bool commit()
    {
        std::vector<std::string> replaced;
        while (!m_outputs.empty())
        {
            Output const output = m_outputs.back();
            std::string problem;
            if (ZK::FileReplace::commit(output.temporary, output.target, problem))
            {
                replaced.push_back(output.target);
                m_outputs.pop_back();
                continue;
            }
            std::string text = "Cannot move " + output.target + " into place: " + problem + ".";
            for (std::string const& target : replaced)
                text += " " + target + " is new;";
            for (Output const& earlier : m_outputs)
                text += " " + earlier.target + " is the earlier one;";
            text.pop_back();
            ZK_LOG_ERROR(text);
            return false;
        }
        return true;
    }

private:
    struct Output
    {
        std::string target;
        std::string temporary;
    };
    std::vector<Output> m_outputs;
};

char const* const kUsage = "usage: quorWriteExampleCache [--] <output folder> [graph description]";
char const* const kHelp =
    "usage: quorWriteExampleCache [--] <output folder> [graph description]\n\nWrites the bundled example (scalp, "
    "groom and fur graph) as example.fur into the output folder, executes it and writes the fur as example_fur.abc "
    "and the scalp as example_scalp.obj.";

// What the graph made: the fibres objects' strand and vertex counts and the
// box of their vertices.
void summarise(zkQuorData const& result)
{
    std::size_t strands = 0;
    std::size_t vertices = 0;
    Imath::Box3f box;
    for (std::shared_ptr<ZK::GeoObject> const& object : result.objects())
    {
        if (object->getGeometryType() != ZK::GeometryType::Fibres)
            continue;
        if (auto const counts = object->getAttributeAs<int>("numVertices"))
            strands += counts->readable(counts->time()).size();
        if (auto const P = object->getAttributeAs<Imath::V3f>("P"))
        {
            for (Imath::V3f const& p : P->readable(P->time()))
                box.extendBy(p);
            vertices += P->readable(P->time()).size();
        }
    }
    std::cout << "Generated " << strands << " strands with " << vertices << " vertices";
    if (!box.isEmpty())
        std::cout << " in the box (" << box.min.x << " " << box.min.y << " " << box.min.z << ") (" << box.max.x
                  << " " << box.max.y << " " << box.max.z << ")";
    std::cout << std::endl;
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
    if (ZK::answerHelpOrVersion(argc, argv, "quorWriteExampleCache", kHelp))
        return 0;
    std::vector<std::string> arguments;
    bool options = true;
    for (int i = 1; i < argc; ++i)
    {
        std::string const argument = argv[i];
        if (options && argument == "--")
            options = false;
        else if (options && (argument == "--help" || argument == "-h"))
        {
            std::cout << kHelp << std::endl;
            return 0;
        }
        else if (options && argument.size() > 1 && argument[0] == '-')
        {
            std::cerr << "quorWriteExampleCache: unknown option " << argument << "\n" << kUsage << std::endl;
            return 2;
        }
        else
            arguments.push_back(argument);
    }
    if (arguments.empty() || arguments.size() > 2)
    {
        std::cerr << kUsage << std::endl;
        return 2;
    }
    std::filesystem::path const folder = arguments[0];
    std::string const graphPath = arguments.size() == 2 ? arguments[1] : QUOR_EXAMPLE_GRAPH;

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
    std::shared_ptr<ZK::GeoObject> const scalp = ExampleScene::makeScalp();
    graph->addObject(scalp);
    graph->addObject(ExampleScene::makeGroom());

    // Nothing in the folder changes until every output is written.
    OutputSet outputs;
    std::string const kept = "; the earlier files in " + folder.string() + " are unchanged";

    std::string const cachePath = (folder / "example.fur").string();
    if (!ZK::GeoCacheIO::write(graph, outputs.stage(cachePath).c_str()))
        return fail("Cannot write the cache file " + cachePath + kept);

    auto scalpOnly = std::make_shared<ZK::GeoContainer>();
    scalpOnly->addObject(scalp);
    std::string const scalpPath = (folder / "example_scalp.obj").string();
    if (!ZK::GeoObjIO::write(scalpOnly, outputs.stage(scalpPath), "scalp", true, true))
        return fail("Cannot write the OBJ file " + scalpPath + kept);

    auto const statistics = std::make_shared<zkQuorGraphStatistics>();
    zkQuorGraphExecution execution(graph);
    std::shared_ptr<zkQuorData> const result =
        execution.execute(std::make_shared<zkQuorApplicationContext>(), 0.0f, statistics, true);
    if (!result)
    {
        std::string const errors = execution.graph()->errorString();
        if (!outputs.commit())
            return 1;
        return fail("The example graph gave no result" + (errors.empty() ? std::string() : ": " + errors) +
                    "; wrote " + cachePath + " and " + scalpPath + ", not " + (folder / "example_fur.abc").string() +
                    " (one there is from an earlier run)");
    }

    summarise(*result);

    std::string const furPath = (folder / "example_fur.abc").string();
    int const furObjects = writeFur(*result, outputs.stage(furPath));
    if (furObjects < 0)
        return fail("Cannot write the Alembic archive " + furPath + kept);

    if (!outputs.commit())
        return 1;
    std::cout << "Wrote the example cache: " << cachePath << std::endl;
    std::cout << "Wrote the scalp mesh as OBJ: " << scalpPath << std::endl;
    std::cout << "Wrote " << furObjects << " fur object(s) as Alembic curves: " << furPath << std::endl;
    return 0;
}
