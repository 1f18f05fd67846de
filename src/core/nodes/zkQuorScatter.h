#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <Imath/ImathBox.h>
#include <Imath/ImathQuat.h>
#include <Imath/ImathRandom.h>
#include <Imath/ImathVec.h>
#include <tbb/enumerable_thread_specific.h>

#include "framework/zkQuorDeclaredNode.h"
#include "framework/zkQuorSamplerBinding.h"
#include "geometry/zkKDTree.h"
#include "geometry/zkSurfaceWalk.h"

class zkQuorStrandSystem;

namespace ZK
{
class GeoTriMeshFn;
class StrandLayout;
class QuorGroomSampleData;
struct Triangle;
template <typename T> class Attribute;
} // namespace ZK

// A vector allocator whose sizing leaves plain values unwritten: for the
// tables that are written whole, on many threads, right after they are
// sized, by loops that no cancellation of the evaluation cuts short
// (ZK::parallelForWhole), so that no entry is left as the memory held it.
// A zero fill first would be one thread's work over fresh pages, every page
// fault of the table taken on that thread, only for every value to be
// overwritten.
template <typename T>
struct zkQuorUnfilledAllocator : std::allocator<T>
{
    template <typename U>
    struct rebind
    {
        using other = zkQuorUnfilledAllocator<U>;
    };

    zkQuorUnfilledAllocator() = default;
    template <typename U>
    zkQuorUnfilledAllocator(zkQuorUnfilledAllocator<U> const&) noexcept
    {
    }

    template <typename U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible<U>::value)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

template <typename T>
using zkQuorUnfilledVector = std::vector<T, zkQuorUnfilledAllocator<T>>;

// The generator node that places random points on the surfaces of input
// meshes (in their rest pose) or along input fibres, one points object per
// source object. The number of candidates follows the source's size (area or
// total fibre length) times a density; each candidate is accepted with a
// probability that the "density" parameter, samplers and an optional groom
// input modulate. Every candidate's numbers come from its own generator, and
// the accepted candidates are written in ascending candidate order, so the
// result does not depend on the thread count. Mesh points can be relaxed into
// an even spacing along the surface.
//
//   pre         the groom input and its attribute (Groom)
//   preObject   the object's tables (Tables): rest data, face set, shuffled
//               triangle (or strand) table, candidate count; the empty slots
//   engine      candidate j -> point, density value, acceptance, from the
//               tables and the groom read only, into the slots (Outputs)
//   postObject  gather the accepted candidates, relax, region of interest,
//               write the points
class zkQuorScatter : public zkQuorDeclaredNode<zkQuorScatter>
{
public:
    // One candidate point. Kept in its candidate slot when accepted.
    struct GeneratedPoint : public ZK::QuorSurfacePointData
    {
        std::uint64_t element = 0;               // triangle (meshes) or strand (fibres)
        Imath::V3f weights{0.0f, 0.0f, 0.0f};    // barycentric weights, or (strand parameter, 0, 0)
        float s = 0.0f;
        float t = 0.0f;
        float densityValue = 0.0f;
        float relaxRadius = 0.0f;
    };

    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    static ZK::NodeDeclaration const& declaration();

    zkQuorScatter();
    ~zkQuorScatter() override;
    // Engine tasks of about 100 us: a candidate point takes about 0.4 us.
    static constexpr std::size_t kEngineGrain = 256;
    std::size_t engineGrain() const override { return kEngineGrain; }

    bool pre() override;
    void post() override;
    bool preObject() override;
    void postObject() override;
    void engine(Range const& range) override;
    std::size_t elementCount(std::shared_ptr<ZK::GeoObject> const& object) const override;
    char const* const* getLocalVariables() const override;

private:
    using UserAttributePair = std::pair<std::shared_ptr<ZK::AttributeBase>, std::shared_ptr<ZK::AttributeBase>>;

    // The groom input, from pre to post: its strand system and attribute,
    // and the attribute's largest value (at least 1).
    struct Groom
    {
        std::shared_ptr<zkQuorStrandSystem> system;
        std::shared_ptr<ZK::Attribute<float>> attribute;
        float maximum = 1.0f;

        bool modulates() const { return system && attribute; }
        // The candidate's groom factor: the attribute weighted around the point.
        float factor(GeneratedPoint const& point, Imath::Rand48& generator, ZK::QuorGroomSampleData& sample) const;
    };

    // A mesh's entries of the cumulative table: the triangle and what the
    // engine reads of it.
    struct TableTriangle
    {
        std::uint64_t index;
        std::int32_t vertexIds[3];
        float u[3];
        float v[3];
    };

    // What preObject builds of the current object, read and never written
    // by the engines and the stages after them.
    struct Tables
    {
        bool meshSource = true;
        float totalSize = 0.0f;
        // The running sizes of the elements (triangles or strands) in table
        // order, divided by the total so that the last is 1.
        zkQuorUnfilledVector<float> cumulative;
        // guide[b]: the first entry of cumulative not below b / buckets
        // (buckets = size - 1); empty when the table is searched whole.
        zkQuorUnfilledVector<std::size_t> guide;
        zkQuorUnfilledVector<TableTriangle> triangles;   // meshes: beside cumulative
        float density = 0.0f;                   // meshes: the candidate density
        std::shared_ptr<ZK::GeoTriMeshFn> meshFn;
        std::shared_ptr<zkQuorStrandSystem> fibresSystem;
        std::unique_ptr<ZK::StrandLayout> fibresLayout;
        std::int32_t candidateCount = 0;
        bool faceSetOn = false;
        std::set<std::int32_t> faceSet;

        // Divides the running totals by the total size, so the last is 1,
        // and builds the guide that narrows pick's search.
        void normalizeCumulative();
        // The entry of the cumulative table that a draw in [0, 1) lands in.
        std::size_t pick(double r) const;
    };

    // Points live in per-thread arenas for the object's lifetime: large
    // arrays, each range's points side by side in one run of them. A slot
    // holds a pointer into them, and emptying the slot is what drops a point.
    // The points hold plain values only, so the arrays go without their
    // destructors being run.
    struct PointArena
    {
        struct Free
        {
            void operator()(GeneratedPoint* points) const;
        };
        struct Chunk
        {
            std::unique_ptr<GeneratedPoint, Free> points;
            std::size_t capacity = 0;
            std::size_t used = 0;
        };
        std::vector<Chunk> chunks;

        // Room for count points side by side, not yet constructed.
        GeneratedPoint* take(std::size_t count);
        // Hands back the end of a run of taken points of which only the
        // first kept are used, where the run is still the last one taken.
        void giveBack(GeneratedPoint* run, std::size_t taken, std::size_t kept);
    };

    // An engine's run of points, room for one per candidate of its range.
    struct PointRun
    {
        PointRun(PointArena& arena, std::size_t candidates);

        PointArena& arena;
        GeneratedPoint* points;
        std::size_t taken;
        std::size_t count = 0;
        bool spare = false;   // the last point is not in any slot

        // A cleared point for the next candidate: the spare one, or a new one.
        GeneratedPoint& next();
        GeneratedPoint& last() { return points[count - 1]; }
        // Drops the spare point and hands the unused room back.
        void finish();
    };

    // What the engines write: one slot per candidate, the accepted point or
    // null, and the arenas the points live in. The slots start unwritten: the
    // engine of a range writes every one of its slots, so that the table is
    // neither cleared beforehand nor first touched on one thread.
    struct Outputs
    {
        std::unique_ptr<GeneratedPoint*[]> candidates;
        std::size_t count = 0;
        tbb::enumerable_thread_specific<PointArena> pools;

        // count unwritten slots, empty arenas.
        void reset(std::size_t slots);
        // Candidate j's slot: the run's last point (j's) when accepted, else null.
        void settle(std::int32_t j, PointRun& run, bool accepted);
        // Drops the slots.
        void releaseSlots();
    };

    // Per-object preparation and the two engines (scatterMesh / scatterFibres).
    bool preMeshObject(Tables& tables);
    bool preFibresObject(Tables& tables);
    void meshEngine(Tables const& tables, Groom const& groom, Range const& range, Outputs& outputs);
    void fibresEngine(Tables const& tables, Groom const& groom, Range const& range, Outputs& outputs);
    // Candidate count from the density and the source size; false (with an
    // error) when it does not fit a 32-bit count.
    bool setCandidateCount(Tables& tables, float density);
    // "densityMultiplier", times the graph's "density" unless locked, at
    // least 0, times the groom maximum.
    float candidateDensity();
    bool prepareMeshFunctionSet(Tables& tables, std::shared_ptr<ZK::GeoObject> const& object);
    bool selectFaceSet(Tables& tables, ZK::GeoObject const& object);
    void buildAreaTable(Tables& tables, zkQuorUnfilledVector<std::uint64_t> const& order);
    // m_accepted from the filled slots.
    void gatherAccepted();
    bool acceptanceDraw(std::int32_t j, std::int32_t base, float value) const;

    // Relaxation (scatterRelax), of the points on the tables' mesh.
    void relax(Tables const& tables, int iterations, int seed);
    void setRelaxPositions(Tables const& tables, Range const& range, int round);
    void computeRepelForce(Range const& range, int seed);
    void updateRelaxedPositions(Tables const& tables, Range const& range);
    void rebaseGeneratedPoints(Tables const& tables, Range const& range);

    // Output (scatterOutput), from the tables of the points' source.
    void applyROIToGeneratedPoints(Tables const& tables, Range const& range, Imath::Box3f const& box);
    // The output object's arrays, resolved once. The points are written in
    // two passes: the vector arrays (and for meshes all the numbers but the
    // rotations) while the rotations are sized, then the rest.
    struct PointColumns;
    // What the mesh assignment reads of each triangle, gathered beside each
    // other before it starts.
    struct TriangleRecords;
    // The point of the i-th accepted candidate.
    GeneratedPoint const* acceptedPoint(std::size_t i) const
    {
        return m_outputs.candidates[static_cast<std::size_t>(m_accepted[i])];
    }
    void doMeshPoints(Tables const& tables, PointColumns const& out, TriangleRecords const& records,
                      Range const& range);
    void doMeshRotations(PointColumns const& out, TriangleRecords const& records, Range const& range);
    void doFibresVectors(Tables const& tables, PointColumns const& out, Range const& range);
    void doFibresNumbers(Tables const& tables, PointColumns const& out, Range const& range);
    template <typename T>
    void interpolateUserAttribute(Tables const& tables, Range const& range, UserAttributePair const& pair);
    bool regionOfInterest(Imath::Box3f& box) const;
    std::shared_ptr<ZK::GeoObject> createOutputObject(Tables const& tables, std::size_t count);
    void collectUserAttributes(Tables const& tables, std::shared_ptr<ZK::GeoObject> const& output);
    void clearObjectState();

    Groom m_groom;
    // The current object's tables, set by preObject only.
    Tables m_tables;
    Outputs m_outputs;
    // Sized by gatherAccepted without a fill: its blocks write every entry.
    zkQuorUnfilledVector<std::int32_t> m_accepted;
    std::shared_ptr<ZK::GeoObject> m_outputObject;
    std::vector<UserAttributePair> m_userAttributes;

    // Relaxation state.
    ZK::KDTree<float> m_relaxTree;
    std::vector<Imath::V3f> m_relaxPositions;
    std::vector<Imath::V3f> m_forces;
    std::vector<ZK::WalkFace> m_relaxFaces;
    bool m_obeyFaceSet = false;
};
