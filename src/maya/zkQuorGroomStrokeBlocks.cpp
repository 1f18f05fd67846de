// The block base with its parallel driver and brush weight, and the comb and
// sculpt blocks.
#include "zkQuorGroomStrokeBlocks.h"

#include <algorithm>

#include <maya/M3dView.h>
#include <maya/MFnCamera.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_group.h>

#include "geometry/zkGeoTriMeshFn.h"
#include "grooming/zkQuorBrush.h"
#include "strands/zkQuorStrandSystem.h"

using Imath::V3f;

namespace
{

// Values of event->toolMode. The number alone does not name a tool, because comb and sculpt count
// separately: 1 is trim in SculptBlock but direction in CombBlock, so test brushMode as well
// wherever both families can arrive.
int constexpr kSmooth = 3;
int constexpr kMove = 5;
int constexpr kClump = 7;
int constexpr kTrim = 1;
// Strands per block of a smooth stroke.
std::size_t constexpr kSmoothBlock = 8;

} // namespace

// An empty selection at construction means no restriction: hasSelection is worked out once here
// and not again when the set changes later. invRadiusSquared is also fixed here from the event's
// radius; a radius of 4 gives 0.0625.
StrokeBlock::StrokeBlock(std::shared_ptr<zkQuorStrandSystem> strands, zkQuorBrushEvent* event_,
                         std::set<size_t>& selection_)
    : owner(this), event(event_), selection(selection_), hasSelection(!selection_.empty()), ignoreSelection(false),
      invRadiusSquared(1.0f / (event_->radius * event_->radius))
{
    system = std::move(strands);
    // The comb brushes other than smooth read no strand's curve but their
    // own, which they build themselves: they need only the root trees.
    if (event->brushMode == zkQuorBrushEvent::Comb && event->toolMode != kSmooth)
    {
        system->getKdTree();
        system->getKdTree_r();
    }
    else
    {
        // Every strand's curve first, in parallel: the preparation then only
        // builds what is left (the root trees).
        std::vector<zkQuorStrand>& all = system->strands;
        // The call returns only when every range is done, so prepareForThreading() starts after
        // the last curve. A range is split only while it holds more than 256 strands: 1000 become
        // 500 and then 250, which stays whole.
        tbb::parallel_for(tbb::blocked_range<size_t>(0, all.size(), 256),
                          [&all](tbb::blocked_range<size_t> const& range) {
                              for (size_t i = range.begin(); i != range.end(); ++i)
                                  all[i].prepareCurve();
                          });
        system->prepareForThreading();
    }
    rootTree = system->getKdTree();
    // The system may have no deformed object. surfaceMesh is then null, and the keepOnSurface()
    // calls of the comb block receive that null pointer.
    surfaceMesh = system->getDeformedObject();
    if (surfaceMesh)
        surfaceMesh->getKdTree();
    activeList.reserve(system->strands.size());
    event->falloffCurve.preparePoints();
}

StrokeBlock::~StrokeBlock() = default;

// The hooks do nothing by default, so a block overrides only the stages it needs and run() can
// call all of them regardless.
void StrokeBlock::execute(size_t) {}
void StrokeBlock::pre() {}
void StrokeBlock::post() {}

bool StrokeBlock::selectable(size_t strand) const
{
    return !hasSelection || ignoreSelection || selection.count(strand) != 0;
}

// The distance stored with each strand is what brushWeight() later hands to combStrength(). The
// query receives a null normal when the surface normal is not to be obeyed.
void StrokeBlock::collect()
{
    std::vector<ZK::TDistancedIndex<float>> found;
    V3f normal = event->normal;
    system->getPointsInRadius(event->position, event->radius, found, event->obeySurfaceNormal ? &normal : nullptr);
    for (ZK::TDistancedIndex<float> const& entry : found)
        if (selectable(entry.index))
            activeList.emplace_back(entry.index, entry.distance);
}

// The order is fixed: fill the active list, pre(), execute() for each entry, post(). pre() and
// post() run even when the list is empty, so an override must cope with having no strands.
void StrokeBlock::run()
{
    if (event->fill)
    {
        // A fill ignores radius and position but still respects the selection. The distance of 0
        // is a filler, since brushWeight() returns before using it when fill is set.
        for (size_t i = 0; i < system->strands.size(); ++i)
            if (selectable(i))
                activeList.emplace_back(i, 0.0f);
    }
    else
        collect();
    // pre() needs the finished list, because smooth walks it, and must end before the first
    // execute(), because clumpTarget is then read by several threads.
    pre();
    size_t const n = activeList.size();
    if (n > 0)
    {
        bool const oneAtATime = event->brushMode == zkQuorBrushEvent::Comb && event->toolMode == kMove;
        if (oneAtATime)
        {
            // Moving a root reads the roots of its neighbours, which the same
            // event moves too: strands move one after the other.
            for (size_t i = 0; i < n; ++i)
                owner->execute(i);
        }
        else
        {
            // With simple_partitioner a range is halved until it holds at most kSmoothBlock
            // entries: 100 go to 50, 25, 12 or 13, and finally 6 or 7.
            tbb::task_group_context context;
            // The index passed to execute() is a place in activeList, not a strand number; each
            // override looks the strand up through the entry.
            auto const body = [this](tbb::blocked_range<size_t> const& range) {
                for (size_t i = range.begin(); i != range.end(); ++i)
                    owner->execute(i);
            };
            // Smooth's work per strand is large and much the same for every
            // strand: small blocks keep every thread busy to the end.
            if (event->brushMode == zkQuorBrushEvent::Comb && event->toolMode == kSmooth)
                tbb::parallel_for(tbb::blocked_range<size_t>(0, n, kSmoothBlock), body, tbb::simple_partitioner(),
                                  context);
            else
                tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 1), body, tbb::auto_partitioner(), context);
        }
    }
    // All parallel work has finished by now, so post() may change any strand without locking.
    post();
}

// In a fill there is no single brush centre, so the event copy is rewritten to sit at the strand's
// own root and point along its normal, and the weight is the full strength without falloff.
// Otherwise the copy stays untouched.
float StrokeBlock::brushWeight(size_t index, zkQuorBrushEvent& copy) const
{
    ZK::TDistancedIndex<float> const& entry = activeList[index];
    zkQuorStrand const& strand = system->strands[entry.index];
    if (copy.fill)
    {
        copy.position = strand.positions.empty() ? V3f(0.0f) : strand.positions[0] + strand.staticOffset;
        copy.motion = strand.normal;
        copy.normal = strand.normal;
        return copy.strength;
    }
    return zkQuorBrush::combStrength(*event, strand, entry.distance, entry.index);
}

// ---------------------------------------------------------------------------
// Comb family

CombBlock::~CombBlock() = default;

void CombBlock::pre()
{
    if (event->toolMode == kSmooth)
    {
        // Smooth reads the strand's neighbours: every strand is made ready
        // before any is smoothed. It leaves a strand's buffer alone when it
        // has nothing to do.
        for (ZK::TDistancedIndex<float> const& entry : activeList)
        {
            zkQuorStrand& strand = system->strands[entry.index];
            // An empty buffer marks the strand as not smoothed. post() compares buffer and strand
            // sizes, so a leftover buffer from an earlier stroke would be written back as if it
            // were new.
            strand.scratchPositions.clear();
            strand.saveLastState(true);
            strand.recomputeLength();
            strand.prepareCurve();
        }
        return;
    }
    if (event->toolMode != kClump)
        return;
    // The target stays null when no root lies within the radius, and execute() passes that null on
    // to clump().
    clumpTarget.reset();
    if (system->strands.empty() || !rootTree)
        return;
    std::vector<ZK::TDistancedIndex<float>> nearest;
    if (rootTree->nearestInRadiusQuery(event->position, event->radius, 1, nearest) < 1)
        return;
    // The target is a strand object of its own, prepared here once, so that the threads share a
    // finished curve and do not depend on a strand that the same event is combing.
    clumpTarget = std::make_unique<zkQuorStrand>();
    clumpTarget->setAllRawPositions(system->strands[nearest.front().index].positions);
    clumpTarget->prepareCurve();
}

void CombBlock::execute(size_t index)
{
    size_t const k = activeList[index].index;
    zkQuorStrand* strand = &system->strands[k];
    // Each call needs a private copy, since brushWeight() may overwrite position, motion and
    // normal while other threads read the shared event.
    zkQuorBrushEvent copy = *event;
    float const weight = brushWeight(index, copy);
    if (copy.toolMode != kSmooth)
    {
        strand->saveLastState(true);
        strand->recomputeLength();
    }
    switch (copy.toolMode)
    {
    case 0: zkQuorBrush::comb(strand, copy, weight); break;
    case 1: zkQuorBrush::direction(strand, copy, weight); break;
    case 2: zkQuorBrush::straighten(strand, copy, weight); break;
    case kSmooth: zkQuorBrush::smooth(strand, copy, weight, this); break;
    case 4: zkQuorBrush::lift(strand, copy, weight); break;
    case kMove: zkQuorBrush::move(strand, copy, weight, k); break;
    case 6: zkQuorBrush::scale(strand, copy, weight); break;
    case kClump: zkQuorBrush::clump(strand, copy, weight, clumpTarget.get()); break;
    case 8: zkQuorBrush::twist(strand, copy, weight); break;
    case 9: zkQuorBrush::tangent(strand, copy, weight); break;
    default: break;
    }
    // Smooth is left out because its result reaches the strand's positions only in post(), which
    // does the surface step after writing them.
    if (copy.toolMode != kSmooth && !copy.disableSurfaceCollision)
        strand->keepOnSurface(3, 1, surfaceMesh.get());
}

void CombBlock::post()
{
    if (event->toolMode == kSmooth)
    {
        for (ZK::TDistancedIndex<float> const& entry : activeList)
        {
            zkQuorStrand& strand = system->strands[entry.index];
            if (strand.scratchPositions.size() != strand.positions.size())
                continue;
            // Smoothed points are written back only now, so neighbours were read in their old
            // state during the parallel pass. Copying starts at 1 to keep the root fixed: of five
            // points, 1 to 4 are replaced.
            std::copy(strand.scratchPositions.begin() + 1, strand.scratchPositions.end(), strand.positions.begin() + 1);
            // The prepared curve still describes the old points, so it is marked stale before the
            // following steps.
            strand.curvePrepared = false;
            strand.maintainLength(1);
            strand.keepOnSurface(3, 1, surfaceMesh.get());
        }
    }
    else if (event->toolMode == kMove)
        system->setSurface(system->surface, true);
}

// ---------------------------------------------------------------------------
// Sculpt family

SculptBlock::SculptBlock(std::shared_ptr<zkQuorStrandSystem> strands, zkQuorBrushEvent* event_,
                         std::set<size_t>& selection_)
    : StrokeBlock(std::move(strands), event_, selection_), sculptView(static_cast<M3dView*>(event_->view)),
      isOrthographic(false)
{
    if (sculptView)
    {
        MDagPath camera;
        sculptView->getCamera(camera);
        isOrthographic = MFnCamera(camera).isOrtho();
    }
}

void SculptBlock::project(Vec3f const& world, Vec3f& screen) const
{
    short x = 0;
    short y = 0;
    if (sculptView)
        sculptView->worldToView(MPoint(world.x, world.y, world.z, 1.0), x, y);
    screen = Vec3f(static_cast<float>(x), static_cast<float>(y), 0.0f);
}

// Screen coordinates are cut towards zero to whole pixels, so 10.7 becomes 10, and screen.z is
// ignored. Without a view both results are the origin.
void SculptBlock::unproject(Vec3f const& screen, Vec3f& nearPoint, Vec3f& farPoint) const
{
    MPoint nearWorld;
    MPoint farWorld;
    if (sculptView)
        sculptView->viewToWorld(static_cast<short>(static_cast<int>(screen.x)),
                                static_cast<short>(static_cast<int>(screen.y)), nearWorld, farWorld);
    nearPoint = Vec3f(static_cast<float>(nearWorld.x), static_cast<float>(nearWorld.y), static_cast<float>(nearWorld.z));
    farPoint = Vec3f(static_cast<float>(farWorld.x), static_cast<float>(farWorld.y), static_cast<float>(farWorld.z));
}

bool SculptBlock::orthographic() const
{
    return isOrthographic;
}

// Unlike the base version, this one measures in the view: event position and radius are compared
// with pixel coordinates. Without a view nothing is collected.
void SculptBlock::collect()
{
    if (!sculptView)
        return;
    MDagPath camera;
    sculptView->getCamera(camera);
    MVector const direction = MFnCamera(camera).viewDirection(MSpace::kWorld);
    V3f const view = V3f(static_cast<float>(direction.x), static_cast<float>(direction.y),
                         static_cast<float>(direction.z))
                         .normalized();
    float const r2 = event->radius * event->radius;
    V3f const& centre = event->position;
    for (size_t k = 0; k < system->strands.size(); ++k)
    {
        zkQuorStrand const& strand = system->strands[k];
        // The view direction points into the scene, so a positive product means the strand faces
        // away. Looking along (0,0,-1), a normal of (0,0,-1) gives 1 and is skipped, while (0,0,1)
        // gives -1 and stays.
        if (event->obeySurfaceNormal && view.dot(strand.normal) > 0.0f)
            continue;
        for (unsigned long v = 0; v < strand.positions.size(); ++v)
        {
            V3f p = strand.getDeformedPosition(v);
            // Only the local point is reflected, so the strand itself does not change. Mirroring
            // on axis 0 tests (2,1,0) as (-2,1,0).
            if (event->mirrored && event->mirrorAxis >= 0 && event->mirrorAxis <= 2)
                p[event->mirrorAxis] = -p[event->mirrorAxis];
            short px = 0;
            short py = 0;
            sculptView->worldToView(MPoint(p.x, p.y, p.z, 1.0), px, py);
            float const dx = static_cast<float>(px) - centre.x;
            float const dy = static_cast<float>(py) - centre.y;
            // centre.z narrows the circle on screen: with radius 5 and centre.z 3, a point must
            // lie less than 4 pixels away, as 16 + 9 reaches 25.
            float const d2 = dx * dx + dy * dy + centre.z * centre.z;
            if (d2 < r2)
            {
                if (selectable(k))
                    activeList.emplace_back(k, d2);
                // One point inside is enough, so a strand is listed at most once. An unselected
                // strand stops here too, as its other points cannot change the answer.
                break;
            }
        }
    }
}

// Tool modes other than 0 and trim leave the strand alone. The block passes itself along so that
// the brush can reach its view conversions.
void SculptBlock::execute(size_t index)
{
    size_t const k = activeList[index].index;
    zkQuorStrand* strand = &system->strands[k];
    if (event->toolMode == 0)
        zkQuorBrush::sculpt(strand, *event, k, this);
    else if (event->toolMode == kTrim)
        zkQuorBrush::trim(strand, *event, this);
}

void SculptBlock::post()
{
    if (event->toolMode != kTrim)
        return;
    // Trimming can change a strand's length, so it is measured again for every listed strand once
    // all threads are done.
    for (ZK::TDistancedIndex<float> const& entry : activeList)
        system->strands[entry.index].recomputeLength();
}
