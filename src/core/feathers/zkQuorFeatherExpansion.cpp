// Feather expansion of a data block: feather objects become fibres at the end
// of a host-level evaluation.
#include "feathers/zkQuorFeather.h"

#include "execution/zkQuorGraphExecution.h"
#include "foundation/zkFilePath.h"
#include "foundation/zkLog.h"
#include "framework/zkQuorApplicationContext.h"
#include "geometry/zkAttribute.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "graph/zkQuorGraphStatistics.h"
#include "strands/zkQuorData.h"

#include <Imath/ImathBox.h>
#include <boost/filesystem.hpp>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

using V3f = Imath::V3f;
namespace AT = ZK::AttributeTypes;

// The first fibres object of the result of the graph a custom feather file
// holds, evaluated at `time`; empty when the file does not load or its
// result has no fibres.
std::shared_ptr<ZK::GeoObject> evaluateCustomFile(std::string const& path, float time, float density)
{
    // A null here is how an unloadable file is reported; nothing is logged at this level, and the
    // feather simply ends up without custom geometry.
    auto graph = zkQuorGraph::fromCache(path);
    if (!graph)
        return nullptr;
    // The nested evaluation gets a new context into which only the density is copied, so no other
    // setting of the caller's context reaches the custom graph.
    auto context = std::make_shared<zkQuorApplicationContext>();
    context->density = density;
    auto statistics = std::make_shared<zkQuorGraphStatistics>();
    zkQuorGraphExecution execution(graph);
    auto result = execution.execute(context, time, statistics, false);
    if (!result)
        return nullptr;
    // Order matters: the first fibres object wins and later ones are ignored. The returned pointer
    // shares ownership, so the geometry outlives the result and the graph execution.
    for (auto const& object : result->objects())
        if (object && object->getGeometryType() == ZK::GeometryType::Fibres)
            return object;
    return nullptr;
}

// Adds "CustomDeformationData" to a custom geometry: its points' x and y
// normalised over the extent of the feather's rest pose, z as it is. A rest
// pose without extent along an axis gives 0 along that axis.
void addDeformationData(ZK::GeoObject& geometry, ZK::GeoObject const& feather, float time)
{
    geometry.setSampleTime(time);
    auto P = geometry.getAttributeAs<V3f>("P");
    // Stands in for the points when there is no "P", so that the reference below has something to
    // bind to; it must live as long as that reference. The attribute is then still added, with no
    // elements.
    std::vector<V3f> const empty;
    std::vector<V3f> const& points = P ? P->readable(P->time()) : empty;
    auto data = geometry.addAttribute<V3f>("CustomDeformationData", AT::Vertex,
                                           static_cast<int>(points.size()), AT::Static);
    std::vector<V3f>& values = data->writable(data->time());
    // Sized before the parallel loop, because the tasks write by index and the vector must not
    // reallocate under them.
    values.resize(points.size());

    auto rest = feather.getAttributeAs<V3f>("Pundef");
    if (!rest)
        rest = feather.getAttributeAs<V3f>("P");
    Imath::Box3f box = ZK::GeoObject::emptyBox();
    if (rest)
        for (V3f const& p : rest->readable(rest->time()))
            box.extendBy(p);
    // The box comes from the feather, not from the custom geometry, so results are not clamped.
    // With a rest pose spanning x -2 to 2 and y 0 to 10, the point (1, 5, 0.3) gives (0.75, 0.5,
    // 0.3), while x = 3 gives 1.25.
    float const width = box.max.x - box.min.x;
    float const height = box.max.y - box.min.y;
    // The test keeps a flat or inverted box from dividing by zero or flipping the sign.
    float const invW = width > 0.0f ? 1.0f / width : 0.0f;
    float const invH = height > 0.0f ? 1.0f / height : 0.0f;
    if (points.empty())
        return;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, points.size(), 1),
                      [&](tbb::blocked_range<std::size_t> const& range) {
                          for (std::size_t i = range.begin(); i != range.end(); ++i)
                              values[i] = V3f((points[i].x - box.min.x) * invW, (points[i].y - box.min.y) * invH,
                                              points[i].z);
                      });
}

} // namespace

// Works in a fixed order: collect and remove the feathers, attach custom geometry, generate in
// parallel, then add the fibres and extend the attribute mappings. A block without feathers
// returns early with its objects and mappings untouched.
void zkQuorData::expandFeathers(bool outputUVW, float time, float density)
{
    std::vector<std::shared_ptr<zkQuorFeather>> feathers;
    std::vector<std::shared_ptr<ZK::GeoObject>> featherObjects;
    for (auto const& object : objects())
    {
        if (!object || object->getGeometryType() != ZK::GeometryType::Feather)
            continue;
        // The wrapper shares ownership of the object, which keeps the feather alive after it is
        // removed from the block.
        feathers.push_back(std::make_shared<zkQuorFeather>(object, 0.0f));
        featherObjects.push_back(object);
    }
    if (feathers.empty())
        return;
    // Removal waits until the loop over the objects has ended, so the list does not change while
    // it is being walked.
    removeObjects(featherObjects);

    // Each custom file is loaded and evaluated once per call.
    std::map<std::string, std::shared_ptr<ZK::GeoObject>> customResults;
    for (auto const& feather : feathers)
    {
        if (!feather->custom || feather->customFileName.empty())
            continue;
        auto found = customResults.find(feather->customFileName);
        if (found == customResults.end())
        {
            // The empty entry goes in before the file is tried, so a missing or failing file is
            // remembered too: ten feathers naming the same missing file log one error, not ten.
            found = customResults.emplace(feather->customFileName, nullptr).first;
            std::string const path = ZK::FilePath::resolve(feather->customFileName);
            // With an error code the check does not throw; a path that cannot be examined counts
            // as missing.
            boost::system::error_code error;
            if (boost::filesystem::exists(path, error))
            {
                found->second = evaluateCustomFile(path, time, density);
                // Must happen before the parallel pass, where feathers naming the same file share
                // this geometry and only read it.
                if (found->second)
                    addDeformationData(*found->second, *feather->object, time);
            }
            else
                ZK_LOG_ERROR("File " + path + " does not exist!");
        }
        feather->customObject = found->second;
    }

    // One slot per feather, filled by index, so tasks need no lock and results keep the feathers'
    // order.
    std::vector<std::shared_ptr<ZK::GeoObject>> generated(feathers.size());
    std::vector<std::string> reasons(feathers.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, feathers.size(), 1),
                      [&](tbb::blocked_range<std::size_t> const& range) {
                          for (std::size_t i = range.begin(); i != range.end(); ++i)
                              generated[i] = feathers[i]->generate(time, outputUVW, &reasons[i]);
                      });
    // Adding to the block and logging stay serial, since both touch state shared between feathers.
    // A custom feather that produced nothing is dropped without a message here.
    for (std::size_t i = 0; i < feathers.size(); ++i)
    {
        if (generated[i])
            addObject(generated[i]);
        else if (!feathers[i]->custom)
            ZK_LOG_ERROR("Feather " + featherObjects[i]->getName() + " " + reasons[i] + ": no fibres generated");
    }

    // Feather mappings are carried over to fibres first, except "u" and "v"; the fixed table
    // follows, so for a key in both, such as "P", its entry is applied last.
    std::vector<std::string> featherKeys;
    getMappedAttributes(ZK::GeometryType::Feather, featherKeys);
    for (std::string const& key : featherKeys)
        if (key != "u" && key != "v")
            mapAttribute(ZK::GeometryType::Fibres, key, getAttributeMapping(ZK::GeometryType::Feather, key));
    // Each pair is the mapping key, then the attribute it refers to: "id" is looked up in
    // "fur_id".
    static char const* const fixed[][2] = {{"P", "P"},
                                           {"id", "fur_id"},
                                           {"N", "surf_n"},
                                           {"s", "surf_s"},
                                           {"t", "surf_t"},
                                           {"width", "width"},
                                           {"length", "length"},
                                           {"strandu", "strandu"},
                                           {"feather_param", "feather_param"},
                                           {"feather_part", "feather_part"},
                                           {"feather_u", "feather_u"},
                                           {"feather_v", "feather_v"}};
    for (auto const& entry : fixed)
        mapAttribute(ZK::GeometryType::Fibres, entry[0], entry[1]);
    // Mapped only on request, because generate writes this attribute only when given the same
    // flag.
    if (outputUVW)
        mapAttribute(ZK::GeometryType::Fibres, "feather_uvw", "feather_uvw");
}
