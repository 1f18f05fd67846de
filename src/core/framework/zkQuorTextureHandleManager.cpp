#include "framework/zkQuorTextureHandleManager.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include <OpenImageIO/imageio.h>
#include <OpenImageIO/texture.h>
#include <boost/filesystem.hpp>

#include <sys/stat.h>

#include "foundation/zkLog.h"
#include "foundation/zkSanitizerOptions.h"
#include "foundation/zkString.h"
#include "framework/zkQuorTextureHandle.h"

char const* const zkQuorTextureHandleManager::s_searchpath = "searchpath";
double const zkQuorTextureHandleManager::kMaxCompression = 20000.0;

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

// Pixels of one level of a texture are bounded (32768 x 32768).
constexpr double kMaxLevelPixels = double(1u << 30);
// Megabytes a tile, or an image stored without tiles, may always take.
constexpr double kMinBlockMegabytes = 256.0;
// Levels of a MIP-mapped texture read by the check.
constexpr int kMaxLevels = 40;
// Bytes of pixels read at a time when an untiled image is read in full.
constexpr std::size_t kReadBandBytes = std::size_t(16) << 20;
// Files whose reads are remembered; past it the memory starts anew.
constexpr std::size_t kMaxReadAnswers = 4096;

// The file as it is on disk: what a change of its contents changes.
std::string fileState(struct stat const& info)
{
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) +
           ":" + std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
}

// Reads every pixel of one untiled level of the open image, a band of rows
// at a time: "" when all read, otherwise why not.
std::string readLevel(OIIO::ImageInput& input, int level)
{
    OIIO::ImageSpec const spec = input.spec(0, level);
    std::size_t const rowBytes = std::max<std::size_t>(spec.scanline_bytes(true), 1);
    int const rows = static_cast<int>(
        std::clamp<std::size_t>(kReadBandBytes / rowBytes, 1, static_cast<std::size_t>(spec.height)));
    std::vector<unsigned char> band(rowBytes * static_cast<std::size_t>(rows));
    for (int z = spec.z; z < spec.z + spec.depth; ++z)
        for (int y = spec.y; y < spec.y + spec.height; y += rows)
        {
            int const end = std::min(y + rows, spec.y + spec.height);
            bool const read =
                input.read_scanlines(0, level, y, end, z, 0, spec.nchannels, OIIO::TypeUnknown, band.data());
            // A reader may give up on part of the rows, say so and still
            // answer true.
            if (!read || input.has_error())
            {
                std::string const problem = input.geterror();
                return "could not be read" + (level == 0 ? std::string() : " at level " + std::to_string(level)) +
                       (problem.empty() ? std::string() : ": " + problem);
            }
        }
    return std::string();
}

// The kind of file at path: 0 none, 1 a regular file, -1 something else.
int fileKind(std::string const& path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return 0;
    return S_ISREG(info.st_mode) ? 1 : -1;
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
    std::lock_guard<std::mutex> lock(m_readLock);
    m_readAnswers.clear();
}

bool zkQuorTextureHandleManager::isSearchPath(std::string const& directory) const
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
        if (isDirectory(directory) && !isSearchPath(directory))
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

int zkQuorTextureHandleManager::textureExists(std::string const& path) const
{
    int exists = 0;
    m_system->get_texture_info(OIIO::ustring(path), 0, existsName(), OIIO::TypeInt, &exists);
    return exists;
}

std::string zkQuorTextureHandleManager::checkTextureFile(std::string const& path) const
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return "cannot be read";
    if (!S_ISREG(info.st_mode))
        return "is not a regular file";
    double const fileBytes = std::max<double>(static_cast<double>(info.st_size), 1.0);
    std::unique_ptr<OIIO::ImageInput> input = OIIO::ImageInput::open(path);
    if (!input)
    {
        std::string const problem = OIIO::geterror();
        return "is not a readable image" + (problem.empty() ? std::string() : ": " + problem);
    }
    // A limit of nothing (QUOR_TEXTURECACHE_SIZE without a number) still
    // lets tiles of a usual size through.
    double const memoryBytes = std::max(kMinBlockMegabytes, static_cast<double>(memoryLimit())) * 1024.0 * 1024.0;
    double totalBytes = 0.0;
    std::vector<int> untiled;
    for (int level = 0; level < kMaxLevels && input->seek_subimage(0, level); ++level)
    {
        OIIO::ImageSpec const& spec = input->spec();
        std::string const where = level == 0 ? std::string() : " at level " + std::to_string(level);
        if (spec.width < 1 || spec.height < 1 || spec.depth < 1 || spec.nchannels < 1)
            return "describes an image without pixels" + where;
        double const pixels = double(spec.width) * double(spec.height) * double(spec.depth);
        double const pixelBytes = double(spec.nchannels) * double(std::max<std::size_t>(spec.format.size(), 1));
        if (pixels > kMaxLevelPixels)
            return "claims " + std::to_string(spec.width) + " x " + std::to_string(spec.height) + " pixels" + where +
                   ", more than a texture may have";
        double const blockBytes =
            spec.tile_width > 0 ? double(spec.tile_width) * double(std::max(spec.tile_height, 1)) *
                                      double(std::max(spec.tile_depth, 1)) * pixelBytes
                                : pixels * pixelBytes;
        if (blockBytes > memoryBytes)
            return std::string(spec.tile_width > 0 ? "has tiles" : "is stored without tiles") + where +
                   " larger than the texture cache's memory limit";
        totalBytes += pixels * pixelBytes;
        if (spec.tile_width <= 0)
            untiled.push_back(level);
    }
    if (totalBytes > fileBytes * kMaxCompression)
        return "claims more pixels than a file of " + std::to_string(info.st_size) + " bytes can hold";
    return readUntiled(*input, untiled, path, fileState(info));
}

std::string zkQuorTextureHandleManager::readUntiled(OIIO::ImageInput& input, std::vector<int> const& levels,
                                                      std::string const& path, std::string const& state) const
{
    if (levels.empty())
        return std::string();
    {
        std::lock_guard<std::mutex> lock(m_readLock);
        auto const known = m_readAnswers.find(path);
        if (known != m_readAnswers.end() && known->second.first == state)
            return known->second.second;
    }
    std::string problem;
    for (std::size_t i = 0; i < levels.size() && problem.empty(); ++i)
        problem = readLevel(input, levels[i]);
    std::lock_guard<std::mutex> lock(m_readLock);
    if (m_readAnswers.size() >= kMaxReadAnswers)
        m_readAnswers.clear();
    m_readAnswers[path] = {state, problem};
    return problem;
}

std::shared_ptr<zkQuorTextureHandle> zkQuorTextureHandleManager::createTextureHandle(std::string const& path,
                                                                                      int channel)
{
    if (!m_system)
        return nullptr;
    // Only regular files are handed to the texture system (a device or a
    // pipe could be read for ever), and only those whose header is sound.
    auto sound = [this](std::string const& file) {
        std::string const problem = checkTextureFile(file);
        if (!problem.empty())
            ZK_LOG_ERROR("Texture " + file + " " + problem + "; it is not used");
        return problem.empty();
    };
    auto admit = [&](std::string const& file) -> std::shared_ptr<zkQuorTextureHandle> {
        return sound(file) ? std::make_shared<zkQuorTextureHandle>(m_system, file, channel) : nullptr;
    };
    // A file of that name is checked before the texture system opens it.
    int const kind = fileKind(path);
    if (kind != 0 && !sound(path))
        return nullptr;
    int const exists = textureExists(path);
    if (exists == 1)
    {
        if (kind > 0)
            return std::make_shared<zkQuorTextureHandle>(m_system, path, channel);
        // Found by the texture system under one of the search directories.
        for (std::size_t i = 0; i < m_searchPaths.size(); ++i)
        {
            std::string const joined = m_searchPaths[i] + "/" + path;
            if (fileKind(joined) != 0)
                return admit(joined);
        }
        return admit(path);
    }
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
            int const joinedKind = fileKind(joined);
            if (joinedKind < 0)
                return admit(joined);
            if (joinedKind > 0 && textureExists(joined) == 1)
                return admit(joined);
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
