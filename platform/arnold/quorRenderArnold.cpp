// quorRenderArnold: runs a procedural node of an Arnold node library as the
// renderer does and prints every node it created. It loads the library,
// registers the node types its NodeLoader offers, makes one node of the
// procedural type in a universe, sets the parameters given, and calls the
// procedural's init, node count, node-by-index for every index and clean-up.
//
//   quorRenderArnold [options] <node library> [parameter=value ...]
//
// Options:
//   --type <name>        node type to make (default: the library's first)
//   --shutter <s> <e>    the render camera's shutter (default 0 0)
//   --values <n>         values printed per array key (default 8, 0: all)
//
// Parameters: name=value for declared parameters (arrays: values separated
// by "," for the elements of one key, ";" between keys, "[]" for an empty
// array); "name:declaration=value" declares a user parameter first, e.g.
// "mode:constant INT=1".
//
// The exit status is 0 when the procedural initialised and no error was
// reported, 1 otherwise; 2 when the command line is wrong (the usage on
// standard error).
#include "ai.h"
#include "ai_standin.h"
#include "foundation/zkVersion.h"

#include <dlfcn.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The procedurals texture through OpenImageIO, whose TextureSystem::destroy
// frees the texture system through a pointer of another type than it was
// made with, which AddressSanitizer reports as a mismatched delete.
// A damaged cache makes HDF5 ask for absurd sizes, which it reports as a
// failed allocation: the allocator answers null, as malloc does.
extern "C" char const* __asan_default_options()
{
    return "new_delete_type_mismatch=0:allocator_may_return_null=1";
}
#endif

namespace
{

char const* const kUsage =
    "usage: quorRenderArnold [--type name] [--shutter s e] [--values n] <node library> [parameter=value ...]";

int usage(std::string const& complaint = std::string())
{
    if (!complaint.empty())
        std::cerr << "quorRenderArnold: " << complaint << std::endl;
    std::cerr << kUsage << std::endl;
    return 2;
}

bool number(std::string const& text, float& value)
{
    char* end = nullptr;
    value = std::strtof(text.c_str(), &end);
    return !text.empty() && end && *end == '\0';
}

// A count of values: digits only.
bool count(std::string const& text, std::size_t& value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::strtoul(text.c_str(), nullptr, 10);
    return true;
}

std::vector<std::string> split(std::string const& text, char separator)
{
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        out.push_back(part);
    return out;
}

// Sets one parameter from its text by the parameter's type.
bool setParameter(AtNode* node, std::string const& name, std::string const& text)
{
    AtString const key(name.c_str());
    std::uint8_t const type = AiStandIn::parameterType(node, name);
    float value = 0.0f;
    switch (type)
    {
    case AI_TYPE_INT:
        if (!number(text, value))
            break;
        AiNodeSetInt(node, key, static_cast<int>(value));
        return true;
    case AI_TYPE_BYTE:
        if (!number(text, value))
            break;
        AiNodeSetByte(node, key, static_cast<std::uint8_t>(value));
        return true;
    case AI_TYPE_FLOAT:
        if (!number(text, value))
            break;
        AiNodeSetFlt(node, key, value);
        return true;
    case AI_TYPE_BOOLEAN:
        if (text != "true" && text != "false" && text != "1" && text != "0")
            break;
        AiNodeSetBool(node, key, text == "true" || text == "1");
        return true;
    case AI_TYPE_STRING: AiNodeSetStr(node, key, AtString(text.c_str())); return true;
    case AI_TYPE_ARRAY:
    {
        AtArray const* current = AiNodeGetArray(node, key);
        if (AiArrayGetType(current) != AI_TYPE_FLOAT)
            break;
        if (text == "[]")
        {
            AiNodeSetArray(node, key, AiArrayAllocate(0, 1, AI_TYPE_FLOAT));
            return true;
        }
        std::vector<std::vector<float>> keys;
        for (std::string const& keyText : split(text, ';'))
        {
            keys.emplace_back();
            for (std::string const& element : split(keyText, ','))
            {
                if (!number(element, value))
                    return false;
                keys.back().push_back(value);
            }
            if (keys.back().size() != keys.front().size())
                return false;
        }
        if (keys.empty() || keys.size() > 255)
            return false;
        AtArray* array = AiArrayAllocate(static_cast<std::uint32_t>(keys.front().size()),
                                         static_cast<std::uint8_t>(keys.size()), AI_TYPE_FLOAT);
        for (std::size_t k = 0; k < keys.size(); ++k)
            AiArraySetKey(array, static_cast<std::uint8_t>(k), keys[k].data());
        AiNodeSetArray(node, key, array);
        return true;
    }
    default: break;
    }
    std::cerr << "quorRenderArnold: cannot set \"" << name << "\" to \"" << text << "\"" << std::endl;
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    if (ZK::answerHelpOrVersion(argc, argv, "quorRenderArnold", kUsage))
        return 0;
    std::string type;
    float shutterStart = 0.0f, shutterEnd = 0.0f;
    std::size_t maxValues = 8;
    int at = 1;
    for (; at < argc && std::string(argv[at]).rfind("--", 0) == 0; ++at)
    {
        std::string const option = argv[at];
        if (option == "--type" && at + 1 < argc)
            type = argv[++at];
        else if (option == "--shutter" && at + 2 < argc && number(argv[at + 1], shutterStart) &&
                 number(argv[at + 2], shutterEnd))
            at += 2;
        else if (option == "--values" && at + 1 < argc && count(argv[at + 1], maxValues))
            ++at;
        else
            return usage("unknown option, or an option without its value: " + option);
    }
    if (at >= argc)
        return usage();
    char const* const path = argv[at++];
    for (int i = at; i < argc; ++i)
        if (std::string(argv[i]).find('=') == std::string::npos)
            return usage(std::string("not a parameter=value: ") + argv[i]);

    // The plug-in stays loaded until the process ends, as a renderer keeps
    // its plug-ins: its process-wide state (the log, caches, worker threads)
    // outlives the calls, and unloading would leave it pointing into nothing.
    void* const library = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library)
    {
        std::cerr << "quorRenderArnold: cannot load " << path << ": " << dlerror() << std::endl;
        return 1;
    }
    auto const loader = reinterpret_cast<AtNodeLoader>(dlsym(library, "NodeLoader"));
    AtNodeLib first;
    if (!loader || !loader(0, &first) || !first.name)
    {
        std::cerr << "quorRenderArnold: " << path << " is not a node library (NodeLoader is needed)" << std::endl;
        dlclose(library);
        return 1;
    }
    AiStandIn::registerNodeLibrary(loader);
    if (type.empty())
        type = first.name;
    AtNodeLib const* record = AiStandIn::nodeLibraryRecord(type);
    auto const* methods = record && record->node_type == AI_NODE_SHAPE_PROCEDURAL
                              ? static_cast<AtProceduralNodeMethods const*>(record->methods->dmethods)
                              : nullptr;
    if (!methods || !methods->ProceduralInit || !methods->ProceduralNumNodes || !methods->ProceduralGetNode ||
        !methods->ProceduralCleanup)
    {
        std::cerr << "quorRenderArnold: " << type << " is not a procedural of " << path << std::endl;
        dlclose(library);
        return 1;
    }

    AtUniverse* const universe = AiUniverse();
    AtNode* const camera = AiUniverseGetCamera(universe);
    AiNodeSetFlt(camera, AtString("shutter_start"), shutterStart);
    AiNodeSetFlt(camera, AtString("shutter_end"), shutterEnd);
    AtNode* const procedural = AiNode(universe, AtString(type.c_str()), AtString("quor1"), nullptr);

    bool parameters = true;
    for (; at < argc; ++at)
    {
        std::string const argument = argv[at];
        std::size_t const equals = argument.find('=');
        std::string name = argument.substr(0, equals);
        std::size_t const colon = name.find(':');
        if (colon != std::string::npos)
        {
            if (!AiNodeDeclare(procedural, AtString(name.substr(0, colon).c_str()), name.substr(colon + 1).c_str()))
                parameters = false;
            name = name.substr(0, colon);
        }
        parameters = setParameter(procedural, name, argument.substr(equals + 1)) && parameters;
    }

    std::cout << AiStandIn::describe(procedural, maxValues);
    int children = -1;
    if (parameters)
    {
        void* userData = nullptr;
        if (methods->ProceduralInit(procedural, &userData))
        {
            children = methods->ProceduralNumNodes(procedural, userData);
            std::cout << "children " << children << "\n";
            for (int i = 0; i < children; ++i)
            {
                AtNode* const child = methods->ProceduralGetNode(procedural, userData, i);
                std::cout << "child " << i << " ";
                std::cout << (child ? AiStandIn::describe(child, maxValues) : std::string("none\n"));
            }
            methods->ProceduralCleanup(procedural, userData);
        }
        else
        {
            std::cout << "init failed\n";
        }
    }
    std::cout.flush();
    int const errors = AiStandIn::errorCount();
    AiUniverseDestroy(universe);
    dlclose(library);
    return children >= 0 && errors == 0 ? 0 : 1;
}
