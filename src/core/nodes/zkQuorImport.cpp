/*
 * Scans the graph's input objects once in pre and puts those whose kind and name match the
 * parameters on the node's output. Meshes pass through a process-wide, mutex-guarded list of
 * function sets found by a hash of content, times and settings, so an unchanged mesh is not
 * subdivided again. Feathers, braids and fibres are deep-copied, while the first strands object of
 * the wanted kind becomes the output's strand system and ends the scan. Reasons for passing
 * strands objects over are gathered on the way and reported when nothing was imported.
 */
#include "nodes/zkQuorImport.h"

#include <algorithm>
#include <cstdint>
#include <list>
#include <mutex>
#include <utility>
#include <vector>

#include <Imath/ImathMatrix.h>

#include "execution/zkQuorSubdivision.h"
#include "foundation/zkLog.h"
#include "foundation/zkMurmurHash.h"
#include "framework/zkQuorApplicationContext.h"
#include "framework/zkQuorParameter.h"
#include "framework/zkQuorTypeRegistry.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "graph/zkQuorGraph.h"
#include "nodes/zkQuorNodeSupport.h"
#include "strands/zkQuorStrandSystem.h"

std::shared_ptr<ZK::QuorTypeFactory> zkQuorImport::factory = ZK::QuorTypeFactory::create<zkQuorImport>();

// A label's position is the value the type parameter stores, so the order must follow ImportType;
// the null ends the list.
char const* const zkQuorImport::importTypeENUM[] = {
    "Geometry", "Groom", "Guides", "Feather", "Braid", "XGen Interactive Groom", nullptr};

namespace
{

// The kind of container object each import type takes.
ZK::GeometryType sourceTypeOf(int importType)
{
    switch (importType)
    {
    case zkQuorImport::kGeometry: return ZK::GeometryType::Mesh;
    case zkQuorImport::kGroom:
    case zkQuorImport::kGuides: return ZK::GeometryType::Strands;
    case zkQuorImport::kFeather: return ZK::GeometryType::Feather;
    case zkQuorImport::kBraid: return ZK::GeometryType::Braid;
    // Reached for kXGenInteractiveGroom: pre has already turned away values outside the enum.
    default: return ZK::GeometryType::Fibres;
    }
}

// The node type, declared once.
struct ImportParameters : ZK::ParameterDeclarations
{
    ZK::DeclaredParameter<std::string> geometry = addString("geometry", "Selection", "*").ui(ZK::kUIObjectList);
    ZK::DeclaredParameter<int> type = addInt("type", "Type", zkQuorImport::kGeometry).options(zkQuorImport::importTypeENUM);
};

// The function sets of the meshes imported lately, each under the content of
// its mesh and the settings that shaped it. Every execution works on a copy
// of the graph, so a mesh that has not changed (playback of a still body,
// one graph executed again) is met as a new object each time: found here by
// content, its triangulation, transforms and search trees are reused rather
// than built again. Function sets are shared read-only and guard what they
// build lazily, so one may serve several executions at once.
class MeshFunctionSets
{
public:
    using Key = std::pair<std::uint64_t, std::uint64_t>;

    static MeshFunctionSets& global()
    {
        static MeshFunctionSets sets;
        return sets;
    }

    // The key is two words of one hash, and a hit is taken on the key alone, without comparing
    // meshes. Whatever changes the built function set must therefore be hashed here.
    static Key keyOf(ZK::GeoObject const& mesh, float time, int subdivisionEvaluation, int evaluationMode,
                     zkQuorSubdivision::Limits const& limits)
    {
        ZK::MurmurHash hash;
        mesh.hashSideBySide(hash);
        // Equal points sampled at another time have to miss, so the requested time, the mesh's own
        // time and each attribute's time join the content.
        std::vector<float> times{time, mesh.getSampleTime()};
        for (auto const& entry : mesh.attributes())
            if (entry.second)
                times.push_back(entry.second->time());
        hash.append(times.data(), times.size() * sizeof(float), 4);
        // The same settings go to buildMesh, so a changed subdivision limit gives a new key
        // instead of finding a mesh built under the old one.
        int const settings[4] = {subdivisionEvaluation, evaluationMode, limits.maxLevel, limits.warnWhenClamped ? 1 : 0};
        hash.append(settings, sizeof(settings), 4);
        return {hash.word(0), hash.word(1)};
    }

    std::shared_ptr<ZK::GeoTriMeshFn> find(Key const& key)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto it = m_recent.begin(); it != m_recent.end(); ++it)
            if (it->first == key)
            {
                // Splicing relinks the entry at the front without copying it, which keeps the list
                // in order of last use; the hit is then the front entry.
                m_recent.splice(m_recent.begin(), m_recent, it);
                return m_recent.front().second;
            }
        return nullptr;
    }

    void store(Key const& key, std::shared_ptr<ZK::GeoTriMeshFn> const& functionSet)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // No search for the key is made first. Two threads that missed together both store their
        // set; find meets the newer one and the other drifts to the end.
        m_recent.emplace_front(key, functionSet);
        // The ninth entry pushes out the one unused for longest. Outputs that share the evicted
        // function set keep it alive through their own pointers.
        if (m_recent.size() > kKept)
            m_recent.pop_back();
    }

private:
    // A few meshes: a scene's bodies imported by the graphs being played.
    static constexpr std::size_t kKept = 8;
    std::mutex m_lock;
    std::list<std::pair<Key, std::shared_ptr<ZK::GeoTriMeshFn>>> m_recent;
};

} // namespace

ZK::NodeDeclaration const& zkQuorImport::declaration()
{
    static ZK::NodeDeclaration const declaration{"import", "Import", 0, 0, true, {},
                                                ZK::Accepts::Everything, ZK::declared<ImportParameters>(), ZK::TypeInfo::kSourceNode};
    return declaration;
}

zkQuorImport::zkQuorImport() = default;
zkQuorImport::~zkQuorImport() = default;

// Gives false on each path, imported or not. Without a graph, an output or a valid type the scan
// is skipped, and the count of zero leads to the error below.
bool zkQuorImport::pre()
{
    std::string const selection = parameter(ZK::declared<ImportParameters>().geometry)->asString();
    int const importType = parameter(ZK::declared<ImportParameters>().type)->asInt();
    auto const owner = graph();
    int imported = 0;
    std::string passedOver;
    if (owner && output() && importType >= kGeometry && importType <= kXGenInteractiveGroom)
    {
        float const time = evaluationContext().sampleTimeOr(0.0f);
        ZK::GeometryType const wanted = sourceTypeOf(importType);
        for (int index = 0; index < static_cast<int>(owner->numObjects()); ++index)
        {
            std::shared_ptr<ZK::GeoObject> const object = owner->getObject(index);
            if (!object || object->getGeometryType() != wanted ||
                !matchwild(selection.c_str(), object->getName().c_str()))
                continue;
            if (importType == kGroom || importType == kGuides)
            {
                if (importStrandSystem(object, importType == kGroom ? 0 : 1, passedOver))
                {
                    // A damaged system counts too: importStrandSystem has reported it already, and
                    // the general error about no matching objects would mislead.
                    ++imported;
                    break;
                }
                // The strands object was of the other kind, so a later one may still match.
                continue;
            }
            bool const done = importType == kGeometry ? importMesh(object, time)
                                                      : importCopy(object, time, importType == kXGenInteractiveGroom
                                                                                       ? ZK::GeometryType::Fibres
                                                                                       : wanted);
            if (done)
                ++imported;
        }
    }
    if (imported == 0)
    {
        error("No input objects match requested geometry (" + selection + ")");
        // Objects of the selection were there, but their stored settings
        // make them neither a groom nor a guide set.
        if (!passedOver.empty())
            error(passedOver);
    }
    return false;
}

bool zkQuorImport::importMesh(std::shared_ptr<ZK::GeoObject> const& object, float time)
{
    std::shared_ptr<zkQuorApplicationContext> const& context = evaluationContext().application;
    int const subdivisionEvaluation = context ? context->subdivisionEvaluation() : 2;
    int const evaluationMode = context ? context->evaluationMode() : 2;
    zkQuorSubdivision::Limits const limits = zkQuorSubdivision::Limits::fromEnvironment();
    MeshFunctionSets::Key const key =
        MeshFunctionSets::keyOf(*object, time, subdivisionEvaluation, evaluationMode, limits);
    std::shared_ptr<ZK::GeoTriMeshFn> functionSet = MeshFunctionSets::global().find(key);
    if (!functionSet)
    {
        functionSet = zkQuorSubdivision::buildMesh(object, subdivisionEvaluation, evaluationMode, false, limits);
        // A failed build is not stored, so the next execution tries again, and the object does not
        // count as imported.
        if (!functionSet || !functionSet->m_object)
            return false;
        MeshFunctionSets::global().store(key, functionSet);
    }
    output()->addMeshFunctionSet(object->getName(), functionSet);

    // The function set may be serving other executions, so the time and transform are set on a
    // copy of its mesh and not on the shared one.
    std::shared_ptr<ZK::GeoObject> const copy = functionSet->m_object->deepCopy();
    copy->setSampleTime(time);
    copy->setXform(Imath::M44f());
    output()->addObject(copy);
    ZK::mapImportedAttributes(*output(), copy->getGeometryType());
    return true;
}

// True means that the search is over, either with a system on the output or with a damaged one
// reported; false lets pre try the next strands object.
bool zkQuorImport::importStrandSystem(std::shared_ptr<ZK::GeoObject> const& object, int wantedSystemType,
                                        std::string& passedOver)
{
    auto system = std::make_shared<zkQuorStrandSystem>(nullptr);
    bool const whole = system->initialize(object);
    // The kind is checked before the damage, so a damaged guide set raises no error while a groom
    // is being looked for.
    if (system->systemType != wantedSystemType)
    {
        // The first reason found is kept; pre shows it if the whole scan imports nothing.
        if (passedOver.empty() && !system->settingsProblem().empty())
        {
            std::string const cache = graph()->cachePath();
            passedOver = "Strands object '" + object->getName() + "'" + (cache.empty() ? "" : " of " + cache) +
                         " is not imported: " + system->settingsProblem();
        }
        return false;
    }
    std::string const kind = wantedSystemType == 0 ? "Groom" : "Guide set";
    if (!whole)
    {
        // The reasons were logged by the reader; nodes downstream would
        // otherwise work without these strands and say nothing.
        error(kind + " \"" + object->getName() + "\" is damaged and was not imported");
        return true;
    }
    // Strands too short to have a direction do not stop the import: the system still goes to the
    // output, with a log message to explain why nothing changes downstream.
    bool const shaped = std::any_of(system->strands.begin(), system->strands.end(),
                                    [](zkQuorStrand const& strand) { return strand.positions.size() >= 2; });
    if (!shaped)
        ZK_LOG_MESSAGE(kind + " \"" + object->getName() +
                       "\" holds no strand of two or more points: nodes reading it change nothing");
    output()->strandSystem = system;
    return true;
}

// Unlike importMesh, this leaves the copy with the transform that came with the object. The mapped
// type picks which attribute names are mapped on the output.
bool zkQuorImport::importCopy(std::shared_ptr<ZK::GeoObject> const& object, float time,
                                ZK::GeometryType mappedType)
{
    std::shared_ptr<ZK::GeoObject> const copy = object->deepCopy();
    copy->setSampleTime(time);
    output()->addObject(copy);
    ZK::mapImportedAttributes(*output(), mappedType);
    return true;
}
