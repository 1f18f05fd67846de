#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <OpenImageIO/oiioversion.h>
#include <tbb/concurrent_vector.h>

OIIO_NAMESPACE_BEGIN
class ImageInput;
class TextureSystem;
OIIO_NAMESPACE_END

class zkQuorTextureHandle;

// The texture system of one application context, with the directories in
// which texture files are looked for.
//
// QUOR_TEXTURECACHE_SHARED beginning with "1" makes every manager use the
// process-wide texture system; otherwise each has its own. Either way its
// memory limit is QUOR_TEXTURECACHE_SIZE megabytes (4096 when unset), so in
// shared mode the last manager made sets the limit of the one shared cache.
//
// Search directories are kept in the order they were first added, and both
// the file lookup and the "searchpath" list handed to the texture system use
// that order.
class zkQuorTextureHandleManager
{
public:
    zkQuorTextureHandleManager();
    ~zkQuorTextureHandleManager();
    zkQuorTextureHandleManager(zkQuorTextureHandleManager const&) = delete;
    zkQuorTextureHandleManager& operator=(zkQuorTextureHandleManager const&) = delete;

    // Files that changed on disk since they were opened are reloaded on their next use.
    void invalidateAll() const;
    // Drops every cached file and the texture system's statistics.
    void flush() const;

    // Adds the existing directories of a ':'-separated list (environment
    // references expanded, anything else dropped silently), then publishes the
    // whole list to the texture system, also when nothing was added.
    void addSearchPaths(std::string paths);
    // Forgets every search directory, then adds those of ZK_IMAGE_PATH. Must
    // not overlap lookups or additions.
    void resetSearchPaths();

    // A handle for path, or for the first search directory joined with the
    // path (relative paths), then with its file name, that holds an existing
    // image; empty when there is none. Safe to call from many threads.
    // The file found must pass checkTextureFile; one that does not is
    // reported (naming it) and gives no handle.
    std::shared_ptr<zkQuorTextureHandle> createTextureHandle(std::string const& path, int channel);

    // The one check of a texture file before the texture system reads its
    // pixels: a regular file whose image header reads, describes at least
    // one pixel and channel, and claims no more than the file can hold nor
    // more than the texture system can keep (each level at most 2^30 pixels;
    // a tile, or a whole image stored without tiles, within the memory
    // limit or 256 MB, and at most kMaxCompression times the file's size in
    // all). The pixels of images stored without tiles are read once in
    // full, in bands, and must all be there and decode: the texture system
    // reads such an image whole and answers every lookup even when part of
    // it could not be read. What that read found is remembered for the file
    // as it is on disk (device, inode, size and modification time).
    // Empty when the file passes; otherwise what is wrong with it.
    std::string checkTextureFile(std::string const& path) const;

    // Bytes of pixels per byte of file beyond which a header is not believed.
    static double const kMaxCompression;

    std::shared_ptr<OIIO::TextureSystem> const& textureSystem() const { return m_system; }
    bool isShared() const { return m_shared; }
    // The search directories in lookup order.
    std::vector<std::string> searchPaths() const;
    // The list last published to the texture system and its memory limit, as
    // the texture system reports them.
    std::string publishedSearchPath() const;
    float memoryLimit() const;

    // The texture-system attribute that receives the search-path list.
    static char const* const s_searchpath;

private:
    // The texture system's "exists" answer for path (1 when it is a readable image).
    int textureExists(std::string const& path) const;
    bool isSearchPath(std::string const& directory) const;
    // What reading the untiled levels of the open image found ("" when all
    // of their pixels read), remembered for the file in that state.
    std::string readUntiled(OIIO::ImageInput& input, std::vector<int> const& levels, std::string const& path,
                              std::string const& state) const;

    std::shared_ptr<OIIO::TextureSystem> m_system;
    bool m_shared = false;
    tbb::concurrent_vector<std::string> m_searchPaths;
    std::mutex m_searchPathLock;
    // The answers of readUntiled by path, each with the state it was for.
    mutable std::mutex m_readLock;
    mutable std::unordered_map<std::string, std::pair<std::string, std::string>> m_readAnswers;
};
