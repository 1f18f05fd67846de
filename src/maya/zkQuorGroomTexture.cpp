/*
 * Carries values between a groom's strands and images laid out in the UV space of its surface.
 * Options come first: fromArguments fills them and puts the UV range in order, since export and
 * import both divide by its span. Export draws the surface's triangles at their UV positions into
 * a float image through the rasteriser, then writes a temporary file and commits it over the
 * target. Import goes the other way: it reads an 8-bit image, then looks up one texel per strand
 * root and stores the scaled value. Failures are logged and returned as false.
 */
#include "zkQuorGroomTexture.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <maya/MArgDatabase.h>
#include <maya/MImage.h>
#include <maya/MProgressWindow.h>
#include <maya/MString.h>

#include "feathers/zkQuorRasterizer.h"
#include "foundation/zkFileReplace.h"
#include "foundation/zkValueChecks.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "strands/zkQuorStrandSystem.h"
#include "zkQuorCommand.h"
#include "zkQuorMayaUtils.h"

namespace flags = zkQuorCommandFlags;

namespace
{

// The UV mappings divide by high - low, so the two must differ. (0.8, 0.2) becomes (0.2, 0.8), and
// (0.5, 0.5) becomes (0.5, 0.501).
void normalise(double& low, double& high)
{
    if (low > high)
        std::swap(low, high);
    else if (low == high)
        high = low + 0.001;
}

// The format named for the image, else the file name's extension.
std::string formatOf(zkQuorGroomTextureOptions const& options)
{
    if (!options.format.empty())
        return options.format;
    std::size_t const dot = options.path.find_last_of('.');
    // A dot before the last slash belongs to a directory. "/maps.v2/skin" has its dot at 5 and its
    // slash at 8 and gives an empty format, while "/maps/skin.tif" gives "tif".
    std::size_t const slash = options.path.find_last_of('/');
    return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? std::string()
                                                                                    : options.path.substr(dot + 1);
}

} // namespace

zkQuorGroomTextureOptions zkQuorGroomTextureOptions::fromArguments(MArgDatabase const& arguments, bool exporting)
{
    zkQuorGroomTextureOptions options;
    MString text;
    char const* const flag = exporting ? flags::exportTexture : flags::importTexture;
    arguments.getFlagArgument(flag, 0, text);
    options.path = text.str();
    // Import takes just the path here and learns the image size from the file, so its width and
    // height keep their defaults.
    if (exporting)
    {
        arguments.getFlagArgument(flag, 1, text);
        options.format = text.str();
        arguments.getFlagArgument(flag, 2, options.width);
        arguments.getFlagArgument(flag, 3, options.height);
    }
    // Without the flag the attribute name stays empty and the value range stays 0 to 1.
    if (arguments.isFlagSet(flags::attribute))
    {
        arguments.getFlagArgument(flags::attribute, 0, text);
        options.attribute = text.str();
        arguments.getFlagArgument(flags::attribute, 1, options.minimum);
        arguments.getFlagArgument(flags::attribute, 2, options.maximum);
    }
    if (arguments.isFlagSet(flags::uvrange))
    {
        arguments.getFlagArgument(flags::uvrange, 0, options.uMin);
        arguments.getFlagArgument(flags::uvrange, 1, options.uMax);
        arguments.getFlagArgument(flags::uvrange, 2, options.vMin);
        arguments.getFlagArgument(flags::uvrange, 3, options.vMax);
    }
    // Comes last because -uvrange may just have replaced the defaults. The value range is left as
    // given.
    options.normaliseRange();
    return options;
}

void zkQuorGroomTextureOptions::normaliseRange()
{
    normalise(uMin, uMax);
    normalise(vMin, vMax);
}

bool zkQuorGroomTexture::exportTexture(std::shared_ptr<zkQuorStrandSystem> const& strands,
                                       zkQuorGroomTextureOptions const& options)
{
    using ZK::QuorMayaUtils;
    // Four floats a texel, asked for before the image is made.
    if (options.width > 0 && options.height > 0)
    {
        // Both factors are widened before multiplying: 65536 x 65536 is 4294967296, which no
        // longer fits in 32 bits. A non-empty answer is the text that ends the error message.
        std::string const tooLarge =
            ZK::Check::memoryFor(static_cast<std::uint64_t>(options.width) * static_cast<std::uint64_t>(options.height),
                                 4 * sizeof(float));
        if (!tooLarge.empty())
        {
            QuorMayaUtils::logError("zkQuor: -exportTexture " + options.path + ": an image of " +
                                    std::to_string(options.width) + " x " + std::to_string(options.height) +
                                    " texels needs " + tooLarge);
            return false;
        }
    }
    MImage image;
    // A size of zero or less must not reach create: cast to unsigned, -1 would become 4294967295.
    // It gets a status of its own instead and shares the error report below.
    MStatus status = options.width > 0 && options.height > 0
                         ? image.create(static_cast<unsigned int>(options.width),
                                        static_cast<unsigned int>(options.height), 4, MImage::kFloat)
                         : MStatus(MStatus::kInvalidParameter, "the image size must be positive");
    if (!status)
    {
        QuorMayaUtils::logError("zkQuor: Error writing " + options.path + " maya returned " +
                                status.errorString().str());
        return false;
    }
    zkQuorRasterizer rasterizer;
    // Nothing is copied back after drawing, so the triangles have to land in the image's own
    // floats, and the image must outlive the rasteriser's use of them.
    rasterizer.SetFrameBuffer(image.floatPixels(), static_cast<unsigned long>(options.width),
                              static_cast<unsigned long>(options.height));
    rasterizer.SetStrandSystem(strands, options.attribute, static_cast<float>(options.minimum),
                               static_cast<float>(options.maximum));
    // Needs the frame buffer to be set, and must precede the first triangle, or it would wipe what
    // was drawn.
    rasterizer.Clear();

    std::shared_ptr<ZK::GeoTriMeshFn> const surface = strands->surface;
    // The reservation fails while something else holds Maya's single progress window. The flag
    // then keeps this function from updating or ending a window it doesn't own. Without a surface
    // no window is needed, and the cleared image is written as it is.
    bool const progress = surface && MProgressWindow::reserve();
    if (progress)
    {
        MProgressWindow::setProgressRange(0, static_cast<int>(surface->numTriangles()));
        MProgressWindow::setInterruptable(false);
        MProgressWindow::setProgress(0);
        MProgressWindow::setProgressStatus(MString(("Exporting " + options.path + "....").c_str()));
        MProgressWindow::startProgress();
    }
    // Both spans are divisors below, so options filled in by hand need normaliseRange first.
    double const uSpan = options.uMax - options.uMin;
    double const vSpan = options.vMax - options.vMin;
    float const width = static_cast<float>(options.width);
    float const height = static_cast<float>(options.height);
    std::vector<float> us(3);
    std::vector<float> vs(3);
    for (std::size_t i = 0; surface && i < surface->numTriangles(); ++i)
    {
        if (progress)
            MProgressWindow::setProgress(static_cast<int>(i));
        ZK::Triangle const& triangle = surface->m_triangles[i];
        triangle.getUVs(us, vs);
        Imath::V3f P[3];
        Imath::V3f N[3];
        float x[3];
        float y[3];
        for (int k = 0; k < 3; ++k)
        {
            ZK::TriVertex const* vertex = triangle.getVertex(static_cast<std::size_t>(k));
            P[k] = *vertex->m_position;
            N[k] = vertex->m_normal;
            // Maps the UV range onto texels: with uMin 0, uMax 0.5 and width 1024, a u of 0.25
            // lands at x = 512. A UV outside the range gives a coordinate outside the image.
            x[k] = static_cast<float>((us[k] - options.uMin) / uSpan) * width;
            y[k] = static_cast<float>((vs[k] - options.vMin) / vSpan) * height;
        }
        rasterizer.DrawTriangle(P[0], N[0], x[0], y[0], P[1], N[1], x[1], y[1], P[2], N[2], x[2], y[2]);
    }

    std::string const temporary = ZK::FileReplace::temporaryFor(options.path);
    // The format is derived from the target path, not from the temporary name, whose ending need
    // not match.
    status = image.writeToFile(MString(temporary.c_str()), MString(formatOf(options).c_str()));
    if (progress)
        MProgressWindow::endProgress();
    std::string problem;
    // The temporary replaces the target once it is completely written. A failed commit is turned
    // into a status so that both kinds of failure are cleaned up and logged in one place.
    if (status && !ZK::FileReplace::commit(temporary, options.path, problem))
        status = MStatus(MStatus::kFailure, problem);
    if (!status)
    {
        ZK::FileReplace::discard(temporary);
        QuorMayaUtils::logError("zkQuor: Error writing " + options.path + " maya returned " +
                                status.errorString().str());
        return false;
    }
    return true;
}

bool zkQuorGroomTexture::importTexture(std::shared_ptr<zkQuorStrandSystem> const& strands, float segmentLength,
                                       zkQuorGroomTextureOptions const& options,
                                       std::function<void()> const& beforeChange)
{
    // "length" is a reserved name: it selects the strands' geometry and skips the attribute
    // lookup.
    bool const lengths = options.attribute == "length";
    std::shared_ptr<ZK::Attribute<float>> const attribute =
        lengths ? nullptr : strands->strandAttributes.getAttributeAs<float>(options.attribute);
    MImage image;
    // kByte gives four 8-bit channels a pixel, which the factor 4 and the division by 255 below
    // depend on.
    MStatus const status = image.readFromFile(MString(options.path.c_str()), MImage::kByte);
    if (!status)
    {
        ZK::QuorMayaUtils::logError("zkQuor: Error reading " + options.path + " maya returned " +
                                    status.errorString().str());
        return false;
    }
    // Runs before writable() is called, so the values fetched below reflect whatever the callback
    // did.
    if (beforeChange)
        beforeChange();
    unsigned int width = 0;
    unsigned int height = 0;
    image.getSize(width, height);
    unsigned char const* pixels = image.pixels();
    std::vector<float>* values = attribute ? &attribute->writable(attribute->time()) : nullptr;
    // A reversed value range gives a negative scale and inverts the mapping: with minimum 1 and
    // maximum 0, red 255 yields 0.
    double const scale = options.maximum - options.minimum;
    for (std::size_t i = 0; i < strands->strands.size(); ++i)
    {
        zkQuorStrand& strand = strands->strands[i];
        float const u = static_cast<float>((static_cast<double>(strand.s) - options.uMin) / (options.uMax - options.uMin));
        float const v = static_cast<float>((static_cast<double>(strand.t) - options.vMin) / (options.vMax - options.vMin));
        // Both ends of the range count as inside. Strands rooted elsewhere keep their present
        // value.
        if (u > 1.0f || v > 1.0f || u < 0.0f || v < 0.0f)
            continue;
        // At u = 1 the product equals the width, one past the last column, so it is held at width
        // - 1. With 1024 columns, u = 0.5 gives column 512.
        unsigned int const column = std::min(static_cast<unsigned int>(static_cast<float>(width) * u), width - 1);
        unsigned int const row = std::min(static_cast<unsigned int>(static_cast<float>(height) * v), height - 1);
        unsigned char const red = pixels[(static_cast<std::size_t>(row) * width + column) * 4];
        // With a range of 2 to 4, red 51 is 51 / 255 = 0.2 and becomes 0.2 * 2 + 2 = 2.4.
        float const value = static_cast<float>(static_cast<double>(red) / 255.0 * scale + options.minimum);
        if (lengths)
            strand.setLength(value, segmentLength);
        else if (values && i < values->size())
            (*values)[i] = value;
    }
    return true;
}
