/*
 * Turns a renderer's data string into checked settings and a loaded cache graph. The constructor
 * runs parse(), which fills the fields and works out the cache path of the frame, and then load(),
 * which reads that cache and creates the evaluation context. A failure in either is logged and
 * ends the sequence, and `valid` is set only as the last step of load(). Options the string leaves
 * out keep the defaults of their fields.
 */
#include "zkQuorRenderData.h"

#include "zkQuorRenderman.h"

#include "foundation/zkLog.h"
#include "foundation/zkString.h"
#include "graph/zkQuorGraph.h"
#include "zkQuorRenderCommon.h"

#include <boost/program_options.hpp>

#include <exception>

namespace po = boost::program_options;

namespace
{

// center_samples is declared without a value, so it is a plain switch that parse() reads by
// counting it. The list options take the tokens up to the next option, and repeating one adds to
// its list: "--samples 0 --samples 0.5" reads like "--samples 0 0.5".
po::options_description optionDescription()
{
    po::options_description options;
    options.add_options()
        ("center_samples", "center samples around zero")
        ("density", po::value<float>(), "density of generated fur")
        ("length", po::value<float>(), "length of generated fur")
        ("width", po::value<float>(), "width of generated fur")
        ("frame", po::value<std::int32_t>(), "desired whole frame number")
        ("curveChunkSize", po::value<int>(), "the number of fibres per RiCurves call")
        ("verbosity", po::value<int>(), "desired verbosity 0 = none, 1 = some and 2 = all")
        ("threads", po::value<int>(), "number of threads to use, 0 for maximum")
        ("samples", po::value<std::vector<float>>()->multitoken()->composing(), "time samples")
        ("motionBlockSamples", po::value<std::vector<float>>()->multitoken()->composing(), "motion block samples")
        ("file", po::value<std::string>(), "desired file")
        ("imageSearchPath", po::value<std::string>(), "search path for textures etc.")
        ("regionOfInterest", po::value<std::vector<float>>()->multitoken()->composing(), "region of interest");
    return options;
}

// T comes from the field and must be the very type the option was declared with: as<T>() converts
// nothing and throws on another type, and parse() calls this outside its try block. An absent
// option leaves the field as it was.
template <typename T>
void take(po::variables_map const& values, char const* name, T& field)
{
    auto const it = values.find(name);
    if (it != values.end())
        field = it->second.as<T>();
}

} // namespace

zkQuorRenderData::zkQuorRenderData(std::string const& parameters, void (*announce)())
{
    // A string that parses as options but fails a later check, such as one with "--verbosity 1"
    // and no "--file", has already set verbosity and is still announced. One the option parser
    // rejects leaves verbosity at 0 and is not.
    bool const parsed = parse(parameters);
    if (announce && verbosity > 0)
        announce();
    if (parsed)
        load();
}

zkQuorRenderData::~zkQuorRenderData() = default;

bool zkQuorRenderData::parse(std::string const& parameters)
{
    std::vector<std::string> arguments = {"zkQuorRender"};
    ZK::String::tokenize(parameters, " ", arguments);

    po::variables_map values;
    try
    {
        // Takes out the one-dash option form so that negative numbers are read as values: in
        // "--samples -0.25 0.25" the first number would otherwise be taken for an option.
        int const style = po::command_line_style::unix_style ^ po::command_line_style::allow_short;
        po::store(po::command_line_parser(arguments).options(optionDescription()).style(style).run(), values);
        po::notify(values);
    }
    catch (std::exception const& e)
    {
        ZK_LOG_ERROR(std::string("Malformed parameter list: ") + e.what());
        return false;
    }

    centerSamples = values.count("center_samples") != 0;
    take(values, "density", density);
    take(values, "length", length);
    take(values, "width", width);
    take(values, "frame", frame);
    take(values, "verbosity", verbosity);
    take(values, "curveChunkSize", curveChunkSize);
    take(values, "samples", samples);
    take(values, "motionBlockSamples", motionBlockSamples);
    take(values, "regionOfInterest", regionOfInterest);
    if (values.count("imageSearchPath"))
        imageSearchPath = QuorRender::restoreBlanks(values["imageSearchPath"].as<std::string>());

    if (!values.count("file"))
    {
        ZK_LOG_ERROR("File name not specified in the parameter list!");
        return false;
    }
    // The frame has to be taken before this point, since the pattern is filled from it; without
    // "--frame" it is 0.
    fileName = QuorRender::restoreBlanks(values["file"].as<std::string>());
    std::string why;
    if (!QuorRender::framePath(fileName, frame, cachePath, why))
    {
        ZK_LOG_ERROR("Cannot put frame " + std::to_string(frame) + " into the file name " + fileName + ": " + why);
        return false;
    }

    // The numbers the evaluation will trust. The motion block samples are
    // handed to the renderer only when there is one per sample.
    std::string problem = QuorRender::checkSampleTimes("--samples", samples);
    if (problem.empty() && !motionBlockSamples.empty() && motionBlockSamples.size() == samples.size())
        problem = QuorRender::checkSampleTimes("--motionBlockSamples", motionBlockSamples);
    if (problem.empty())
        problem = QuorRender::checkScaleFactors("--", density, length, width);
    // A list of another length is no error: zkQuorRendermanSubdivide makes the same size test and
    // does not apply it.
    if (problem.empty() && regionOfInterest.size() == 6)
        problem = QuorRender::checkRegionOfInterest("--regionOfInterest", regionOfInterest);
    if (!problem.empty())
    {
        ZK_LOG_ERROR("Malformed parameter list: " + problem);
        return false;
    }
    return true;
}

void zkQuorRenderData::load()
{
    std::string reason;
    switch (QuorRender::loadCache(cachePath, graph, reason))
    {
    case QuorRender::CacheLoad::Missing:
        ZK_LOG_ERROR("No cache file " + cachePath + " for frame " + std::to_string(frame));
        return;
    case QuorRender::CacheLoad::Failed:
        ZK_LOG_ERROR("Cannot load the cache file " + cachePath + (reason.empty() ? "" : ": " + reason));
        return;
    case QuorRender::CacheLoad::Loaded:
        break;
    }
    context = std::make_shared<zkQuorRenderman>();
    valid = true;
}
