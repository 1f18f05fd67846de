// Loads a cache file through libzkQuorExternal, executes its graph at two
// sample times and prints every resulting object's name, type, element counts
// and bounds.
//
//   quorApiExample <cache file> [time time]      (times default to 0 and 1)
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <zkQuorExternal.h>

// The version of the library this program is built with, which its build
// gives from the library's package.
#ifndef QUOR_API_EXAMPLE_VERSION
#define QUOR_API_EXAMPLE_VERSION "(version not given to the build)"
#endif

#if defined(__SANITIZE_ADDRESS__)
// Built with AddressSanitizer, a program that uses the library tells it what
// to let pass (options given in ASAN_OPTIONS still override): OpenImageIO,
// which the library uses for textures, frees each texture system it made with
// another size than it allocated (inside that library), and HDF5 asks for
// absurd sizes while it reads some damaged files and loses a small block on
// that path. Only the program itself can say so: the sanitizer reads these
// from the program, never from a library it loads.
extern "C" char const* __asan_default_options()
{
    return "new_delete_type_mismatch=0:allocator_may_return_null=1";
}
extern "C" char const* __lsan_default_suppressions()
{
    return "leak:libhdf5\n";
}
#endif

namespace
{

char const* typeName(Quor::V1::GeometryType type)
{
    using Quor::V1::GeometryType;
    switch (type)
    {
    case GeometryType::Mesh: return "Mesh";
    case GeometryType::NurbsSurface: return "NURBS Surface";
    case GeometryType::Particles: return "Particles";
    case GeometryType::Fibres: return "Fibres";
    case GeometryType::Strands: return "Strands";
    case GeometryType::SubdivisionSurface: return "Subdivision Surface";
    case GeometryType::Curves: return "Curves";
    case GeometryType::Instance: return "Instance";
    case GeometryType::Feather: return "Feather";
    case GeometryType::Braid: return "Braid";
    default: return "None";
    }
}

std::ostream& operator<<(std::ostream& out, Quor::V1::Vector3 const& v)
{
    return out << '(' << v.x << ", " << v.y << ", " << v.z << ')';
}

void printObject(Quor::V1::GeoObject const& object, std::ostream& out)
{
    using Quor::V1::DetailType;
    using Quor::V1::GeometryType;
    GeometryType const type = object.geometryType();
    out << "  " << object.name() << ": " << typeName(type);
    if (type == GeometryType::Fibres || type == GeometryType::Strands)
        out << ", " << object.attributeDetailCount(DetailType::Uniform) << " strands";
    out << ", " << object.attributeDetailCount(DetailType::Vertex) << " points";
    if (type == GeometryType::Mesh)
        out << ", " << object.attributeDetailCount(DetailType::Face) << " faces";
    Quor::V1::Box3 const box = object.boundingBox(true);
    if (box.isEmpty())
        out << ", no bounds\n";
    else
        out << ", bounds " << box.min << " to " << box.max << '\n';
}

bool readTime(char const* text, float& time)
{
    char* end = nullptr;
    time = std::strtof(text, &end);
    return end != text && *end == '\0';
}

int usage(std::ostream& out, int status)
{
    out << "usage: quorApiExample <cache file> [time time]\n"
           "Executes the cache file's graph at the two times (0 and 1 unless given) and\n"
           "prints each resulting object's name, type, element counts and bounds.\n";
    return status;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 2 && std::string(argv[1]) == "--version")
    {
        std::cout << "quorApiExample " << QUOR_API_EXAMPLE_VERSION << '\n';
        return 0;
    }
    std::string path;
    std::vector<float> times;
    for (int i = 1; i < argc; ++i)
    {
        std::string const argument = argv[i];
        float time = 0.0f;
        if (argument == "-h" || argument == "--help")
            return usage(std::cout, 0);
        if (path.empty() && !argument.empty() && argument[0] != '-')
            path = argument;
        else if (!path.empty() && readTime(argv[i], time))
            times.push_back(time);
        else if (!argument.empty() && argument[0] == '-')
        {
            std::cerr << "quorApiExample: unknown option " << argument << '\n';
            return usage(std::cerr, 2);
        }
        else
        {
            std::cerr << "quorApiExample: not a time: " << argument << '\n';
            return usage(std::cerr, 2);
        }
    }
    if (path.empty() || (!times.empty() && times.size() != 2))
        return usage(std::cerr, 2);
    if (times.empty())
        times = {0.0f, 1.0f};

    std::shared_ptr<Quor::V1::Graph> graph;
    try
    {
        graph = Quor::V1::Graph::loadFromCacheFile(path);
    }
    catch (std::exception const& error)   // GraphError, or a file-system error for a missing file
    {
        std::cerr << "quorApiExample: " << error.what() << '\n';
        return 1;
    }
    std::cout << "Loaded " << path << ": " << graph->geo()->numObjects() << " stored objects\n";

    Quor::V1::GraphExecutionOptions const options;
    for (float const time : times)
    {
        std::shared_ptr<Quor::V1::ExecutionResult> const result = Quor::V1::executeGraph(graph, {time}, options);
        std::shared_ptr<Quor::V1::GeoContainer> const objects = result ? result->geo() : nullptr;
        if (!objects)
        {
            std::cerr << "quorApiExample: the graph gave no result at time " << time << '\n';
            return 1;
        }
        std::cout << "Time " << time << ": " << objects->numObjects() << " objects\n";
        for (int i = 0; i < objects->numObjects(); ++i)
            printObject(*objects->get(i), std::cout);
    }
    // A full disk or a closed pipe that took none of the listing is a failure.
    std::cout.flush();
    if (!std::cout)
    {
        std::cerr << "quorApiExample: could not write to standard output\n";
        return 1;
    }
    return 0;
}
