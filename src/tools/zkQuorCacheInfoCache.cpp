// The cache-file modes of the inspection tool: hash, textures, bounding boxes
// and the text dump of evaluated results.
#include "zkQuorCacheInfo.h"

#include <fstream>
#include <ostream>
#include <set>

#include <Imath/ImathMatrix.h>
#include <Imath/ImathVec.h>

#include "foundation/zkLog.h"
#include "foundation/zkMurmurHash.h"
#include "foundation/zkUtils.h"
#include "framework/zkQuorApplicationContext.h"
#include "geometry/zkAttribute.h"
#include "geometry/zkGeoContainer.h"
#include "geometry/zkGeoObject.h"
#include "io/zkGeoCacheManager.h"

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

} // namespace

void printBox(Imath::Box3f const& box, std::ostream& out)
{
    out << box.min << ' ' << box.max << std::endl;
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

int inspectCache(CacheRequest const& request, std::ostream& out, std::ostream& err)
{
    if (!FileExists(request.path))
    {
        ZK_LOG_ERROR(request.path + " does not exist, please check your input!");
        return 1;
    }
    std::shared_ptr<GeoContainer> const inputs = GeoCacheManager::getInstance().request(request.path);
    if (!inputs)
    {
        ZK_LOG_ERROR("Failed to load cache file: " + request.path);
        return 1;
    }
    if (request.fastBoundingBox)
        printBox(storedBoundingBox(*inputs), out);
    return 0;
}

} // namespace CacheInfo
} // namespace ZK
