// The cache-file modes of the inspection tool: hash, textures, bounding boxes
// and the text dump of evaluated results.
#include "zkQuorCacheInfo.h"

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <system_error>

#include <Imath/ImathMatrix.h>
#include <Imath/ImathVec.h>

#include "execution/zkQuorGraphExecution.h"
#include "foundation/zkFilePath.h"
#include "foundation/zkFileReplace.h"
#include "foundation/zkLog.h"
#include "foundation/zkMurmurHash.h"
#include "foundation/zkUtils.h"
#include "foundation/zkValueChecks.h"
#include "framework/zkQuorApplicationContext.h"
#include "geometry/zkAttribute.h"
#include "geometry/zkGeoContainer.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "graph/zkQuorGraphDescription.h"
#include "graph/zkQuorGraphStatistics.h"
#include "strands/zkQuorData.h"

namespace ZK
{
namespace CacheInfo
{

namespace
{

char const* const kBoundingBoxObject = "boundingBox_information";

// The first value of a vector attribute at its current time.
bool firstVector(GeoObject const& object, std::string const& name, Imath::V3f& value)
{
    std::shared_ptr<Attribute<Imath::V3f>> const attribute = object.getAttributeAs<Imath::V3f>(name);
    if (!attribute)
        return false;
    auto const& values = attribute->readable(attribute->time());
    if (values.empty())
        return false;
    value = values.front();
    return true;
}

// Executes the graph at each sample time, in order, with a fresh statistics
// object and the finishing pass, and hands each result to use. A sample
// without a result is reported on err. Answers how many samples gave one.
// With `progress`, each sample is announced there before it runs.
template <typename Use>
int forEachResult(std::shared_ptr<zkQuorGraph> const& graph,
                  std::shared_ptr<zkQuorApplicationContext> const& context, std::vector<float> const& samples,
                  std::ostream& err, std::ostream* progress, Use use)
{
    int results = 0;
    zkQuorGraphExecution execution(graph);
    for (std::size_t i = 0; i < samples.size(); ++i)
    {
        if (progress)
            *progress << "zkQuorCacheInfo: sample " << i + 1 << " of " << samples.size() << " at time " << samples[i]
                      << ": executing the graph" << std::endl;
        std::shared_ptr<zkQuorData> const result =
            execution.execute(context, samples[i], std::make_shared<zkQuorGraphStatistics>(), true);
        if (!result)
        {
            err << "No valid result for sample #" << i << " at " << samples[i] << std::endl;
            continue;
        }
        ++results;
        use(i, *result);
    }
    return results;
}

template <typename T>
void writeValues(GeoObject const& object, std::string const& name, std::ostream& out)
{
    std::shared_ptr<Attribute<T>> const attribute = object.getAttributeAs<T>(name);
    for (T const& value : attribute->readable(attribute->time()))
        out << value << ' ';
    out << '\n';
}

} // namespace

void printObject(GeoObject const& object, std::ostream& out)
{
    out << "Object: " << object.getName() << '\n';
    out << "Xform: " << object.xform() << '\n';
    std::set<std::string> names;   // ascending byte order
    object.attributeList(names);
    for (std::string const& name : names)
    {
        out << name << ": " << '\n';
        switch (object.getAttribute(name)->type())
        {
        case AttributeTypes::Float:
            writeValues<float>(object, name, out);
            break;
        case AttributeTypes::Vector:
            writeValues<Imath::V3f>(object, name, out);
            break;
        default:
            break;
        }
    }
}

void printBox(Imath::Box3f const& box, std::ostream& out)
{
    out << box.min << ' ' << box.max << std::endl;
}

std::uint32_t graphHashAt(zkQuorGraph& graph, float time)
{
    graph.setSampleTime(time);
    MurmurHash hash;
    hash.m_dynamic = false;
    graph.hash(hash);
    return static_cast<std::uint32_t>(hash.key64());
}

void printTextures(zkQuorGraph const& graph, std::ostream& out)
{
    QuorGraphContainerDescription const items = graph.description().items();
    for (ID const& id : items.listNodesOfType("texture", false))
    {
        QuorGraphNodeDescription const node = items.getNode(id, false);
        QuorGraphParameterDescription const file = node.asParameters().getParameter("file_name");
        out << node.name() << ' ' << file.handle().attribute("value").value() << '\n';
    }
}

int computeBoundingBox(std::shared_ptr<zkQuorGraph> const& graph,
                       std::shared_ptr<zkQuorApplicationContext> const& context,
                       std::vector<float> const& samples, Imath::Box3f& box, std::ostream& err,
                       std::ostream* progress)
{
    box.makeEmpty();
    return forEachResult(graph, context, samples, err, progress, [&box](std::size_t, zkQuorData const& result) {
        // A result without points has an empty box, which leaves the union
        // as it is (its corners taken as points would span all of space).
        box.extendBy(result.boundingBox(GeometryType::None));
    });
}

Imath::Box3f storedBoundingBox(GeoContainer const& inputs)
{
    // An information object without both corners is passed over: the box of
    // the inputs is the better answer.
    if (std::shared_ptr<GeoObject> const stored = inputs.getObject(kBoundingBoxObject))
    {
        Imath::Box3f box;
        if (firstVector(*stored, "boundingBoxMin", box.min) && firstVector(*stored, "boundingBoxMax", box.max))
            return box;
    }
    return inputs.boundingBox(GeometryType::None);
}

int writeResults(std::shared_ptr<zkQuorGraph> const& graph,
                 std::shared_ptr<zkQuorApplicationContext> const& context, std::vector<float> const& samples,
                 std::ostream& out, std::ostream& err, std::ostream* progress, std::size_t* objects, Imath::Box3f* box)
{
    if (box)
        box->makeEmpty();
    return forEachResult(graph, context, samples, err, progress, [&](std::size_t index, zkQuorData const& result) {
        out << "Sample " << index << ": " << samples[index] << '\n';
        for (std::shared_ptr<GeoObject> const& object : result.objects())
            printObject(*object, out);
        if (objects)
            *objects += result.objects().size();
        if (box)
            box->extendBy(result.boundingBox(GeometryType::None));
    });
}

std::string resultsRefusal(std::string const& path, int results, std::size_t samples, Imath::Box3f const& box)
{
    // One rule for every mode that evaluates: each sample must give a
    // result, and the results together must hold a point.
    if (results == 0)
        return "No sample of " + path + " gave a result";
    if (results != static_cast<int>(samples))
        return "Not every sample of " + path + " gave a result";
    if (box.isEmpty())
        return "The results of " + path + " hold no points";
    return std::string();
}

namespace
{

// What keeps the request from being answered before the cache is loaded
// (the input's resolved path given); empty when nothing does.
std::string refusal(CacheRequest const& request, std::string const& input)
{
    std::string problem;
    if (request.setDensity && !(problem = Check::scaleFactor("--density", request.density)).empty())
        return problem;
    // The times the chosen mode uses.
    if (request.hash && !(problem = Check::sampleTime(request.hashTime)).empty())
        return "--hashAt: " + problem;
    if (!request.hash && !request.textures && !(problem = Check::sampleTimes(request.samples)).empty())
        return "--samples: " + problem;
    if (request.ascii)
    {
        std::error_code ec;
        if (std::filesystem::equivalent(request.asciiPath, input, ec) && !ec)
            return "--asciiout " + request.asciiPath + " is the input cache file; it would be overwritten";
    }
    return std::string();
}

// Writes the results of every sample as text to path, through a temporary
// file that replaces path only when every sample gave a result.
int writeResultFile(std::shared_ptr<zkQuorGraph> const& graph,
                    std::shared_ptr<zkQuorApplicationContext> const& context, CacheRequest const& request,
                    std::ostream& err, std::ostream* progress)
{
    std::error_code ec;
    std::string const temporary = FileReplace::temporaryFor(request.asciiPath);
    std::ofstream file;
    int reason = EISDIR;
    if (!std::filesystem::is_directory(request.asciiPath, ec))
    {
        errno = 0;
        file.open(temporary, std::ios::out | std::ios::trunc);
        reason = errno;
    }
    if (!file.is_open())
    {
        ZK_LOG_ERROR("Cannot open " + request.asciiPath + " for writing: " + ZK::systemReason(reason));
        return 1;
    }
    std::size_t objects = 0;
    Imath::Box3f box;
    int const results = writeResults(graph, context, request.samples, file, err, progress, &objects, &box);
    file.close();
    std::string problem = resultsRefusal(request.path, results, request.samples.size(), box);
    if (!problem.empty())
    {
        FileReplace::discard(temporary);
        ZK_LOG_ERROR(problem + ": " + request.asciiPath + " is not written");
        return 1;
    }
    if (!file)
        problem = "the text could not be written";
    std::uintmax_t const bytes = std::filesystem::file_size(temporary, ec);
    if (problem.empty() && FileReplace::commit(temporary, request.asciiPath, problem))
    {
        // Standard output carries answers; what was written is said beside them.
        err << "zkQuorCacheInfo: wrote " << request.asciiPath << ": " << results << " sample"
            << (results == 1 ? "" : "s") << ", " << objects << " object" << (objects == 1 ? "" : "s") << ", "
            << (ec ? std::uintmax_t(0) : bytes) << " bytes" << std::endl;
        return 0;
    }
    FileReplace::discard(temporary);
    ZK_LOG_ERROR("Failed to write " + request.asciiPath + ": " + problem);
    return 1;
}

} // namespace

int inspectCache(CacheRequest const& request, std::ostream& out, std::ostream& err)
{
    std::string const input = FilePath::resolve(request.path);
    // The path as given, and as it was read when resolving changed it.
    std::string const named = input == request.path ? request.path : request.path + " (read as " + input + ")";
    std::error_code folder;
    if (std::filesystem::is_directory(input, folder))
    {
        ZK_LOG_ERROR(named + " is a folder, not a cache file");
        return 1;
    }
    if (!FileExists(input))
    {
        ZK_LOG_ERROR(named + " does not exist, please check your input!");
        return 1;
    }
    std::string const refused = refusal(request, input);
    if (!refused.empty())
    {
        ZK_LOG_ERROR(refused);
        return 1;
    }
    std::shared_ptr<zkQuorGraph> const graph = zkQuorGraph::fromCache(request.path);
    if (!graph)
    {
        ZK_LOG_ERROR("Failed to load cache file: " + request.path);
        return 1;
    }

    if (request.hash)
    {
        out << graphHashAt(*graph, request.hashTime) << std::endl;
        return 0;
    }
    if (request.textures)
    {
        printTextures(*graph, out);
        return 0;
    }

    auto const context = std::make_shared<zkQuorApplicationContext>();
    if (request.setDensity)
        context->density = request.density;
    graph->setContext(context);

    std::ostream* const progress = request.progress ? &err : nullptr;
    int status = 0;
    if (request.boundingBox)
    {
        Imath::Box3f box;
        int const results = computeBoundingBox(graph, context, request.samples, box, err, progress);
        // The box of some samples would pass for the box of all.
        std::string const problem = resultsRefusal(request.path, results, request.samples.size(), box);
        if (!problem.empty())
        {
            ZK_LOG_ERROR(problem + ": no bounding box");
            status = 1;
        }
        else
        {
            printBox(box, out);
        }
    }
    if (request.fastBoundingBox)
    {
        Imath::Box3f const box = storedBoundingBox(*graph);
        if (box.isEmpty())
        {
            ZK_LOG_ERROR("Neither a stored box nor the input points of " + request.path +
                         " give a bounding box");
            status = 1;
        }
        else
        {
            printBox(box, out);
        }
    }
    if (request.ascii && writeResultFile(graph, context, request, err, progress) != 0)
        status = 1;
    return status;
}

} // namespace CacheInfo
} // namespace ZK
