#pragma once

#include <Imath/ImathVec.h>

#include <memory>
#include <string>

class zkQuorStrandSystem;

namespace ZK
{
class QuorGroomSampleData;
}

// One edge of a triangle in pixel space, with the surface position and normal
// at both ends. The end with the smaller y is the top; of two ends on one row
// the second given is.
struct zkQuorRasterizerEdge
{
    using Vec3f = Imath::V3f;

    zkQuorRasterizerEdge(Vec3f const& P0, Vec3f const& N0, int x0, int y0, Vec3f const& P1, Vec3f const& N1,
                         int x1, int y1);

    Vec3f topPosition;
    Vec3f bottomPosition;
    Vec3f topNormal;
    Vec3f bottomNormal;
    int topX;
    int topY;
    int bottomX;
    int bottomY;
};

// One row of a triangle between two edges. The end with the smaller x is the
// left; of two ends in one column the second given is.
struct zkQuorRasterizerSpan
{
    using Vec3f = Imath::V3f;

    zkQuorRasterizerSpan(Vec3f const& P0, Vec3f const& N0, int x0, Vec3f const& P1, Vec3f const& N1, int x1);

    Vec3f leftPosition;
    Vec3f rightPosition;
    Vec3f leftNormal;
    Vec3f rightNormal;
    int leftX;
    int rightX;
};

// Bakes a groom quantity into an image laid out in the texture space of the
// groom's surface. The caller owns the image: width x height pixels of four
// floats, row by row from row 0; pixel (x, y) starts at float 4 (y width + x).
//
// Each triangle of the surface is drawn with its corners' texture coordinates
// as pixel positions; every covered pixel gets the groom value at the surface
// point its interpolated position and normal describe:
//  - a scalar, (v, v, v, v): the per-strand float attribute of that name
//    (the strands' total length when there is none), blended over the nearest
//    strands and mapped into [0, 1] by the value range;
//  - for "strand_vector", (x, y, z, 1): the blended root-to-tip direction of
//    the nearest strands carried onto the surface and expressed in the
//    surface's texture frame (dP/du, dP/dv, normal).
//
// Coverage: pixels are whole numbers with no half-pixel centre; a triangle
// covers, per row from the top of its edges to (not including) their bottom,
// the columns from its left edge to (not including) its right one. Rows and
// columns outside the image are skipped. Later triangles overwrite earlier
// ones.
//
// Use: SetFrameBuffer, SetStrandSystem, Clear, DrawTriangle per triangle.
// Rows of a triangle are filled in parallel; each pixel only reads the strand
// system, which must not change while it is set here.
class zkQuorRasterizer
{
public:
    using Vec3f = Imath::V3f;

    zkQuorRasterizer();
    ~zkQuorRasterizer();

    zkQuorRasterizer(zkQuorRasterizer const&) = delete;
    zkQuorRasterizer& operator=(zkQuorRasterizer const&) = delete;

    void SetFrameBuffer(float* buffer, unsigned long width, unsigned long height);
    // Sets every float of the frame buffer to 0.
    void Clear();
    // The source of the values, the attribute to write and the value range
    // (given in either order). Prepares the system for parallel queries.
    void SetStrandSystem(std::shared_ptr<zkQuorStrandSystem> system, std::string attribute, float a, float b);

    void DrawTriangle(Vec3f const& P0, Vec3f const& N0, float x0, float y0, Vec3f const& P1, Vec3f const& N1,
                      float x1, float y1, Vec3f const& P2, Vec3f const& N2, float x2, float y2);
    // Every pixel along the line, both ends included.
    void DrawLine(Vec3f const& P0, Vec3f const& N0, float x0, float y0, Vec3f const& P1, Vec3f const& N1,
                  float x1, float y1);
    void DrawSpansBetweenEdges(zkQuorRasterizerEdge const& longEdge, zkQuorRasterizerEdge const& shortEdge);
    void DrawSpan(zkQuorRasterizerSpan const& span, int y);

    // Pixels outside the buffer are ignored: negative int coordinates wrap
    // beyond it, negative float coordinates are skipped.
    void SetPixel(unsigned x, unsigned y, Vec3f const& P, Vec3f const& N);
    void SetPixel(int x, int y, Vec3f const& P, Vec3f const& N);
    void SetPixel(float x, float y, Vec3f const& P, Vec3f const& N);

    static char const* const kStrandVector; // "strand_vector"

private:
    struct Lookup;

    Lookup makeLookup() const;
    void fillSpan(zkQuorRasterizerSpan const& span, int y, Lookup const& lookup, ZK::QuorGroomSampleData& sample);
    void shadePixel(unsigned long x, unsigned long y, Vec3f const& P, Vec3f const& N, Lookup const& lookup,
                 ZK::QuorGroomSampleData& sample);
    void writeScalar(float* pixel, Vec3f const& P, Vec3f const& N, Lookup const& lookup,
                  ZK::QuorGroomSampleData& sample);
    void writeDirection(float* pixel, Vec3f const& P, Vec3f const& N, ZK::QuorGroomSampleData& sample);

    float* m_frameBuffer = nullptr;
    unsigned long m_width = 0;
    unsigned long m_height = 0;
    std::shared_ptr<zkQuorStrandSystem> m_strandSystem;
    std::string m_attributeName;
    float m_rangeLow = 0.0f;
    float m_rangeHigh = 0.0f;
};
