#include "framework/zkQuorTextureHandleManager.h"

#include <cstdlib>
#include <system_error>

#include <OpenImageIO/texture.h>
#include <boost/filesystem.hpp>

#include "foundation/zkSanitizerOptions.h"
#include "foundation/zkString.h"
#include "framework/zkQuorTextureHandle.h"

char const* const zkQuorTextureHandleManager::s_searchpath = "searchpath";

QUOR_CORE_ASAN_DEFAULT_OPTIONS

namespace
{

OIIO::ustring const& existsName()
{
    static OIIO::ustring const name(zkQuorTextureHandle::s_exists);
    return name;
}

bool sharedModeRequested()
{
    char const* value = std::getenv("QUOR_TEXTURECACHE_SHARED");
    return value && value[0] == '1';
}

// Megabytes from the leading number of QUOR_TEXTURECACHE_SIZE; text without
// one reads as 0, an unset variable as 4096.
float requestedMemoryLimit()
{
    char const* value = std::getenv("QUOR_TEXTURECACHE_SIZE");
    if (!value)
        return 4096.0f;
    return static_cast<float>(std::strtod(value, nullptr));
}

bool isDirectory(std::string const& path)
{
    boost::system::error_code error;
    return !path.empty() && boost::filesystem::is_directory(path, error);
}

} // namespace

zkQuorTextureHandleManager::zkQuorTextureHandleManager()
{
    m_shared = sharedModeRequested();
    OIIO::TextureSystem* system = OIIO::TextureSystem::create(m_shared, nullptr);
    if (system)
    {
        // The process-wide texture system keeps its cache for its other users.
        // A private one made its own cache, which only goes with it when
        // torn down along with it; left in place, it would never be freed.
        bool const teardown = !m_shared;
        m_system.reset(system, [teardown](OIIO::TextureSystem* ts) { OIIO::TextureSystem::destroy(ts, teardown); });
        m_system->attribute("max_memory_MB", requestedMemoryLimit());
    }
    resetSearchPaths();
}

zkQuorTextureHandleManager::~zkQuorTextureHandleManager()
{
    m_system.reset();
    m_searchPaths.clear();
}

void zkQuorTextureHandleManager::invalidateAll() const
{
    if (m_system)
        m_system->invalidate_all(false);
}

void zkQuorTextureHandleManager::flush() const
{
    if (!m_system)
        return;
    m_system->invalidate_all(true);
    m_system->reset_stats();
}

bool zkQuorTextureHandleManager::m_isSearchPath(std::string const& directory) const
{
    for (std::string const& entry : m_searchPaths)
        if (entry == directory)
            return true;
    return false;
}

void zkQuorTextureHandleManager::addSearchPaths(std::string paths)
{
    std::lock_guard<std::mutex> lock(m_searchPathLock);
    std::size_t start = 0;
    while (start < paths.size())
    {
        std::size_t end = paths.find(':', start);
        if (end == std::string::npos)
            end = paths.size();
        std::string const directory = ZK::String::expandEnvironmentVariables(paths.substr(start, end - start));
        if (isDirectory(directory) && !m_isSearchPath(directory))
            m_searchPaths.push_back(directory);
        start = end + 1;
    }
    std::string joined;
    for (std::string const& entry : m_searchPaths)
    {
        if (!joined.empty())
            joined += ':';
        joined += entry;
    }
    if (m_system)
        m_system->attribute(s_searchpath, joined);
}

void zkQuorTextureHandleManager::resetSearchPaths()
{
    m_searchPaths.clear();
    if (char const* imagePath = std::getenv("ZK_IMAGE_PATH"))
        addSearchPaths(imagePath);
}

int zkQuorTextureHandleManager::m_exists(std::string const& path) const
{
    int exists = 0;
    m_system->get_texture_info(OIIO::ustring(path), 0, existsName(), OIIO::TypeInt, &exists);
    return exists;
}

std::shared_ptr<zkQuorTextureHandle> zkQuorTextureHandleManager::createTextureHandle(std::string const& path,
                                                                                      int channel)
{
    if (!m_system)
        return nullptr;
    int const exists = m_exists(path);
    if (exists == 1)
        return std::make_shared<zkQuorTextureHandle>(m_system, path, channel);
    if (exists != 0)
        return nullptr;

    boost::filesystem::path const asGiven(path);
    std::vector<std::string> candidates;
    if (!asGiven.has_root_directory())
        candidates.push_back(path);
    candidates.push_back(asGiven.filename().string());

    // Walks the directories present now; additions made meanwhile by another
    // thread are safe to skip or to see.
    std::size_t const count = m_searchPaths.size();
    for (std::size_t i = 0; i < count; ++i)
    {
        std::string const& directory = m_searchPaths[i];
        for (std::string const& candidate : candidates)
        {
            std::string const joined = directory + "/" + candidate;
            if (m_exists(joined) == 1)
                return std::make_shared<zkQuorTextureHandle>(m_system, joined, channel);
        }
    }
    return nullptr;
}

std::vector<std::string> zkQuorTextureHandleManager::searchPaths() const
{
    return std::vector<std::string>(m_searchPaths.begin(), m_searchPaths.end());
}

std::string zkQuorTextureHandleManager::publishedSearchPath() const
{
    std::string value;
    if (m_system)
        m_system->getattribute(s_searchpath, value);
    return value;
}

float zkQuorTextureHandleManager::memoryLimit() const
{
    float value = 0.0f;
    if (m_system)
        m_system->getattribute("max_memory_MB", value);
    return value;
}
