#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geometry/zkAttribute.h"
#include "geometry/zkGeoObject.h"

class zkQuorApplicationContext;
class zkQuorData;
class zkQuorGraph;
class zkQuorGraphExecution;

// The road every renderer procedural takes: the cache path of a frame, the
// cache loaded as a graph, one execution per time sample with the later
// samples folded into the first result. Nothing here reports on its own: each
// procedural says what went wrong through its renderer's message channel.
namespace QuorRender
{

// Cache paths travel with each blank written "%SPACE%".
std::string restoreBlanks(std::string text);

// Fills the frame into a frame pattern (ZK::FramePattern: one integer
// conversion, further ones print nothing; a pattern without one stays as it
// is). False, path untouched and error saying why, for a pattern the frame
// cannot be put into.
bool framePath(std::string const& pattern, int frame, std::string& path, std::string& error);

// What every procedural takes from its renderer is checked here, by the same
// rules and in the same words for all of them. Each check answers the empty
// text for values it takes and otherwise why not, naming the parameter as the
// renderer calls it.

// Sample times: finite, frames that fit an int, increasing, at most
// ZK::Check::kMaxMotionSamples of them (the same bound in every renderer),
// and at least one.
std::string checkSampleTimes(std::string const& parameter, std::vector<float> const& times);

// Density, length and width: finite and above 0. `prefix` goes before each
// name ("--" for the RenderMan data string).
std::string checkScaleFactors(std::string const& prefix, float density, float length, float width);

// A region of interest of six numbers: finite, no minimum above its maximum.
std::string checkRegionOfInterest(std::string const& parameter, std::vector<float> const& corners);

// True when the result holds anything to render: an instance, or an object
// with points.
bool hasGeometry(zkQuorData const* result);

// The message for a result with nothing to render ("the graph of <cache
// path> gave no result, nothing is rendered: <errors>"); the path and the
// graph's own errors are left out when empty.
std::string nothingToRender(std::string const& cachePath, bool noResult, std::string const& errors);

enum class CacheLoad
{
    Loaded,
    Missing,   // no file at the path
    Failed     // a file that does not load as a graph; the reason says why when known
};

// Loads a cache file as a graph (upgraded, refreshed). Never throws.
CacheLoad loadCache(std::string const& path, std::shared_ptr<zkQuorGraph>& graph, std::string& reason);

// Sets the context's region of interest from exactly six values (minimum x,
// y, z, then maximum); any other count clears its switch. Answers the switch.
bool setRegionOfInterest(zkQuorApplicationContext& context, std::vector<float> const& values);

// Folds the result of a later time sample into the first one. The first
// non-empty result becomes the base; a later one gives the base's time-keyed
// attributes its samples. Samples whose element count differs from the
// base's (density, region of interest or topology changing over the motion)
// are left out, so emitters never pair them with the base's topology: the
// names of the objects that lost samples come back for the caller to report.
std::vector<std::string> mergeSample(std::shared_ptr<zkQuorData>& result, std::shared_ptr<zkQuorData> const& sample);

// One execution at a time with the finishing pass, merged as above.
std::vector<std::string> executeSample(zkQuorGraphExecution& execution,
                                       std::shared_ptr<zkQuorApplicationContext> const& context, float time,
                                       std::shared_ptr<zkQuorData>& result);

// The elements of an object's attribute of that name and element type at
// its current time; null when it has none of that type.
template <typename T>
std::vector<T> const* currentValues(ZK::GeoObject const& object, char const* name)
{
    auto const attribute = object.getAttributeAs<T>(name);
    return attribute ? &attribute->readable(attribute->time()) : nullptr;
}

// --- Range helpers for emitters: const inputs, output buffers owned by the
// renderer, filled in parallel.

// Per-strand offsets of a strand layout (counts of elements per strand);
// false when a count is negative.
bool strandOffsets(std::vector<int> const& counts, std::vector<std::size_t>& offsets);

// Copies the elements of every strand but its first and last into out, which
// holds total - 2 * strands elements. Every count must be at least 2.
template <typename T>
void trimStrandEnds(std::vector<std::size_t> const& offsets, T const* in, T* out);

// out[2i] = a[i], out[2i + 1] = b[i] for i below n.
void interleave(float const* a, float const* b, std::size_t n, float* out);

// out[i] = value for i below n.
template <typename T>
void fill(T* out, std::size_t n, T const& value);

} // namespace QuorRender
