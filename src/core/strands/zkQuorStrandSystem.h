#pragma once

#include "geometry/zkAttributeContainer.h"
#include "geometry/zkKDTree.h"
#include "strands/zkQuorStrand.h"

#include <Imath/ImathBox.h>
#include <Imath/ImathRandom.h>
#include <Imath/ImathVec.h>
#include <tbb/blocked_range.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace ZK
{
class GeoObject;
class GeoTriMeshFn;
class QuorGroomSampleData;
} // namespace ZK

// A set of strands that belong to one surface: the guides of a guide set
// (systemType 1) or the strands of a groom (systemType 0). Read from and
// written to a strands object (geometry type 5); binds its strands to a
// surface mesh, answers guide and groom weight queries from its roots, and
// is edited strand by strand by the groom tools.
//
// Threads: reading, writing, binding and editing need the system to
// themselves. The weight queries and the spatial picks only read, once the
// lazily built parts exist: call prepareForThreading before querying from
// several threads.
class zkQuorStrandSystem : public std::enable_shared_from_this<zkQuorStrandSystem>
{
public:
    using Vec3f = Imath::V3f;
    using Box3f = Imath::Box3f;
    using KDTree = ZK::KDTree<float>;
    using Range = tbb::blocked_range<unsigned long>;

    // Neighbours of the groom weight query.
    static constexpr unsigned long DefaultStrandWeightCount = 9;

    explicit zkQuorStrandSystem(std::shared_ptr<ZK::GeoObject> object);
    ~zkQuorStrandSystem();

    zkQuorStrandSystem(zkQuorStrandSystem const&) = delete;
    zkQuorStrandSystem& operator=(zkQuorStrandSystem const&) = delete;

    // --- record ------------------------------------------------------------
    void clear();
    bool hasAttribute(std::string const& name) const;
    // Whether a per-strand attribute may take the name: not empty, and not a
    // name the stored form keeps its own records under ("P", "N",
    // "numVertices", the settings), which a per-strand attribute would
    // overwrite when the system is written. Adding, renaming and duplicating
    // refuse other names.
    static bool isFreeAttributeName(std::string const& name);
    // A per-strand float attribute of 1.0 per strand; empty when the name
    // exists or is not free.
    std::shared_ptr<ZK::Attribute<float>> addAttribute(std::string const& name);
    void removeAttribute(std::string const& name);
    void renameAttribute(std::string const& oldName, std::string const& newName);
    std::shared_ptr<ZK::Attribute<float>> duplicateAttribute(std::string const& source, std::string const& newName);
    // Every per-strand attribute name except "s" and "t".
    void getAttributeNames(std::vector<std::string>& names) const;
    void strandToPointIndex(int strand, int vertex, int& index) const;
    void pointToStrandIndex(int point, int& strand, int& vertex) const;
    unsigned long totalPointCount() const;
    void bakeRootPositions(bool updateRest);

    // --- stored form ---------------------------------------------------------
    // Reads a strands object. Malformed data (records missing or of another
    // type, vertex counts that do not add up to "P", short per-strand
    // attributes, profile entries out of range) is reported; the object is
    // then rejected (no strands) or the short data is taken as absent, and
    // the answer is false. An empty pointer gives an empty system and true.
    bool initialize(std::shared_ptr<ZK::GeoObject> object);
    // What the last initialize found wrong with the object's settings, for
    // readers that need a groom or a guide set to say why they take none:
    // "\"system_type\" holds 99, ..." when it is neither 0 nor 1 (the value
    // is kept and written back as it is). Empty when nothing.
    std::string const& settingsProblem() const { return m_settingsProblem; }
    // What makes a stored strands object unreadable, for loaders that check
    // a cache before anything is built from it: a "system_type" other than
    // 0 or 1, the three records missing or not fitting each other, or a
    // per-strand record shorter than the strands (the message initialize
    // would log). Empty when nothing does, and for objects of other types.
    // The attraction profiles of a guide set are checked by initialize only.
    static std::string storedFault(ZK::GeoObject const& object);
    // Writes the system into target, or into a new strands object when target
    // is empty, and returns the object written.
    std::shared_ptr<ZK::GeoObject> object(std::shared_ptr<ZK::GeoObject> target);
    // Writes the fur description XML; false (reported) when the file could
    // not be saved.
    bool exportFurDesc(std::string path);

    // --- surface binding ---------------------------------------------------
    void setSurface(std::shared_ptr<ZK::GeoTriMeshFn> mesh, bool force);
    void updateSurface(bool force);
    void setSurfaceForRange(Range const& range);
    void updateStaticSurfaceData(Range const& range);
    void updateDynamicSurfaceData(Range const& range);
    // The function set over the deformed ("P", "N") surface, built on first
    // call; empty without a current surface. Safe from several threads.
    std::shared_ptr<ZK::GeoTriMeshFn> getDeformedObject();
    void closestPointOnSurface(Vec3f const& p, Vec3f& point, Vec3f& normal, Vec3f& barycentric, int& face,
                               Vec3f* facing);

    // --- weight queries ----------------------------------------------------
    std::shared_ptr<KDTree> getKdTree();
    std::shared_ptr<KDTree> getKdTree_r();
    float getGuideWeightValues(Vec3f const& p, Vec3f const& n, ZK::QuorGroomSampleData& data);
    // The per-strand "innerRadius", "outerRadius" and "weight" values the
    // guide query reads (null where absent), for a caller that makes many
    // queries while the attributes stay as they are.
    struct GuideWeightTables
    {
        std::vector<float> const* inner = nullptr;
        std::vector<float> const* outer = nullptr;
        std::vector<float> const* weight = nullptr;
    };
    GuideWeightTables guideWeightTables() const;
    float getGuideWeightValues(Vec3f const& p, Vec3f const& n, ZK::QuorGroomSampleData& data,
                               GuideWeightTables const& tables);
    float getWeightValues(Vec3f const& p, Vec3f const& n, ZK::QuorGroomSampleData& data,
                          unsigned long maxCount);
    float getGroomWeightValues(Vec3f const& p, Vec3f const& n, Imath::Rand48& rand, ZK::QuorGroomSampleData& data);
    float applyAutomaticPartingToWeightValues(Imath::Rand48& rand, std::vector<int>& guideIndices,
                                              std::vector<float>& weights);
    float applyPartingToWeightValues(Imath::Rand48& rand, std::vector<int>& guideIndices, std::vector<float>& weights,
                                     short& part);
    void prepareForThreading();

    // --- editing and spatial queries ---------------------------------------
    void addStrand(Vec3f const& root, Vec3f const& normal, float length, float segmentLength,
                   bool interpolate, float minDistance, bool resetKdTrees);
    void createStrandsAtAllMeshPoints(float length, float segmentLength, bool interpolate);
    void createStrandsAtMeshPointsInRadius(Vec3f& center, Vec3f& facing, float& radius, float length,
                                           float segmentLength, bool interpolate);
    void deleteStrand(unsigned long index);
    void deleteStrands(std::set<unsigned long>& indices);
    void mirrorStrand(unsigned long index, int axis);
    void mirrorStrands(std::set<unsigned long>& indices, int axis);
    void getPointsInRadius(Vec3f const& p, float radius, std::vector<ZK::TDistancedIndex<float>>& results,
                           Vec3f* facing);
    Box3f boundingBox() const;
    bool intersects(Vec3f const& origin, Vec3f const& direction, Vec3f& hit) const;
    bool intersectsBoundingBox(Vec3f const& from, Vec3f const& to, std::set<unsigned long>& result,
                               bool includeBackFacing) const;
    bool pointsInCylinder(Vec3f const& a, Vec3f const& b, float radius, std::set<unsigned long>& result,
                          bool includeBackFacing) const;
    void applyConstraints();
    void lengthConstraint();

    // --- data ----------------------------------------------------------------
    std::shared_ptr<ZK::GeoTriMeshFn> surface;
    std::shared_ptr<ZK::GeoTriMeshFn> deformedSurface;  // read and written atomically
    std::mutex deformedSurfaceLock;
    std::vector<zkQuorStrand> strands;
    std::mutex strandsLock;
    std::shared_ptr<KDTree> rootKdTree;
    std::shared_ptr<KDTree> deformedRootKdTree;
    std::shared_ptr<KDTree> deformedSurfaceKdTree;
    std::vector<Vec3f> rootPoints;
    std::vector<Vec3f> deformedRootPoints;
    std::string name;
    std::string uuid;
    int systemType;
    float radiusOfInfluence;
    float radiusOfInfluenceSquared;
    std::uint64_t maxNumberOfGuideInfluences;
    float partRandomness;
    bool hasExplicitGuideReference;
    bool automaticParting;
    float automaticPartingAngleThreshold;
    float automaticPartingReferencePosition;
    std::vector<Vec3f> attractionProfilePoints;
    std::vector<Vec3f> attractionProfileIndex;
    ZK::AttributeContainer strandAttributes;
    std::vector<std::shared_ptr<ZK::Attribute<float>>> partAttributes;
    std::shared_ptr<ZK::Attribute<float>> partRandomnessAttribute;

private:
    // The steps of initialize: the derived caches and part lists dropped, the
    // settings read, the attraction profiles of a guide set read (true when
    // converted from per-strand base and tip values), and the per-strand
    // attributes shared with the object.
    void clearCaches();
    void readSettings(ZK::GeoObject const& source);
    bool readAttractionProfiles(ZK::GeoObject const& source, bool& malformed);
    void shareStrandAttributes(ZK::GeoObject const& source, std::size_t n, bool guideSet, bool convertedAttraction);
    void releaseRootTrees();
    void buildAttractionProfile(zkQuorStrand& strand, std::size_t index, bool& malformed);
    void forgetPartAttribute(std::shared_ptr<ZK::AttributeBase> const& attribute);
    std::shared_ptr<KDTree> buildRootTree(std::vector<Vec3f>& points, bool deformed);
    std::size_t nearest(Vec3f const& p, std::size_t count, ZK::QuorGroomSampleData& data);
    void eraseStrandRows(unsigned long index);
    void appendStrandRow(unsigned long source);

    std::string m_settingsProblem;
};
