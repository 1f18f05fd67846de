// Every loadable module keeps its copy of the core to itself: its dynamic
// symbol table holds only the entry points its loader looks up, and the host
// plug-in and the Redshift extension, loaded into one host process, each bind
// to their own code.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "maya_test_support.h"

namespace
{

// The names a module exports: the global names it defines in its dynamic
// symbol table (nm's kind in capitals, "u" unique and "i" indirect; a lower-case
// kind is a local name), less the ones the linker itself adds to every library.
std::set<std::string> exportedNames(std::string const& module)
{
    static std::set<std::string> const linkerNames = {"_init", "_fini", "_edata", "_end", "__bss_start"};
    std::set<std::string> names;
    std::istringstream lines(capture("nm -D --defined-only '" + module + "'"));
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string address, kind, name;
        if (!(words >> address >> kind >> name) || kind.size() != 1 || linkerNames.count(name))
            continue;
        if (std::isupper(static_cast<unsigned char>(kind[0])) || kind == "u" || kind == "i")
            names.insert(name);
    }
    return names;
}

struct ModuleExports
{
    char const* path;
    std::set<std::string> entryPoints;
};

TEST(ModuleExports, EachModuleExportsOnlyItsEntryPoints)
{
    ModuleExports const modules[] = {
        {QUOR_MAYA_PLUGIN, {"initializePlugin", "uninitializePlugin"}},
        {QUOR_PRMAN_PROCEDURAL, {"ConvertParameters", "Subdivide", "Free"}},
        {QUOR_DL_PROCEDURAL, {"ConvertParameters", "Subdivide", "Free"}},
        {QUOR_ARNOLD_PROCEDURAL, {"NodeLoader"}},
        {QUOR_VRAY_PLUGIN, {"getLibDesc"}},
        {QUOR_MTOA_EXTENSION, {"initializeExtension", "deinitializeExtension"}},
        {QUOR_VRAY_TRANSLATOR, {"initializeTranslators", "uninitializeTranslators"}},
        {QUOR_REDSHIFT_EXTENSION, {"Register", "Create", "Eval", "ExportNode", "QueryMaterials", "PurgeAll"}},
    };
    for (ModuleExports const& module : modules)
    {
        std::set<std::string> const names = exportedNames(module.path);
        std::vector<std::string> missing, extra;
        for (std::string const& name : module.entryPoints)
            if (!names.count(name))
                missing.push_back(name);
        for (std::string const& name : names)
            if (!module.entryPoints.count(name))
                extra.push_back(name);
        EXPECT_TRUE(missing.empty()) << module.path << " lacks " << missing.size() << " entry points, first "
                                     << (missing.empty() ? "" : missing.front());
        EXPECT_TRUE(extra.empty()) << module.path << " also exports " << extra.size() << " names, first "
                                   << (extra.empty() ? "" : extra.front());
    }
}

// The lines of the dynamic linker's binding log (LD_DEBUG=bindings) that bind a
// reference of one file to a definition in another.
std::vector<std::string> bindings(std::string const& log, std::string const& from, std::string const& to)
{
    std::vector<std::string> found;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
    {
        std::size_t const file = line.find("binding file ");
        std::size_t const target = line.find(" to ", file == std::string::npos ? 0 : file);
        if (file == std::string::npos || target == std::string::npos)
            continue;
        std::string const referrer = line.substr(file + 13, target - file - 13);
        std::string const definer = line.substr(target + 4);
        if (referrer.find(from) != std::string::npos && definer.find(to) != std::string::npos)
            found.push_back(line);
    }
    return found;
}

// The plug-in is loaded into this program as the host loads it, the Redshift
// extension beside it renders the plug-in's node, and the dynamic linker's log
// of that run shows no reference of either module bound into the other: the
// extension's calls reach its own core, and the plug-in's its own.
TEST(ModuleExports, PluginAndRedshiftExtensionInOneHostEachUseTheirOwnCore)
{
    std::filesystem::path const folder = scratchFolder("module_bindings");
    std::string const log = (folder / "bindings").string();
    std::string const command = "LD_DEBUG=bindings LD_DEBUG_OUTPUT='" + log + "' /proc/" +
                                std::to_string(::getpid()) +
                                "/exe --gtest_filter=RedshiftBridge.HairAndMeshCarryTheNodesOwnEvaluationAtEveryMotionStep"
                                " 2>&1";
    std::string const run = capture(command);
    ASSERT_NE(run.find("[  PASSED  ] 1 test"), std::string::npos) << run;

    std::string text;
    for (auto const& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind("bindings.", 0) == 0)
        {
            std::ifstream in(entry.path());
            text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    std::string const plugin = std::filesystem::path(QUOR_MAYA_PLUGIN).filename().string();
    std::string const extension = std::filesystem::path(QUOR_REDSHIFT_EXTENSION).filename().string();
    // Both modules were loaded and bound their references to the system's libraries.
    EXPECT_FALSE(bindings(text, "/" + plugin, "libstdc++").empty());
    EXPECT_FALSE(bindings(text, "/" + extension, "libstdc++").empty());

    std::vector<std::string> const crossed = bindings(text, "/" + extension, "/" + plugin);
    std::vector<std::string> const back = bindings(text, "/" + plugin, "/" + extension);
    EXPECT_TRUE(crossed.empty()) << crossed.size() << " bindings of the extension into the plug-in, first: "
                                 << (crossed.empty() ? "" : crossed.front());
    EXPECT_TRUE(back.empty()) << back.size() << " bindings of the plug-in into the extension, first: "
                              << (back.empty() ? "" : back.front());
}

} // namespace
