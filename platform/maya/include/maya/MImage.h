// An image in memory: width x height pixels of four channels, bytes or
// floats, row 0 at the bottom of the picture (files are written top row
// first, so row 0 becomes the file's last scanline).
#pragma once

#include <vector>

#include "MStatus.h"
#include "MString.h"

class MImage
{
public:
    enum MPixelType
    {
        kUnknown = 0,
        kByte,
        kFloat
    };

    MImage() = default;

    // Only 4 channels are supported, as by the host.
    MStatus create(unsigned int width, unsigned int height, unsigned int channels = 4, MPixelType type = kByte);
    MStatus getSize(unsigned int& width, unsigned int& height) const;
    MPixelType pixelType() const { return m_type; }
    unsigned char* pixels() { return m_type == kByte ? m_bytes.data() : nullptr; }
    float* floatPixels() { return m_type == kFloat ? m_floats.data() : nullptr; }
    // Reads any image file the host knows, converted to the pixel type.
    MStatus readFromFile(MString const& pathName, MPixelType type = kByte);
    // Writes the image in the named format ("exr", "tif", "png", ...),
    // whatever the path's extension.
    MStatus writeToFile(MString const& pathName, MString const& outputFormat = MString("iff")) const;

private:
    unsigned int m_width = 0;
    unsigned int m_height = 0;
    MPixelType m_type = kUnknown;
    std::vector<unsigned char> m_bytes;
    std::vector<float> m_floats;
};
