// The brush blocks of a groom stroke (zkQuorStroke.h drives them). One block
// carries out one brush event: it collects the strands under the brush into
// its active list, prepares on the calling thread (pre), runs execute(i) for
// every active entry in parallel, in ranges of grain() entries, and finishes
// on the calling thread (post).
//
// In the parallel phase execute(i) may read the block, the event, the strand
// system, the root tree and the deformed surface, and writes only the strand
// of entry i (its vertices, scratch buffer or its own element of a per-strand
// attribute). Work that reads neighbouring strands gathers them in pre() or
// writes scratch buffers that post() commits. Random draws come from
// generators seeded by strand index, so results do not depend on the number
// of threads.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "geometry/zkAttribute.h"
#include "geometry/zkKDTree.h"
#include "grooming/zkQuorBrushCaller.h"
#include "grooming/zkQuorBrushEvent.h"

class zkQuorStrand;
class zkQuorStrandSystem;
class zkQuorStrokeView;
struct zkQuorPopulateSettings;
namespace ZK
{
class GeoTriMeshFn;
}

class StrokeBlock : public zkQuorBrushCaller
{
public:
    // Prepares the system for threading and builds the root and surface
    // trees and the event's falloff curve before any parallel work.
    StrokeBlock(std::shared_ptr<zkQuorStrandSystem> system, zkQuorBrushEvent* event, std::set<size_t>& selection);
    ~StrokeBlock() override;

    virtual void execute(size_t index);
    // execute for the active entries begin to end, in order. Blocks that hand
    // the operations an event placed at each strand's root override it, to
    // place one copy of the event per range.
    virtual void executeRange(size_t begin, size_t end);
    // The least number of active entries a task of the parallel phase takes.
    virtual size_t grain() const;
    // The strands whose root lies within the brush radius (every strand a
    // fill reaches is added by run instead).
    virtual void collect();
    virtual void pre();
    virtual void post();

    // The whole event: active list, pre, the parallel phase, post.
    void run();
    // The weight of active entry index for comb and paint brushes, and the
    // event its operation reads: the block's event, or for a fill event
    // placed (a copy of the block's event), moved to the strand's root.
    float brushWeight(size_t index, zkQuorBrushEvent* placed, zkQuorBrushEvent const*& operand) const;

    StrokeBlock* owner;
    zkQuorBrushEvent* event;
    std::vector<ZK::TDistancedIndex<float>> activeList;
    std::set<size_t> selection;
    bool hasSelection;
    bool ignoreSelection;
    float invRadiusSquared;
    // The surface strands are kept above, looked up once per event.
    std::shared_ptr<ZK::GeoTriMeshFn> surfaceMesh;

protected:
    bool selectable(size_t strand) const;
    // The comb and paint blocks' parallel phase: apply(i, operand, weight)
    // for the active entries begin to end, with each entry's brush weight.
    // A fill event places one copy of the event per range at each strand's
    // root in turn.
    template <typename Apply>
    void forEachWeighted(size_t begin, size_t end, Apply const& apply)
    {
        std::unique_ptr<zkQuorBrushEvent> const placed =
            event->fill ? std::make_unique<zkQuorBrushEvent>(*event) : nullptr;
        for (size_t i = begin; i != end; ++i)
        {
            zkQuorBrushEvent const* operand = event;
            float const weight = brushWeight(i, placed.get(), operand);
            apply(i, *operand, weight);
        }
    }
};

// Comb family: comb, direction, straighten, smooth, lift, move, scale,
// clump, twist and tangent.
class CombBlock : public StrokeBlock
{
public:
    using StrokeBlock::StrokeBlock;
    ~CombBlock() override;
    void execute(size_t index) override;
    void executeRange(size_t begin, size_t end) override;
    size_t grain() const override;
    void pre() override;
    void post() override;

    std::unique_ptr<zkQuorStrand> clumpTarget;

private:
    void operate(size_t index, zkQuorBrushEvent const& operand, float weight);
};

// Sculpt family in view pixels: sculpt and trim, in the view the event was
// made in (none: the block reaches no strand).
class SculptBlock : public StrokeBlock
{
public:
    SculptBlock(std::shared_ptr<zkQuorStrandSystem> system, zkQuorBrushEvent* event, std::set<size_t>& selection,
                std::unique_ptr<zkQuorStrokeView> view);
    ~SculptBlock() override;
    void project(Vec3f const& world, Vec3f& screen) const override;
    void unproject(Vec3f const& screen, Vec3f& nearPoint, Vec3f& farPoint) const override;
    bool orthographic() const override;
    void execute(size_t index) override;
    size_t grain() const override;
    void collect() override;
    void post() override;

    std::unique_ptr<zkQuorStrokeView> sculptView;
    bool isOrthographic;
};

// A per-strand float value: the named attribute, or the strand length for "length".
class PaintBlock : public StrokeBlock
{
public:
    PaintBlock(std::shared_ptr<zkQuorStrandSystem> system, zkQuorBrushEvent* event, std::set<size_t>& selection,
               std::string const& attributeName);
    void execute(size_t index) override;
    void executeRange(size_t begin, size_t end) override;
    size_t grain() const override;
    void pre() override;

    std::string attributeName;
    std::shared_ptr<ZK::Attribute<float>> attribute;
    std::uint64_t randomSeed = 1976;
    std::vector<float> neighbourValues;
    std::vector<std::pair<Imath::V3f, Imath::V3f>> neighbourRoots;

protected:
    float valueOf(size_t strand) const;

private:
    void paint(size_t index, zkQuorBrushEvent const& operand, float weight);
};

class PaintSampleBlock : public PaintBlock
{
public:
    using PaintBlock::PaintBlock;
    void execute(size_t) override {}
    void executeRange(size_t, size_t) override {}
    void pre() override;

    std::vector<ZK::TDistancedIndex<float>> samples;
    float sampledValue = 0.0f;
};

class PopulateBlock : public StrokeBlock
{
public:
    PopulateBlock(std::shared_ptr<zkQuorStrandSystem> system, zkQuorBrushEvent* event, std::set<size_t>& selection,
                  zkQuorPopulateSettings const& settings);
    void pre() override;
    void post() override;
    void add();
    void scatter();

    bool conformNewStrands;
    bool populateAtMeshPoints;
    float initialStrandLength;
    float strandSegmentLength;
    float populateDensity;

private:
    // Plants a strand at the rest-pose point of the surface nearest p (facing
    // n); false when no face is found.
    bool plantNear(Imath::V3f const& p, Imath::V3f const& n);
};
