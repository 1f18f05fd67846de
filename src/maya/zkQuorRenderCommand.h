// The render command: prepares shape nodes for a render through their
// export interface (motion steps, per-frame render caches, boxes) and writes
// the argument string the RenderMan-interface procedural reads.
#pragma once

#include <string>
#include <vector>

#include <maya/MArgList.h>
#include <maya/MBoundingBox.h>
#include <maya/MPxCommand.h>
#include <maya/MStatus.h>
#include <maya/MSyntax.h>

class zkQuorRenderCommand : public MPxCommand
{
public:
    MStatus doIt(MArgList const& args) override;

    static void* creator();
    static MSyntax newSyntax();

    // What the procedural's argument string is made of.
    struct ArgumentValues
    {
        float density = 1.0f;
        float length = 1.0f;
        float width = 1.0f;
        int frame = 0;
        int verbosity = 0;
        std::string imageSearchPath;
        bool centerSamples = false;
        std::vector<double> sampleTimes;
        bool obeyRegionOfInterest = false;
        MBoundingBox regionOfInterest;
        std::string cachePath;
    };
    // The argument string: options in their fixed order, paths with slashes
    // and "%SPACE%" for blanks.
    static std::string argumentString(ArgumentValues const& values);
    // Backslashes become slashes, then blanks become "%SPACE%".
    static std::string escapePath(std::string const& path);
};
