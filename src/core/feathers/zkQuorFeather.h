#pragma once

#include <Imath/ImathBox.h>
#include <Imath/ImathVec.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZK
{
class GeoObject;
class GeoTriMeshFn;
} // namespace ZK

// One feather object (geometry type 9) and the fibres made from it.
//
// A feather object holds three rows of k points each in "P" (deformed pose)
// and "Pundef" (flat rest pose, rachis along +y, vane across x): row 0 is one
// edge of the vane, row 1 the rachis from root to tip, row 2 the other edge.
// "feather_" attributes (scalars and ramps) describe the barbs. A custom
// feather (metadata "customFeatherGeometry") takes its barbs from a fibres
// geometry authored over the flat template instead ("customObject", which
// the caller sets; see zkQuorData::expandFeathers).
//
// generate is the one entry point for turning a feather into fibres; the
// finishing pass of an evaluation and the Convert node call it. The members
// from worldBox to restLengths belong to the feather system
// (zkQuorFeatherSystem), which moves the feather's points to resolve
// intersections.
//
// Threads: generate reads only this feather's object (and the shared custom
// geometry) and writes only its own output, so different feathers may be
// generated at the same time.
class zkQuorFeather
{
public:
    zkQuorFeather(std::shared_ptr<ZK::GeoObject> object, float rank);
    ~zkQuorFeather();
    zkQuorFeather(zkQuorFeather const&) = delete;
    zkQuorFeather& operator=(zkQuorFeather const&) = delete;

    // The fibres object named after the feather with "_generated_feather" at
    // sample time `time`, carrying the feather's transform and its attributes
    // that are not feather settings. writeUvw adds "feather_uvw" to
    // procedural feathers.
    //
    // Answers an empty pointer when nothing can be generated: a custom
    // feather without custom geometry, or a feather object whose rows cannot
    // be read (no "P", a point count that is not three rows of at least two
    // points, a rest pose of another size, or points that are not finite).
    // The reason then goes to *reason when it is given; nothing is logged.
    std::shared_ptr<ZK::GeoObject> generate(float time, bool writeUvw, std::string* reason = nullptr);

    // The barbs, rachis and feather attributes of a procedural feather.
    void generateProcedural(std::shared_ptr<ZK::GeoObject> const& out, float time, bool writeUvw) const;
    // The custom geometry's points bent onto the three rows.
    void generateCustom(std::shared_ptr<ZK::GeoObject> const& out, float time);

    // The three rows of a feather object as a fibres object of three strands
    // (named after the object with "_fibresObject"), sharing its "P" and
    // "Pundef" ("P" where there is no rest pose), parametrised by "strandu".
    static std::shared_ptr<ZK::GeoObject> featherToFibresObject(std::shared_ptr<ZK::GeoObject> const& object,
                                                                float time);

    // Why a feather object's rows cannot be turned into fibres; empty when
    // they can.
    static std::string checkRows(ZK::GeoObject const& object);

    // The feather mesh's root point (rootIndex) in the object's own space.
    Imath::V3f getLocalRootPosition() const;

    // Feather system steps (see zkQuorFeatherSystem).
    static std::shared_ptr<ZK::GeoObject> buildFeatherMeshObjectPtr(std::shared_ptr<ZK::GeoObject> const& object);
    void buildMesh();
    void rebuildTopology();
    void updateWorldSpaceBoundingBox();
    void prepare();
    void computeDisplacement(float distanceOffset, float searchRadius);
    void collide(std::shared_ptr<ZK::GeoTriMeshFn> const& mesh, float collisionOffset);
    void applyDisplacement(float falloff, float falloffPower);
    void relax(int iterations) const;
    void propagateChanges() const;

    std::shared_ptr<ZK::GeoObject> object;
    Imath::Box3f worldBox;
    // Feathers of the same system whose boxes overlap this one's. Plain
    // pointers: the system owns every feather, so dropping it frees them all.
    std::vector<zkQuorFeather const*> neighbours;
    std::vector<Imath::V3f> displacements;
    std::vector<std::int32_t> displacementCounts;
    std::shared_ptr<ZK::GeoTriMeshFn> meshFn;
    std::vector<float> restLengths;
    std::int32_t rootIndex = 0;
    float rank = 0.0f;
    bool custom = false;
    std::string customFileName;
    std::shared_ptr<ZK::GeoObject> customObject;
};
