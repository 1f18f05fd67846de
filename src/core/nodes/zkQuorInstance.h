#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <Imath/ImathMatrix.h>
#include <Imath/ImathVec.h>
#include <tbb/concurrent_vector.h>

#include "framework/zkQuorDeclaredNode.h"
#include "foundation/zkMurmurHash.h"
#include "geometry/zkStrandLayout.h"

class zkQuorStrandSystem;

// The generator node that places copies of the objects of its second input
// (the sources) on the points, mesh vertices or fibres of the objects of its
// first input (the elements). Each instance is a new object that shares its
// source's attributes and carries its placement (scale, twist, alignment,
// translation) as "ws"; with "deform" the source is bent along the fibre
// instead, and in a context that supports instancing the instance only
// refers to its source by name.
//
//   pre         source copies, their pending motion baked
//   preObject   element table of the object (ids, rest positions, placement)
//   engine      element -> one record per selected slot and source
//   postObject  sort the records, build the instances in parallel, add them
//               in sorted order
class zkQuorInstance : public zkQuorDeclaredNode<zkQuorInstance>
{
public:
    // One instance to build.
    struct GeneratedInstance
    {
        std::int64_t sourceIndex = 0;
        std::uint64_t sortKey = 0;
        std::uint64_t elementIndex = 0;
        std::uint64_t vertexIndex = 0;
        std::uint64_t instanceNumber = 0;
        // Position of the source in the slot's list of sources.
        std::uint32_t sourceSlot = 0;
        // Hash of the element id, vertex, slot and source position; its text
        // is the instance's name suffix.
        ZK::MurmurHash nameHash;

        // By key, then by element, slot and source, so that the order never
        // depends on the threads.
        bool operator<(GeneratedInstance const& other) const;
    };

    static std::shared_ptr<ZK::QuorTypeFactory> factory;
    static ZK::NodeDeclaration const& declaration();
    static char const* const localVariableNames[];
    static char const* const instanceToENUM[];
    static char const* const axisOfAlignmentENUM[];
    static char const* const sourceObjectsENUM[];
    static char const* const generateAsENUM[];

    zkQuorInstance();
    ~zkQuorInstance() override;
    // Engine tasks of about 100 us: a point takes about 0.3 us (the instances are built after the engine).
    static constexpr std::size_t kEngineGrain = 256;
    std::size_t engineGrain() const override { return kEngineGrain; }

    bool pre() override;
    void post() override;
    bool preObject() override;
    void postObject() override;
    void engine(Range const& range) override;
    std::size_t elementCount(std::shared_ptr<ZK::GeoObject> const& object) const override;
    char const* const* getLocalVariables() const override { return localVariableNames; }

    // Builds the records at the sorted positions of the range.
    void createInstances(Range const& range);

private:
    // What the construction reads of the current element object, with the
    // stand-ins for what it lacks.
    struct ElementTable
    {
        bool fibres = false;
        ZK::StrandLayout layout;
        std::size_t count = 0;
        std::vector<Imath::V3f> const* P = nullptr;
        std::vector<float> const* ids = nullptr;     // null: every id is 1
        std::vector<Imath::V3f> const* rest = nullptr;
        std::vector<Imath::V3f> const* offset = nullptr;
        std::vector<float> const* rotation = nullptr;
        std::vector<float> const* s = nullptr;
        std::vector<float> const* t = nullptr;
        Imath::M44f xform;

        float id(std::size_t e) const { return ids ? (*ids)[e] : 1.0f; }
        Imath::M33f motionRotation(std::size_t e) const;
        Imath::V3f motionOffset(std::size_t e) const { return offset ? (*offset)[e] : Imath::V3f(0.0f); }
        // The rest position of the element; its point v without one.
        Imath::V3f restPosition(std::size_t e, std::size_t v) const { return rest ? (*rest)[e] : (*P)[v]; }
    };

    // Node-wide values, read once per object before the parallel passes.
    struct Settings
    {
        int mode = 0;
        int target = 1;
        int axis = 1;
        bool instancing = false;
        std::int64_t seed = 0;
        float time = 0.0f;
    };

    // What preObject builds of the current element object, read and never
    // written by the engine and the construction after it.
    struct Tables
    {
        ElementTable element;
        Settings settings;
        // The attributes named in "inherit" that the object has.
        std::set<std::string> inherit;
        // The object's strands, when the instances deform along them.
        std::shared_ptr<zkQuorStrandSystem> system;
    };

    // The records one engine range made, in element order.
    struct RecordChunk
    {
        std::size_t firstElement = 0;
        std::vector<GeneratedInstance> records;
    };
    using RecordChunks = tbb::concurrent_vector<RecordChunk>;

    // A source attribute that instances share, with one reference to it for
    // each instance of a range that may take one.
    struct SharedAttribute
    {
        std::string const* name = nullptr;
        std::vector<std::shared_ptr<ZK::AttributeBase>> references;
    };
    // The shared attributes of each source for one range, and how many
    // instances took theirs so far.
    struct SharedReferences
    {
        std::vector<std::vector<SharedAttribute>> attributes;
        std::vector<std::size_t> taken;
    };

    // The engine's steps and the values they pass on, defined with them.
    struct Element;
    struct Slots;
    struct SlotVariables;

    // The records of the elements of the range, as one chunk of records.
    void collectRecords(Tables const& tables, std::vector<std::shared_ptr<ZK::GeoObject>> const& sources,
                        Range const& range, RecordChunks& chunks);
    SlotVariables createSlotVariables();
    // The elements of the range in the group, with their slot counts.
    std::vector<Element> takeElements(ElementTable const& table, int target, Range const& range) const;
    // The vertex each strand instances at, for one instance per strand.
    static void evaluateChosenVertices(ZK::ParameterReader const& q, SlotVariables const& variables,
                                       std::vector<Element> const& elements, ZK::ParameterValues<float>& wanted);
    static Slots listSlots(std::vector<Element> const& elements, bool perVertex, bool chosenVertex,
                           ZK::ParameterValues<float> const& wanted);
    static void evaluateAtSlots(ZK::ParameterReader const& q, ZK::DeclaredParameter<float> parameter,
                                SlotVariables const& variables, std::vector<Element> const& elements,
                                Slots const& slots, ZK::ParameterValues<float>& out);
    // Drops the slots whose point selection is not 1.
    static void keepSelectedSlots(ZK::ParameterReader const& q, SlotVariables const& variables,
                                  std::vector<Element> const& elements, Slots& slots);
    // One record per slot and source the slot instances.
    static void makeRecords(ElementTable const& table, int mode,
                            std::vector<std::shared_ptr<ZK::GeoObject>> const& sources, Slots const& slots,
                            ZK::ParameterValues<float> const& objects, std::vector<GeneratedInstance>& made);

    // The construction's steps and the values they pass on, defined with them.
    struct BuildContext;
    struct EvaluatedRecords;
    struct Placement;
    struct Rebuilt;
    struct StrandFrame;

    BuildContext buildContext();
    // The records kept (those of a nonzero scale), with their scales.
    void evaluateScales(ZK::ParameterReader const& q, Range const& range, EvaluatedRecords& values) const;
    static void evaluatePlacements(ZK::ParameterReader const& q, EvaluatedRecords& values);
    void evaluateDeformStarts(ZK::ParameterReader const& q, Range const& range, EvaluatedRecords& values) const;
    // Builds the instance of the kept record k, at sorted position r.
    void buildInstance(BuildContext const& context, EvaluatedRecords const& values, std::size_t k, std::size_t r,
                       SharedReferences& shared, std::vector<Imath::V3f>& ups);
    Placement placeRecord(BuildContext const& context, EvaluatedRecords const& values, std::size_t k,
                          GeneratedInstance const& record) const;
    // The empty instance object of a record, named and with its metadata.
    std::shared_ptr<ZK::GeoObject> makeInstance(BuildContext const& context, GeneratedInstance const& record,
                                                ZK::GeoObject const& source) const;
    // Bends the source's points (and normals) along the element's strand
    // into the instance's own attributes.
    Rebuilt deformAlongStrand(BuildContext const& context, EvaluatedRecords const& values, std::size_t k,
                              GeneratedInstance const& record, ZK::GeoObject const& source,
                              Placement const& placement, Imath::M44f const& sourceXform, ZK::GeoObject& instance,
                              std::vector<Imath::V3f>& ups) const;
    // One bent point into out; returns the frame its normal turns by.
    static Imath::M44f bendPoint(StrandFrame const& frame, Imath::V3f point, Imath::V3f& out);
    static void addSharedAttributes(SharedReferences& shared, std::size_t s, Rebuilt const& rebuilt,
                                    ZK::GeoObject& instance);
    void addParentValues(std::size_t e, ZK::GeoObject& instance) const;
    void inheritAttributes(BuildContext const& context, std::size_t e, std::size_t v, ZK::GeoObject& instance);
    void reportInheritConflict(std::string const& name);
    // Every core builds instances of the same few sources, whose attributes'
    // reference counts would move between the cores for every instance: the
    // references a range needs are taken in one run per attribute.
    SharedReferences takeSharedReferences(Range const& range) const;
    // Lists the records of every chunk in sorted order.
    void orderRecords();

    std::vector<std::shared_ptr<ZK::GeoObject>> m_sources;
    // The current object's tables, set by preObject only.
    Tables m_tables;
    RecordChunks m_chunks;
    // The records in sorted order; the chunks hold them.
    std::vector<GeneratedInstance const*> m_records;
    std::vector<std::shared_ptr<ZK::GeoObject>> m_built;
    std::vector<Imath::M44f> m_sourceXforms;
    std::mutex m_conflictLock;
    std::set<std::string> m_reportedConflicts;
};
