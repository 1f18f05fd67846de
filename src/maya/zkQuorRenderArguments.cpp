// The render argument string: the wire format the RenderMan-interface
// procedural reads.
#include <limits>
#include <sstream>

#include <boost/algorithm/string/replace.hpp>

#include "foundation/zkString.h"
#include "zkQuorRenderCommand.h"

namespace
{

// A double written with every digit a float box corner holds, so a region
// of interest is not shrunk by rounding.
std::string exact(double value)
{
    std::ostringstream stream;
    // Nine significant digits. The stream's default of six would write 1234567 as 1.23457e+06.
    stream.precision(std::numeric_limits<float>::max_digits10);
    stream << value;
    return stream.str();
}

} // namespace

std::string zkQuorRenderCommand::escapePath(std::string const& path)
{
    // The argument string is split at blanks, so a path must not contain one: "C:\my dir\a"
    // becomes "C:/my%SPACE%dir/a".
    std::string out = path;
    boost::replace_all(out, "\\", "/");
    boost::replace_all(out, " ", "%SPACE%");
    return out;
}

std::string zkQuorRenderCommand::argumentString(ArgumentValues const& values)
{
    using ZK::String::to_string;
    std::string text = "--density " + to_string(values.density);
    text += " --length " + to_string(values.length);
    text += " --width " + to_string(values.width);
    text += " --frame " + to_string(values.frame);
    text += " --verbosity " + to_string(values.verbosity);
    if (!values.imageSearchPath.empty())
        text += " --imageSearchPath " + escapePath(values.imageSearchPath);
    if (values.centerSamples)
        text += " --center_samples";
    text += " --samples";
    // Sample times are written relative to the frame: frame 10 with samples 9.75 and 10.25 gives
    // -0.25 and 0.25.
    for (double t : values.sampleTimes)
        text += " " + to_string(static_cast<float>(t - values.frame));
    text += " --motionBlockSamples";
    // The same times counted from the first sample, 0 and 0.5 in that example. Without samples the
    // loop body does not run, so front() is not called on an empty vector.
    for (double t : values.sampleTimes)
        text += " " + to_string(static_cast<float>(t - values.sampleTimes.front()));
    if (values.obeyRegionOfInterest)
    {
        MPoint const min = values.regionOfInterest.min();
        MPoint const max = values.regionOfInterest.max();
        text += " --regionOfInterest";
        for (double v : {min.x, min.y, min.z, max.x, max.y, max.z})
            text += " " + exact(v);
    }
    // The cache path is added as it stands; the caller passes it through escapePath first, as
    // -emit does.
    text += " --file " + values.cachePath;
    return text;
}

