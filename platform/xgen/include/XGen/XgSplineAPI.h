// The host's interface to interactive-groom spline data: a spline data stream
// is loaded into a function set, whose iterator walks its batches of
// primitives (strands) with their vertex arrays.
#pragma once

#include <istream>
#include <memory>
#include <vector>

namespace XGenSplineAPI
{

struct XgSplineBatch;

class XgItSpline
{
public:
    bool isDone() const;
    void next();

    unsigned int primitiveCount() const;
    unsigned int vertexCount() const;
    // Entries per primitive in primitiveInfos(): the first is the index of
    // the primitive's first vertex, the second its vertex count.
    unsigned int primitiveInfoStride() const;
    unsigned int const* primitiveInfos() const;
    // Per vertex: three floats of position, one width, two floats of patch
    // UV, one face id.
    float const* positions(unsigned int motionSample = 0) const;
    float const* width(unsigned int motionSample = 0) const;
    float const* patchUVs(unsigned int motionSample = 0) const;
    unsigned int const* faceId() const;

private:
    friend class XgFnSpline;
    std::shared_ptr<std::vector<XgSplineBatch> const> m_batches;
    std::size_t m_index = 0;
};

class XgFnSpline
{
public:
    XgFnSpline();
    ~XgFnSpline();

    // Reads size bytes of spline data from the stream, sampled at time.
    // False, leaving the function set empty, when the data cannot be read.
    bool load(std::istream& in, unsigned long size, float time);
    XgItSpline iterator() const;

private:
    std::shared_ptr<std::vector<XgSplineBatch> const> m_batches;
};

} // namespace XGenSplineAPI
