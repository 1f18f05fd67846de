// Groom values and images in the texture space of the groom's surface: a
// strand attribute baked into a floating-point RGBA image through the UV
// rasteriser, and an image read back into a strand attribute or the strand
// lengths from the texel under each strand's root.
#pragma once

#include <functional>
#include <memory>
#include <string>

class MArgDatabase;
class zkQuorStrandSystem;

struct zkQuorGroomTextureOptions
{
    std::string path;
    std::string format;
    int width = 1024;
    int height = 1024;
    std::string attribute;
    double minimum = 0.0;
    double maximum = 1.0;
    double uMin = 0.0;
    double uMax = 1.0;
    double vMin = 0.0;
    double vMax = 1.0;

    // The image arguments of -exportTexture or -importTexture, -attribute and
    // -uvrange, with the range normalised.
    static zkQuorGroomTextureOptions fromArguments(MArgDatabase const& arguments, bool exporting);
    // Per axis: a reversed range is swapped, an empty one widened by 0.001.
    void normaliseRange();
};

namespace zkQuorGroomTexture
{

// Bakes the attribute of the strands into an image of width x height texels
// over the surface's texture space, written in the format asked for. The file
// is written beside the target and moved into place, so a failed write keeps
// an existing file. False, with a logged error, when it cannot be written.
bool exportTexture(std::shared_ptr<zkQuorStrandSystem> const& strands, zkQuorGroomTextureOptions const& options);

// Reads the image and sets, per strand whose root lies inside the texture
// range, the attribute ("length": the strand length, grown or cut in steps
// of segmentLength) to the red channel of the texel under the root, mapped
// from [0, 1] onto [minimum, maximum]. beforeChange runs once the image is
// read, before anything changes. False, with a logged error, when the image
// cannot be read.
bool importTexture(std::shared_ptr<zkQuorStrandSystem> const& strands, float segmentLength,
                   zkQuorGroomTextureOptions const& options, std::function<void()> const& beforeChange);

} // namespace zkQuorGroomTexture
