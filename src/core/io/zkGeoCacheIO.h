#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace ZK
{

class GeoContainer;

// Writer and reader of geometry cache files: a geometry container, with an
// optional preview container, in an HDF5 file.
//
//   /geo                 "io_version" 2, "cache_style", "uuid", data set "node_properties"
//     <object name>      "type", "id", "uuid", "meta_data"
//       <attribute name> "type", "temporal_type", "detail_type", "flags", "count",
//                        data sets "sample_times" and smp0, smp1, ... (one per sample time)
//   /preview             object groups as under /geo (only when written with a preview)
//
// Every read and write of the process runs under one lock (m_hdf5Lock), so the
// HDF5 library is never entered from two threads at once; the cache manager
// takes its lookup lock before it. Failures are logged through ZK::Log (the
// HDF5 library's own error report goes into the message) and answered with
// false; nothing is thrown.
class GeoCacheIO
{
public:
    // Stored as "cache_style"; every cache the system writes holds Standard.
    enum CacheStyle : int
    {
        Unknown = 0,
        Standard = 1
    };

    // Sets the deflate level of the sample data sets to 9 for the rest of the
    // process (it is 0 until the first GeoCacheIO is made).
    GeoCacheIO();

    // Writes container (and preview's objects under "/preview" when preview is
    // given) to path, after expanding environment references in it. The file
    // is written under a temporary name in the same directory and renamed into
    // place only when everything was written, so a failed write leaves any
    // existing file as it was. overwriteInPlace is accepted for callers that
    // pass it; the result is the same either way. A path without a directory
    // part names a file in the current directory.
    static bool write(std::shared_ptr<GeoContainer> container, char const* path,
                      std::shared_ptr<GeoContainer> preview = {}, bool overwriteInPlace = false,
                      CacheStyle style = Standard);

    // Reads the file at path (resolved with ZK::FilePath::resolve) into
    // container, whose objects are removed first; when preview is given it is
    // emptied and filled from "/preview". On success the container holds the
    // stored UUID, node-properties document and objects, in their stored order
    // and with their ids. A file that cannot be read, or breaks the layout,
    // gives false and leaves container without objects (its UUID and document
    // unchanged).
    static bool read(std::shared_ptr<GeoContainer> container, char const* path,
                     std::shared_ptr<GeoContainer> preview = {});

    // As read, but opens path exactly as given: for callers that resolved it
    // already (the cache manager).
    static bool readResolved(std::shared_ptr<GeoContainer> container, std::string const& path,
                             std::shared_ptr<GeoContainer> preview = {});

    // The deflate level writes use now (0 or 9).
    static int compressionLevel();

    // Held for the whole of every read and write.
    static std::mutex m_hdf5Lock;

private:
    static std::atomic<int> m_compressionLevel;
};

} // namespace ZK
