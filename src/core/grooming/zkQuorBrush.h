#pragma once

#include "grooming/zkQuorBrushCaller.h"
#include "grooming/zkQuorBrushEvent.h"

#include <Imath/ImathVec.h>

class zkQuorStrand;

// The grooming brushes. Every operation edits one strand in place and keeps
// no state, so a stroke runs one operation per collected strand in parallel;
// each writes only its own strand (smooth writes only the strand's work
// positions, `scratchPositions`).
//
// Spaces. A strand stores raw vertices in its rest frame; its world vertex i
// is p0 + (pi - p0) * D + T (D its placement rotation, T its translation).
// Comb, straighten, lift, direction, move and smooth bring the event's world
// vectors into the raw frame with D's inverse; clump and twist bring the
// brush point and normal into the strand's raw frame the same way; sculpt and
// trim work on world positions and write back through the inverse placement.
//
// Strength. `strength` is the per-strand strength of the comb-mode stroke
// (combStrength). Comb, straighten, lift, clump and twist weigh it along the
// strand with profileWeight.
//
// What the operations expect of the stroke:
// - the event's falloff curve is prepared and the strand system is prepared
//   for threading (root trees and every strand's curve built);
// - comb mode: before each operation the strand's last state is saved and its
//   length tables recomputed; after it (except smooth, and unless the event
//   disables surface collision) keepOnSurface(3, 1);
// - smooth: the preparations above are complete for every collected strand
//   before the first smooth call; afterwards the stroke copies the work
//   positions from vertex 1 on into the strand, then maintainLength(1) and
//   keepOnSurface(3, 1). Smooth leaves the work positions alone when it has
//   nothing to do, so the stroke clears them before the pass and copies back
//   only those that hold one entry per vertex afterwards;
// - move: afterwards the system is rebound to its surface with force set,
//   since roots have moved;
// - trim: afterwards the length tables of every trimmed strand are
//   recomputed.
//
// Degenerate input leaves a strand as it was rather than spoiling it: a null
// strand, a strand holding a non-finite vertex, an event or strength that is
// not finite, a radius of zero or less where a radius matters.
class zkQuorBrush
{
public:
    using Vec3f = Imath::V3f;

    // --- comb mode (world units) -----------------------------------------
    static void comb(zkQuorStrand* strand, zkQuorBrushEvent const& event, float strength);
    static void direction(zkQuorStrand* strand, zkQuorBrushEvent const& event, float strength);
    static void straighten(zkQuorStrand* strand, zkQuorBrushEvent const& event, float strength);
    static void smooth(zkQuorStrand* strand, zkQuorBrushEvent const& event, float strength,
                       zkQuorBrushCaller* caller);
    static void lift(zkQuorStrand* strand, zkQuorBrushEvent const& event, float strength);
    // strandIndex: the strand's index in its system, so that it does not push
    // away from its own root.
    static void move(zkQuorStrand* strand, zkQuorBrushEvent const& event, float strength,
                     unsigned long strandIndex);
    static void scale(zkQuorStrand* strand, zkQuorBrushEvent const& event, float strength);
    // target: a private copy of the clump strand (curve prepared), or null to
    // pull toward the line from the brush point along its normal.
    static void clump(zkQuorStrand* strand, zkQuorBrushEvent const& event, float strength,
                      zkQuorStrand* target);
    static void twist(zkQuorStrand* strand, zkQuorBrushEvent const& event, float strength);
    static void tangent(zkQuorStrand* strand, zkQuorBrushEvent const& event, float strength);

    // --- sculpt mode (pixels) ----------------------------------------------
    static void sculpt(zkQuorStrand* strand, zkQuorBrushEvent const& event, unsigned long strandIndex,
                       zkQuorBrushCaller* caller);
    static void trim(zkQuorStrand* strand, zkQuorBrushEvent const& event, zkQuorBrushCaller* caller);

    // --- the strength rule -------------------------------------------------
    // Weight along the strand at arc fraction u: ((1 - u) * baseStrength +
    // u * tipStrength) * falloffCurve(u).
    static float profileWeight(zkQuorBrushEvent const& event, float u);
    // The bias curve b ^ (log(x) / -log(2)), b = 1 - softness kept in
    // [0.001, 0.999], x kept in [0, 1]: x itself at softness 0.5.
    static float biasFalloff(float x, float softness);
    // The strand's draw in [0, 1), the same on every event and in every run.
    static double strandRandomDraw(unsigned long strandIndex);
    // (1 - randomness) + draw * randomness.
    static float strandRandomFactor(unsigned long strandIndex, float randomness);
    // The per-strand strength the comb-mode stroke passes to an operation:
    // biasFalloff(1 - d^2 / radius^2) * facing * event strength * random
    // factor, with d^2 the squared distance of the strand's root from the
    // brush point and facing the strand normal's agreement with the event's
    // normal when the event obeys it. A fill event gives its strength as it
    // is. Zero outside the radius and for a radius of zero or less.
    static float combStrength(zkQuorBrushEvent const& event, zkQuorStrand const& strand, float squaredDistance,
                              unsigned long strandIndex);
};

// Turns segment index (vertex index - 1 to index) toward force and carries
// the rest of the strand along rigidly: every segment keeps its length. index
// must lie in 1 .. vertex count - 1; other values change nothing. With relax
// set the strand is relaxed from index afterwards.
void applyForceToStrand(zkQuorStrand* strand, int index, Imath::V3f const& force, bool relax);

// The intersections (0, 1 or 2) of the infinite line through p1 and p2 with
// the circle of centre (cx, cy), in the xy plane. t1 and t2 are line
// parameters (p1 + t * (p2 - p1)), t1 <= t2; outputs not found are left alone.
int FindLineCircleIntersections(float cx, float cy, float radius, Imath::V3f const& p1,
                                Imath::V3f const& p2, float& t1, float& t2);
