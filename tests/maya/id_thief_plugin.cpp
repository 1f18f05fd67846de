// A plug-in that takes a type id of the shape nodes (QUOR_STOLEN_TYPE_ID, in
// hexadecimal; the main shape node's by default) or the name of the groom
// tool's context command (QUOR_STOLEN_CONTEXT_COMMAND), to show how the
// plug-in fails to load beside it.
#include <cstdlib>

#include <maya/MFnPlugin.h>
#include <maya/MPxContextCommand.h>
#include <maya/MPxNode.h>

namespace
{

class Thief : public MPxNode
{
public:
    static void* creator() { return new Thief; }
    static MStatus initialize() { return MStatus::kSuccess; }
};

class ThiefContextCommand : public MPxContextCommand
{
public:
    static void* creator() { return new ThiefContextCommand; }
    MPxContext* makeObj() override { return nullptr; }
};

unsigned int stolenId()
{
    char const* text = std::getenv("QUOR_STOLEN_TYPE_ID");
    return text ? static_cast<unsigned int>(std::strtoul(text, nullptr, 16)) : 0x1158C8u;
}

char const* stolenCommand()
{
    return std::getenv("QUOR_STOLEN_CONTEXT_COMMAND");
}

} // namespace

PLUGIN_EXPORT MStatus initializePlugin(MObject plugin)
{
    MFnPlugin fn(plugin, "Quor tests", "1.0", "Any");
    if (char const* command = stolenCommand())
        return fn.registerContextCommand(command, ThiefContextCommand::creator);
    return fn.registerNode("idThief", MTypeId(stolenId()), Thief::creator, Thief::initialize);
}

PLUGIN_EXPORT MStatus uninitializePlugin(MObject plugin)
{
    MFnPlugin fn(plugin);
    if (char const* command = stolenCommand())
        return fn.deregisterContextCommand(command);
    return fn.deregisterNode(MTypeId(stolenId()));
}
