// The UV rasteriser: triangles filled row by row, each pixel shaded from the
// nearest strands of a strand system.
#include "feathers/zkQuorRasterizer.h"

#include "geometry/zkAttribute.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "strands/zkQuorGroomSampleData.h"
#include "strands/zkQuorStrandSystem.h"

#include <Imath/ImathQuat.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using Vec3f = zkQuorRasterizer::Vec3f;

// Given as the attribute name to SetStrandSystem, this makes pixels hold a strand direction
// instead of a scalar.
char const* const zkQuorRasterizer::kStrandVector = "strand_vector";

namespace
{

// Pixel coordinates are kept well inside the int range, so that the edge and
// span arithmetic cannot overflow; anything that far out is off the image.
constexpr float kCoordinateLimit = 16777216.0f;

// Truncation toward zero of a pixel coordinate; false for a coordinate that
// is not a number.
bool toPixel(float value, int& out)
{
    if (std::isnan(value))
        return false;
    // Clamping comes before the cast, because converting a float outside the int range is
    // undefined; infinities end up on the limit. In range, 2.9 becomes 2 and -2.9 becomes -2.
    out = static_cast<int>(std::max(-kCoordinateLimit, std::min(value, kCoordinateLimit)));
    return true;
}

void setPixelValue(float* pixel, float r, float g, float b, float a)
{
    pixel[0] = r;
    pixel[1] = g;
    pixel[2] = b;
    pixel[3] = a;
}

// The surface's k-d tree and vertex derivatives, built before the pixels
// read them. A surface without a rest pose gets no derivatives from its
// transforms; they are computed here then, from its positions.
void prepareSurfaceFrames(ZK::GeoTriMeshFn& surface)
{
    surface.buildTransforms();
    bool missing = false;
    for (ZK::TriVertex const& vertex : surface.m_vertices)
    {
        // One vertex that belongs to a triangle and has both derivatives zero is enough to have
        // them computed for the whole surface. Vertices in no triangle are passed over, as they
        // have no face to take a derivative from.
        if (!vertex.m_triangles.empty() && vertex.m_dPdu == Vec3f(0.0f) && vertex.m_dPdv == Vec3f(0.0f))
        {
            missing = true;
            break;
        }
    }
    if (missing)
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, surface.numVertices(), 1024),
                          [&](tbb::blocked_range<std::size_t> const& r) { surface.buildVertexDerivatives(r); });
}

} // namespace

// ---------------------------------------------------------------------------
// Edges and spans

zkQuorRasterizerEdge::zkQuorRasterizerEdge(Vec3f const& P0, Vec3f const& N0, int x0, int y0, Vec3f const& P1,
                                           Vec3f const& N1, int x1, int y1)
{
    // The end with the smaller y becomes the top, so bottomY - topY is never negative. Ends on the
    // same row give a height of 0, which DrawSpansBetweenEdges skips.
    bool const firstOnTop = y0 < y1;
    topPosition = firstOnTop ? P0 : P1;
    topNormal = firstOnTop ? N0 : N1;
    topX = firstOnTop ? x0 : x1;
    topY = firstOnTop ? y0 : y1;
    bottomPosition = firstOnTop ? P1 : P0;
    bottomNormal = firstOnTop ? N1 : N0;
    bottomX = firstOnTop ? x1 : x0;
    bottomY = firstOnTop ? y1 : y0;
}

zkQuorRasterizerSpan::zkQuorRasterizerSpan(Vec3f const& P0, Vec3f const& N0, int x0, Vec3f const& P1,
                                           Vec3f const& N1, int x1)
{
    // The end with the smaller x becomes the left one, so fillSpan can walk upward in x whichever
    // edge lies on which side.
    bool const firstOnLeft = x0 < x1;
    leftPosition = firstOnLeft ? P0 : P1;
    leftNormal = firstOnLeft ? N0 : N1;
    leftX = firstOnLeft ? x0 : x1;
    rightPosition = firstOnLeft ? P1 : P0;
    rightNormal = firstOnLeft ? N1 : N0;
    rightX = firstOnLeft ? x1 : x0;
}

// ---------------------------------------------------------------------------
// Set-up

// What the pixels of one drawing call read, resolved once before the loop:
// the scalar attribute's values, or none when the strands' lengths are used.
struct zkQuorRasterizer::Lookup
{
    bool direction = false;
    // Borrowed from the strand system's attribute and good for one drawing call only. It is also
    // null when no float attribute has the requested name, and writeScalar then uses the strand
    // lengths.
    std::vector<float> const* values = nullptr;
};

zkQuorRasterizer::zkQuorRasterizer() = default;
zkQuorRasterizer::~zkQuorRasterizer() = default;

// The buffer stays the caller's and must hold width * height * 4 floats for as long as anything is
// drawn. It is not cleared here.
void zkQuorRasterizer::SetFrameBuffer(float* buffer, unsigned long width, unsigned long height)
{
    m_frameBuffer = buffer;
    m_width = width;
    m_height = height;
}

void zkQuorRasterizer::Clear()
{
    if (m_frameBuffer)
        std::fill(m_frameBuffer, m_frameBuffer + m_width * m_height * 4, 0.0f);
}

void zkQuorRasterizer::SetStrandSystem(std::shared_ptr<zkQuorStrandSystem> system, std::string attribute, float a,
                                       float b)
{
    m_strandSystem = std::move(system);
    m_attributeName = std::move(attribute);
    // The ends of the range may come in either order.
    m_rangeLow = std::min(a, b);
    m_rangeHigh = std::max(a, b);
    // Every drawing call queries the system from many threads; its lazily
    // built parts are built here, once.
    if (m_strandSystem)
    {
        m_strandSystem->prepareForThreading();
        if (m_strandSystem->surface)
            prepareSurfaceFrames(*m_strandSystem->surface);
    }
}

// Done once per drawing call, so that the pixels do not each look up an attribute by name.
zkQuorRasterizer::Lookup zkQuorRasterizer::makeLookup() const
{
    Lookup lookup;
    lookup.direction = m_attributeName == kStrandVector;
    if (!lookup.direction && m_strandSystem)
    {
        if (auto values = m_strandSystem->strandAttributes.getAttributeAs<float>(m_attributeName))
            lookup.values = &values->readable(values->time());
    }
    return lookup;
}

// ---------------------------------------------------------------------------
// Triangles, spans and lines

void zkQuorRasterizer::DrawTriangle(Vec3f const& P0, Vec3f const& N0, float x0, float y0, Vec3f const& P1,
                                    Vec3f const& N1, float x1, float y1, Vec3f const& P2, Vec3f const& N2,
                                    float x2, float y2)
{
    int ix[3], iy[3];
    // A single NaN coordinate drops the whole triangle.
    if (!toPixel(x0, ix[0]) || !toPixel(y0, iy[0]) || !toPixel(x1, ix[1]) || !toPixel(y1, iy[1]) ||
        !toPixel(x2, ix[2]) || !toPixel(y2, iy[2]))
        return;
    zkQuorRasterizerEdge const edges[3] = {
        zkQuorRasterizerEdge(P0, N0, ix[0], iy[0], P1, N1, ix[1], iy[1]),
        zkQuorRasterizerEdge(P1, N1, ix[1], iy[1], P2, N2, ix[2], iy[2]),
        zkQuorRasterizerEdge(P2, N2, ix[2], iy[2], P0, N0, ix[0], iy[0]),
    };
    // The tallest edge covers the rows of both others, so pairing it with each of them fills the
    // triangle in two parts. For corners at y = 0, 4 and 10 the heights are 4, 6 and 10; edge 2 is
    // paired with edge 0 for rows 0 to 3 and with edge 1 for rows 4 to 9.
    int longest = 0;
    int tallest = edges[0].bottomY - edges[0].topY;
    for (int i = 1; i < 3; ++i)
    {
        int const height = edges[i].bottomY - edges[i].topY;
        if (height > tallest)
        {
            tallest = height;
            longest = i;
        }
    }
    DrawSpansBetweenEdges(edges[longest], edges[(longest + 1) % 3]);
    DrawSpansBetweenEdges(edges[longest], edges[(longest + 2) % 3]);
}

// Expects e1 to span all rows of e2, as DrawTriangle arranges; the rows filled are those of e2.
void zkQuorRasterizer::DrawSpansBetweenEdges(zkQuorRasterizerEdge const& e1, zkQuorRasterizerEdge const& e2)
{
    float const h1 = static_cast<float>(e1.bottomY - e1.topY);
    float const h2 = static_cast<float>(e2.bottomY - e2.topY);
    // A horizontal edge has no rows to fill and would divide by zero below.
    if (h1 == 0.0f || h2 == 0.0f)
        return;

    float const dx1 = static_cast<float>(e1.bottomX - e1.topX);
    float const dx2 = static_cast<float>(e2.bottomX - e2.topX);
    Vec3f const dP1 = e1.bottomPosition - e1.topPosition;
    Vec3f const dN1 = e1.bottomNormal - e1.topNormal;
    Vec3f const dP2 = e2.bottomPosition - e2.topPosition;
    Vec3f const dN2 = e2.bottomNormal - e2.topNormal;
    // How far down e1 the edge e2 begins. With e1 on rows 0 to 10 and e2 on rows 4 to 10, f0 is
    // 0.4; at row 7, d is 3, f1 is 0.7 and f2 is 0.5.
    float const f0 = static_cast<float>(e2.topY - e1.topY) / h1;
    float const step1 = 1.0f / h1;
    float const step2 = 1.0f / h2;

    // Only the rows inside the image; an edge starting above it still fills
    // its rows from row 0 on.
    std::int64_t const first = std::max<std::int64_t>(e2.topY, 0);
    // The bottom row is left out, so the row of the middle corner is filled once, by the lower
    // part, and not by both.
    std::int64_t const last = std::min<std::int64_t>(e2.bottomY, static_cast<std::int64_t>(m_height));
    if (!m_frameBuffer || first >= last)
        return;

    Lookup const lookup = makeLookup();
    tbb::parallel_for(
        tbb::blocked_range<std::uint64_t>(static_cast<std::uint64_t>(first), static_cast<std::uint64_t>(last), 1),
        [&](tbb::blocked_range<std::uint64_t> const& rows) {
            // Scratch space for the strand queries. Each task needs its own because shading writes
            // to it; the lookup is only read and can be shared, and different rows never touch the
            // same pixel.
            ZK::QuorGroomSampleData sample;
            for (std::uint64_t y = rows.begin(); y != rows.end(); ++y)
            {
                // The factors come from the row number and not from a running sum, so a row gets
                // the same values however the rows are split among tasks.
                float const d = static_cast<float>(static_cast<std::int64_t>(y) - e2.topY);
                float const f1 = f0 + d * step1;
                float const f2 = d * step2;
                int const x1 = e1.topX + static_cast<int>(dx1 * f1);
                int const x2 = e2.topX + static_cast<int>(dx2 * f2);
                zkQuorRasterizerSpan const span(e1.topPosition + dP1 * f1, e1.topNormal + dN1 * f1, x1,
                                                e2.topPosition + dP2 * f2, e2.topNormal + dN2 * f2, x2);
                fillSpan(span, static_cast<int>(y), lookup, sample);
            }
        },
        tbb::auto_partitioner());
}

void zkQuorRasterizer::DrawSpan(zkQuorRasterizerSpan const& span, int y)
{
    ZK::QuorGroomSampleData sample;
    fillSpan(span, y, makeLookup(), sample);
}

void zkQuorRasterizer::fillSpan(zkQuorRasterizerSpan const& span, int y, Lookup const& lookup,
                              ZK::QuorGroomSampleData& sample)
{
    // Besides skipping rows outside the image, this keeps a span of zero width from dividing by
    // zero below.
    if (span.rightX == span.leftX || y < 0 || static_cast<unsigned long>(y) >= m_height)
        return;
    Vec3f const dP = span.rightPosition - span.leftPosition;
    Vec3f const dN = span.rightNormal - span.leftNormal;
    float const step = 1.0f / static_cast<float>(span.rightX - span.leftX);
    // The factor grows by addition, as along the whole span, also over the
    // columns left of the image, so that every pixel gets the same value
    // whatever part of the span is visible.
    float t = 0.0f;
    // The right end is exclusive. A span from 2 to 6 has a step of 0.25 and fills columns 2 to 5
    // with factors 0, 0.25, 0.5 and 0.75.
    int const end = static_cast<int>(std::min<std::int64_t>(span.rightX, static_cast<std::int64_t>(m_width)));
    for (int x = span.leftX; x < end; ++x)
    {
        if (x >= 0)
            shadePixel(static_cast<unsigned long>(x), static_cast<unsigned long>(y), span.leftPosition + dP * t,
                    span.leftNormal + dN * t, lookup, sample);
        t += step;
    }
}

void zkQuorRasterizer::DrawLine(Vec3f const& P0, Vec3f const& N0, float x0, float y0, Vec3f const& P1,
                                Vec3f const& N1, float x1, float y1)
{
    float const dx = x1 - x0;
    float const dy = y1 - y0;
    // A line without length is a single pixel; further on it would divide by a delta of zero.
    if (dx == 0.0f && dy == 0.0f)
    {
        SetPixel(x0, y0, P0, N0);
        return;
    }
    if (std::isnan(dx) || std::isnan(dy))
        return;
    // Stepping one pixel at a time along the longer axis leaves no gaps, as the other coordinate
    // then changes by at most one per step.
    bool const alongX = std::fabs(dx) > std::fabs(dy);
    float const a = alongX ? x0 : y0;
    float const delta = alongX ? dx : dy;
    float const lo = std::min(a, a + delta);
    float hi = std::max(a, a + delta);
    // Steps beyond the image's far side or before 0 write nothing.
    hi = std::min(hi, static_cast<float>(alongX ? m_width : m_height));
    float start = lo;
    // Moves the start up by whole steps and so keeps its fraction: -2.3 becomes 0.7, the same
    // sample that stepping from -2.3 would reach.
    if (start < 0.0f)
        start += std::ceil(-start);

    Lookup const lookup = makeLookup();
    ZK::QuorGroomSampleData sample;
    for (float s = start; s <= hi; s += 1.0f)
    {
        // s always rises, but t is measured from the first end, so the line may run either way.
        // From x0 = 8 to x1 = 2, the first s is 2 and t is -6 / -6 = 1, which is the second end.
        float const t = (s - a) / delta;
        float const other = alongX ? y0 + (s - x0) * dy / dx : x0 + (s - y0) * dx / dy;
        float const x = alongX ? s : other;
        float const y = alongX ? other : s;
        // Tested before the casts, since converting a negative or too large float to an unsigned
        // type is undefined. The limit is 2 to the power of 32.
        if (x < 0.0f || y < 0.0f || !(x < 4294967296.0f) || !(y < 4294967296.0f))
            continue;
        shadePixel(static_cast<unsigned long>(x), static_cast<unsigned long>(y), P0 + (P1 - P0) * t,
                N0 + (N1 - N0) * t, lookup, sample);
    }
}

// ---------------------------------------------------------------------------
// Pixels

void zkQuorRasterizer::SetPixel(unsigned x, unsigned y, Vec3f const& P, Vec3f const& N)
{
    ZK::QuorGroomSampleData sample;
    shadePixel(x, y, P, N, makeLookup(), sample);
}

void zkQuorRasterizer::SetPixel(int x, int y, Vec3f const& P, Vec3f const& N)
{
    // A negative coordinate wraps to a very large one, -1 to 4294967295, and is then turned away
    // by the bounds test in shadePixel.
    SetPixel(static_cast<unsigned>(x), static_cast<unsigned>(y), P, N);
}

void zkQuorRasterizer::SetPixel(float x, float y, Vec3f const& P, Vec3f const& N)
{
    // Written as negated comparisons so that NaN is rejected as well. A value such as -0.5 is
    // dropped and not truncated to pixel 0.
    if (!(x >= 0.0f) || !(y >= 0.0f) || !(x < 4294967296.0f) || !(y < 4294967296.0f))
        return;
    SetPixel(static_cast<unsigned>(x), static_cast<unsigned>(y), P, N);
}

// Every drawing call ends up here, so this is the one place that checks the buffer and the image
// bounds before a pixel is written.
void zkQuorRasterizer::shadePixel(unsigned long x, unsigned long y, Vec3f const& P, Vec3f const& N,
                               Lookup const& lookup, ZK::QuorGroomSampleData& sample)
{
    if (!m_frameBuffer || x >= m_width || y >= m_height)
        return;
    // Rows are stored one after another with four floats per pixel: in an image 100 wide, x = 5
    // and y = 2 begin at float 4 * 205 = 820.
    float* pixel = m_frameBuffer + 4 * (y * m_width + x);
    if (lookup.direction)
        writeDirection(pixel, P, N, sample);
    else
        writeScalar(pixel, P, N, lookup, sample);
}

void zkQuorRasterizer::writeScalar(float* pixel, Vec3f const& P, Vec3f const& N, Lookup const& lookup,
                                ZK::QuorGroomSampleData& sample)
{
    if (!m_strandSystem)
    {
        // Without a strand system alpha is 0 too, whereas writeDirection leaves an alpha of 1.
        setPixelValue(pixel, 0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    zkQuorStrandSystem& system = *m_strandSystem;
    float const total = system.getWeightValues(P, N, sample, zkQuorStrandSystem::DefaultStrandWeightCount);
    float s = 0.0f;
    for (std::size_t i = 0; i < sample.guideIndices.size(); ++i)
    {
        std::size_t const index = static_cast<std::size_t>(sample.guideIndices[i]);
        float value = 0.0f;
        // An index beyond the values or strands adds 0 to the sum, while the total used for the
        // division stays as it was returned.
        if (lookup.values)
            value = index < lookup.values->size() ? (*lookup.values)[index] : 0.0f;
        else if (index < system.strands.size())
            value = system.strands[index].length;
        s += value * sample.weights[i];
    }
    // Values 2 and 4 with weights 1 and 1 sum to 6, and a total of 2 brings that to 3. A total of
    // 1 or less leaves the sum alone, so the value fades where the strands have little weight.
    if (total > 1.0f)
        s /= total;
    // Maps the range to 0 to 1. If both ends are equal this divides by zero and acts as a
    // threshold: sums below the range go to 0, sums above it to 1, and a sum exactly on it gives
    // NaN, which is written as 1.
    float v = (s - m_rangeLow) / (m_rangeHigh - m_rangeLow);
    v = std::isnan(v) ? 1.0f : std::max(0.0f, std::min(v, 1.0f));
    setPixelValue(pixel, v, v, v, v);
}

void zkQuorRasterizer::writeDirection(float* pixel, Vec3f const& P, Vec3f const& N, ZK::QuorGroomSampleData& sample)
{
    // Written first, so that each early return below leaves a black, opaque pixel.
    setPixelValue(pixel, 0.0f, 0.0f, 0.0f, 1.0f);
    if (!m_strandSystem)
        return;
    zkQuorStrandSystem& system = *m_strandSystem;
    // A groom that is not bound to a surface has no texture frame.
    ZK::GeoTriMeshFn* surface = system.surface.get();
    if (!surface)
        return;
    Vec3f n = N.normalized();
    Vec3f closest, m, bary;
    int face = -1;
    // The face is tested for being negative before the cast, which would turn -1 into a huge
    // index.
    if (!surface->closestPoint(P, closest, m, bary, face, &n) || face < 0 ||
        static_cast<std::size_t>(face) >= surface->numTriangles())
        return;

    // Called for the indices and distances it puts into sample; the direction uses its own
    // weights, computed below, and ignores the returned total.
    system.getWeightValues(P, n, sample, zkQuorStrandSystem::DefaultStrandWeightCount);
    float farthest = 0.0f;
    for (float d : sample.distances)
        farthest = std::max(farthest, d);
    // The distances are handled as squares, so the root is taken here and again for each strand.
    // With stored values 1 and 4, D is 2 and the weights are 1 - 1/2 = 0.5 and 1 - 2/2 = 0.
    float const D = std::sqrt(farthest);

    Vec3f S(0.0f);
    // With every neighbour at distance 0 they are all the farthest one, and
    // the farthest neighbour has no weight.
    if (D > 0.0f)
    {
        for (std::size_t i = 0; i < sample.guideIndices.size(); ++i)
        {
            std::size_t const index = static_cast<std::size_t>(sample.guideIndices[i]);
            if (index >= system.strands.size())
                continue;
            zkQuorStrand const& strand = system.strands[index];
            if (strand.positions.empty())
                continue;
            // The strand is reduced to the straight line from its first point to its last; its
            // curl does not count.
            Vec3f const chord = strand.positions.back() - strand.positions.front();
            Imath::Quatf q;
            // Turns the chord by the rotation that takes the strand's own surface normal to the
            // normal m at this pixel, so strands from differently tilted parts of the surface can
            // be averaged. Normalising afterwards makes long and short strands count alike.
            q.setRotation(strand.surfaceNormal.normalized(), m);
            Vec3f const r = q.rotateVector(chord).normalized();
            float const w = 1.0f - std::sqrt(sample.distances[i]) / D;
            S += r * w;
        }
    }
    // S stays zero if no strand contributed, and the pixel then comes out as 0, 0, 0, 1.
    if (S.length() != 0.0f)
        S.normalize();

    ZK::Triangle const& triangle = surface->m_triangles[static_cast<std::size_t>(face)];
    // The texture frame at the closest point: the corners' derivatives blended by its barycentric
    // coordinates. T and B are normalised separately and not made perpendicular to each other.
    Vec3f T(0.0f), B(0.0f);
    for (std::size_t k = 0; k < 3; ++k)
    {
        ZK::TriVertex const* corner = triangle.getVertex(k);
        if (!corner)
            continue;
        T += corner->m_dPdu * bary[static_cast<int>(k)];
        B += corner->m_dPdv * bary[static_cast<int>(k)];
    }
    T.normalize();
    B.normalize();
    // The components along T, B and the surface normal are stored signed, between -1 and 1, so
    // whoever reads the buffer must expect negative values.
    setPixelValue(pixel, S.dot(T), S.dot(B), S.dot(m), 1.0f);
}
