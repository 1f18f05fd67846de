// A plug-in that takes the shape node's type id, to show how the plug-in
// fails to load beside it.
#include <maya/MFnPlugin.h>
#include <maya/MPxNode.h>

namespace
{

class Thief : public MPxNode
{
public:
    static void* creator() { return new Thief; }
    static MStatus initialize() { return MStatus::kSuccess; }
};

} // namespace

PLUGIN_EXPORT MStatus initializePlugin(MObject plugin)
{
    MFnPlugin fn(plugin, "Quor tests", "1.0", "Any");
    return fn.registerNode("idThief", MTypeId(0x1158C8), Thief::creator, Thief::initialize);
}

PLUGIN_EXPORT MStatus uninitializePlugin(MObject plugin)
{
    MFnPlugin fn(plugin);
    return fn.deregisterNode(MTypeId(0x1158C8));
}
