#include "io/zkGeoCacheManager.h"

#include "foundation/zkParallel.h"
#include "geometry/zkAttributeBlends.h"
#include "geometry/zkGeoContainer.h"
#include "io/zkGeoCacheIO.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>

namespace ZK
{

// What reads between an attribute's stored times keep is held within the
// same budget as the loaded files.
GeoCacheManager& GeoCacheManager::getInstance()
{
    static GeoCacheManager instance;
    static bool const blendsBounded = (AttributeBlends::setBudget(instance.budget()), true);
    (void)blendsBounded;
    return instance;
}

GeoCacheManager::GeoCacheManager()
{
    if (char const* text = std::getenv("QUOR_GEOCACHE_SIZE"))
        setBudget(budgetFromText(text));
}

GeoCacheManager::~GeoCacheManager() = default;

std::size_t GeoCacheManager::budgetFromText(char const* text)
{
    if (!text)
        return 0;
    unsigned long long const mebibytes = std::strtoull(text, nullptr, 0);
    return static_cast<std::size_t>(static_cast<std::uint64_t>(mebibytes) << 20);
}

bool GeoCacheManager::fileStamp(std::string const& path, long& stamp)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // Whole seconds miss a file rewritten within the same second; the size
    // and the inode (a rewrite renames a new file into place) tell those apart.
    auto mix = [](std::uint64_t h, std::uint64_t v) {
        h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        return h;
    };
    std::uint64_t h = static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000000000ull +
                      static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
    h = mix(h, static_cast<std::uint64_t>(info.st_size));
    h = mix(h, static_cast<std::uint64_t>(info.st_ino));
    h = mix(h, static_cast<std::uint64_t>(info.st_dev));
    stamp = static_cast<long>(h);
    return true;
}

std::shared_ptr<GeoContainer> GeoCacheManager::request(std::string const& path)
{
    long stamp = 0;
    if (!fileStamp(path, stamp))
        return {};
    return get(Key(path, stamp));
}

std::shared_ptr<GeoContainer> GeoCacheManager::request(Key const& key, bool& ok, std::size_t& cost)
{
    ok = false;
    auto container = std::make_shared<GeoContainer>();
    if (!GeoCacheIO::readResolved(container, key.first))
        return {};
    ok = true;
    // The cost stays with the entry: it is counted in full, also when the
    // request comes from an evaluation being cancelled.
    runWhole([&] { cost = container->memUsage(); });
    return container;
}

} // namespace ZK
