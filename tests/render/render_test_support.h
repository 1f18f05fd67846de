#pragma once

// Reading back the RIB the procedural writes, running quorRenderRib, and the
// example cache made once per test program.

#include <ri.h>
#include <ri_rib.h>

#include "geometry/zkAttribute.h"
#include "geometry/zkGeoObject.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace RenderTest
{

// Sets a static attribute of a hand-made object.
template <typename T>
void put(ZK::GeoObject& object, std::string const& name, ZK::AttributeTypes::DetailType detail, std::vector<T> values)
{
    object.addAttribute<T>(name, detail, 0, ZK::AttributeTypes::Static)->writable(0.0f) = std::move(values);
}

// This test program's folder under the system's temporary folder, removed
// when the program ends.
inline std::filesystem::path scratchRoot()
{
    // Never destroyed, so that the removal at exit can still read it.
    static std::filesystem::path const* const root = [] {
        auto const* path = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                                     ("quor_render_test_" + std::to_string(::getpid())));
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratchRoot(), ignored);
        });
        return path;
    }();
    return *root;
}

// A folder of its own for one purpose.
inline std::filesystem::path scratch(std::string const& name)
{
    auto const path = scratchRoot() / name;
    std::filesystem::create_directories(path);
    return path;
}

inline std::string readFile(std::filesystem::path const& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> lines(std::string const& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The requests of a RIB text: the first word of each line.
inline std::vector<std::string> requests(std::string const& rib)
{
    std::vector<std::string> out;
    for (std::string const& line : lines(rib))
        out.push_back(line.substr(0, line.find(' ')));
    return out;
}

inline std::vector<std::string> linesOf(std::string const& rib, std::string const& request)
{
    std::vector<std::string> out;
    for (std::string const& line : lines(rib))
        if (line.compare(0, request.size() + 1, request + " ") == 0 || line == request)
            out.push_back(line);
    return out;
}

// The numbers of the bracketed array that starts at `from`.
inline std::vector<float> arrayAt(std::string const& line, std::size_t from)
{
    std::vector<float> out;
    std::size_t const open = line.find('[', from);
    std::size_t const close = line.find(']', open);
    if (open == std::string::npos || close == std::string::npos)
        return out;
    std::istringstream in(line.substr(open + 1, close - open - 1));
    for (std::string word; in >> word;)
        out.push_back(std::strtof(word.c_str(), nullptr));
    return out;
}

// The values of parameter "token" on a request line (empty when absent).
inline std::vector<float> parameter(std::string const& line, std::string const& token)
{
    std::size_t const at = line.find("\"" + token + "\" [");
    return at == std::string::npos ? std::vector<float>() : arrayAt(line, at + token.size() + 2);
}

inline bool hasParameter(std::string const& line, std::string const& token)
{
    return line.find("\"" + token + "\" [") != std::string::npos;
}

// The n-th bracketed array of a request line, counting from 0.
inline std::vector<float> nthArray(std::string const& line, int n)
{
    std::size_t at = 0;
    for (int i = 0; i < n; ++i)
        at = line.find(']', line.find('[', at)) + 1;
    return arrayAt(line, at);
}

struct Run
{
    int status = -1;
    std::string rib;
    std::string errors;
};

inline std::string quoted(std::string const& text) { return "'" + text + "'"; }

// Runs quorRenderRib on a procedural with a data string.
inline Run renderRib(std::string const& procedural, std::string const& data, std::string const& name)
{
    std::filesystem::path const folder = scratch("runs");
    std::filesystem::path const rib = folder / (name + ".rib");
    std::filesystem::path const err = folder / (name + ".err");
    std::string const command = quoted(QUOR_RENDER_RIB) + " " + quoted(procedural) + " " + quoted(data) + " " +
                                quoted(rib.string()) + " > /dev/null 2> " + quoted(err.string());
    Run run;
    int const status = std::system(command.c_str());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.rib = readFile(rib);
    run.errors = readFile(err);
    return run;
}

// Values every renderer refuses, each written as its renderer is handed it,
// with the words of the refusal (the same in all three). `file` replaces the
// cache path when set.
struct Refusal
{
    std::string rib;              // RenderMan data string, without --file
    std::string arnold;           // quorRenderArnold parameters, without filename
    std::string vrayOptions;      // quorRenderVRay options (frame 1)
    std::string vrayParameters;   // quorRenderVRay parameters, without file
    std::string file;
    std::string message;
};

inline std::vector<Refusal> refusals()
{
    std::string ribTimes = "--samples";
    std::string listTimes;
    for (int i = 0; i < 256; ++i)
    {
        ribTimes += " " + std::to_string(i * 0.001);
        listTimes += (i ? "," : "") + std::to_string(i * 0.001);
    }
    std::string const overWide = "fur.%010000000d.fur";
    return {
        {"--samples nan", "samples=nan", "--times nan", "", "", "sample time nan is not a finite number"},
        {"--samples 0 inf", "samples=0,inf", "--times 0,inf", "", "", "sample time inf is not a finite number"},
        {"--samples -inf", "samples=-inf", "--times -inf", "", "", "sample time -inf is not a finite number"},
        {"--samples 1e30", "samples=1e30", "--times 1e30", "", "", "sample time 1e+30 lies outside the frame range"},
        {"--samples 0.25 -0.25", "samples=0.25,-0.25", "--times 0.25,-0.25", "", "", "sample times must increase"},
        {"--samples 0 0", "samples=0,0", "--times 0,0", "", "", "sample times must increase"},
        {ribTimes, "samples=" + listTimes, "--times " + listTimes, "", "", "256 sample times; at most 255 are taken"},
        {"--samples 0 --density -1", "samples=0 density=-1", "", "density=-1", "",
         "density must be a number greater than 0, not -1"},
        {"--samples 0 --density nan", "samples=0 density=nan", "", "density=nan", "",
         "density must be a number greater than 0, not nan"},
        {"--samples 0 --width 0", "samples=0 width=0", "", "width=0", "",
         "width must be a number greater than 0, not 0"},
        {"--samples 0 --regionOfInterest 1 0 0 0 1 1", "samples=0 regionOfInterest=1,0,0,0,1,1", "",
         "obeyROI=1 minROI=1,0,0 maxROI=0,1,1", "", "region of interest minimum x 1 lies above its maximum 0"},
        {"--samples 0", "samples=0", "", "", overWide, "asks for a field of 10000000 characters"},
        {"--samples 0", "samples=0", "", "", "fur.%s.fur", "\"%s\" is not a frame conversion"},
        {"--samples 0", "samples=0", "", "", "fur.%c.fur", "\"%c\" is not a frame conversion"},
    };
}

// The bundled example written once: its cache file.
inline std::string exampleCache()
{
    static std::string const path = [] {
        std::filesystem::path const folder = scratch("example");
        std::string const command =
            std::string("'") + QUOR_EXAMPLE_WRITER + "' '" + folder.string() + "' > /dev/null";
        return std::system(command.c_str()) == 0 ? (folder / "example.fur").string() : std::string();
    }();
    return path;
}

// Captures the RIB of the calls made inside.
template <typename Calls>
std::string captureRib(Calls calls)
{
    std::ostringstream out;
    RiRib::beginStream(out);
    calls();
    RiEnd();
    return out.str();
}

} // namespace RenderTest
