// The screen-space brushes: sculpt drags the vertices under the brush circle
// along with the cursor, trim cuts a strand where it enters the circle. Both
// see the strand's world positions through the caller's projection.
#include "grooming/zkQuorBrush.h"

#include "grooming/zkQuorBrushDetail.h"
#include "strands/zkQuorStrand.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace ZK::BrushDetail;

namespace
{

// The event's mirror image of a world point; its own inverse.
Vec3f mirror(zkQuorBrushEvent const& event, Vec3f w)
{
    if (event.mirrored && event.mirrorAxis >= 0 && event.mirrorAxis <= 2)
        w[event.mirrorAxis] = -w[event.mirrorAxis];
    return w;
}

bool usableScreenEvent(zkQuorBrushEvent const& event)
{
    return finite(event.position) && finite(event.motion) && finite(event.radius) && event.radius > 0.0f;
}

} // namespace

int FindLineCircleIntersections(float cx, float cy, float radius, Imath::V3f const& p1,
                                Imath::V3f const& p2, float& t1, float& t2)
{
    float const dx = p2.x - p1.x;
    float const dy = p2.y - p1.y;
    float const A = dx * dx + dy * dy;
    if (!(static_cast<double>(A) > 1e-7)) // also a NaN point
        return 0;
    float const ex = p1.x - cx;
    float const ey = p1.y - cy;
    float const B = 2.0f * (dx * ex + dy * ey);
    float const C = ex * ex + ey * ey - radius * radius;
    float const det = B * B - 4.0f * A * C;
    if (!(det >= 0.0f)) // also NaN
        return 0;
    if (det == 0.0f)
    {
        t1 = -B / (2.0f * A);
        return 1;
    }
    float const root = std::sqrt(det);
    float a = (-B + root) / (2.0f * A);
    float b = (-B - root) / (2.0f * A);
    if (a > b)
        std::swap(a, b);
    t1 = a;
    t2 = b;
    return 2;
}

void zkQuorBrush::sculpt(zkQuorStrand* strand, zkQuorBrushEvent const& event, unsigned long strandIndex,
                         zkQuorBrushCaller* caller)
{
    bool const keepOnSurface = !event.disableSurfaceCollision;
    if (!strand || strand->positions.size() <= 1 || !caller || !finite(event.strength) || !editable(*strand))
        return;
    ensureLengthTables(*strand);
    std::size_t const n = strand->positions.size();

    if (usableScreenEvent(event))
    {
        // The view rays through the cursor before and after its motion.
        Vec3f near0, far0, near1, far1;
        caller->unproject(event.position, near0, far0);
        caller->unproject(event.position + event.motion, near1, far1);
        bool const orthographic = caller->orthographic();
        Vec3f const rayShift = near1 - near0;
        Vec3f const dir0 = (far0 - near0).normalized();
        Vec3f const dir1 = (far1 - near1).normalized();
        float const random =
            (1.0f - event.randomness) + static_cast<float>(strandRandomDraw(strandIndex)) * event.randomness;

        std::size_t const count = event.pinTip ? n - 1 : n;
        for (std::size_t i = 1; i < count; ++i)
        {
            Vec3f const W = mirror(event, strand->getDeformedPosition(i));
            Vec3f S;
            caller->project(W, S);
            float const d = (S - event.position).length();
            if (!(d < event.radius))
                continue;
            float const s = biasFalloff(1.0f - d / event.radius, event.softness) * event.strength * 0.1f * random;
            Vec3f moved;
            if (orthographic)
            {
                moved = W + rayShift * s;
            }
            else
            {
                Vec3f nearS, farS;
                caller->unproject(S, nearS, farS);
                float const g = (nearS - W).length();
                moved = W + (dir1 * g - dir0 * g) * s;
            }
            // A projection that cannot place the vertex leaves it where it is.
            if (finite(moved))
                strand->setDeformedPosition(i, mirror(event, moved));
        }
    }
    strand->relax(event.pinTip ? 6 : 3, keepOnSurface, 1, event.pinTip);
}

// The cut needs the brush circle to meet the projected segment itself: a
// circle that meets only the line beyond vertex i - 1 would otherwise cut
// strands far from the brush and put the new tip behind the segment, below
// the root for the first segment. A segment that starts inside the circle is
// cut at its start.
void zkQuorBrush::trim(zkQuorStrand* strand, zkQuorBrushEvent const& event, zkQuorBrushCaller* caller)
{
    if (!strand || strand->positions.size() <= 1 || !caller || !usableScreenEvent(event) || !editable(*strand))
        return;
    std::size_t const n = strand->positions.size();
    for (std::size_t i = 1; i < n; ++i)
    {
        Vec3f const A = mirror(event, strand->getDeformedPosition(i - 1));
        Vec3f const B = mirror(event, strand->getDeformedPosition(i));
        Vec3f SA, SB;
        caller->project(A, SA);
        caller->project(B, SB);
        float t1 = 0.0f;
        float t2 = 0.0f;
        int const found = FindLineCircleIntersections(event.position.x, event.position.y, event.radius, SA, SB, t1, t2);
        if (found == 0 || !(t1 <= 1.0f))
            continue;
        float const last = found == 2 ? t2 : t1;
        if (!(last >= 0.0f))
            continue;
        float const t = std::max(t1, 0.0f);
        Vec3f const cut = mirror(event, A + (B - A) * t);
        if (!finite(cut))
            continue;
        strand->positions.resize(i + 1);
        strand->setDeformedPosition(i, cut);
        return;
    }
}
