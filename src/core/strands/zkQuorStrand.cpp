/*
 * Models one strand as a chain of rest vertices with a rigid placement, and answers position,
 * tangent, closest-point and bounds queries on it. Parametric queries run over a curve keyed by
 * arc length divided by total length; it is built on demand, and shape changes clear curvePrepared
 * so that the next query rebuilds it. The length tables have a second role: between an edit and
 * the next rebuild they still hold the earlier segment lengths, which the length-preserving
 * methods restore. Those methods therefore depend on no query running in between, since preparing
 * the curve refills the tables.
 */
#include "strands/zkQuorStrand.h"

#include "foundation/zkLog.h"
#include "foundation/zkUtils.h"

#include <Imath/ImathBoxAlgo.h>
#include <Imath/ImathLine.h>
#include <Imath/ImathQuat.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

using Vec3f = zkQuorStrand::Vec3f;

namespace
{
Vec3f const kZero(0.0f, 0.0f, 0.0f);

float clamp01(float x)
{
    // NaN comes out as 0, because std::max returns its first argument when the comparison fails.
    return std::min(1.0f, std::max(0.0f, x));
}

} // namespace

zkQuorStrand::zkQuorStrand()
    : root(kZero)
    , normal(kZero)
    , surfaceNormal(kZero)
    , tangentU(kZero)
    , tangentV(kZero)
    , deformedNormal(kZero)
    , placementRotation()
    , inversePlacement()
    , placementTranslation(kZero)
    , staticOffset(kZero)
    , s(0.0f)
    , t(0.0f)
    , face(-1)
    , barycentric(kZero)
    , curvePrepared(false)
    , owner(nullptr)
    , selected(false)
    , length(0.0f)
    , staticLength(0.0f)
{
}

// ---------------------------------------------------------------------------
// Placement

Vec3f zkQuorStrand::getDeformedPosition(unsigned long i) const
{
    if (i >= positions.size())
        return kZero;
    Vec3f const& p0 = positions[0];
    // The rotation pivots on vertex 0, so that vertex is only translated. Vectors are rows and
    // multiply the matrix from the left.
    return p0 + (positions[i] - p0) * placementRotation + placementTranslation;
}

// Undoes the placement step by step: translation, then rotation about vertex 0. It relies on
// inversePlacement being the inverse of placementRotation.
Vec3f zkQuorStrand::toLocal(Vec3f const& w) const
{
    Vec3f const p0 = positions.empty() ? kZero : positions[0];
    return p0 + (w - placementTranslation - p0) * inversePlacement;
}

void zkQuorStrand::setDeformedPosition(unsigned long i, Vec3f const& w)
{
    if (i >= positions.size())
        return;
    positions[i] = toLocal(w);
    if (i == 0)
        root = positions[0];
    curvePrepared = false;
}

// Only the deformed branch checks the index; for the rest branch the caller must pass one below
// the vertex count.
Vec3f zkQuorStrand::vertexAt(unsigned long i, bool deformed) const
{
    return deformed ? getDeformedPosition(i) : positions[i] + staticOffset;
}

// ---------------------------------------------------------------------------
// Lengths and curve

void zkQuorStrand::fillLengthTables()
{
    std::size_t const n = positions.size();
    length = 0.0f;
    segmentLengths.resize(n, 0.0f);
    arcLengths.resize(n, 0.0f);
    if (n > 0)
    {
        segmentLengths[0] = 0.0f;
        arcLengths[0] = 0.0f;
    }
    for (std::size_t i = 1; i < n; ++i)
    {
        float const d = (positions[i] - positions[i - 1]).length();
        segmentLengths[i] = d;
        length += d;
        arcLengths[i] = length;
    }
}

void zkQuorStrand::recomputeLength()
{
    fillLengthTables();
}

void zkQuorStrand::prepareCurve()
{
    prepare(true);
}

void zkQuorStrand::prepareValues()
{
    prepare(false);
}

// Both variants set curvePrepared, so the one that runs first after a shape change decides whether
// the turned tangent table exists; a later call of the other returns at once.
void zkQuorStrand::prepare(bool turnedTangentTable)
{
    if (curvePrepared)
        return;
    curve.empty();
    fillLengthTables();
    std::size_t const n = positions.size();
    if (n > 0)
    {
        using Curve = ZK::Curve<Vec3f>;
        // The end vertices are repeated just outside 0 to 1, so the curve has a point on either
        // side of the whole query range.
        curve.addPoint(-0.001f, positions[0], Curve::Monotone);
        curve.addPoint(0.0f, positions[0], Curve::Monotone);
        for (std::size_t i = 1; i < n; ++i)
        {
            // A zero-length segment would put two points on one parameter, so its end vertex is
            // left out. The test also keeps the division from running when length is 0. Segments 1
            // and 2 give the parameters 0, 1/3 and 1.
            if (segmentLengths[i] > 0.0f)
                curve.addPoint(arcLengths[i] / length, positions[i], Curve::Monotone);
        }
        curve.addPoint(1.001f, positions[n - 1], Curve::Monotone);
        curve.preparePoints();
    }
    // Clearing makes sure that no table of an earlier shape stays behind.
    if (turnedTangentTable)
        buildSegmentTable();
    else
        m_segmentTable.clear();
    buildExactTable();
    curvePrepared = true;
}

// ---------------------------------------------------------------------------
// Parametric queries. The curve is prepared first, so that the length checks
// see tables that match the vertices.

Vec3f zkQuorStrand::interpolateAtParam(float u)
{
    if (positions.empty())
        return kZero;
    prepareCurve();
    if (positions.size() < 2 || !(length > 0.0f))
        return positions[0];
    Vec3f p = curve.getValue(clamp01(u));
    // Past the tip the strand continues straight: u = 1.25 on a strand of length 4 lies 1 unit
    // beyond the tip. Below 0 the clamp holds the root.
    if (u > 1.0f)
        p += vinterpolateAtParam(1.0f) * ((u - 1.0f) * length);
    return p;
}

Vec3f zkQuorStrand::interpolate(float d)
{
    if (positions.empty())
        return kZero;
    prepareCurve();
    // A lone vertex has no direction of its own, so distance is measured along the surface normal.
    if (positions.size() == 1)
        return positions[0] + surfaceNormal * d;
    if (length > 0.0f)
    {
        // Clamping here keeps interpolateAtParam from extending the strand as well; the part
        // beyond the tip is added once, below.
        Vec3f p = interpolateAtParam(clamp01(d / length));
        if (d > length)
            p += vinterpolateAtParam(1.0f) * (d - length);
        return p;
    }
    return positions[0];
}

// The tangent is the normalized chord between two nearby curve points chosen by tangentChord. A
// strand without extent falls back to the surface normal.
Vec3f zkQuorStrand::vinterpolateAtParam(float u)
{
    prepareCurve();
    if (positions.size() < 2 || !(length > 0.0f))
        return surfaceNormal;
    float a, b;
    tangentChord(u, a, b);
    return (interpolateAtParam(b) - interpolateAtParam(a)).normalized();
}

Vec3f zkQuorStrand::vinterpolate(float d)
{
    prepareCurve();
    if (positions.size() >= 2 && length > 0.0f)
        return vinterpolateAtParam(clamp01(d / length));
    return surfaceNormal;
}

// ---------------------------------------------------------------------------
// Closest points

Vec3f zkQuorStrand::closestPointToSegment(int i0, int i1, Vec3f const& q, bool deformed,
                                          bool cubic, bool extend)
{
    int const n = static_cast<int>(positions.size());
    if (i0 < 0 || i1 < 0 || i0 >= n || i1 >= n)
        return q;
    Vec3f const A = vertexAt(static_cast<unsigned long>(i0), deformed);
    Vec3f const B = vertexAt(static_cast<unsigned long>(i1), deformed);
    Vec3f const AB = B - A;
    float const N = (q - A).dot(AB);
    // Also catches two coincident vertices, where N is 0, so the division by L2 further down never
    // sees a zero.
    if (N <= 0.0f)
        return A;
    float const L2 = AB.length2();
    if (N >= L2)
    {
        if (!extend)
            return B;
        // With extend, the straight case projects q onto the line through A and B: A = (0,0,0), B
        // = (2,0,0) and q = (5,1,0) give (5,0,0). The cubic case takes the tip tangent, which is
        // in rest space and has to be turned for a placed strand.
        Vec3f D = cubic ? vinterpolate(length) : AB;
        if (cubic && deformed)
            D = D * placementRotation;
        D.normalize();
        return A + D * (q - A).dot(D);
    }
    float const f = N / L2;
    if (!cubic)
        return A + AB * f;
    // The outer control points assume i0 = i1 - 1. At either end of the strand the index is
    // clamped, so the end vertex serves twice. The fraction f comes from the straight chord, which
    // makes the cubic result an approximation of the nearest point.
    int const r = std::min(std::max(i1 - 2, 0), n - 1);
    int const sIndex = std::min(i1 + 1, n - 1);
    Vec3f const R = vertexAt(static_cast<unsigned long>(r), deformed);
    Vec3f const S = vertexAt(static_cast<unsigned long>(sIndex), deformed);
    return ZK::cubicInterpolate(R, A, B, S, f);
}

// Only the last segment may extend past its end. On equal distances the segment nearer the root
// wins, and a strand with fewer than two vertices returns q itself.
Vec3f zkQuorStrand::closestPoint(Vec3f const& q, bool deformed, bool cubic)
{
    Vec3f best = q;
    float bestDistance = FLT_MAX;
    int const n = static_cast<int>(positions.size());
    for (int i = 1; i < n; ++i)
    {
        Vec3f const c = closestPointToSegment(i - 1, i, q, deformed, cubic, i == n - 1);
        float const d = (c - q).length();
        if (d < bestDistance)
        {
            best = c;
            bestDistance = d;
        }
    }
    return best;
}

// ---------------------------------------------------------------------------
// Bounds

zkQuorStrand::Box3f zkQuorStrand::boundingBox() const
{
    // A new box is empty, so a strand without vertices returns an empty box, and extending another
    // box by it changes nothing.
    Box3f box;
    for (unsigned long i = 0; i < positions.size(); ++i)
        box.extendBy(getDeformedPosition(i));
    return box;
}

void zkQuorStrand::expandBoundingBox(Box3f& box) const
{
    box.extendBy(boundingBox());
}

// Tests the box around the placed vertices, not the strand itself. The line normalizes its
// direction, so the length of direction does not matter.
bool zkQuorStrand::intersects(Vec3f const& origin, Vec3f const& direction, Vec3f& hit) const
{
    Imath::Line3f const ray(origin, origin + direction);
    return Imath::intersects(boundingBox(), ray, hit);
}

// ---------------------------------------------------------------------------
// State

void zkQuorStrand::saveLastState(bool world)
{
    lastState.resize(positions.size());
    for (unsigned long i = 0; i < positions.size(); ++i)
        lastState[i] = vertexAt(i, world);
}

// ---------------------------------------------------------------------------
// Shaping

void zkQuorStrand::setAllRawPositions(std::vector<Vec3f> const& p)
{
    if (&p != &positions)
        positions = p;
    curvePrepared = false;
    fillLengthTables();
}

// Walks from root to tip and puts each vertex at its stored distance from the predecessor that was
// just moved. Vertices at 0, 2, 3 with stored lengths 1, 1 end at 0, 1, 2. Vertex 0 never moves.
// The stored lengths must still be the wanted ones, so nothing may refill the tables between the
// edit and this call.
void zkQuorStrand::maintainLength(int start)
{
    std::size_t const n = positions.size();
    std::size_t const first = static_cast<std::size_t>(std::max(start, 1));
    if (segmentLengths.size() < n)
        segmentLengths.resize(n, 0.0f);
    for (std::size_t i = first; i < n; ++i)
    {
        Vec3f const d = positions[i] - positions[i - 1];
        positions[i] = positions[i - 1] + d.normalized() * segmentLengths[i];
    }
    curvePrepared = false;
}

// Spreads the same number of vertices evenly over L. With four vertices, length 3 and L = 6 the
// samples lie at 0, 2, 4 and 6, the last two on the straight extension. A target of 0 or fewer
// than two vertices leaves the positions alone.
void zkQuorStrand::conformLength(float L)
{
    fillLengthTables();
    float const target = std::max(L, 0.0f);
    std::size_t const n = positions.size();
    if (target > 0.0f && n >= 2)
    {
        // interpolate works on the curve of the current positions, so the
        // samples go to a separate array first.
        std::vector<Vec3f> samples(n);
        float const step = target / static_cast<float>(n - 1);
        float s = 0.0f;
        for (std::size_t i = 0; i < n; ++i)
        {
            samples[i] = interpolate(s);
            s += step;
        }
        positions.swap(samples);
    }
    curvePrepared = false;
    fillLengthTables();
}

void zkQuorStrand::setLength(float L, float step)
{
    fillLengthTables();
    float const target = std::max(L, 0.0f);
    bool const growing = target > length;
    // Checked before any vertex changes; the negated comparison also rejects a NaN step.
    // Shortening does not use the step.
    if (growing && !(step > 0.0f))
    {
        ZK_LOG_ERROR("Strand setLength: the step must be greater than 0, strand left unchanged");
        return;
    }
    // n - 1 below is unsigned, so at least one vertex must exist.
    if (positions.empty())
        positions.push_back(kZero);
    if (target == 0.0f)
    {
        positions.resize(1);
    }
    else
    {
        std::size_t const n = positions.size();
        std::vector<Vec3f> samples;
        float s = 0.0f; // parameter of the last sample
        if (growing)
        {
            std::size_t i = 0;
            float next = 0.0f;
            while (target > next)
            {
                s = next;
                samples.push_back(interpolate(s));
                ++i;
                // Old segment lengths are reused up to the second-last vertex, then step takes
                // over. Segments 1, 1 with a target of 3 and step 0.5 give samples at 0, 1, 1.5,
                // 2, 2.5, and the target itself is added after the loop.
                next = s + (i < n - 1 ? segmentLengths[i] : step);
                // A step below the float resolution at s would never get
                // there: stop instead of looping.
                if (!(next > s) && !(i < n - 1))
                    break;
            }
        }
        else
        {
            samples.push_back(interpolate(s));
            // Keeps the vertices that lie before the target: segments 1, 1, 1 with a target of 1.5
            // keep 0 and 1, and the new tip at 1.5 follows below.
            for (std::size_t i = 1; i < n && target > s + segmentLengths[i]; ++i)
            {
                s += segmentLengths[i];
                samples.push_back(interpolate(s));
            }
        }
        // A remainder of 0.001 or less gets no vertex, which avoids a tiny last segment.
        if (target - s > 0.001f)
            samples.push_back(interpolate(target));
        positions.swap(samples);
    }
    curvePrepared = false;
    fillLengthTables();
}

// Puts the tip on the target and spreads the length error back along the strand in ten passes,
// with tip and vertex 0 held still. The final maintainLength restores the stored lengths from the
// root, so the tip falls short of a target out of reach: root at the origin, one segment of length
// 1 and local target (3,0,0) end at (1,0,0).
void zkQuorStrand::reach(Vec3f const& target)
{
    std::size_t const n = positions.size();
    if (n == 0)
        return;
    std::size_t const m = n - 1;
    positions[m] = toLocal(target);
    if (segmentLengths.size() < n)
        segmentLengths.resize(n, 0.0f);
    if (m > 1)
    {
        for (int pass = 0; pass < 10; ++pass)
        {
            for (std::size_t i = m; i >= 2; --i)
            {
                Vec3f const d = positions[i] - positions[i - 1];
                float const e = d.length() - segmentLengths[i];
                Vec3f const u = d.normalized();
                // Each end takes half the error: a segment of 3 with stored length 1 has e = 2, so
                // both ends move 1 inwards. The tip stays put, so its segment is corrected from
                // one side only.
                float const h = 0.5f * e;
                if (i < m)
                    positions[i] -= u * h;
                positions[i - 1] += u * h;
            }
        }
    }
    keepOnSurface(6, 1);
    curvePrepared = false;
    maintainLength(1);
}

void zkQuorStrand::relax(int iterations, bool surface, int start, bool pinTip)
{
    std::size_t const n = positions.size();
    std::size_t const first = static_cast<std::size_t>(std::max(start, 1));
    if (segmentLengths.size() < n)
        segmentLengths.resize(n, 0.0f);
    // n >= 2 is tested before n - 1 is formed, which would wrap for an empty strand.
    if (iterations > 0 && n >= 2 && first < n - 1)
    {
        for (int it = 0; it < iterations; ++it)
        {
            // Stops at first + 1, so vertices before first stay still during the passes: with six
            // vertices and start 2, vertices 2 to 5 move.
            for (std::size_t k = n - 1; k >= first + 1; --k)
            {
                Vec3f const d = positions[k] - positions[k - 1];
                float const e = d.length() - segmentLengths[k];
                Vec3f const u = d.normalized();
                if (k == n - 1 && pinTip)
                {
                    // The pinned tip cannot give way, so its neighbour takes the whole error.
                    positions[k - 1] += u * e;
                }
                else
                {
                    positions[k] -= u * (0.5f * e);
                    positions[k - 1] += u * (0.5f * e);
                }
            }
        }
    }
    if (surface && !pinTip)
        keepOnSurface(6, 1);
    curvePrepared = false;
    // Restoring lengths from the root would move a pinned tip, so the new lengths are accepted
    // instead. An unpinned strand gets its stored lengths back.
    if (pinTip)
        fillLengthTables();
    else
        maintainLength(1);
}

void zkQuorStrand::resampleByCount(unsigned long count, unsigned long minimum,
                                   unsigned long maximum)
{
    if (positions.empty())
        return;
    // count is a number of segments, so the strand ends with one vertex more. If the limits cross,
    // maximum wins. The cap below the int maximum keeps c + 1 and the loop counter from
    // overflowing.
    unsigned long const clamped = std::min(maximum, std::max(minimum, count));
    int const c = static_cast<int>(std::min<unsigned long>(clamped, std::numeric_limits<int>::max() - 1));
    std::vector<Vec3f> samples;
    samples.reserve(static_cast<std::size_t>(c) + 1);
    if (c == 0)
    {
        samples.push_back(interpolateAtParam(0.0f));
    }
    else
    {
        float const du = 1.0f / static_cast<float>(c);
        float u = 0.0f;
        // Four segments sample u = 0, 0.25, 0.5, 0.75 and 1. A strand without extent yields c + 1
        // copies of its first vertex.
        for (int i = 0; i <= c; ++i)
        {
            samples.push_back(interpolateAtParam(u));
            u += du;
        }
    }
    setAllRawPositions(samples);
}

void zkQuorStrand::resampleByLength(float segmentLength, unsigned long minimum,
                                    unsigned long maximum)
{
    if (!(segmentLength > 0.0f))
    {
        ZK_LOG_ERROR("Strand resample: the segment length must be greater than 0, strand left unchanged");
        return;
    }
    fillLengthTables();
    unsigned long count = 1;
    if (segmentLength < length)
    {
        // Rounding up keeps the parameter spacing within the requested length: length 1 with
        // segments of 0.3 gives 4 segments of 0.25. The limit is tested in double, because
        // converting a value out of range is undefined.
        double const segments = std::ceil(double(length) / double(segmentLength));
        count = segments >= double(std::numeric_limits<int>::max()) ? static_cast<unsigned long>(std::numeric_limits<int>::max())
                                                                    : static_cast<unsigned long>(segments);
    }
    resampleByCount(count, minimum, maximum);
}

void zkQuorStrand::rebuild()
{
    std::size_t const n = positions.size();
    if (n == 0)
        return;
    // Building the curve refreshes the tables from the present shape; the
    // vertices go to the stored arc lengths, and the stored tables stay.
    std::vector<float> storedSegments = segmentLengths;
    std::vector<float> storedArcs = arcLengths;
    float const storedLength = length;
    std::vector<Vec3f> rebuilt(n);
    rebuilt[0] = positions[0];
    // If the stored arcs are 0, 1, 2 and the present shape has arcs 0, 1, 3, vertex 2 moves to
    // distance 2 on the present curve. A vertex without a stored arc lands on vertex 0.
    for (std::size_t i = 1; i < n; ++i)
        rebuilt[i] = interpolate(i < storedArcs.size() ? storedArcs[i] : 0.0f);
    positions.swap(rebuilt);
    curvePrepared = false;
    segmentLengths.swap(storedSegments);
    arcLengths.swap(storedArcs);
    length = storedLength;
}

void zkQuorStrand::setUpVector(Vec3f const& up)
{
    std::size_t const n = positions.size();
    std::vector<Vec3f> tangents;
    if (n >= 2)
    {
        // Has to precede the use of arcLengths, so that the distances match the present vertices.
        prepareCurve();
        tangents.resize(n);
        vinterpolateMany(arcLengths.data(), n, tangents.data());
    }
    setRestUpVectors(up, tangents.data());
    if (n < 2)
    {
        deformedUpVectors.assign(1, upVectors[0] * placementRotation);
        return;
    }
    // The placed frames start again from up itself, projected against the placed tangent, instead
    // of rotating the rest frames; up is thus taken as a direction in placed space. Only the
    // single-vertex case above rotates the rest vector.
    Vec3f const ub = up.normalized();
    deformedUpVectors.resize(n);
    Vec3f Tw = tangents[0] * placementRotation;
    deformedUpVectors[0] = Tw.cross(ub.cross(Tw)).normalized();
    for (std::size_t i = 1; i < n; ++i)
    {
        Vec3f const Twi = tangents[i] * placementRotation;
        Imath::Quatf qw;
        qw.setRotation(Tw, Twi);
        deformedUpVectors[i] = qw.rotateVector(deformedUpVectors[i - 1]).normalized();
        Tw = Twi;
    }
}

// vertexTangents needs one entry per vertex; with fewer than two vertices it is not read and may
// be null. That case still stores one vector, which setUpVector relies on.
void zkQuorStrand::setRestUpVectors(Vec3f const& up, Vec3f const* vertexTangents)
{
    std::size_t const n = positions.size();
    if (n < 2)
    {
        Vec3f const S = surfaceNormal;
        upVectors.assign(1, S.cross(up.cross(S)).normalized());
        return;
    }
    Vec3f const ub = up.normalized();
    upVectors.resize(n);
    Vec3f T = vertexTangents[0];
    // The double cross product keeps the part of up perpendicular to the tangent: T = (0,0,1) and
    // up = (0.6,0,0.8) give (1,0,0). A zero up stays zero along the whole strand.
    upVectors[0] = T.cross(ub.cross(T)).normalized();
    for (std::size_t i = 1; i < n; ++i)
    {
        Vec3f const Ti = vertexTangents[i];
        Imath::Quatf q;
        // Applies the rotation between neighbouring tangents to the previous up vector, so the
        // frame follows the bend without extra twist. Each step needs the one before it, and
        // normalizing stops rounding drift from building up.
        q.setRotation(T, Ti);
        upVectors[i] = q.rotateVector(upVectors[i - 1]).normalized();
        T = Ti;
    }
}
