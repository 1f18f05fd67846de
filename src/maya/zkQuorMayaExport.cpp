// What renderers see of the shape node: render sample generation, the
// export interface and its temporary render caches, and the live Alembic
// export of the node's result.
#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <ctime>
#include <limits>
#include <string>

#include <boost/algorithm/string/replace.hpp>
#include <boost/date_time/gregorian/gregorian.hpp>

#include <maya/MAnimControl.h>
#include <maya/MCommonSystemUtils.h>
#include <maya/MDagPath.h>
#include <maya/MFileIO.h>
#include <maya/MGlobal.h>
#include <maya/MTime.h>

#include "foundation/zkMurmurHash.h"
#include "foundation/zkProductVersion.h"
#include "geometry/zkGeoObject.h"
#include "graph/zkQuorGraph.h"
#include "io/zkAlembicIO.h"
#include "io/zkGeoCacheIO.h"
#include "io/zkQuorEpicSupport.h"
#include "strands/zkQuorData.h"
#include "zkQuorMaya.h"
#include "zkQuorMayaContext.h"
#include "zkQuorMayaUtils.h"

namespace
{

MBoundingBox hostBox(Imath::V3f const& min, Imath::V3f const& max)
{
    return MBoundingBox(MPoint(min.x, min.y, min.z), MPoint(max.x, max.y, max.z));
}

// The directory of temporary render caches; empty (after a host error) when
// neither variable is set.
std::string temporaryDirectory()
{
    // QUOR_TMP wins and is used as it stands; only the fallback directory is created here.
    std::string const tmp = MCommonSystemUtils::getEnv("QUOR_TMP").str();
    if (!tmp.empty())
        return tmp;
    std::string const fallback = MCommonSystemUtils::getEnv("currentQuorTempDirectory").str();
    if (!fallback.empty())
    {
        MCommonSystemUtils::makeDirectory(MString(fallback.c_str()));
        return fallback;
    }
    MGlobal::displayError("Quor was unalbe to determine the temporary directory for storing cache files.");
    return std::string();
}

} // namespace

// ---------------------------------------------------------------------------
// Render sample generation

void zkQuorMaya::startSampleGen()
{
    // A running generation is left alone, so EIaddStep() can call this for each step and only the
    // first gets the evaluation below. That one runs with the flag still off; updateSampleGen()
    // then evaluates with it on.
    if (m_generatingSamples)
        return;
    forceUpdate();
    getGraph(false);
    m_generatingSamples = true;
}

void zkQuorMaya::updateSampleGen()
{
    // The flag is set before the evaluation, so that the evaluation already sees it.
    m_generatingSamples = true;
    forceUpdate();
    getGraph(false);
}

void zkQuorMaya::endSampleGen()
{
    // Has no guard like the one in startSampleGen(): the node is evaluated again with the flag off
    // even when no generation was running.
    m_generatingSamples = false;
    forceUpdate();
    getGraph(false);
}

// ---------------------------------------------------------------------------
// Export interface

std::string zkQuorMaya::EIgetProductVersionString()
{
    return ZK::getProductVersionString();
}

void zkQuorMaya::EIaddStep(double time)
{
    // The steps are kept in time order, however they come, and a time stepped
    // again replaces its step: the render argument string and every reader
    // of the samples take them increasing.
    auto const at = std::lower_bound(m_stepTimes.begin(), m_stepTimes.end(), time);
    // Taken before the insert, which invalidates the iterator. With steps 1 and 2, time 1.5 gives
    // index 1 and is inserted there; time 2 also gives index 1 but counts as a repeat. The match
    // is exact, so a time that differs by a rounding error is a new step.
    std::size_t const index = static_cast<std::size_t>(at - m_stepTimes.begin());
    bool const again = at != m_stepTimes.end() && *at == time;
    if (!again)
        m_stepTimes.insert(at, time);
    // Sampling is needed only when the result comes from the graph's inputs; a plain cache file
    // (mode 1 without override) skips it.
    if (fileMode() != 1 || getOverrideCacheWithInputs())
    {
        startSampleGen();
        updateSampleGen();
    }
    std::shared_ptr<zkQuorGraph> const graph = getGraph(false);
    if (!graph)
        return;
    Imath::Box3f box = graph->boundingBox(ZK::GeometryType::None);
    getContext();
    // A negative setting counts as zero, so the bounds never shrink. With a pad of 0.5, a box from
    // 0 to 1 on an axis becomes -0.5 to 1.5.
    float const pad = std::max(0.0f, getIncreaseRenderBounds());
    if (pad > 0.0f)
    {
        Imath::V3f const min = box.min;
        Imath::V3f const max = box.max;
        box.extendBy(min - Imath::V3f(pad));
        box.extendBy(max + Imath::V3f(pad));
    }
    // A repeated step overwrites its box. Otherwise the index is clamped, since steps without a
    // graph leave fewer boxes than times: index 2 with one box held inserts at 1.
    if (again && index < m_stepBoxes.size())
        m_stepBoxes[index] = box;
    else
        m_stepBoxes.insert(m_stepBoxes.begin() + static_cast<std::ptrdiff_t>(std::min(index, m_stepBoxes.size())),
                           box);
}

void zkQuorMaya::EIremove()
{
    // Runs first and evaluates the node once more; the recorded steps play no part in that and are
    // dropped afterwards.
    endSampleGen();
    m_stepTimes.clear();
    m_stepBoxes.clear();
}

void zkQuorMaya::EIclearUpUntil(double time)
{
    if (std::shared_ptr<zkQuorGraph> const graph = getGraph(false))
        graph->emptyUpUntil(static_cast<float>(time));
    // A step exactly at time is kept. With steps 1, 2 and 3 and time 2, first points at 2, count
    // is 1 and only step 1 goes.
    auto const first = std::find_if(m_stepTimes.begin(), m_stepTimes.end(), [&](double t) { return t >= time; });
    if (first == m_stepTimes.end())
        return;
    std::size_t const count = static_cast<std::size_t>(first - m_stepTimes.begin());
    m_stepTimes.erase(m_stepTimes.begin(), first);
    // A step recorded without a graph has no box: never remove more boxes than there are.
    m_stepBoxes.erase(m_stepBoxes.begin(),
                      m_stepBoxes.begin() + static_cast<std::ptrdiff_t>(std::min(count, m_stepBoxes.size())));
}

MBoundingBox zkQuorMaya::EIgetBoundingBox()
{
    // Starting from the reversed extremes lets the first box replace both corners; later boxes can
    // only widen them.
    Imath::V3f min(FLT_MAX);
    Imath::V3f max(-FLT_MAX);
    for (Imath::Box3f const& box : m_stepBoxes)
    {
        min = Imath::V3f(std::min(min.x, box.min.x), std::min(min.y, box.min.y), std::min(min.z, box.min.z));
        max = Imath::V3f(std::max(max.x, box.max.x), std::max(max.y, box.max.y), std::max(max.z, box.max.z));
    }
    return hostBox(min, max);
}

std::string zkQuorMaya::EIgenerateCache(int frame, bool endSampling)
{
    // This name is the answer for a plain cache file, and also the fallback when there is no graph
    // to write.
    std::string result = getCacheFileName();
    if (fileMode() != 1 || getOverrideCacheWithInputs())
    {
        if (std::shared_ptr<zkQuorGraph> const graph = getGraph(false))
        {
            result = getTemporaryFileName(frame);
            if (ZK::GeoCacheIO::write(graph, result.c_str(), {}, false, ZK::GeoCacheIO::Standard))
                ZK::QuorMayaUtils::logMessage("Generated temporary cache file " + result + " for rendering.");
            else
                ZK::QuorMayaUtils::logMessage("Unable to generate cache file " + result + " for rendering!");
        }
    }
    // Must follow the write: ending the generation evaluates the node again without the sampling
    // flag, and the cache has to hold the sampled graph.
    if (endSampling)
        endSampleGen();
    return result;
}

void zkQuorMaya::EIgetSampleTimes(std::vector<double>& times)
{
    // Replaces what the caller's vector held; the times come out increasing, as EIaddStep() keeps
    // them.
    times = m_stepTimes;
}

bool zkQuorMaya::EIobeyROI()
{
    std::shared_ptr<zkQuorMayaContext> const context = getContext();
    // Both are needed: a region present in the context and the node's own setting to obey it.
    return context && context->useRegionOfInterest && getRenderObeyRegionOfInterest();
}

MBoundingBox zkQuorMaya::EIROI()
{
    // Gives the box whether or not it is obeyed, which EIobeyROI() tells; without a context it is
    // a default box.
    std::shared_ptr<zkQuorMayaContext> const context = getContext();
    if (!context)
        return MBoundingBox();
    return hostBox(context->regionOfInterest.min, context->regionOfInterest.max);
}

std::string zkQuorMaya::getTemporaryFileName(int frame)
{
    // Scene part: the scene file's name without folder, up to its first ".".
    std::string scene = MFileIO::currentFile().str();
    std::size_t const slash = scene.find_last_of('/');
    if (slash != std::string::npos)
        scene = scene.substr(slash + 1);
    // "shots/sh010.v2.ma" gives "sh010_". A name without a "." is kept whole, because substr()
    // then runs to the end.
    scene = scene.substr(0, scene.find('.')) + "_";

    MDagPath path;
    // The full path tells apart nodes that share a short name; the plain name stands in when no
    // path is found.
    std::string const pathName =
        MDagPath::getAPathTo(thisMObject(), path) == MStatus::kSuccess ? path.fullPathName().str() : name().str();

    std::time_t const now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, while the boost date takes the calendar year and
    // months from 1.
    auto const julian = static_cast<std::uint32_t>(boost::gregorian::date(static_cast<unsigned short>(local.tm_year + 1900),
                                                                          static_cast<unsigned short>(local.tm_mon + 1),
                                                                          static_cast<unsigned short>(local.tm_mday))
                                                       .julian_day());
    auto const seconds = static_cast<std::int64_t>(local.tm_sec);
    auto const frameValue = static_cast<std::int32_t>(frame);
    ZK::MurmurHash hash;
    // Feeds day, seconds, node path and frame into the hash; it is called before and after the
    // graph's own hash, with the same values both times.
    auto feed = [&]() {
        hash.append(&julian, sizeof julian, sizeof julian);
        hash.append(&seconds, sizeof seconds, sizeof seconds);
        hash.append(pathName.data(), pathName.size(), 1);
        hash.append(&frameValue, sizeof frameValue, sizeof frameValue);
    };
    feed();
    getGraphHash(hash, true);
    feed();

    std::string node = name().str();
    // Path and namespace separators are replaced to keep them out of the file name: "ns:groom"
    // becomes "ns_groom".
    boost::replace_all(node, "|", "_");
    boost::replace_all(node, ":", "_");
    std::string const file = scene + node + "_" + std::to_string(hash.key64()) + "_" + std::to_string(frame) + ".fur";
    std::string const directory = temporaryDirectory();
    // Without a directory the bare file name is returned, which is relative to the process's
    // working directory.
    return directory.empty() ? file : directory + "/" + file;
}

// ---------------------------------------------------------------------------
// Live Alembic export

void zkQuorMaya::handleLiveABC(std::shared_ptr<zkQuorData> result)
{
    // The null test comes first, so the plugs are read only when there is a result to export.
    if (!result || !plugFor(m_liveABCToggle).asBool())
        return;
    MString const fileName = plugFor(m_liveABCFilename).asString();
    if (fileName.isEmpty())
        return;
    exportEpicHairABC(result, fileName);
}

bool zkQuorMaya::exportEpicHairABC(std::shared_ptr<zkQuorData> data, MString fileName)
{
    if (!data)
        return false;
    ZK::AlembicWriterOptions options;
    options.frame = MAnimControl::currentTime().value();
    // One second expressed in the host's time unit is the frame rate, 25 for a 25 fps scene. An
    // invalid unit or a rate that is not positive falls back to 24.
    double const fps = MTime(1.0, MTime::kSeconds).as(MTime::uiUnit());
    options.fps = MTime::uiUnit() == MTime::kInvalid || !(fps > 0.0) ? 24.0 : static_cast<double>(static_cast<float>(fps));
    options.sampleOffsets = {0.0};
    options.exporterFactory = []() -> std::shared_ptr<ZK::AlembicArbParamExporter> {
        return std::make_shared<ZK::AlembicEpicArbParamExporter>();
    };
    // Requests of the result may come from several threads: one archive write at a time.
    std::lock_guard<std::mutex> const lock(m_liveABCLock);
    // Opened under the lock, which is held until the function returns, so the closing of the
    // archive is covered too.
    ZK::AlembicWriter writer(fileName.str(), options);
    std::shared_ptr<ZK::AlembicGroupWriter> const group = writer.isValid() ? writer.createGroup(name().str()) : nullptr;
    // The objects are written where they are; the group's one sample says so,
    // for importers that read the transform of every group.
    bool ok = group && group->write(Imath::M44f());
    for (int i = 0; group && i < static_cast<int>(data->numObjects()); ++i)
    {
        std::shared_ptr<ZK::GeoObject> const object = data->getObject(i);
        // Empty entries and other geometry types are passed over and do not count as failures.
        if (!object || (object->getGeometryType() != ZK::GeometryType::Fibres && object->getGeometryType() != ZK::GeometryType::Mesh))
            continue;
        std::shared_ptr<ZK::AlembicObjectWriter> const writerOfObject =
            group->createObject(object->getName(), object->getGeometryType());
        // ok stands last so that an earlier failure does not short-circuit the write: the
        // remaining objects are still exported.
        ok = writerOfObject && writerOfObject->write(object) && ok;
    }
    // close() stands first for the same reason: the archive is closed even after a failed write,
    // and its own failure counts as well.
    ok = writer.close() && ok;
    if (!ok)
        ZK::QuorMayaUtils::logError("zkQuorMaya: the live Alembic export of " + name().str() + " to " +
                                    fileName.str() + " failed");
    return ok;
}
