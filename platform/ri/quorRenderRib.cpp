// quorRenderRib: renders a RenderMan-interface procedural into a RIB file, as
// a renderer would run it. It loads the procedural library, hands
// ConvertParameters the data string, calls Subdivide on what comes back and
// then Free, all inside one world block of the RIB it writes.
//
//   quorRenderRib <procedural library> <data string> [output.rib]
//
// Without an output path the RIB goes to standard output. The exit status is
// 0 when the procedural accepted its data string and no request was refused,
// 1 otherwise.
#include "ri.h"
#include "ri_rib.h"
#include "foundation/zkVersion.h"

#include <dlfcn.h>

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
    if (argc < 3 || argc > 4)
    {
        std::cerr << kUsage << std::endl;
        return 1;
    }
    void* const library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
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

    RiBegin(argc == 4 ? argv[3] : RI_NULL);
    RiWorldBegin();
    RtPointer const data = convert(argv[2]);
    if (data)
    {
        subdivide(data, 1.0e6f);
        release(data);
    }
    RiWorldEnd();
    int const refused = RiRib::errorCount();
    RiEnd();
    dlclose(library);
    if (!data)
    {
        std::cerr << "quorRenderRib: the procedural returned no data; nothing was rendered" << std::endl;
        return 1;
    }
    return refused == 0 ? 0 : 1;
}
