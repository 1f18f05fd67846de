// What the viewport drawings share: the buffers of one render item while
// its geometry is built, and the hair-curve streams that the hair shader
// reads (positions, normals, tangents, "cvWidth", "cvMS", "cvColor" and
// the segment indices), filled in parallel straight into the buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <Imath/ImathColor.h>
#include <Imath/ImathVec.h>

#include <maya/MHWGeometry.h>

namespace ZK
{
class GeoObject;
}

// The buffers of one render item: an index buffer of unsigned 32-bit
// indices, the named streams handed to the host and the vertex buffers it
// owns. Built afresh for every item and dropped once the geometry is handed over.
class zkQuorMayaViewportBufferContainer
{
public:
    zkQuorMayaViewportBufferContainer();
    ~zkQuorMayaViewportBufferContainer();
    zkQuorMayaViewportBufferContainer(zkQuorMayaViewportBufferContainer const&) = delete;
    zkQuorMayaViewportBufferContainer& operator=(zkQuorMayaViewportBufferContainer const&) = delete;

    // A new vertex buffer for the descriptor, owned by the container; the
    // caller fills it and adds it to the array under a stream name.
    MHWRender::MVertexBuffer* addBuffer(MHWRender::MVertexBufferDescriptor const& descriptor);

    MHWRender::MIndexBuffer* indexBuffer() { return m_indexBuffer; }
    MHWRender::MVertexBufferArray& vertexBufferArray() { return m_vertexBufferArray; }
    MHWRender::MVertexBufferArray const& vertexBufferArray() const { return m_vertexBufferArray; }

private:
    MHWRender::MIndexBuffer* m_indexBuffer;
    MHWRender::MVertexBufferArray m_vertexBufferArray;
    std::vector<MHWRender::MVertexBuffer*> m_vertexBuffers;
};

namespace ZK
{

// Where the hair-curve streams go: each a pointer to room for pointCount()
// elements (three floats, one float for widths) or, for the indices,
// indexCount() values; a null pointer leaves that stream out.
struct HairCurveTargets
{
    float* positions = nullptr;
    float* normals = nullptr;
    float* tangents = nullptr;
    float* widths = nullptr;
    float* modelPositions = nullptr;
    float* colours = nullptr;
    std::uint32_t* indices = nullptr;
};

// The curves of a fibres object as line segments for the hair shader. The
// attributes are resolved once at construction: "P" and "numVertices" are
// required (valid() is false without them); "width" and "diffuseColor" are
// used per point when they hold one value per point, per curve when they
// hold one per curve, and otherwise the width 0.015 or the fallback colour
// stand in. Curves are consecutive in "P"; a negative count counts as 0, and
// the curves that do not fit within the points of "P" (and all after them)
// get no segments, while every point still gets its streams.
class MayaHairCurves
{
public:
    static constexpr float kDefaultWidth = 0.015f;

    MayaHairCurves(GeoObject const& object, Imath::C3f const& fallbackColour);

    bool valid() const { return m_points != nullptr; }
    std::size_t pointCount() const { return m_pointCount; }
    // The curves whose points lie within "P".
    std::size_t curveCount() const { return m_curveCount; }
    std::size_t segmentCount() const { return m_segmentCount; }
    std::size_t indexCount() const { return 2 * m_segmentCount; }

    // Fills the requested streams, in parallel over the curves:
    // normals (0, 1, 0); tangents along each curve (next minus current at the
    // first point, next minus previous inside, current minus previous at the
    // last, normalised; (0, 1, 0) for points of no curve of two or more
    // points); model-space positions equal to the positions; one index pair
    // per segment, curve after curve.
    void fill(HairCurveTargets const& targets) const;

    // The curve that segment (the index pair of that number) belongs to;
    // -1 beyond the last segment.
    long curveOfSegment(std::size_t segment) const;
    // The first point of a curve.
    std::size_t firstPoint(std::size_t curve) const { return m_pointOffsets[curve]; }

private:
    void fillCurves(HairCurveTargets const& targets, std::size_t begin, std::size_t end) const;
    void fillPoints(HairCurveTargets const& targets, std::size_t begin, std::size_t end) const;

    std::vector<Imath::V3f> const* m_points = nullptr;
    float const* m_pointWidths = nullptr;
    float const* m_curveWidths = nullptr;
    Imath::V3f const* m_pointColours = nullptr;   // also colours read as vectors
    Imath::V3f const* m_curveColours = nullptr;
    Imath::C3f m_fallbackColour;
    std::size_t m_pointCount = 0;
    std::size_t m_curveCount = 0;
    std::size_t m_segmentCount = 0;
    // Per curve within "P", plus one: first point and first segment.
    std::vector<std::size_t> m_pointOffsets;
    std::vector<std::size_t> m_segmentOffsets;
};

// Builds the hair-curve streams of a fibres object into the buffers as the
// viewport hands them over: "positions", "normals", "tangents", "cvWidth"
// (first texture coordinate), "cvMS" (second) and "cvColor" (third), each
// acquired and written in place, and the segment indices. Without "P" and
// "numVertices" nothing is built.
void buildHairCurveBuffers(GeoObject const& object, Imath::C3f const& fallbackColour,
                           zkQuorMayaViewportBufferContainer& buffers);

// Indices over a feather's control points: n points as 3 rows of
// c = n / 3 columns, row-major (points beyond 3c are not indexed). Lines: per
// row and column the segment to the next column (but from the last), then
// for the first two rows the segment to the row below. Triangles: for the
// row pairs (0, 1) and (1, 2), two per column pair; none below 2 columns.
std::vector<std::uint32_t> featherGridLines(std::size_t pointCount);
std::vector<std::uint32_t> featherGridTriangles(std::size_t pointCount);

} // namespace ZK
