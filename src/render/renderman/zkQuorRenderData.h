#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class zkQuorGraph;
class zkQuorRenderman;

// The parsed data string of one RenderMan procedural and what it loaded: the
// cache file of the frame as a graph, and the evaluation context that will
// emit it. Everything happens in the constructor; `valid` says whether the
// procedural has anything to render.
//
// The data string holds "--name value" options separated by blanks (a blank
// inside a path is written "%SPACE%"): "file" (a printf-style pattern for the
// frame), "frame", "samples" and "motionBlockSamples" (lists), "center_samples",
// "density", "length", "width", "verbosity", "imageSearchPath",
// "regionOfInterest" (six numbers), "curveChunkSize" and "threads" (accepted,
// not used). A string the option parser rejects, one without "file", a path
// the frame cannot be put into, sample times the renderers do not take (none,
// not finite, not increasing, too many), scale factors that are not finite
// or below 0, a region of interest that is not finite or inside out, and a
// cache file that is missing or cannot be loaded are each reported through
// the logger and leave the data not valid. `announce`, when given, is called
// once the string is parsed, before anything is loaded, when the verbosity it
// asks for is above 0 (verbosity 0 asks for nothing to be printed).
class zkQuorRenderData
{
public:
    explicit zkQuorRenderData(std::string const& parameters, void (*announce)() = nullptr);
    ~zkQuorRenderData();

    std::vector<float> samples;
    std::vector<float> motionBlockSamples;
    std::vector<float> regionOfInterest;
    std::int32_t frame = 0;
    int verbosity = 0;
    bool centerSamples = false;
    float density = 1.0f;
    float width = 1.0f;
    float length = 1.0f;
    std::string fileName;
    std::string cachePath;
    std::string imageSearchPath;
    bool valid = false;
    std::shared_ptr<zkQuorGraph> graph;
    int curveChunkSize = 2048;
    std::shared_ptr<zkQuorRenderman> context;

private:
    bool parse(std::string const& parameters);
    void load();
};
