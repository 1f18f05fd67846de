// quorHost: the stand-in host in batch mode. Loads a plug-in library, runs a
// script of commands one a line (from a file, or from standard input), prints
// each command's result, then clears the scene and unloads the plug-in.
//
//   quorHost [--script-path DIR]... [--interactive] [--ui] [--grab IMAGE] <plug-in library> [script | -]
//
// --interactive runs the host in interactive mode without windows. --ui
// (when the host's user interface is built) also starts it: a Qt
// application on the platform Qt picks (QT_QPA_PLATFORM=offscreen needs no
// display), with the window, layout and menu commands; after the script the
// host keeps running while a window the script showed is open. --grab IMAGE
// (implies --ui) writes an image of that window instead and ends.
//
// Exit status: 0 when everything succeeded; 1 when something failed: the
// plug-in could not be loaded or unloaded, an error was shown while it loaded
// (by the script it sources, for instance), or a command failed; 2 when the
// command line is wrong (the usage on standard error).
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <maya/MGlobal.h>
#include <maya/MString.h>

#include "foundation/zkVersion.h"

#include <quorhost/QuorHostControl.h>
#if defined(QUOR_HOST_INTERFACE)
#include <quorhost/QuorHostInterface.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
// Plug-ins loaded into the host may free OpenImageIO's texture system, which
// the library does through a pointer of another type than it was made with;
// AddressSanitizer would report that mismatched delete. The option must be
// set by the program itself, before any plug-in is loaded; options given in
// ASAN_OPTIONS still override it.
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
    "usage: quorHost [--script-path DIR]... [--interactive] [--ui] [--grab IMAGE] <plug-in library> [script | -]";

int usage(std::string const& complaint = std::string())
{
    if (!complaint.empty())
        std::cerr << "quorHost: " << complaint << std::endl;
    std::cerr << kUsage << std::endl;
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    if (ZK::answerHelpOrVersion(argc, argv, "quorHost", kUsage))
        return 0;
    std::vector<std::string> positional;
    MGlobal::MMayaState state = MGlobal::kBatch;
    std::string grab;
    bool withInterface = false;
    for (int i = 1; i < argc; ++i)
    {
        std::string const argument = argv[i];
        if (argument == "--script-path")
        {
            if (++i >= argc)
                return usage();
            QuorHost::addScriptPath(argv[i]);
        }
        else if (argument == "--interactive")
            state = MGlobal::kInteractive;
        else if (argument == "--ui")
            withInterface = true;
        else if (argument == "--grab")
        {
            if (++i >= argc)
                return usage();
            grab = argv[i];
            withInterface = true;
        }
        else if (argument == "--help" || argument == "-h")
        {
            std::cout << kUsage << std::endl;
            return 0;
        }
        else if (argument.size() > 1 && argument[0] == '-' && argument[1] == '-')
            return usage("unknown option " + argument);
        else
            positional.push_back(argument);
    }
    if (positional.empty() || positional.size() > 2)
        return usage();
    if (withInterface)
        state = MGlobal::kInteractive;
    QuorHost::setMayaState(state);
#if defined(QUOR_HOST_INTERFACE)
    if (withInterface && !QuorHost::startInterface(argc, argv))
    {
        std::cerr << "quorHost: the user interface cannot start" << std::endl;
        return 1;
    }
#else
    if (withInterface)
    {
        std::cerr << "quorHost: built without a user interface" << std::endl;
        return 1;
    }
#endif

    std::ifstream file;
    std::istream* input = &std::cin;
    if (positional.size() == 2 && positional[1] != "-")
    {
        file.open(positional[1]);
        if (!file)
        {
            std::cerr << "quorHost: cannot read the script " << positional[1] << ": " << std::strerror(errno)
                      << std::endl;
            return 1;
        }
        input = &file;
    }

    std::string plugin;
    std::size_t const errorsBefore = QuorHost::displayedErrors().size();
    MStatus status = QuorHost::loadPlugin(positional[0], &plugin);
    if (!status)
    {
        std::cerr << "quorHost: " << status.errorString() << std::endl;
        // Whatever the plug-in registered before failing stays loaded; leave it be.
        return 1;
    }

    // An error shown while the plug-in loaded (the script it sources, for
    // instance) fails the session, as a failed command does.
    int exitCode = QuorHost::displayedErrors().size() > errorsBefore ? 1 : 0;
    std::string line;
    while (std::getline(*input, line))
    {
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        MString result;
        status = MGlobal::executeCommand(MString(line), result, true, false);
        if (!status)
            exitCode = 1;
        else if (!result.isEmpty())
            std::cout << "// Result: " << result << " //" << std::endl;
    }

#if defined(QUOR_HOST_INTERFACE)
    if (!grab.empty())
    {
        if (!QuorHost::grabWindow(grab))
        {
            std::cerr << "quorHost: no window to grab, or the image " << grab << " cannot be written" << std::endl;
            exitCode = 1;
        }
    }
    else if (withInterface)
        QuorHost::runInterface();
#endif

    // A session ends with its scene discarded, then the plug-ins go, then
    // the host's windows.
    QuorHost::newScene();
    for (std::string const& name : QuorHost::loadedPlugins())
    {
        status = QuorHost::unloadPlugin(name);
        if (!status)
        {
            std::cerr << "quorHost: " << status.errorString() << std::endl;
            exitCode = 1;
        }
    }
#if defined(QUOR_HOST_INTERFACE)
    QuorHost::stopInterface();
#endif
    return exitCode;
}
