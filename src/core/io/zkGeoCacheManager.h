#pragma once

#include "io/zkLRUCache.h"

#include <cstddef>
#include <memory>
#include <string>

namespace ZK
{

class GeoContainer;

// The process-wide cache of geometry cache files read into memory, kept
// within a byte budget (512 MiB, or QUOR_GEOCACHE_SIZE MiB when that is set
// as the instance is made). An entry is keyed by the path and a stamp of the
// file's state on disk (modification time to the nanosecond, size, inode), so
// a file rewritten on disk is read again, also within the same second.
//
// Callers share the cached container with the cache and with each other:
// they must not change it (deep-copy it first).
class GeoCacheManager : public TLRUCache<std::string, std::shared_ptr<GeoContainer>, std::size_t>
{
public:
    // The one instance of the process, made on first use. Its budget is also
    // the budget of what reads between an attribute's stored times keep
    // (ZK::AttributeBlends).
    static GeoCacheManager& getInstance();

    GeoCacheManager();
    ~GeoCacheManager() override;

    // The container read from the cache file at path. The path is used
    // exactly as given (callers resolve stored paths with
    // ZK::FilePath::resolve first). An empty pointer when the file is
    // missing, vanishes or cannot be read; nothing is thrown.
    std::shared_ptr<GeoContainer> request(std::string const& path);

    // The budget that the text of QUOR_GEOCACHE_SIZE asks for: an unsigned
    // number in C notation (decimal, 0x hexadecimal, 0 octal) of MiB; text
    // without a leading number reads as 0.
    static std::size_t budgetFromText(char const* text);

    // A stamp of the file's state on disk; false when it cannot be read.
    static bool fileStamp(std::string const& path, long& stamp);

protected:
    std::shared_ptr<GeoContainer> request(Key const& key, bool& ok, std::size_t& cost) override;
};

} // namespace ZK
