// Loading a geometry cache file as a graph and executing it at a list of
// sample times.
//
//   auto graph = Quor::V1::Graph::loadFromCacheFile("fur.0001.fur");   // may throw
//   Quor::V1::GraphExecutionOptions options;
//   auto result = Quor::V1::executeGraph(graph, {1.0f, 1.25f}, options);
//   if (auto geometry = result->geo())
//       for (int i = 0; i < geometry->numObjects(); ++i) ...
//
// Threads: the library takes no locks of its own and may be called from
// several threads at once. Loading goes through a process-wide cache of files
// (a file read before and not changed since is served from memory, within a
// memory budget: QUOR_GEOCACHE_SIZE MiB, 512 by default). Each executeGraph
// runs its sample times one after the other on worker threads of its own
// (QUOR_THREAD_COUNT of them when that is a positive number, otherwise one
// per core) and never changes the graph it is given, so one graph may be
// executed by several threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Quor/V1/Export.h"
#include "Quor/V1/Geometry.h"
#include "Quor/V1/Types.h"

namespace Quor
{
namespace V1
{

// Thrown by Graph::loadFromCacheFile when a file cannot be read as a cache;
// what() is "Failed to load cache file: " followed by the path.
class QUOR_V1_API GraphError : public std::runtime_error
{
public:
    explicit GraphError(std::string const& message);
    ~GraphError() override;
};

// How to execute a graph. Every field is read as set; the defaults reproduce
// a plain evaluation (factors 1, feathers expanded, no region of interest).
struct GraphExecutionOptions
{
    float density = 1.0f;     // density factor (the graph global "density")
    float length = 1.0f;      // length factor (the graph global "length")
    float width = 1.0f;       // width factor (the graph global "width")
    std::int32_t verbosity = 0;   // above 1 every execution logs its duration
    bool expandFeathers = true;   // turn feathers into fibres
    bool generateUVW = false;     // add the per-strand vector attribute "uvw"
    bool obeyRegionOfInterest = false;
    Box3 regionOfInterest;        // used only with obeyRegionOfInterest
    std::string imageSearchPath;  // folders searched for textures
    // Overwritten during execution by the graph's own "graph_owner" (default
    // "None") and "global_name" globals.
    std::string ownerName;
    std::string globalName;
    std::int32_t additionalEndKnots = 0;   // extra knots at each strand end
    bool supportsInstances = false;        // let the graph produce instance objects
    std::int32_t varyingInterpolation = 0;
    std::vector<std::string> reservedAttributes;
};

// What one executeGraph call produced: the first sample time's result with
// the time-keyed float, vector, colour and matrix samples of the later times
// folded in.
class QUOR_V1_API ExecutionResult
{
public:
    // The result objects; empty when no sample time gave a result (or none
    // was asked for).
    virtual std::shared_ptr<GeoContainer> geo() const = 0;
    // A source object of instances, by name; empty for a name that is not
    // one of instanceObjectNames().
    virtual std::shared_ptr<GeoObject> getInstanceObject(std::string const& name) const = 0;
    // The names of the objects that instances refer to, ascending.
    virtual std::vector<std::string> instanceObjectNames() const = 0;
    // The attribute names that carry a host name for objects of that type.
    virtual std::vector<std::string> mappedAttributes(GeometryType type) const = 0;
    // The host name of an attribute for objects of that type; empty when it
    // has none.
    virtual std::string getAttributeMapping(GeometryType type, std::string const& name) const = 0;

protected:
    ~ExecutionResult() = default;
};

// A graph with its inputs, as stored in a cache file.
class QUOR_V1_API Graph
{
public:
    // The objects stored in the cache file (the graph's inputs).
    virtual std::shared_ptr<GeoContainer> geo() const = 0;

    // Loads a cache file. Throws GraphError when the file cannot be read as a
    // geometry cache, and std::filesystem::filesystem_error when the path
    // names no file. The graph is independent of the file and of other loads.
    static std::shared_ptr<Graph> loadFromCacheFile(std::string const& path);

protected:
    ~Graph() = default;
};

// Executes the graph once per time, in the order given, and merges the
// results into one. Answers an empty pointer when graph is empty or was not
// made by Graph::loadFromCacheFile. A time whose execution fails (reported
// through the log) is skipped; when every time fails, or times is empty, the
// result holds no geometry. Later times add samples only where the element
// counts match the first result's; objects that appear only at later times
// are not added.
QUOR_V1_API std::shared_ptr<ExecutionResult> executeGraph(std::shared_ptr<Graph> const& graph,
                                                          std::vector<float> const& times,
                                                          GraphExecutionOptions const& options);

} // namespace V1
} // namespace Quor
