/*
 * Carries the steps between a scene's parameters and the arrays a renderer takes. A file pattern
 * has its blanks restored, becomes a frame's path and is loaded as a graph; each sample time is
 * then executed and folded into one result, which is tested for geometry. The check functions
 * return a text that is empty when the value is accepted. The strand helpers work on flat arrays,
 * with strandOffsets building the table that trimStrandEnds reads. No state is kept between calls.
 */
#include "zkQuorRenderCommon.h"

#include "execution/zkQuorGraphExecution.h"
#include "foundation/zkFilePath.h"
#include "foundation/zkFramePattern.h"
#include "foundation/zkString.h"
#include "foundation/zkUtils.h"
#include "foundation/zkValueChecks.h"
#include "framework/zkQuorApplicationContext.h"
#include "geometry/zkAttribute.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "graph/zkQuorGraphStatistics.h"
#include "strands/zkQuorData.h"

#include <Imath/ImathMatrix.h>
#include <Imath/ImathVec.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <exception>

namespace QuorRender
{

std::string restoreBlanks(std::string text)
{
    std::string const marker = "%SPACE%";
    // The search goes on behind the blank just written: in "a%SPACE%b" the blank lands at 1 and
    // the next search starts at 2.
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1))
        text.replace(at, marker.size(), " ");
    return text;
}

bool framePath(std::string const& pattern, int frame, std::string& path, std::string& error)
{
    // A renderer scene's pattern takes printf's reading: a further directive
    // prints nothing.
    return ZK::formatFramePattern(pattern, frame, path, error, ZK::FramePattern::FurtherConversions::PrintNothing);
}

std::string checkSampleTimes(std::string const& parameter, std::vector<float> const& times)
{
    if (times.empty())
        return parameter + ": no sample times given; at least one is needed";
    std::string const problem = ZK::Check::motionSampleTimes(times);
    // An empty problem is returned without the parameter name, because callers take any text at
    // all for a failure.
    return problem.empty() ? problem : parameter + ": " + problem;
}

// Reports the first bad factor in the order density, length, width. All three are floats, so a
// caller that swaps them still compiles.
std::string checkScaleFactors(std::string const& prefix, float density, float length, float width)
{
    for (std::string const& problem :
         {ZK::Check::scaleFactor((prefix + "density").c_str(), density),
          ZK::Check::scaleFactor((prefix + "length").c_str(), length),
          ZK::Check::scaleFactor((prefix + "width").c_str(), width)})
        if (!problem.empty())
            return problem;
    return std::string();
}

std::string checkRegionOfInterest(std::string const& parameter, std::vector<float> const& corners)
{
    std::string const problem = ZK::Check::regionOfInterest(corners);
    return problem.empty() ? problem : parameter + ": " + problem;
}

bool hasGeometry(zkQuorData const* result)
{
    if (!result)
        return false;
    for (std::shared_ptr<ZK::GeoObject> const& object : result->objects())
    {
        if (!object)
            continue;
        // An instance counts even without vertices of its own, since it draws a prototype's
        // geometry.
        if (object->getGeometryType() == ZK::GeometryType::Instance ||
            object->getAttributeDetailCount(ZK::AttributeTypes::Vertex) > 0)
            return true;
    }
    return false;
}

std::string nothingToRender(std::string const& cachePath, bool noResult, std::string const& errors)
{
    return "the graph" + (cachePath.empty() ? std::string() : " of " + cachePath) +
           (noResult ? " gave no result" : " made no geometry") + ", nothing is rendered" +
           (errors.empty() ? std::string() : ": " + errors);
}

// Loaded is returned only with a graph set. An exception gives Failed with its text as the reason;
// a null graph from fromCache gives Failed with an empty reason. Both outputs are cleared first,
// so nothing of an earlier call survives.
CacheLoad loadCache(std::string const& path, std::shared_ptr<zkQuorGraph>& graph, std::string& reason)
{
    graph.reset();
    reason.clear();
    try
    {
        if (path.empty() || !ZK::FileExists(ZK::FilePath::resolve(path)))
            return CacheLoad::Missing;
        graph = zkQuorGraph::fromCache(path);
    }
    catch (std::exception const& e)
    {
        graph.reset();
        reason = e.what();
    }
    catch (...)
    {
        graph.reset();
        reason = "unknown failure";
    }
    return graph ? CacheLoad::Loaded : CacheLoad::Failed;
}

bool setRegionOfInterest(zkQuorApplicationContext& context, std::vector<float> const& r)
{
    // Six values are the minimum corner followed by the maximum corner. With any other count the
    // region is switched off and the stored box stays as it was.
    context.useRegionOfInterest = r.size() == 6;
    if (context.useRegionOfInterest)
        context.regionOfInterest = Imath::Box3f(Imath::V3f(r[0], r[1], r[2]), Imath::V3f(r[3], r[4], r[5]));
    return context.useRegionOfInterest;
}

std::vector<std::string> mergeSample(std::shared_ptr<zkQuorData>& result, std::shared_ptr<zkQuorData> const& sample)
{
    if (!result)
    {
        // The first sample becomes the result itself, not a copy, so later merges change that same
        // object. If it is null, the next sample takes its place.
        result = sample;
        return {};
    }
    if (!sample || sample == result)
        return {};
    // Samples whose counts disagree must be dropped before the combine, and what was dropped is
    // returned to the caller.
    std::vector<std::string> mismatched = result->dropSamplesOfOtherCounts(*sample);
    result->combineDynamicSamples(sample);
    return mismatched;
}

// A null sample leaves an existing result unchanged and also returns an empty list, so an empty
// list does not prove that the time gave data.
std::vector<std::string> executeSample(zkQuorGraphExecution& execution,
                                       std::shared_ptr<zkQuorApplicationContext> const& context, float time,
                                       std::shared_ptr<zkQuorData>& result)
{
    auto const statistics = std::make_shared<zkQuorGraphStatistics>();
    return mergeSample(result, execution.execute(context, time, statistics, true));
}

// Running sums with the total at the end: counts 4 and 5 give 0, 4, 9. On a negative count it
// returns false with the table only partly filled, so the offsets must not be used then.
bool strandOffsets(std::vector<int> const& counts, std::vector<std::size_t>& offsets)
{
    offsets.assign(counts.size() + 1, 0);
    for (std::size_t i = 0; i < counts.size(); ++i)
    {
        if (counts[i] < 0)
            return false;
        offsets[i + 1] = offsets[i] + static_cast<std::size_t>(counts[i]);
    }
    return true;
}

// Copies each strand without its first and last entry, so each strand needs at least two. With
// offsets 0, 4, 9, strand 1 reads in[5] to in[7] and writes out[2] to out[4], as each strand
// before it has lost two entries. The output ranges never overlap, which allows the parallel loop,
// but in and out must be separate buffers.
template <typename T>
void trimStrandEnds(std::vector<std::size_t> const& offsets, T const* in, T* out)
{
    std::size_t const strands = offsets.empty() ? 0 : offsets.size() - 1;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, strands, 256), [&](tbb::blocked_range<std::size_t> const& r) {
        for (std::size_t s = r.begin(); s != r.end(); ++s)
        {
            std::size_t const begin = offsets[s];
            std::size_t const end = offsets[s + 1];
            std::copy(in + begin + 1, in + end - 1, out + begin - 2 * s);
        }
    });
}

// The template's body is visible only here, so another element type needs its own line or it will
// not link.
template void trimStrandEnds<float>(std::vector<std::size_t> const&, float const*, float*);
template void trimStrandEnds<Imath::V3f>(std::vector<std::size_t> const&, Imath::V3f const*, Imath::V3f*);

// The output needs room for 2 * n floats: a = 1, 2 and b = 5, 6 give 1, 5, 2, 6.
void interleave(float const* a, float const* b, std::size_t n, float* out)
{
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 4096), [&](tbb::blocked_range<std::size_t> const& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i)
        {
            out[2 * i] = a[i];
            out[2 * i + 1] = b[i];
        }
    });
}

// T is deduced from both the pointer and the value, so filling unsigned data takes 0u; a plain 0
// does not compile.
template <typename T>
void fill(T* out, std::size_t n, T const& value)
{
    std::fill(out, out + n, value);
}

template void fill<float>(float*, std::size_t, float const&);
template void fill<unsigned>(unsigned*, std::size_t, unsigned const&);

} // namespace QuorRender
