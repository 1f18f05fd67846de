// The cache-file modes of the inspection tool: hash, textures, bounding boxes
// and the text dump of evaluated results.
#include "zkQuorCacheInfo.h"

#include <fstream>
#include <ostream>
#include <set>

#include <Imath/ImathMatrix.h>
#include <Imath/ImathVec.h>

#include "execution/zkQuorGraphExecution.h"
#include "execution/zkQuorGraphStatistics.h"
#include "foundation/zkLog.h"
#include "foundation/zkMurmurHash.h"
#include "foundation/zkUtils.h"
#include "framework/zkQuorApplicationContext.h"
#include "geometry/zkAttribute.h"
#include "geometry/zkGeoContainer.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "graph/zkQuorGraphDescription.h"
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
template <typename Use>
int forEachResult(std::shared_ptr<zkQuorGraph> const& graph,
                  std::shared_ptr<zkQuorApplicationContext> const& context, std::vector<float> const& samples,
                  std::ostream& err, Use use)
{
    int results = 0;
    zkQuorGraphExecution execution(graph);
    for (std::size_t i = 0; i < samples.size(); ++i)
    {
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
                       std::vector<float> const& samples, Imath::Box3f& box, std::ostream& err)
{
    box.makeEmpty();
    return forEachResult(graph, context, samples, err, [&box](std::size_t, zkQuorData const& result) {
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

void writeResults(std::shared_ptr<zkQuorGraph> const& graph,
                  std::shared_ptr<zkQuorApplicationContext> const& context, std::vector<float> const& samples,
                  std::ostream& out, std::ostream& err)
{
    forEachResult(graph, context, samples, err, [&](std::size_t index, zkQuorData const& result) {
        out << "Sample " << index << ": " << samples[index] << '\n';
        for (std::shared_ptr<GeoObject> const& object : result.objects())
            printObject(*object, out);
    });
}

int inspectCache(CacheRequest const& request, std::ostream& out, std::ostream& err)
{
    if (!FileExists(request.path))
    {
        ZK_LOG_ERROR(request.path + " does not exist, please check your input!");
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

    int status = 0;
    if (request.boundingBox)
    {
        Imath::Box3f box;
        int const results = computeBoundingBox(graph, context, request.samples, box, err);
        printBox(box, out);
        if (results == 0)
        {
            ZK_LOG_ERROR("No sample of " + request.path + " gave a result: no bounding box");
            status = 1;
        }
    }
    if (request.fastBoundingBox)
        printBox(storedBoundingBox(*graph), out);
    if (request.ascii)
    {
        std::ofstream file(request.asciiPath, std::ios::out | std::ios::trunc);
        if (!file)
        {
            ZK_LOG_ERROR("Cannot open " + request.asciiPath + " for writing");
            return 1;
        }
        writeResults(graph, context, request.samples, file, err);
        file.close();
        if (!file)
        {
            ZK_LOG_ERROR("Failed to write " + request.asciiPath);
            return 1;
        }
    }
    return status;
}

} // namespace CacheInfo
} // namespace ZK
