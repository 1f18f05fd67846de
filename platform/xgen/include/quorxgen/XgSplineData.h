// What the stand-in's spline nodes write as their spline data, for tests and
// the stand-in's own spline nodes.
#pragma once

#include <string>
#include <vector>

namespace XGenSplineAPI
{

struct XgSplineBatch
{
    unsigned int stride = 2;
    std::vector<unsigned int> primitiveInfos;   // stride entries per primitive
    std::vector<float> positions;               // 3 per vertex
    std::vector<float> widths;                  // 1 per vertex
    std::vector<float> patchUVs;                // 2 per vertex
    std::vector<unsigned int> faceIds;          // 1 per vertex

    unsigned int primitiveCount() const { return stride ? static_cast<unsigned int>(primitiveInfos.size() / stride) : 0; }
    unsigned int vertexCount() const { return static_cast<unsigned int>(widths.size()); }
};

// The binary spline data of the batches.
std::string encodeSplineData(std::vector<XgSplineBatch> const& batches);

} // namespace XGenSplineAPI
