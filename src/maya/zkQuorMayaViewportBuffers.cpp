/*
 * Turns curve data into vertex and index streams for the viewport, and lists the line and triangle
 * indices of feather grids. Constructing MayaHairCurves resolves the attributes and lays out two
 * offset tables; these give each curve its own range of points and indices, so fill can write
 * curves in parallel without locks. buildHairCurveBuffers drives the sequence: acquire memory for
 * every stream, fill it, then commit it. The curves object keeps pointers to the attribute values,
 * not copies, so those values must stay in place while it is in use.
 */
#include "zkQuorMayaViewportBuffers.h"

#include <algorithm>
#include <limits>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "geometry/zkAttributeValues.h"
#include "geometry/zkGeoObject.h"

zkQuorMayaViewportBufferContainer::zkQuorMayaViewportBufferContainer()
    : m_indexBuffer(new MHWRender::MIndexBuffer(MHWRender::MGeometry::kUnsignedInt32))
{
}

// Pointers handed out by addBuffer and indexBuffer end with the container, which deletes each
// buffer exactly once because it cannot be copied.
zkQuorMayaViewportBufferContainer::~zkQuorMayaViewportBufferContainer()
{
    for (MHWRender::MVertexBuffer* buffer : m_vertexBuffers)
        delete buffer;
    delete m_indexBuffer;
}

MHWRender::MVertexBuffer* zkQuorMayaViewportBufferContainer::addBuffer(
    MHWRender::MVertexBufferDescriptor const& descriptor)
{
    m_vertexBuffers.push_back(new MHWRender::MVertexBuffer(descriptor));
    return m_vertexBuffers.back();
}

namespace ZK
{

namespace
{

// Curves per task: a few thousand points each.
std::size_t const kCurveGrain = 256;
std::size_t const kPointGrain = 16384;

// The index counts elements, not floats: i = 2 writes floats 6 to 8.
inline void put3(float* target, std::size_t i, Imath::V3f const& v)
{
    float* const at = target + 3 * i;
    at[0] = v.x;
    at[1] = v.y;
    at[2] = v.z;
}

// Per point when there is one value per point, per curve when one per
// curve (and not also one per point), else none.
template <typename T, typename Stored>
void perPointOrCurve(std::vector<Stored> const* values, std::size_t points, std::size_t curves, T const*& perPoint,
                     T const*& perCurve)
{
    // When both counts agree, as with curves of one point each, the values are taken per point. An
    // array of any other size is ignored, so a single value for ten curves leaves both pointers
    // null. Colours pass through the same vector pointer because Imath's Color3 derives from Vec3
    // and adds no data.
    perPoint = perCurve = nullptr;
    if (!values || values->empty())
        return;
    if (values->size() == points)
        perPoint = values->data();
    else if (values->size() == curves)
        perCurve = values->data();
}

} // namespace

MayaHairCurves::MayaHairCurves(GeoObject const& object, Imath::C3f const& fallbackColour)
    : m_fallbackColour(fallbackColour)
{
    std::vector<Imath::V3f> const* const points = readableValues<Imath::V3f>(object, GeoObject::kPositions, 0);
    std::vector<int> const* const counts = readableValues<int>(object, GeoObject::kNumVertices, 0);
    if (!points || !counts)
        return;
    // From here on valid() is true; the early return above leaves this pointer null and the offset
    // tables empty.
    m_points = points;
    m_pointCount = points->size();
    // Curves as long as they fit within the points.
    m_pointOffsets.reserve(counts->size() + 1);
    m_segmentOffsets.reserve(counts->size() + 1);
    std::size_t point = 0;
    std::size_t segment = 0;
    // The leading zeros let curve c span entries c to c + 1 without a special case. Counts 3, 1, 4
    // over 8 points give point offsets 0, 3, 4, 8 and segment offsets 0, 2, 2, 5.
    m_pointOffsets.push_back(0);
    m_segmentOffsets.push_back(0);
    for (int const count : *counts)
    {
        // A negative count must be caught before the cast, which would turn it into a huge
        // unsigned number.
        std::size_t const k = count > 0 ? static_cast<std::size_t>(count) : 0;
        // Stops rather than skips, since the start of each later curve depends on all counts
        // before it. With counts 3, 4, 2 over 6 points, the second curve would need 7 points, so
        // only the first is kept.
        if (point + k > m_pointCount)
            break;
        point += k;
        // Curves of 0 or 1 points add no segments; the test also keeps k - 1 from wrapping around
        // at 0.
        segment += k >= 2 ? k - 1 : 0;
        m_pointOffsets.push_back(point);
        m_segmentOffsets.push_back(segment);
    }
    m_curveCount = m_pointOffsets.size() - 1;
    m_segmentCount = segment;
    // Per-curve values are matched against all curves of "numVertices".
    perPointOrCurve(readableValues<float>(object, "width", 0), m_pointCount, counts->size(), m_pointWidths,
                    m_curveWidths);
    // Colours as vectors (the Shader node's) or as colours.
    if (std::vector<Imath::V3f> const* colours = readableValues<Imath::V3f>(object, "diffuseColor", 0))
        perPointOrCurve(colours, m_pointCount, counts->size(), m_pointColours, m_curveColours);
    else
        perPointOrCurve(readableValues<Imath::C3f>(object, "diffuseColor", 0), m_pointCount, counts->size(),
                        m_pointColours, m_curveColours);
}

long MayaHairCurves::curveOfSegment(std::size_t segment) const
{
    // Without this check, a number past the end would yield an index one beyond the last curve.
    if (segment >= m_segmentCount)
        return -1;
    // The last curve whose first segment is at or before it, among curves
    // that have segments.
    auto const after = std::upper_bound(m_segmentOffsets.begin(), m_segmentOffsets.end(), segment);
    // With segment offsets 0, 2, 2, 5, segment 2 finds the 5 at entry 3 and yields curve 2,
    // passing over curve 1, which has no segments. Segment 1 finds the first 2 at entry 1 and
    // yields curve 0.
    return static_cast<long>(after - m_segmentOffsets.begin()) - 1;
}

void MayaHairCurves::fill(HairCurveTargets const& targets) const
{
    // Also protects the back() call below, as the offset table is empty when the required
    // attributes were not found.
    if (!valid())
        return;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, m_curveCount, kCurveGrain),
                      [&](tbb::blocked_range<std::size_t> const& r) { fillCurves(targets, r.begin(), r.end()); });
    // Points after the last curve that fits.
    std::size_t const covered = m_pointOffsets.back();
    // With counts 3, 4, 2 over 6 points, curves cover points 0 to 2 and this pass writes 3 to 5.
    if (covered < m_pointCount)
        tbb::parallel_for(tbb::blocked_range<std::size_t>(covered, m_pointCount, kPointGrain),
                          [&](tbb::blocked_range<std::size_t> const& r) { fillPoints(targets, r.begin(), r.end()); });
}

// Writes the values a point has regardless of its curve. fillCurves calls it first for each curve
// and then overwrites what depends on the curve, so that order must stay.
void MayaHairCurves::fillPoints(HairCurveTargets const& targets, std::size_t begin, std::size_t end) const
{
    Imath::V3f const* const P = m_points->data();
    Imath::V3f const up(0.0f, 1.0f, 0.0f);
    for (std::size_t i = begin; i < end; ++i)
    {
        if (targets.positions)
            put3(targets.positions, i, P[i]);
        if (targets.modelPositions)
            put3(targets.modelPositions, i, P[i]);
        if (targets.normals)
            put3(targets.normals, i, up);
        if (targets.tangents)
            put3(targets.tangents, i, up);
        if (targets.widths)
            targets.widths[i] = m_pointWidths ? m_pointWidths[i] : kDefaultWidth;
        if (targets.colours)
            put3(targets.colours, i, m_pointColours ? m_pointColours[i] : Imath::V3f(m_fallbackColour));
    }
}

void MayaHairCurves::fillCurves(HairCurveTargets const& targets, std::size_t begin, std::size_t end) const
{
    Imath::V3f const* const P = m_points->data();
    for (std::size_t c = begin; c < end; ++c)
    {
        std::size_t const first = m_pointOffsets[c];
        std::size_t const last = m_pointOffsets[c + 1];
        fillPoints(targets, first, last);
        // Per-curve values replace the per-point defaults.
        if (targets.widths && m_curveWidths)
            std::fill(targets.widths + first, targets.widths + last, m_curveWidths[c]);
        if (targets.colours && m_curveColours)
            for (std::size_t i = first; i < last; ++i)
                put3(targets.colours, i, m_curveColours[c]);
        std::size_t const k = last - first;
        // A lone point keeps the up vector as its tangent; going on would read a neighbour outside
        // the curve.
        if (k < 2)
            continue;
        if (targets.tangents)
        {
            // Imath's normalize leaves a zero vector unchanged, so coincident points get a zero
            // tangent rather than a division by zero.
            put3(targets.tangents, first, (P[first + 1] - P[first]).normalize());
            // Skipped for a curve of two points, whose ends both get the direction of its only
            // segment.
            for (std::size_t i = first + 1; i + 1 < last; ++i)
                put3(targets.tangents, i, (P[i + 1] - P[i - 1]).normalize());
            put3(targets.tangents, last - 1, (P[last - 1] - P[last - 2]).normalize());
        }
        if (targets.indices)
        {
            // Two indices per segment put each curve at a fixed place, whichever task runs first.
            // For counts 3, 1, 4, the third curve starts at slot 4 and writes pairs (4, 5), (5,
            // 6), (6, 7) into slots 4 to 9.
            std::uint32_t* out = targets.indices + 2 * m_segmentOffsets[c];
            for (std::size_t i = first; i + 1 < last; ++i)
            {
                *out++ = static_cast<std::uint32_t>(i);
                *out++ = static_cast<std::uint32_t>(i + 1);
            }
        }
    }
}

void buildHairCurveBuffers(GeoObject const& object, Imath::C3f const& fallbackColour,
                           zkQuorMayaViewportBufferContainer& buffers)
{
    using MHWRender::MGeometry;
    MayaHairCurves const curves(object, fallbackColour);
    // The host counts vertices and indices in 32 bits.
    std::size_t const limit = std::numeric_limits<std::uint32_t>::max();
    // Checked before the casts to unsigned int below, which would otherwise cut off larger counts.
    // Nothing has been added to the container yet at this point.
    if (!curves.valid() || curves.pointCount() > limit || curves.indexCount() > limit)
        return;
    unsigned int const n = static_cast<unsigned int>(curves.pointCount());
    HairCurveTargets targets;
    struct Stream
    {
        char const* name;
        MGeometry::Semantic semantic;
        char const* semanticName;
        int dimension;
        float** target;
    };
    // Each row holds the address of a member of targets, so the loop that acquires a buffer also
    // tells fill where to write, and the commit loop finds the same pointer again.
    Stream const streams[] = {
        {"positions", MGeometry::kPosition, "", 3, &targets.positions},
        {"normals", MGeometry::kNormal, "", 3, &targets.normals},
        {"tangents", MGeometry::kTangent, "", 3, &targets.tangents},
        {"cvWidth", MGeometry::kTexture, "TEXCOORD0", 1, &targets.widths},
        {"cvMS", MGeometry::kTexture, "TEXCOORD1", 3, &targets.modelPositions},
        {"cvColor", MGeometry::kTexture, "TEXCOORD2", 3, &targets.colours},
    };
    std::vector<MHWRender::MVertexBuffer*> acquired;
    for (Stream const& stream : streams)
    {
        // Memory is acquired write-only, so its earlier contents cannot be relied on; fill
        // therefore has to write every point, including those no curve covers.
        MHWRender::MVertexBuffer* const buffer = buffers.addBuffer(MHWRender::MVertexBufferDescriptor(
            stream.name, stream.semantic, stream.semanticName, MGeometry::kFloat, stream.dimension));
        *stream.target = static_cast<float*>(buffer->acquire(n, true));
        acquired.push_back(buffer);
    }
    MHWRender::MIndexBuffer* const indices = buffers.indexBuffer();
    targets.indices = static_cast<std::uint32_t*>(indices->acquire(static_cast<unsigned int>(curves.indexCount()), true));
    curves.fill(targets);
    for (std::size_t i = 0; i < acquired.size(); ++i)
    {
        // Committing ends access to the acquired memory, so it must come after fill has finished.
        acquired[i]->commit(*streams[i].target);
        buffers.vertexBufferArray().addBuffer(streams[i].name, acquired[i]);
    }
    indices->commit(targets.indices);
}

std::vector<std::uint32_t> featherGridLines(std::size_t pointCount)
{
    // Seven points give c = 2 and rows (0, 1), (2, 3), (4, 5), with point 6 left out. The lines
    // are then 0-1, 0-2, 1-3, 2-3, 2-4, 3-5 and 4-5. Fewer than three points give no lines.
    std::size_t const c = pointCount / 3;
    auto at = [c](std::size_t row, std::size_t column) { return static_cast<std::uint32_t>(row * c + column); };
    std::vector<std::uint32_t> indices;
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t j = 0; j < c; ++j)
        {
            // Without this test the last column would be joined to the first point of the next
            // row.
            if (j + 1 < c)
                indices.insert(indices.end(), {at(r, j), at(r, j + 1)});
            if (r < 2)
                indices.insert(indices.end(), {at(r, j), at(r + 1, j)});
        }
    return indices;
}

std::vector<std::uint32_t> featherGridTriangles(std::size_t pointCount)
{
    std::size_t const c = pointCount / 3;
    auto at = [c](std::size_t row, std::size_t column) { return static_cast<std::uint32_t>(row * c + column); };
    std::vector<std::uint32_t> indices;
    // Both triangles of a cell share one diagonal and wind the same way. For six points the list
    // is (0, 2, 1), (2, 3, 1), (2, 4, 3), (4, 5, 3).
    for (std::size_t r = 0; c >= 2 && r < 2; ++r)
        for (std::size_t j = 0; j + 1 < c; ++j)
            indices.insert(indices.end(),
                           {at(r, j), at(r + 1, j), at(r, j + 1), at(r + 1, j), at(r + 1, j + 1), at(r, j + 1)});
    return indices;
}

} // namespace ZK
