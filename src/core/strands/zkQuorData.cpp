/*
 * Keeps the bookkeeping that travels with a geometry container (element groups, attribute export
 * maps, cached mesh function sets) and duplicates a whole block. The function set cache is two
 * parallel vectors, sets and names, plus an index from object name to position; lookups go through
 * the index, and additions pass through one routine that keeps the three in step. Duplicating
 * merges into the target: groups and function sets are passed on by pointer, while objects and the
 * strand system are copied. Instance objects are marked before the object copies are made.
 */
#include "strands/zkQuorData.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "foundation/zkParallel.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "strands/zkQuorStrandSystem.h"

char const* const zkQuorData::kInstanceObjectReference = "instanceObjectReference";

void zkQuorData::markInstanceObjectReference(ZK::GeoObject& object)
{
    if (!object.getMetaDataBoolean(kInstanceObjectReference, false))
        object.setMetaDataBoolean(kInstanceObjectReference, true);
}

zkQuorData::Group::Group(std::string const& name_, GroupType type_) : type(type_), name(name_) {}

void zkQuorData::Group::addEmptyGroupMember(std::string const& objectName)
{
    // emplace leaves an existing entry alone, so ids already stored for the object survive.
    members.emplace(objectName, std::set<std::int32_t>());
}

void zkQuorData::Group::addGroupMember(std::string const& objectName, int id)
{
    members[objectName].insert(id);
}

bool zkQuorData::Group::inGroup(std::string const& objectName) const
{
    return members.count(objectName) != 0;
}

bool zkQuorData::Group::inGroup(std::string const& objectName, int id) const
{
    auto const it = members.find(objectName);
    return it != members.end() && it->second.count(id) != 0;
}

void zkQuorData::Group::getObjects(std::vector<std::string>& out) const
{
    out.clear();
    for (auto const& entry : members)
        out.push_back(entry.first);
}

// An unlisted object gives the same empty set as one listed without ids; inGroup(objectName) tells
// the two apart.
void zkQuorData::Group::getObjectsSet(std::string const& objectName, std::set<int>& out) const
{
    out.clear();
    auto const it = members.find(objectName);
    if (it != members.end())
        out = it->second;
}

zkQuorData::zkQuorData() : attributeMaps(kNumGeometryTypes) {}

zkQuorData::~zkQuorData() = default;

// Type codes 0 to 10 index attributeMaps directly, which the constructor sizes to
// kNumGeometryTypes. Any other code gives null, which the callers turn into a no-op or an empty
// result.
std::unordered_map<std::string, std::string>* zkQuorData::typeMap(ZK::GeometryType type)
{
    auto const index = static_cast<std::int32_t>(type);
    if (index < 0 || index >= kNumGeometryTypes)
        return nullptr;
    return &attributeMaps[static_cast<std::size_t>(index)];
}

std::unordered_map<std::string, std::string> const* zkQuorData::typeMap(ZK::GeometryType type) const
{
    // The cast lets both overloads share one range check; the lookup changes nothing and the
    // result is const again.
    return const_cast<zkQuorData*>(this)->typeMap(type);
}

void zkQuorData::addGroup(std::shared_ptr<Group> group)
{
    if (!group)
        return;
    std::string const name = group->name;
    // A group of the same name is replaced in this block only; other blocks that hold the old
    // pointer keep it.
    groups[name] = std::move(group);
}

std::shared_ptr<zkQuorData::Group> zkQuorData::getGroup(std::string const& name) const
{
    auto const it = groups.find(name);
    return it == groups.end() ? nullptr : it->second;
}

bool zkQuorData::groupExists(std::string const& name) const
{
    return groups.count(name) != 0;
}

void zkQuorData::deleteGroup(std::string const& name)
{
    groups.erase(name);
}

std::string zkQuorData::getGroupNames() const
{
    std::string names;
    for (auto const& entry : groups)
        names += entry.first + " ";
    return names;
}

void zkQuorData::mapAttribute(ZK::GeometryType type, std::string name, std::string mappedName)
{
    if (auto* map = typeMap(type))
        (*map)[std::move(name)] = std::move(mappedName);
}

void zkQuorData::unmapAttribute(ZK::GeometryType type, std::string name)
{
    if (auto* map = typeMap(type))
        map->erase(name);
}

// An empty string means that the type is out of range, that the name is unmapped, or that it was
// mapped to an empty name.
std::string zkQuorData::getAttributeMapping(ZK::GeometryType type, std::string const& name) const
{
    auto const* map = typeMap(type);
    if (!map)
        return std::string();
    auto const it = map->find(name);
    return it == map->end() ? std::string() : it->second;
}

void zkQuorData::getMappedAttributes(ZK::GeometryType type, std::vector<std::string>& out) const
{
    out.clear();
    if (auto const* map = typeMap(type))
        for (auto const& entry : *map)
            out.push_back(entry.first);
}

std::string zkQuorData::getAttributeNames() const
{
    std::string names;
    for (auto const& object : objects())
    {
        // Null entries and other geometry types are skipped. A name carried by two Fibres objects
        // appears twice in the result.
        if (!object || object->getGeometryType() != ZK::GeometryType::Fibres)
            continue;
        for (auto const& entry : object->attributes())
            names += entry.first + " ";
    }
    return names;
}

std::shared_ptr<ZK::GeoTriMeshFn> zkQuorData::getTriMeshFn(std::shared_ptr<ZK::GeoObject> object)
{
    if (!object)
        return nullptr;
    std::string const& key = object->getName();
    if (!meshFunctionSetIndex.count(key))
    {
        std::string const positions = object->hasAttribute("Pundef") ? "Pundef" : "P";
        std::string const normals = object->hasAttribute("Nundef") ? "Nundef" : "N";
        addMeshFunctionSet(key, std::make_shared<ZK::GeoTriMeshFn>(object, positions, normals));
    }
    std::uint64_t const index = meshFunctionSetIndex[key];
    // The key is indexed by now, either from before or by the call above. The bound check covers
    // the public vector having been shortened without its index.
    return index < meshFunctionSets.size() ? meshFunctionSets[index] : nullptr;
}

void zkQuorData::addMeshFunctionSet(std::string const& name, std::shared_ptr<ZK::GeoTriMeshFn> const& functionSet)
{
    // The size before push_back is the position the new set will take, so this line has to come
    // first. Adding a name again redirects the index to the newer set; the older one stays in the
    // vector.
    meshFunctionSetIndex[name] = meshFunctionSets.size();
    meshFunctionSets.push_back(functionSet);
    meshFunctionSetNames.push_back(name);
}

void zkQuorData::appendMeshFunctionSets(zkQuorData const& source)
{
    // Positions are assigned anew: with two sets already here, the source's set 0 becomes set 2.
    // For a name known to both, the source's set is the one found afterwards.
    for (std::size_t i = 0; i < source.meshFunctionSets.size(); ++i)
        addMeshFunctionSet(i < source.meshFunctionSetNames.size() ? source.meshFunctionSetNames[i] : std::string(),
                           source.meshFunctionSets[i]);
}

void zkQuorData::clearMeshFunctionSets()
{
    meshFunctionSets.clear();
    meshFunctionSetNames.clear();
    meshFunctionSetIndex.clear();
}

std::shared_ptr<zkQuorStrandSystem> zkQuorData::copyStrandSystem(std::shared_ptr<zkQuorStrandSystem> const& source)
{
    if (!source)
        return nullptr;
    return std::make_shared<zkQuorStrandSystem>(source->object(nullptr));
}

std::shared_ptr<zkQuorData> zkQuorData::deepCopy(std::shared_ptr<zkQuorData> target) const
{
    if (!target)
        target = std::make_shared<zkQuorData>();

    // Entries merge: a name mapped in both blocks takes this block's export name, and the target's
    // other mappings stay.
    for (int type = 0; type < kNumGeometryTypes; ++type)
        for (auto const& entry : attributeMaps[static_cast<std::size_t>(type)])
            target->attributeMaps[static_cast<std::size_t>(type)][entry.first] = entry.second;

    // Consumers of one shared stream copy the same source side by side; the
    // mark is written only where it is missing.
    for (std::string const& name : instanceReferences)
    {
        auto const object = getObject(name);
        if (!object || target->instanceReferences.count(name))
            continue;
        markInstanceObjectReference(*object);
        target->instanceReferences.insert(name);
    }

    // Without a strand system here, the target keeps the one it has.
    if (strandSystem)
        target->strandSystem = copyStrandSystem(strandSystem);

    target->setSampleTime(getSampleTime());

    // The pointer is shared, so ids added to a group through either block show up in both.
    for (auto const& entry : groups)
        target->addGroup(entry.second);

    target->appendMeshFunctionSets(*this);

    auto const& sources = objects();
    // One slot per source object: each task writes only its own slots, so the parallel loop needs
    // no lock. Null sources leave their slot null.
    std::vector<std::shared_ptr<ZK::GeoObject>> copies(sources.size());
    ZK::parallelForWhole(tbb::blocked_range<std::size_t>(0, sources.size(), 1),
                         [&](tbb::blocked_range<std::size_t> const& range) {
                             for (std::size_t i = range.begin(); i != range.end(); ++i)
                                 if (sources[i])
                                     copies[i] = sources[i]->deepCopy();
                         });
    // The container is changed by this thread alone, after all copies are finished, and objects
    // arrive in source order.
    for (auto& copy : copies)
        if (copy)
            target->addObject(std::move(copy));
    return target;
}
