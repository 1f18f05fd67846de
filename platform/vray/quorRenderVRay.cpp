// quorRenderVRay: runs a geometry plug-in of a V-Ray plug-in library as the
// renderer does, frame by frame, and prints the renderer plug-ins it created.
// It loads the library, finds the plug-in type through getLibDesc, creates
// one plug-in with the parameters given, and for every frame calls frame
// begin, makes one instance, compiles it at the motion times, prints every
// plug-in the renderer holds with its parameters, then clears and deletes the
// instance and calls frame end. What the renderer saw is printed as events.
//
//   quorRenderVRay [options] <plug-in library> [parameter=value ...]
//
// Options:
//   --type <name>       plug-in type (default: the library's first)
//   --frames <list>     frames, separated by "," (default 1)
//   --times <list>      motion times as offsets from the frame (default 0)
//   --values <n>        values printed per list and time (default 8, 0: all)
//   --no-progress       the renderer offers no progress callback
//   --no-manager        the renderer offers no plug-in manager
//
// The exit status is 0 when the plug-in was created, every parameter was
// taken, every frame made an instance and the plug-in reported no error
// through the progress callback; 1 otherwise; 2 when the command line is
// wrong (the usage on standard error).
#include "vray_standin.h"
#include "vrayplugins.h"
#include "foundation/zkVersion.h"

#include <dlfcn.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The plug-in textures through OpenImageIO, whose TextureSystem::destroy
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

char const* const kUsage = "usage: quorRenderVRay [--type name] [--frames list] [--times list] [--values n] "
                           "[--no-progress] [--no-manager] <plug-in library> [parameter=value ...]";

int usage(std::string const& complaint = std::string())
{
    if (!complaint.empty())
        std::cerr << "quorRenderVRay: " << complaint << std::endl;
    std::cerr << kUsage << std::endl;
    return 2;
}

// A count of values: digits only.
bool count(std::string const& text, std::size_t& value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::strtoul(text.c_str(), nullptr, 10);
    return true;
}

bool numbers(std::string const& text, std::vector<double>& out)
{
    out.clear();
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, ',');)
    {
        char* end = nullptr;
        out.push_back(std::strtod(part.c_str(), &end));
        if (part.empty() || *end)
            return false;
    }
    return !out.empty();
}

struct Found
{
    std::string type;
    VUtils::PluginDesc* desc = nullptr;
};

void pick(VUtils::PluginDesc* desc, void* userData)
{
    auto* found = static_cast<Found*>(userData);
    if (!found->desc && desc && (found->type.empty() || found->type == desc->getName()))
        found->desc = desc;
}

void printEvents(VRayStandIn::Renderer const& renderer, std::size_t& shown)
{
    for (; shown < renderer.events().size(); ++shown)
        std::cout << "event " << renderer.events()[shown] << "\n";
}

// The errors the plug-in reported through the progress callback since the
// last call (the stand-in shows each on standard error as it comes).
int newErrors(VRayStandIn::Renderer const& renderer, std::size_t& seen)
{
    int errors = 0;
    for (; seen < renderer.progressMessages().size(); ++seen)
        if (renderer.progressMessages()[seen].rfind("error: ", 0) == 0)
            ++errors;
    return errors;
}

} // namespace

int main(int argc, char* argv[])
{
    if (ZK::answerHelpOrVersion(argc, argv, "quorRenderVRay", kUsage))
        return 0;
    Found found;
    std::vector<double> frames = {1.0};
    std::vector<double> offsets = {0.0};
    std::size_t maxValues = 8;
    bool progress = true;
    bool manager = true;
    int at = 1;
    for (; at < argc && std::string(argv[at]).rfind("--", 0) == 0; ++at)
    {
        std::string const option = argv[at];
        if (option == "--type" && at + 1 < argc)
            found.type = argv[++at];
        else if (option == "--frames" && at + 1 < argc && numbers(argv[at + 1], frames))
            ++at;
        else if (option == "--times" && at + 1 < argc && numbers(argv[at + 1], offsets))
            ++at;
        else if (option == "--values" && at + 1 < argc && count(argv[at + 1], maxValues))
            ++at;
        else if (option == "--no-progress")
            progress = false;
        else if (option == "--no-manager")
            manager = false;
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
        std::cerr << "quorRenderVRay: cannot load " << path << ": " << dlerror() << std::endl;
        return 1;
    }
    auto const getLibDesc = reinterpret_cast<VUtils::GetLibDescFunc>(dlsym(library, "getLibDesc"));
    VUtils::LibDesc* const lib = getLibDesc ? getLibDesc() : nullptr;
    if (lib)
        lib->enumPluginDescs(pick, &found);
    if (!found.desc)
    {
        std::cerr << "quorRenderVRay: " << path << " offers no plug-in" << (found.type.empty() ? "" : " " + found.type)
                  << std::endl;
        dlclose(library);
        return 1;
    }
    std::cout << "library " << lib->getName() << " plugin " << found.desc->getName() << "\n";

    int status = 0;
    {
        VRayStandIn::Renderer renderer(progress, manager);
        VUtils::PluginBase* const plugin = found.desc->newPlugin(nullptr);
        auto* const vrayPlugin = dynamic_cast<VUtils::VRayPlugin*>(plugin);
        auto* const callbacks = plugin ? dynamic_cast<VUtils::VRayPluginInterface*>(plugin->newInterface(VUtils::EXT_VRAY_PLUGIN)) : nullptr;
        auto* const source = plugin ? dynamic_cast<VUtils::StaticGeomSourceInterface*>(plugin->newInterface(VUtils::EXT_STATIC_GEOM_SOURCE)) : nullptr;
        auto* const modifier = plugin ? dynamic_cast<VUtils::VRaySceneModifierInterface*>(plugin->newInterface(VUtils::EXT_SCENE_MODIFIER)) : nullptr;
        if (!vrayPlugin || !callbacks || !source)
        {
            std::cerr << "quorRenderVRay: " << found.desc->getName() << " is not a static geometry source" << std::endl;
            found.desc->deletePlugin(plugin);
            dlclose(library);
            return 1;
        }
        for (; at < argc; ++at)
        {
            std::string const argument = argv[at];
            std::size_t const equals = argument.find('=');
            if (equals == std::string::npos ||
                !vrayPlugin->paramList().setValueText(argument.substr(0, equals).c_str(), argument.substr(equals + 1)))
            {
                std::cerr << "quorRenderVRay: cannot set " << argument << std::endl;
                status = 1;
            }
        }

        std::size_t shown = 0;
        std::size_t reported = 0;
        if (modifier)
            modifier->preRenderBegin(&renderer);
        callbacks->renderBegin(&renderer);
        VUtils::StringManager strings;
        VUtils::VRayUserAttributes userAttributes;
        for (double frame : frames)
        {
            renderer.setFrame(static_cast<int>(frame));
            std::cout << "frame " << static_cast<int>(frame) << "\n";
            callbacks->frameBegin(&renderer);
            VUtils::NewInstanceParameters parameters;
            parameters.renderID = 1;
            parameters.userAttributes = &userAttributes;
            parameters.stringManager = &strings;
            VUtils::VRayStaticGeometry* const instance = source->newInstance(parameters);
            std::vector<double> times;
            for (double offset : offsets)
                times.push_back(frame + offset);
            if (instance)
            {
                std::vector<VUtils::Transform> transforms(times.size());
                instance->compileGeometry(&renderer, nullptr, transforms.data(), times.data(),
                                          static_cast<int>(times.size()));
            }
            else
            {
                std::cout << "no instance\n";
                std::cerr << "quorRenderVRay: frame " << static_cast<int>(frame)
                          << ": the plug-in made no instance; nothing was rendered" << std::endl;
                status = 1;
            }
            printEvents(renderer, shown);
            if (newErrors(renderer, reported) > 0)
                status = 1;
            for (VUtils::Plugin* child : renderer.plugins())
                std::cout << renderer.describe(child, times, maxValues);
            if (instance)
            {
                instance->clearGeometry(&renderer, nullptr);
                source->deleteInstance(instance);
            }
            callbacks->frameEnd(&renderer);
            printEvents(renderer, shown);
            if (newErrors(renderer, reported) > 0)
                status = 1;
        }
        callbacks->renderEnd(&renderer);
        if (modifier)
            modifier->postRenderEnd(&renderer);
        found.desc->deletePlugin(plugin);
        printEvents(renderer, shown);
        if (newErrors(renderer, reported) > 0)
            status = 1;
    }
    std::cout.flush();
    dlclose(library);
    return status;
}
