#pragma once

#include "geometry/zkCurve.h"
#include "strands/zkQuorCurveValues.h"

#include <Imath/ImathBox.h>
#include <Imath/ImathMatrix.h>
#include <Imath/ImathVec.h>

#include <algorithm>
#include <vector>

class zkQuorStrandSystem;
namespace ZK
{
class GeoTriMeshFn;
}

// One strand: a polyline growing from a root on a surface, held by value in a
// strand system's strand vector.
//
// The vertices live in the local (rest) frame. A placement carries them onto
// the current surface: the world position of vertex i is
//     p0 + (pi - p0) * placementRotation + placementTranslation
// (row vector times matrix), with p0 the first vertex. The strand caches its
// segment and arc lengths and builds, on demand, a curve through its vertices
// over the normalised arc-length parameter; `curvePrepared` says whether the
// cache still matches `positions`.
//
// No lock: parametric queries build the curve on first use, so readers on
// several threads need the curve prepared beforehand (the owning system's
// prepareForThreading does that). Every operation that moves vertices clears
// `curvePrepared`; callers that write `positions` directly clear it too.
class zkQuorStrand
{
public:
    using Vec3f = Imath::V3f;
    using Matrix33f = Imath::M33f;
    using Box3f = Imath::Box3f;

    zkQuorStrand();

    // --- placement -------------------------------------------------------
    // World position of vertex i.
    Vec3f getDeformedPosition(unsigned long i) const;
    // Sets vertex i to the local point whose world position is w; for vertex
    // 0 the root follows. Length tables are not refreshed.
    void setDeformedPosition(unsigned long i, Vec3f const& w);

    // --- lengths and curve -----------------------------------------------
    void recomputeLength();
    void prepareCurve();
    // prepareCurve without the table that addTurnedTangents and
    // sumTurnedTangents read, which then read the curve (with the same
    // bits): for a strand read through vinterpolateMany and interpolateMany.
    void prepareValues();

    // --- parametric queries (local frame) --------------------------------
    Vec3f interpolateAtParam(float u);
    Vec3f interpolate(float d);
    Vec3f vinterpolateAtParam(float u);
    Vec3f vinterpolate(float d);
    // For each of count arc lengths d[i]: t = vinterpolate(d[i]) normalised
    // again, then adds (t * rotation) * weight to (x[i], y[i], z[i]) unless
    // t * rotation is not finite. The tangents are vinterpolate's to within
    // rounding of the curve's values; fastest when the lengths do not
    // decrease.
    void addTurnedTangents(float const* d, std::size_t count, Matrix33f const& rotation, float weight, float* x,
                           float* y, float* z);
    // Asks the processor to start loading what sumTurnedTangents and a
    // neighbour's normal test read of this strand, for a caller about to
    // read several strands.
    void prefetchTangents() const;
    // A strand whose tangents sumTurnedTangents adds: its rotation and
    // weight.
    struct Turned
    {
        zkQuorStrand* strand;
        Matrix33f rotation;
        float weight;
        // For sumExactTangents: where the strand's unit tangents at the
        // lengths are kept (x, y and z each an array of the length count;
        // null: nowhere), and whether they are there already, as an earlier
        // call at the same lengths left them, rather than to be written.
        float* tangents = nullptr;
        bool known = false;
        // The same for the tangents turned by the rotation (before the
        // weight); when these are known, the tangents are neither read nor
        // written.
        float* turned = nullptr;
        bool turnedKnown = false;
    };
    // addTurnedTangents of each of the count strands in turn, with the same
    // result bits, reading the lengths once for all of them.
    static void sumTurnedTangents(float const* d, std::size_t count, Turned const* strands, std::size_t strandCount,
                                  float* x, float* y, float* z);

    // vinterpolate and interpolate of each of count arc lengths d[i], with
    // the same bits, read from a table of the curve's segments built with it
    // (eight at a time in 512-bit registers where the processor has them).
    void vinterpolateMany(float const* d, std::size_t count, Vec3f* tangents);
    void interpolateMany(float const* d, std::size_t count, Vec3f* points);
    // The curve's values table that vinterpolateMany and interpolateMany
    // read, built with the curve: empty where they read the curve itself
    // (fewer than two vertices, no length, or a curve the table does not
    // take).
    ZK::CurveValues const& valuesTable() const { return m_exactCurve; }
    // The two parameters a <= b whose chord of curve values gives
    // vinterpolateAtParam(u) for a u in [0, 1].
    static void tangentChord(float u, float& a, float& b);

    // For each of count arc lengths d[j], adds (vinterpolate(d[j]) *
    // rotation) * weight of each of the strands in turn to (x[j], y[j],
    // z[j]), with the bits of that sum done one strand and length at a time.
    // A strand's tangents, and its turned tangents, are read where it keeps
    // them when they are known, and are left there otherwise.
    static void sumExactTangents(float const* d, std::size_t count, Turned const* strands, std::size_t strandCount,
                                 float* x, float* y, float* z);

    // --- closest points ----------------------------------------------------
    Vec3f closestPoint(Vec3f const& q, bool deformed, bool cubic);
    Vec3f closestPointToSegment(int i0, int i1, Vec3f const& q, bool deformed,
                                bool cubic, bool extend);

    // --- bounds ------------------------------------------------------------
    Box3f boundingBox() const;
    void expandBoundingBox(Box3f& box) const;
    bool intersects(Vec3f const& origin, Vec3f const& direction, Vec3f& hit) const;

    // --- state -------------------------------------------------------------
    void saveLastState(bool world);

    // --- shaping -----------------------------------------------------------
    void setAllRawPositions(std::vector<Vec3f> const& p);
    void maintainLength(int start);
    void conformLength(float L);
    // Refuses (and reports) a step of zero or less when the strand has to grow.
    void setLength(float L, float step);
    void reach(Vec3f const& target);
    void relax(int iterations, bool surface, int start, bool pinTip);
    // Needs an owner with a surface; without one only the curve flag is cleared.
    void keepOnSurface(int iterations, int start);
    // As above against a surface the caller already holds (the owner's
    // deformed surface), so that parallel callers share one look-up.
    void keepOnSurface(int iterations, int start, ZK::GeoTriMeshFn* mesh);
    void resampleByCount(unsigned long count, unsigned long minimum, unsigned long maximum);
    // Refuses (and reports) a segment length of zero or less.
    void resampleByLength(float segmentLength, unsigned long minimum, unsigned long maximum);
    void rebuild();
    void setUpVector(Vec3f const& up);
    // The up vectors of setUpVector without the deformed ones, from the
    // strand's tangents at its vertices as vinterpolate gives them at the
    // vertices' arc lengths (vinterpolateMany over arcLengths of the prepared
    // curve), one per vertex; deformedUpVectors is left as it is.
    void setRestUpVectors(Vec3f const& up, Vec3f const* vertexTangents);

    // --- data ----------------------------------------------------------------
    std::vector<Vec3f> scratchPositions;  // work copy for brushes
    std::vector<Vec3f> lastState;         // filled by saveLastState
    Vec3f root;                           // rest-pose root; binding query point
    Vec3f normal;                         // rest-pose root normal; binding facing direction
    Vec3f surfaceNormal;                  // current normal; growth direction of a one-vertex strand
    Vec3f tangentU;
    Vec3f tangentV;
    Vec3f deformedNormal;                 // blend of current surface normals, not normalised
    Matrix33f placementRotation;
    Matrix33f inversePlacement;
    Vec3f placementTranslation;
    Vec3f staticOffset;                   // root to its closest point on the rest surface
    float s;
    float t;
    int face;                             // bound triangle, -1 = unbound
    Vec3f barycentric;
    bool curvePrepared;
    ZK::Curve<Vec3f> curve;               // positions over the normalised arc length
    zkQuorStrandSystem* owner;            // not owned
    std::vector<float> segmentLengths;    // entry i: |p_i - p_(i-1)|, entry 0 is 0
    std::vector<float> arcLengths;        // entry i: sum of segment lengths 1..i
    ZK::Curve<float> attractionProfile;
    std::vector<Vec3f> positions;         // local frame, vertex 0 at the root
    bool selected;
    float length;
    float staticLength;
    std::vector<Vec3f> upVectors;
    std::vector<Vec3f> deformedUpVectors;

private:
    Vec3f vertexAt(unsigned long i, bool deformed) const;
    Vec3f toLocal(Vec3f const& w) const;
    void prepare(bool turnedTangentTable);
    void fillLengthTables();
    // The chord ends of count arc lengths, as vinterpolate picks them.
    void chordEnds(float const* d, std::size_t count, float* lower, float* upper) const;
    void buildSegmentTable();
    void buildExactTable();
    // The curve's values at count parameters t[i] in [0, 1], as its getValue
    // gives them.
    void curveValues(float const* t, std::size_t count, Vec3f* values) const;

    // The position curve again, as one cubic per segment for the batch
    // tangent query: built with the curve when every CV is finite, empty
    // otherwise (the query then reads the curve). With n CVs it holds, array
    // after array: the n CV parameters t0, then for each of the n - 1
    // segments 1 / d, and the coefficients y0, a1, a2, a3 (x, y and z each)
    // of the segment from CV i to CV i + 1 as y0 + h (a1 + h (a2 + h a3))
    // with h = (t - t0) / d; then padding, so that the vector query may read
    // 32 floats from the start of any array.
    std::vector<float> m_segmentTable;

    // The curve again, for curveValues: built with the curve when the strand
    // has a length (empty otherwise, or when the curve cannot be tabled).
    ZK::CurveValues m_exactCurve;
};

// The two parameters whose chord gives the tangent at u, both in [0, 1].
inline void zkQuorStrand::tangentChord(float u, float& a, float& b)
{
    b = u + 0.01f;
    if (b < 0.0f)
    {
        a = 0.0f;
        b = 0.0f;
    }
    else if (b > 1.0f)
    {
        b = 1.0f;
        a = 0.98f;
    }
    else
        a = std::min(1.0f, std::max(0.0f, b - 0.02f));
}
