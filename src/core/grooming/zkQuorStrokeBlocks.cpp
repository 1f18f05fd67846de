// The block base with its parallel driver and brush weight, and the comb and
// sculpt blocks.
#include "grooming/zkQuorStrokeBlocks.h"

#include <algorithm>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_group.h>

#include "geometry/zkGeoTriMeshFn.h"
#include "grooming/zkQuorBrush.h"
#include "grooming/zkQuorStrokeInputs.h"
#include "strands/zkQuorStrandSystem.h"

using Imath::V3f;
using CombTool = zkQuorBrushEvent::CombTool;
using SculptTool = zkQuorBrushEvent::SculptTool;

namespace
{

// Strands per task of a smooth stroke.
std::size_t constexpr kSmoothBlock = 8;
// Strands per task of the other comb brushes: a strand's operation and its
// push back above the surface walk its vertices a few times.
std::size_t constexpr kCombGrain = 32;
// Strands per task of a sculpt stroke: every vertex is projected.
std::size_t constexpr kSculptGrain = 16;

// The mode is tested first, so the tool is read as a comb tool only for comb events.
bool isComb(zkQuorBrushEvent const& event, CombTool tool)
{
    return event.brushMode == zkQuorBrushEvent::BrushMode::Comb && event.tool<CombTool>() == tool;
}

} // namespace

// The event is kept by pointer and must outlive the block, while the selection is copied. An empty
// selection is recorded in hasSelection as no restriction, so it lets every strand through rather
// than none.
StrokeBlock::StrokeBlock(std::shared_ptr<zkQuorStrandSystem> strands, zkQuorBrushEvent* event_,
                         std::set<size_t>& selection_)
    : owner(this), event(event_), selection(selection_), hasSelection(!selection_.empty()), ignoreSelection(false),
      invRadiusSquared(1.0f / (event_->radius * event_->radius))
{
    system = std::move(strands);
    // The comb brushes other than smooth read no strand's curve but their
    // own, which they build themselves: they need only the root trees.
    if (event->brushMode == zkQuorBrushEvent::BrushMode::Comb && event->tool<CombTool>() != CombTool::Smooth)
    {
        system->getKdTree();
        system->getKdTree_r();
    }
    else
    {
        // Every strand's curve first, in parallel: the preparation then only
        // builds what is left (the root trees).
        std::vector<zkQuorStrand>& all = system->strands;
        tbb::parallel_for(tbb::blocked_range<size_t>(0, all.size(), 256),
                          [&all](tbb::blocked_range<size_t> const& range) {
                              for (size_t i = range.begin(); i != range.end(); ++i)
                                  all[i].prepareCurve();
                          });
        system->prepareForThreading();
    }
    rootTree = system->getKdTree();
    surfaceMesh = system->getDeformedObject();
    if (surfaceMesh)
        surfaceMesh->getKdTree();
    // A fill can list every strand, so this capacity covers the largest list that run or collect
    // builds.
    activeList.reserve(system->strands.size());
    event->falloffCurve.preparePoints();
}

StrokeBlock::~StrokeBlock() = default;

// Blocks that do their work in pre and post, such as PopulateBlock, inherit this empty body, so
// the parallel phase leaves their strands alone.
void StrokeBlock::execute(size_t) {}

void StrokeBlock::executeRange(size_t begin, size_t end)
{
    for (size_t i = begin; i != end; ++i)
        execute(i);
}

size_t StrokeBlock::grain() const
{
    return 1;
}

void StrokeBlock::pre() {}
void StrokeBlock::post() {}

// With strands 3 and 7 selected, strand 5 passes only while ignoreSelection is set; with an empty
// selection it passes anyway.
bool StrokeBlock::selectable(size_t strand) const
{
    return !hasSelection || ignoreSelection || selection.count(strand) != 0;
}

void StrokeBlock::collect()
{
    std::vector<ZK::TDistancedIndex<float>> found;
    V3f normal = event->normal;
    // A null normal turns the facing test off. The distances that come back are squared, as the
    // square root in PaintSampleBlock::pre shows, and they go into the active list unchanged.
    system->getPointsInRadius(event->position, event->radius, found, event->obeySurfaceNormal ? &normal : nullptr);
    for (ZK::TDistancedIndex<float> const& entry : found)
        if (selectable(entry.index))
            activeList.emplace_back(entry.index, entry.distance);
}

// A fill takes every selectable strand at distance 0 and bypasses collect, including its
// overrides, so the brush radius and the facing test do not limit it.
void StrokeBlock::run()
{
    if (event->fill)
    {
        for (size_t i = 0; i < system->strands.size(); ++i)
            if (selectable(i))
                activeList.emplace_back(i, 0.0f);
    }
    else
        collect();
    // This runs even when the active list is empty: populate's add plants its strand under the
    // brush in just that case.
    pre();
    size_t const n = activeList.size();
    if (n > 0)
    {
        if (isComb(*event, CombTool::Move))
        {
            // Moving a root reads the roots of its neighbours, which the same
            // event moves too: strands move one after the other.
            owner->executeRange(0, n);
        }
        else
        {
            tbb::task_group_context context;
            // Whole ranges are handed over so that a fill copies its event once per range, not
            // once per strand. Ranges do not overlap, so no two threads work on the same entry.
            // For smooth, ranges are halved until they hold at most 8 entries: 20 strands become
            // two ranges of 10, then four of 5.
            auto const body = [this](tbb::blocked_range<size_t> const& range) {
                owner->executeRange(range.begin(), range.end());
            };
            // Smooth's work per strand is large and much the same for every
            // strand: small blocks keep every thread busy to the end.
            if (isComb(*event, CombTool::Smooth))
                tbb::parallel_for(tbb::blocked_range<size_t>(0, n, kSmoothBlock), body, tbb::simple_partitioner(),
                                  context);
            else
                tbb::parallel_for(tbb::blocked_range<size_t>(0, n, owner->grain()), body, tbb::auto_partitioner(),
                                  context);
        }
    }
    // Called after every parallel task has finished, and for an empty active list too, since
    // populate may have planted strands in pre.
    post();
}

// For a fill, placed must be non-null and belong to the calling range alone, because it is
// overwritten for each strand; the operand is then valid only until the next call with the same
// copy. A fill returns the full strength without falloff. Without fill, placed is not touched and
// may be null.
float StrokeBlock::brushWeight(size_t index, zkQuorBrushEvent* placed, zkQuorBrushEvent const*& operand) const
{
    ZK::TDistancedIndex<float> const& entry = activeList[index];
    zkQuorStrand const& strand = system->strands[entry.index];
    if (event->fill)
    {
        // A strand without vertices has no root to read, so the event is placed at the origin for
        // it.
        placed->position = strand.positions.empty() ? V3f(0.0f) : strand.positions[0] + strand.staticOffset;
        // Motion and normal both become the strand's surface normal, so the motion stored in the
        // fill event does not reach the operation.
        placed->motion = strand.surfaceNormal;
        placed->normal = strand.surfaceNormal;
        operand = placed;
        return event->strength;
    }
    operand = event;
    return zkQuorBrush::combStrength(*event, strand, entry.distance, entry.index);
}

// ---------------------------------------------------------------------------
// Comb family

CombBlock::~CombBlock() = default;

void CombBlock::pre()
{
    if (event->tool<CombTool>() == CombTool::Smooth)
    {
        // Smooth reads the strand's neighbours: every strand is made ready
        // before any is smoothed. It leaves a strand's buffer alone when it
        // has nothing to do.
        for (ZK::TDistancedIndex<float> const& entry : activeList)
        {
            zkQuorStrand& strand = system->strands[entry.index];
            // An emptied buffer marks the strand as not smoothed. Without this, a buffer left by
            // an earlier event could match the vertex count in post and be committed again.
            strand.scratchPositions.clear();
            strand.saveLastState(true);
            strand.recomputeLength();
            strand.prepareCurve();
        }
        return;
    }
    if (event->tool<CombTool>() != CombTool::Clump)
        return;
    // Both early returns below leave the target null, and operate then passes that null to the
    // clump brush.
    clumpTarget.reset();
    if (system->strands.empty() || !rootTree)
        return;
    std::vector<ZK::TDistancedIndex<float>> nearest;
    // The query goes straight to the root tree, so the target may be a strand outside the
    // selection. For a fill it is still looked for around the event's own position and radius.
    if (rootTree->nearestInRadiusQuery(event->position, event->radius, 1, nearest) < 1)
        return;
    // The target is a strand object of the block's own, because the strand it is taken from may
    // itself be in the active list and change while other threads read the target.
    clumpTarget = std::make_unique<zkQuorStrand>();
    clumpTarget->setAllRawPositions(system->strands[nearest.front().index].positions);
    clumpTarget->prepareCurve();
}

void CombBlock::execute(size_t index)
{
    executeRange(index, index + 1);
}

size_t CombBlock::grain() const
{
    return kCombGrain;
}

void CombBlock::executeRange(size_t begin, size_t end)
{
    forEachWeighted(begin, end, [this](size_t i, zkQuorBrushEvent const& operand, float weight) {
        operate(i, operand, weight);
    });
}

void CombBlock::operate(size_t index, zkQuorBrushEvent const& operand, float weight)
{
    size_t const k = activeList[index].index;
    zkQuorStrand* strand = &system->strands[k];
    CombTool const tool = operand.tool<CombTool>();
    // Smooth did this in pre. Doing it here would write to strands that other threads are reading
    // as neighbours.
    if (tool != CombTool::Smooth)
    {
        strand->saveLastState(true);
        strand->recomputeLength();
    }
    switch (tool)
    {
    case CombTool::Comb: zkQuorBrush::comb(strand, operand, weight); break;
    case CombTool::Direction: zkQuorBrush::direction(strand, operand, weight); break;
    case CombTool::Straighten: zkQuorBrush::straighten(strand, operand, weight); break;
    case CombTool::Smooth: zkQuorBrush::smooth(strand, operand, weight, this); break;
    case CombTool::Lift: zkQuorBrush::lift(strand, operand, weight); break;
    case CombTool::Move: zkQuorBrush::move(strand, operand, weight, k); break;
    case CombTool::Scale: zkQuorBrush::scale(strand, operand, weight); break;
    case CombTool::Clump: zkQuorBrush::clump(strand, operand, weight, clumpTarget.get()); break;
    case CombTool::Twist: zkQuorBrush::twist(strand, operand, weight); break;
    case CombTool::Tangent: zkQuorBrush::tangent(strand, operand, weight); break;
    default: break;
    }
    // Smooth is left out because its result still lies in the scratch buffers; post does the push
    // once the vertices are committed.
    if (tool != CombTool::Smooth && !operand.disableSurfaceCollision)
        strand->keepOnSurface(3, 1, surfaceMesh.get());
}

// Smooth's results are committed here, after no thread reads the old vertices any more. Move
// instead hands the system its surface again, once for the whole event, after the last root has
// moved.
void CombBlock::post()
{
    if (event->tool<CombTool>() == CombTool::Smooth)
    {
        for (ZK::TDistancedIndex<float> const& entry : activeList)
        {
            zkQuorStrand& strand = system->strands[entry.index];
            if (strand.scratchPositions.size() != strand.positions.size())
                continue;
            // Copying starts at the second vertex, so the root keeps its place: for a strand of 5
            // vertices, vertices 1 to 4 are replaced.
            std::copy(strand.scratchPositions.begin() + 1, strand.scratchPositions.end(), strand.positions.begin() + 1);
            // The vertices have changed, so the curve prepared in pre no longer fits them and is
            // marked for rebuilding.
            strand.curvePrepared = false;
            strand.maintainLength(1);
            strand.keepOnSurface(3, 1, surfaceMesh.get());
        }
    }
    else if (event->tool<CombTool>() == CombTool::Move)
        system->setSurface(system->surface, true);
}

// ---------------------------------------------------------------------------
// Sculpt family

SculptBlock::SculptBlock(std::shared_ptr<zkQuorStrandSystem> strands, zkQuorBrushEvent* event_,
                         std::set<size_t>& selection_, std::unique_ptr<zkQuorStrokeView> view)
    : StrokeBlock(std::move(strands), event_, selection_), sculptView(std::move(view)), isOrthographic(false)
{
    if (sculptView)
        isOrthographic = sculptView->orthographic();
}

SculptBlock::~SculptBlock() = default;

// View pixels are whole numbers, so screen.x and screen.y carry no fraction and z is 0. Without a
// view the result is the origin.
void SculptBlock::project(Vec3f const& world, Vec3f& screen) const
{
    short x = 0;
    short y = 0;
    if (sculptView)
        sculptView->worldToView(world, x, y);
    screen = Vec3f(static_cast<float>(x), static_cast<float>(y), 0.0f);
}

// The casts drop the fraction, so x = 12.7 asks for pixel 12. Without a view both points stay at
// the origin.
void SculptBlock::unproject(Vec3f const& screen, Vec3f& nearPoint, Vec3f& farPoint) const
{
    nearPoint = Vec3f(0.0f);
    farPoint = Vec3f(0.0f);
    if (sculptView)
        sculptView->viewToWorld(static_cast<short>(static_cast<int>(screen.x)),
                                static_cast<short>(static_cast<int>(screen.y)), nearPoint, farPoint);
}

bool SculptBlock::orthographic() const
{
    return isOrthographic;
}

size_t SculptBlock::grain() const
{
    return kSculptGrain;
}

// A strand is reached when any of its vertices projects inside the brush, not just its root, and
// the radius is in pixels. With radius 10 and centre (100, 50, 0), a vertex at pixel (106, 57)
// gives 36 + 49 = 85 and is in; one at (106, 58) gives 100, which is not below 100, and is out.
void SculptBlock::collect()
{
    if (!sculptView)
        return;
    V3f const view = sculptView->viewDirection().normalized();
    float const r2 = event->radius * event->radius;
    V3f const& centre = event->position;
    for (size_t k = 0; k < system->strands.size(); ++k)
    {
        zkQuorStrand const& strand = system->strands[k];
        // A normal pointing the way the camera looks belongs to surface facing away from it, so
        // the whole strand is passed over.
        if (event->obeySurfaceNormal && view.dot(strand.surfaceNormal) > 0.0f)
            continue;
        for (unsigned long v = 0; v < strand.positions.size(); ++v)
        {
            V3f p = strand.getDeformedPosition(v);
            // The mirrored copy of the vertex is tested: on axis 0, (2, 1, 0) is projected as (-2,
            // 1, 0). The range check keeps an unset or odd axis from indexing outside the vector.
            if (event->mirrored && event->mirrorAxis >= 0 && event->mirrorAxis <= 2)
                p[event->mirrorAxis] = -p[event->mirrorAxis];
            short px = 0;
            short py = 0;
            sculptView->worldToView(p, px, py);
            float const dx = static_cast<float>(px) - centre.x;
            float const dy = static_cast<float>(py) - centre.y;
            float const d2 = dx * dx + dy * dy + centre.z * centre.z;
            if (d2 < r2)
            {
                // The loop ends at the first vertex inside, selected or not. Each strand is thus
                // listed once, which keeps two threads from sculpting the same one. The stored
                // squared distance belongs to that first vertex, not to the nearest.
                if (selectable(k))
                    activeList.emplace_back(k, d2);
                break;
            }
        }
    }
}

void SculptBlock::execute(size_t index)
{
    size_t const k = activeList[index].index;
    zkQuorStrand* strand = &system->strands[k];
    switch (event->tool<SculptTool>())
    {
    case SculptTool::Sculpt: zkQuorBrush::sculpt(strand, *event, k, this); break;
    case SculptTool::Trim: zkQuorBrush::trim(strand, *event, this); break;
    default: break;
    }
}

// Trimming can change lengths, so they are measured again for the strands in the active list;
// sculpt skips this.
void SculptBlock::post()
{
    if (event->tool<SculptTool>() != SculptTool::Trim)
        return;
    for (ZK::TDistancedIndex<float> const& entry : activeList)
        system->strands[entry.index].recomputeLength();
}
