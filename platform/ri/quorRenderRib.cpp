// quorRenderRib: renders a RenderMan-interface procedural into a RIB file, as
// a renderer would run it. It loads the procedural library, hands
// ConvertParameters the data string, calls Subdivide on what comes back and
// then Free, all inside one world block of the RIB it writes.
//
//   quorRenderRib <procedural library> <data string> [output.rib]
//
// Without an output path the RIB goes to standard output, which then carries
// the RIB alone: whatever the procedural prints goes to standard error.
//
// The exit status is 0 when the procedural accepted its data string, emitted
// something into the world and no request was refused; 1 otherwise, with the
// reason on standard error; 2 when the command line is wrong (the usage on
// standard error). The RIB is written to a temporary file first and
// reaches the output path or standard output only on success, so a failed
// render leaves no empty world behind and keeps any earlier output file.
#include "ri.h"
#include "ri_rib.h"
#include "foundation/zkVersion.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// The procedurals texture through OpenImageIO, whose TextureSystem::destroy
// frees the texture system through a pointer of another type than it was
// made with, which AddressSanitizer reports as a mismatched delete. The
// report is left out here, where AddressSanitizer reads its defaults; options
// given in ASAN_OPTIONS still override this.
// A damaged cache makes HDF5 ask for absurd sizes, which it reports as a
// failed allocation: the allocator answers null, as malloc does.
extern "C" char const* __asan_default_options()
{
    return "new_delete_type_mismatch=0:allocator_may_return_null=1";
}
#endif

namespace
{

char const* const kUsage = "usage: quorRenderRib <procedural library> <data string> [output.rib]";

template <typename Function>
Function entryPoint(void* library, char const* name)
{
    return reinterpret_cast<Function>(dlsym(library, name));
}

} // namespace

int main(int argc, char* argv[])
{
    if (ZK::answerHelpOrVersion(argc, argv, "quorRenderRib", kUsage))
        return 0;
    if (argc < 3 || argc > 4 || std::string(argv[1]).rfind("--", 0) == 0)
    {
        if (argc > 1 && std::string(argv[1]).rfind("--", 0) == 0)
            std::cerr << "quorRenderRib: unknown option " << argv[1] << std::endl;
        std::cerr << kUsage << std::endl;
        return 2;
    }
    // The plug-in stays loaded until the process ends, as a renderer keeps
    // its plug-ins: its process-wide state (the log, caches, worker threads)
    // outlives the calls, and unloading would leave it pointing into nothing.
    void* const library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library)
    {
        std::cerr << "quorRenderRib: cannot load " << argv[1] << ": " << dlerror() << std::endl;
        return 1;
    }
    auto const convert = entryPoint<RtConvertParametersFunc>(library, "ConvertParameters");
    auto const subdivide = entryPoint<RtSubdivideFunc>(library, "Subdivide");
    auto const release = entryPoint<RtFreeFunc>(library, "Free");
    if (!convert || !subdivide || !release)
    {
        std::cerr << "quorRenderRib: " << argv[1]
                  << " is not a procedural library (ConvertParameters, Subdivide and Free are needed)" << std::endl;
        dlclose(library);
        return 1;
    }

    // Standard output is kept for the RIB: what the procedural prints there
    // goes to standard error instead.
    std::cout.flush();
    std::fflush(stdout);
    int const ribOut = dup(STDOUT_FILENO);
    if (ribOut < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
    {
        std::cerr << "quorRenderRib: cannot set standard output aside" << std::endl;
        dlclose(library);
        return 1;
    }

    std::string const output = argc == 4 ? argv[3] : std::string();
    std::string scratch = (output.empty() ? (std::filesystem::temp_directory_path() / "quorRenderRib").string()
                                          : output) +
                          ".partial." + std::to_string(::getpid());
    RtPointer data = nullptr;
    int refused = 0;
    bool emitted = false;
    {
        errno = 0;
        std::ofstream rib(scratch, std::ios::out | std::ios::trunc | std::ios::binary);
        if (!rib.is_open())
        {
            std::cerr << "quorRenderRib: cannot open " << scratch << " for writing: " << std::strerror(errno)
                      << std::endl;
            dlclose(library);
            return 1;
        }
        RiRib::beginStream(rib);
        RiWorldBegin();
        std::int64_t const before = RiRib::requestCount();
        data = convert(argv[2]);
        if (data)
        {
            subdivide(data, 1.0e6f);
            release(data);
        }
        emitted = RiRib::requestCount() > before;
        RiWorldEnd();
        refused = RiRib::errorCount();
        RiEnd();
        rib.close();
        if (rib.fail())
        {
            std::cerr << "quorRenderRib: writing " << scratch << " failed" << std::endl;
            ++refused;
        }
    }
    dlclose(library);
    std::cout.flush();
    std::fflush(stdout);

    std::error_code ignored;
    if (!data)
        std::cerr << "quorRenderRib: the procedural returned no data; nothing was rendered" << std::endl;
    else if (!emitted)
        std::cerr << "quorRenderRib: the procedural emitted nothing into the world; nothing was rendered" << std::endl;
    else if (refused)
        std::cerr << "quorRenderRib: " << refused << " request(s) refused; no RIB written" << std::endl;
    if (!data || !emitted || refused)
    {
        std::filesystem::remove(scratch, ignored);
        return 1;
    }

    if (!output.empty())
    {
        std::error_code moved;
        std::filesystem::rename(scratch, output, moved);
        if (moved)
        {
            std::cerr << "quorRenderRib: cannot put the RIB in place at " << output << ": " << moved.message()
                      << std::endl;
            std::filesystem::remove(scratch, ignored);
            return 1;
        }
        return 0;
    }
    // The RIB on the standard output that was set aside.
    bool copied = true;
    {
        std::ifstream in(scratch, std::ios::binary);
        char buffer[1 << 16];
        while (copied && in)
        {
            in.read(buffer, sizeof buffer);
            for (std::streamsize at = 0, n = in.gcount(); at < n;)
            {
                ssize_t const written = ::write(ribOut, buffer + at, static_cast<std::size_t>(n - at));
                if (written <= 0)
                {
                    copied = false;
                    break;
                }
                at += written;
            }
        }
    }
    std::filesystem::remove(scratch, ignored);
    ::close(ribOut);
    if (!copied)
    {
        std::cerr << "quorRenderRib: writing the RIB to standard output failed" << std::endl;
        return 1;
    }
    return 0;
}
