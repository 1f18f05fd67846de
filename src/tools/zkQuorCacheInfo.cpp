/*
 * Turns a command line into either a listing of registered node types and their parameters or a
 * request to inspect a cache file. Control enters at run, which parses and converts the options
 * first, then answers the first kind of question it finds in a fixed order, so one call gives one
 * kind of answer. Listings read the global type registry and pass over hidden types. Cache
 * questions are packed into a CacheRequest and handed to inspectCache, whose result becomes the
 * status. Results go to the caller's output stream, while errors go to the log and the usage text
 * to the error stream.
 */
#include "zkQuorCacheInfo.h"

#include <iostream>
#include <ostream>

#include <unistd.h>

#include <boost/program_options.hpp>

#include "foundation/zkLog.h"
#include "foundation/zkProductVersion.h"
#include "foundation/zkString.h"
#include "framework/zkQuorTypeRegistry.h"
#include "framework/zkTypeInfo.h"

namespace po = boost::program_options;

namespace ZK
{
namespace CacheInfo
{

// Indexed by the numeric value of a parameter's type, so the order matters: the case labels in
// printParameterInfo use the same numbers, and the two must change together.
char const* const ParameterTypeNames[9] = {"unknown", "int",   "bool",  "float", "string",
                                           "vector",  "color", "point", "input"};

char const* listedTypeName(int code)
{
    // Codes outside the table, negative ones included, read as "unknown": 8 gives "input", while 9
    // and -1 both give entry 0.
    if (code < 0 || code >= static_cast<int>(sizeof(ParameterTypeNames) / sizeof(ParameterTypeNames[0])))
        return ParameterTypeNames[0];
    return ParameterTypeNames[code];
}

namespace
{

// A command line that asks for nothing, or that the parser rejects.
constexpr int kUsageStatus = 2;

// A registered type that listings may show: known and not hidden.
TypeInfo const* visibleType(std::string const& name)
{
    // A name the registry does not know and a hidden type both come back as null, so callers
    // report them alike and need only one test.
    TypeInfo const* const info = zkQuorTypeRegistry::global()->getTypeInfo(name);
    return info && !info->hidden ? info : nullptr;
}

void reportUnavailableType(std::string const& name)
{
    ZK_LOG_ERROR("Incorrect or unavailable node type: " + name);
}

// The type given to po::value must match the as<> call that later reads the option, or that call
// throws. Options without a value are plain switches, tested through count.
po::options_description optionList()
{
    po::options_description options;
    // clang-format off
    options.add_options()
        ("help", "Produce help information.")
        ("version", "Print the product version.")
        ("bounding_box", "Return the cache's bounding box.")
        ("fastBoundingBox", "Return a bounding box stored in the cache, if not compute it using the input data vs graph result.")
        ("density", po::value<float>(), "Density of generated fur.")
        ("file", po::value<std::string>(), "Desired input cache file.")
        ("samples", po::value<std::vector<float>>()->multitoken(), "Time samples.")
        ("hashAt", po::value<float>(), "Return the hash for the stored graph at the specified time.")
        ("textures", "Return a list of textures used within the graph.")
        ("asciiout", po::value<std::string>(), "Raw data exported as an ASCII txt file.")
        ("nodes", "List all of the currently registered node types.")
        ("parameters", po::value<std::string>(), "List all of the parameters on the specified node.")
        ("detailed", "Will print parameter type and defaults when using the parameters option.")
        ("parameterInfo", po::value<std::string>(), "Query the type and default of the specified parameter(s), the expected format is nodetype.parameter name, ie. texture.file_name.  Multiple parameters may be specified as a single string value.");
    // clang-format on
    return options;
}

void printHelp(po::options_description const& options, std::ostream& out)
{
    out << "zkQuorCacheInfo - Quor " << getProductVersionString() << " (built " << __DATE__ << " " << __TIME__
        << ")\n";
    out << "Copyright (c) the Quor developers. All rights reserved.\n";
    out << options << std::endl;
}

// Needs "file" to be present, which run checks beforehand; as<> on an absent option throws. The
// progress flag is left for run to fill in.
CacheRequest requestFrom(po::variables_map const& vm)
{
    CacheRequest request;
    request.path = vm["file"].as<std::string>();
    if (vm.count("hashAt"))
    {
        request.hash = true;
        request.hashTime = vm["hashAt"].as<float>();
    }
    request.textures = vm.count("textures") != 0;
    // A separate flag records that a density was given, so an explicit 0 stays distinct from no
    // density at all.
    if (vm.count("density"))
    {
        request.setDensity = true;
        request.density = vm["density"].as<float>();
    }
    // Without --samples there is still one sample, at time 0. With it, "--samples 0 0.5 1" yields
    // three, in the order typed.
    if (vm.count("samples"))
        request.samples = vm["samples"].as<std::vector<float>>();
    else
        request.samples = {0.0f};
    request.boundingBox = vm.count("bounding_box") != 0;
    request.fastBoundingBox = vm.count("fastBoundingBox") != 0;
    request.ascii = vm.count("asciiout") != 0;
    if (request.ascii)
        request.asciiPath = vm["asciiout"].as<std::string>();
    return request;
}

} // namespace

// Writes one line of name, type and default. A string parameter of type 4 named file_name with
// value a.tif prints as: file_name string "a.tif". Hidden or unnamed parameters write nothing, not
// even a newline.
void printParameterInfo(ParameterInfo const& info, std::ostream& out)
{
    if (info.name.empty() || info.hidden)
        return;
    out << info.name << ' ' << listedTypeName(static_cast<int>(info.type)) << ' ';
    switch (static_cast<int>(info.type))
    {
    // Booleans keep their default in a field of their own; the other types shown here print the
    // text in value.
    case 2:
        out << (info.booleanValue ? "true" : "false");
        break;
    // The quotes keep an empty default, or one with spaces, visible in the listing.
    case 4:
        out << '"' << info.value << '"';
        break;
    case 1:
    case 3:
    case 5:
    case 6:
    case 7:
        out << info.value;
        break;
    default:   // unknown and input parameters have no default to show
        break;
    }
    out << '\n';
}

// Resolves a query such as texture.file_name: the first piece picks the type, the second must
// equal a parameter name exactly. Any other number of pieces is rejected before the registry is
// consulted. False means the reason has already been logged.
bool printParameterInfo(std::string const& query, std::ostream& out)
{
    std::vector<std::string> pieces;
    String::tokenize(query, ".", pieces);
    if (pieces.size() != 2)
    {
        ZK_LOG_ERROR("Incorrect node.parameter format for query: " + query);
        return false;
    }
    TypeInfo const* const type = visibleType(pieces[0]);
    if (!type)
    {
        reportUnavailableType(pieces[0]);
        return false;
    }
    for (ParameterInfo const& parameter : type->parameters)
    {
        if (!parameter.name.empty() && parameter.name == pieces[1])
        {
            printParameterInfo(parameter, out);
            return true;
        }
    }
    ZK_LOG_ERROR("Incorrect or missing parameter name: " + pieces[1]);
    return false;
}

void printNodeTypes(std::ostream& out)
{
    std::shared_ptr<zkQuorTypeRegistry> const registry = zkQuorTypeRegistry::global();
    for (int i = 0; i < registry->numTypes(); ++i)
    {
        TypeInfo const* const info = registry->getTypeInfo(i);
        if (info && !info->hidden)
            out << info->typeName << '\n';
    }
}

// Hidden parameters are skipped in both forms. False is returned only for an unavailable type; a
// type without parameters prints nothing and succeeds.
bool printParameters(std::string const& typeName, bool detailed, std::ostream& out)
{
    TypeInfo const* const type = visibleType(typeName);
    if (!type)
    {
        reportUnavailableType(typeName);
        return false;
    }
    for (ParameterInfo const& parameter : type->parameters)
    {
        if (parameter.hidden)
            continue;
        if (detailed)
            printParameterInfo(parameter, out);
        else
            out << parameter.name << '\n';
    }
    return true;
}

// Returns 0 on success, 1 when a listing query fails and 2 for a usage error; for cache work the
// status is whatever inspectCache returns.
int run(int argc, char const* const argv[], std::ostream& out, std::ostream& err)
{
    po::options_description const options = optionList();
    po::variables_map vm;
    try
    {
        // Long names only, each abbreviable to an unambiguous prefix. Without
        // short options a value such as "-1" is read as a value. No positional
        // arguments: a stray value (a second one after --hashAt) is an error.
        int const style = po::command_line_style::allow_long | po::command_line_style::long_allow_adjacent |
                          po::command_line_style::long_allow_next | po::command_line_style::allow_guessing;
        // Values are converted here, inside the try block, so "--hashAt abc" ends as a usage error
        // and the later as<> reads find values already of the right type.
        po::store(po::command_line_parser(argc, argv)
                      .options(options)
                      .positional(po::positional_options_description())
                      .style(style)
                      .run(), vm);
        po::notify(vm);
    }
    catch (po::error const& e)
    {
        ZK_LOG_ERROR(std::string(e.what()) + " (--help lists the options)");
        printUsage(err);
        return kUsageStatus;
    }

    // The order of these tests is the precedence: "--nodes --file x" lists the types and never
    // gets to the cache.
    if (vm.count("help"))
    {
        printHelp(options, out);
        return 0;
    }
    if (vm.count("version"))
    {
        out << "zkQuorCacheInfo " << getProductVersionString() << '\n';
        return 0;
    }
    if (vm.count("nodes"))
    {
        printNodeTypes(out);
        return 0;
    }
    if (vm.count("parameters"))
        return printParameters(vm["parameters"].as<std::string>(), vm.count("detailed") != 0, out) ? 0 : 1;
    if (vm.count("parameterInfo"))
    {
        std::vector<std::string> queries;
        String::tokenize(vm["parameterInfo"].as<std::string>(), " ", queries);
        // Stops at the first query that fails; lines for earlier queries have already been written
        // by then.
        for (std::string const& query : queries)
        {
            if (!printParameterInfo(query, out))
                return 1;
        }
        return 0;
    }
    if (vm.count("file"))
    {
        CacheRequest request = requestFrom(vm);
        // Samples and density only modify a request. A file given with nothing but these asks no
        // question and falls through to the usage text.
        if (request.hash || request.textures || request.boundingBox || request.fastBoundingBox || request.ascii)
        {
            // Set only when standard error is a terminal, so it stays off when that stream is
            // redirected to a file or pipe.
            request.progress = ::isatty(STDERR_FILENO) == 1;
            return inspectCache(request, out, err);
        }
    }
    // Nothing asked: say how to ask.
    printUsage(err);
    return kUsageStatus;
}

void printUsage(std::ostream& out)
{
    out << "usage: zkQuorCacheInfo --file <cache> --bounding_box | --fastBoundingBox | --asciiout <text file> "
           "[--samples <time> ...] [--density <factor>]\n"
           "       zkQuorCacheInfo --file <cache> --hashAt <time> | --textures\n"
           "       zkQuorCacheInfo --nodes | --parameters <type> [--detailed] | --parameterInfo <type.parameter ...>\n"
           "       zkQuorCacheInfo --help (lists every option)"
        << std::endl;
}

} // namespace CacheInfo
} // namespace ZK
