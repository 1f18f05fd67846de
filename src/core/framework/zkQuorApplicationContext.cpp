/*
 * Holds the settings of an evaluation, hashes those that identify it, and summarises its result.
 * Construction runs the one-time global setup, creates the texture cache and then applies an empty
 * search path. The cache may later be destroyed, so the methods that use it test the pointer
 * first.
 */
#include "framework/zkQuorApplicationContext.h"

#include <cstdlib>
#include <iomanip>
#include <sstream>

#include "foundation/zkMurmurHash.h"
#include "foundation/zkUtils.h"
#include "framework/zkQuorTextureHandleManager.h"
#include "geometry/zkGeoObject.h"
#include "strands/zkQuorData.h"

std::mutex zkQuorApplicationContext::m_globalsLock;
std::atomic<std::int32_t> zkQuorApplicationContext::m_globalsInitialized{0};

namespace
{

// QUOR_THREAD_COUNT when it reads as a positive base-10 integer, else -1.
std::int32_t requestedThreadCount()
{
    char const* value = std::getenv("QUOR_THREAD_COUNT");
    if (!value)
        return -1;
    // Reading stops at the first character that is not a digit: "8x" gives 8, while "x" gives 0
    // and so counts as not set.
    long const count = std::strtol(value, nullptr, 10);
    if (count <= 0)
        return -1;
    return count > 0x7fffffffL ? 0x7fffffff : static_cast<std::int32_t>(count);
}

// Hashes the raw bytes of the value, so T should be a plain type without padding or pointers.
template <typename T>
void appendValue(ZK::MurmurHash& hash, T const& value)
{
    hash.append(&value, sizeof(T), static_cast<int>(sizeof(T)));
}

} // namespace

zkQuorApplicationContext::zkQuorApplicationContext()
{
    initializeGlobals();
    // Must precede setImageSearchPath, which hands paths only to a cache that exists.
    textureCache = std::make_shared<zkQuorTextureHandleManager>();
    threadCount = requestedThreadCount();
    setImageSearchPath(std::string());
}

zkQuorApplicationContext::~zkQuorApplicationContext() = default;

void zkQuorApplicationContext::initializeGlobals()
{
    std::lock_guard<std::mutex> lock(m_globalsLock);
    // The counter rises with each construction, but only the caller that finds 0 does the setup.
    // The lock makes others wait until it is finished.
    if (m_globalsInitialized.fetch_add(1) == 0)
    {
        // Touches the file system once, so that its first use is not made from
        // inside a parallel evaluation.
        static_cast<void>(ZK::FileExists("dummy"));
    }
}

// The order and width of the appended values are part of the result, so changing either changes
// every hash. Thread count, verbosity and owner are left out and do not affect it.
void zkQuorApplicationContext::hash(ZK::MurmurHash& hash) const
{
    appendValue(hash, length);
    appendValue(hash, density);
    appendValue(hash, width);
    // The extra byte is the terminating zero, which marks where the path ends.
    hash.append(imageSearchPath.c_str(), imageSearchPath.size() + 1, 1);
    appendValue(hash, static_cast<std::int32_t>(subdivisionEvaluation()));
    appendValue(hash, static_cast<std::int32_t>(featherExpansion ? 1 : 0));
    appendValue(hash, static_cast<std::int32_t>(useRegionOfInterest ? 1 : 0));
    // An unused box is left out, so editing it does not change the hash; the flag above keeps the
    // two cases apart.
    if (useRegionOfInterest)
    {
        float const box[6] = {regionOfInterest.min.x, regionOfInterest.min.y, regionOfInterest.min.z,
                              regionOfInterest.max.x, regionOfInterest.max.y, regionOfInterest.max.z};
        hash.append(box, sizeof(box), static_cast<int>(sizeof(float)));
    }
}

void zkQuorApplicationContext::setImageSearchPath(std::string const& path)
{
    imageSearchPath = path;
    if (textureCache)
    {
        // Clearing first makes the new path replace the old ones instead of adding to them.
        textureCache->resetSearchPaths();
        textureCache->addSearchPaths(path);
    }
}

void zkQuorApplicationContext::flushTextureCache() const
{
    if (textureCache)
        textureCache->flush();
}

void zkQuorApplicationContext::destroyTextureCache()
{
    // Drops only this reference; the manager lives on while another shared pointer holds it.
    textureCache.reset();
}

std::string zkQuorApplicationContext::generateStatistics(std::shared_ptr<zkQuorData> result) const
{
    if (verbosity <= 0 || !result)
        return std::string();

    std::int32_t fibres = 0;
    std::int32_t meshes = 0;
    std::int32_t instances = 0;
    for (std::shared_ptr<ZK::GeoObject> const& object : result->objects())
    {
        if (!object)
            continue;
        switch (object->getGeometryType())
        {
        case ZK::GeometryType::Fibres:
            // The array's entry count is added, not the vertex numbers in it. An object without
            // the attribute adds nothing.
            if (auto const numVertices = object->getAttributeAs<int>(ZK::GeoObject::kNumVertices))
                fibres += static_cast<std::int32_t>(numVertices->readable(numVertices->time()).size());
            break;
        case ZK::GeometryType::Mesh: ++meshes; break;
        case ZK::GeometryType::Instance: ++instances; break;
        default: break;
        }
    }

    // The factor is 1/1024. A usage of 524288 prints as "512.0k", and 1572864 gives 1536, which
    // prints as "1.50mb".
    float const kilobytes = static_cast<float>(result->memUsage()) * 0.0009765625f;
    std::ostringstream text;
    text << (owner.empty() ? "Generated " : owner + " generated ") << fibres << " fibres, " << meshes << " meshes and " << instances
         << " instances in total. Memory usage: " << std::fixed;
    if (kilobytes >= 1024.0f)
        text << std::setprecision(2) << kilobytes * 0.0009765625f << "mb";
    else
        text << std::setprecision(1) << kilobytes << "k";
    text << " (Graph)";
    return text.str();
}
