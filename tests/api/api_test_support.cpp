/*
 * Builds the inputs of the public library's tests and turns their results into values that are
 * easy to compare. A test names text replacements, which are applied to the bundled graph
 * description; the result goes to a scratch folder, and a separate writer program makes the cache
 * file from it. After loading or executing, the views can be flattened into one string for
 * equality checks, or reduced to a strand count. Under AddressSanitizer, options are also set up
 * during static initialization, before any test starts a child process.
 */
#include "api_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/zkSanitizerOptions.h"

#if defined(__SANITIZE_ADDRESS__)
// OpenImageIO frees its texture systems through a pointer of another type
// than the one it made them with, which AddressSanitizer reports as a
// mismatched delete (the core says so for the programs that link it). This
// program and the programs it runs load the core inside the library, so they
// are told here: the programs through the environment they inherit.
extern "C" char const* __asan_default_options()
{
    return QUOR_ASAN_DEFAULT_OPTIONS;
}

namespace
{

// The initializer exists for its side effect on the environment. The options are appended after a
// colon, so those the caller gave are kept; with none given, the string starts without a colon.
bool const g_childrenTolerateOpenImageIO = [] {
    char const* const given = std::getenv("ASAN_OPTIONS");
    std::string options = given ? given : "";
    options += std::string(options.empty() ? "" : ":") + QUOR_ASAN_DEFAULT_OPTIONS;
    return setenv("ASAN_OPTIONS", options.c_str(), 1) == 0;
}();

} // namespace
#endif

namespace ApiTest
{

namespace
{

// Writes each sample as its time, element count and raw bytes. The comparison is therefore
// bitwise: 0.0 and -0.0 give different digests. T must be a plain value type whose bytes are its
// whole content.
template <typename T>
void digestSamples(Quor::V1::TypedAttribute<T> const& attribute, std::ostringstream& out)
{
    std::vector<float> times;
    attribute.getSampleTimes(times);
    for (float const time : times)
    {
        Quor::V1::ElementSpan<T> const span = attribute.get(time);
        out << " @" << time << '[' << span.count << "]:";
        if (span.count > 0)
            out << std::string(reinterpret_cast<char const*>(span.data), span.count * sizeof(T));
    }
}

} // namespace

std::string exampleGraph(std::map<std::string, std::string> const& replacements)
{
    std::string text = ToolsTest::readFile(QUOR_EXAMPLE_GRAPH);
    // Replaces just the first occurrence of each key. Keys are applied in map order on the text
    // already changed, so a later key can match inside an earlier replacement. A key that is not
    // found fails the test but leaves the text usable.
    for (auto const& entry : replacements)
    {
        std::size_t const at = text.find(entry.first);
        EXPECT_NE(at, std::string::npos) << entry.first;
        if (at != std::string::npos)
            text.replace(at, entry.first.size(), entry.second);
    }
    return text;
}

// For the name "stray" the graph goes to stray.xml and the cache to stray/example.fur, so each
// name used in one folder must be unique.
std::string writeExampleCache(ScratchDir const& dir, std::string const& name,
                              std::map<std::string, std::string> const& replacements)
{
    std::string const graphPath = dir.file(name + ".xml");
    ToolsTest::writeFile(graphPath, exampleGraph(replacements));
    // The writer also executes the graph at time 0, which a variant may
    // make fail; the cache is written before that.
    runProgram(QUOR_WRITE_EXAMPLE_PATH, shellWord(dir.file(name)) + " " + shellWord(graphPath));
    // The writer's exit status is not looked at; a missing or empty cache file is what shows that
    // writing failed.
    std::string const path = dir.file(name + "/example.fur");
    EXPECT_FALSE(ToolsTest::readFile(path).empty()) << "no cache written for " << name;
    return path;
}

std::string digest(Quor::V1::GeoContainer const& container)
{
    using namespace Quor::V1;
    // Names are sorted here, and attribute names below, so that the order of storage does not
    // affect the digest.
    std::vector<std::string> names = container.objectNames();
    std::sort(names.begin(), names.end());
    std::ostringstream out;
    for (std::string const& name : names)
    {
        std::shared_ptr<GeoObject> const object = container.get(name);
        out << "object " << name << ' ' << static_cast<int>(object->geometryType());
        for (int detail = 1; detail <= 6; ++detail)
            out << ' ' << object->attributeDetailCount(static_cast<DetailType>(detail));
        out << '\n';
        std::shared_ptr<AttributeContainer> const attributes = object->attributes();
        std::vector<std::string> attributeNames = attributes->attributeNames();
        std::sort(attributeNames.begin(), attributeNames.end());
        for (std::string const& attributeName : attributeNames)
        {
            std::shared_ptr<Attribute> const attribute = attributes->get(attributeName);
            out << "  " << attributeName << ' ' << static_cast<int>(attribute->dataType()) << ' '
                << static_cast<int>(attribute->detailType()) << ' ' << static_cast<int>(attribute->temporalType());
            // Each cast answers null for other element types, so one branch at most runs. An
            // attribute of a type not listed adds its header line without samples.
            if (auto const typed = attribute->asInt())
                digestSamples(*typed, out);
            else if (auto const typed = attribute->asFloat())
                digestSamples(*typed, out);
            else if (auto const typed = attribute->asVector())
                digestSamples(*typed, out);
            else if (auto const typed = attribute->asColor())
                digestSamples(*typed, out);
            else if (auto const typed = attribute->asMatrix())
                digestSamples(*typed, out);
            out << '\n';
        }
    }
    return out.str();
}

// Fibres hold one Uniform element per strand. A result of 0 means a fibres object without strands,
// while -1 means no geometry or no fibres object, so a check for more than 0 rules out both.
long strandCount(Quor::V1::ExecutionResult const& result)
{
    std::shared_ptr<Quor::V1::GeoContainer> const geo = result.geo();
    if (!geo)
        return -1;
    for (int i = 0; i < geo->numObjects(); ++i)
    {
        std::shared_ptr<Quor::V1::GeoObject> const object = geo->get(i);
        if (object->geometryType() == Quor::V1::GeometryType::Fibres)
            return static_cast<long>(object->attributeDetailCount(Quor::V1::DetailType::Uniform));
    }
    return -1;
}

} // namespace ApiTest
