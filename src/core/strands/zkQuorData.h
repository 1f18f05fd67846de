#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "geometry/zkGeoContainer.h"

class zkQuorStrandSystem;

namespace ZK
{
class GeoTriMeshFn;
}

// The unit that flows along the edges of an evaluated graph and that an
// execution hands back to its host: a geometry container plus element groups,
// an optional strand system, one attribute export map per geometry type, a
// cache of triangle-mesh function sets and the names of the objects that
// instances refer to. Always held by shared pointer.
//
// No lock: changing calls run in a node's serial phases only; engines only
// read (Group::inGroup, getObjectsSet, getAttributeMapping, function sets
// fetched beforehand).
class zkQuorData : public ZK::GeoContainer
{
public:
    enum GroupType : std::int32_t
    {
        kElementGroup = 0
    };

    // Named element sets per object; shared between blocks and their copies.
    struct Group
    {
        Group(std::string const& name, GroupType type);

        // Lists the object with no ids unless it is listed already.
        void addEmptyGroupMember(std::string const& objectName);
        void addGroupMember(std::string const& objectName, int id);
        bool inGroup(std::string const& objectName) const;
        // False for an object listed without ids.
        bool inGroup(std::string const& objectName, int id) const;
        void getObjects(std::vector<std::string>& out) const;
        void getObjectsSet(std::string const& objectName, std::set<int>& out) const;

        GroupType type;
        std::string name;
        std::unordered_map<std::string, std::set<std::int32_t>> members;
    };

    // What one flow-graph edge carries: the blocks by input slot, and whether
    // they reach several consumers (each of which must then copy them).
    struct FlowStream
    {
        bool shared = false;
        std::vector<std::shared_ptr<zkQuorData>> data;
    };

    static constexpr int kNumGeometryTypes = 11;

    zkQuorData();
    ~zkQuorData() override;

    // Copies this block into target (a new block when empty) and returns it.
    // Objects are copied; groups and function sets are shared.
    std::shared_ptr<zkQuorData> deepCopy(std::shared_ptr<zkQuorData> target) const;

    // Replaces every feather object by the fibres generated from it at `time`
    // (custom feathers from the graphs their cache files hold, evaluated with
    // `density`) and extends the Fibres export map with the feather
    // attributes; outputUVW adds "feather_uvw". A block without feathers is
    // left exactly as it is. Defined with the feathers (feathers/).
    void expandFeathers(bool outputUVW, float time, float density);

    // Groups.
    void addGroup(std::shared_ptr<Group> group);
    std::shared_ptr<Group> getGroup(std::string const& name) const;
    bool groupExists(std::string const& name) const;
    void deleteGroup(std::string const& name);
    // Every group name followed by one blank.
    std::string getGroupNames() const;

    // Export maps, one per geometry type code 0 to 10. A type outside that
    // range has an empty map and takes no mapping.
    void mapAttribute(ZK::GeometryType type, std::string name, std::string mappedName);
    void unmapAttribute(ZK::GeometryType type, std::string name);
    std::string getAttributeMapping(ZK::GeometryType type, std::string const& name) const;
    // The mapped attribute names (the keys, not the export names).
    void getMappedAttributes(ZK::GeometryType type, std::vector<std::string>& out) const;
    // The attribute names of every Fibres object, each followed by one blank.
    std::string getAttributeNames() const;

    // The cached triangle-mesh function set of the object, built on the first
    // request for its name over "Pundef" (else "P") and "Nundef" (else "N").
    // Keyed by name: a later object of the same name gets the set built for
    // the first one. Empty for an empty object.
    std::shared_ptr<ZK::GeoTriMeshFn> getTriMeshFn(std::shared_ptr<ZK::GeoObject> object);
    // Appends a function set to the cache under an object name and indexes it.
    void addMeshFunctionSet(std::string const& name, std::shared_ptr<ZK::GeoTriMeshFn> const& functionSet);
    // Appends source's cached function sets (shared, not copied), in order.
    void appendMeshFunctionSets(zkQuorData const& source);
    // Empties the cache of function sets.
    void clearMeshFunctionSets();

    // Strand system copies through its stored form, so that the copy owns
    // independent strands; empty for an empty source.
    static std::shared_ptr<zkQuorStrandSystem> copyStrandSystem(std::shared_ptr<zkQuorStrandSystem> const& source);

    std::unordered_map<std::string, std::shared_ptr<Group>> groups;
    std::shared_ptr<zkQuorStrandSystem> strandSystem;
    std::vector<std::unordered_map<std::string, std::string>> attributeMaps;
    std::vector<std::shared_ptr<ZK::GeoTriMeshFn>> meshFunctionSets;
    std::vector<std::string> meshFunctionSetNames;
    std::unordered_map<std::string, std::uint64_t> meshFunctionSetIndex;
    std::set<std::string> instanceReferences;

    static char const* const kInstanceObjectReference;   // "instanceObjectReference"
    // Marks an object that instances refer to. Writes only when the mark is
    // missing, so blocks that share the object may be copied side by side.
    static void markInstanceObjectReference(ZK::GeoObject& object);

private:
    std::unordered_map<std::string, std::string>* typeMap(ZK::GeometryType type);
    std::unordered_map<std::string, std::string> const* typeMap(ZK::GeometryType type) const;
};

using zkQuorDataPtr = std::shared_ptr<zkQuorData>;
