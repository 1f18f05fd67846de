/*
 * Exports a Maya shape as one procedural node and passes the geometry on through a cache file
 * rather than through node parameters. Export clears the shape's recorded steps, adds the first
 * one and sets parameters and shaders, ExportMotion adds a step for a further motion sample, and
 * PostExport has the shape write the cache and clears the steps again. The shape is reached
 * through its export interface, which is looked up anew on each use and tested for null.
 * Parameters are set only for plugs that can be read, so otherwise the node keeps the values it
 * has.
 */
#include "zkQuorMayaArnold.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <maya/MAnimControl.h>
#include <maya/MBoundingBox.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MPlugArray.h>
#include <maya/MTime.h>

#include "zkQuorMayaExportInterface.h"

namespace
{

char const* const kNodeType = "zkQuorMaya";
char const* const kTranslatorName = "zkQuorArnoldMaya";

// The frame filled into the first printf-style integer directive ("%d",
// "%04d") of a cache-file pattern; a text without one is returned unchanged.
// Only the flag "0" and a width are understood: the pattern is never handed
// to printf itself.
std::string fillFrame(std::string const& pattern, int frame)
{
    // Each percent sign is tried in turn until one is followed by digits and a "d". For
    // "hair.%04d.abc" and frame 7, at is 5, end stops at the "d" in position 8, the width is 4 and
    // the result is "hair.0007.abc".
    for (std::size_t at = pattern.find('%'); at != std::string::npos; at = pattern.find('%', at + 1))
    {
        std::size_t end = at + 1;
        bool const zero = end < pattern.size() && pattern[end] == '0';
        while (end < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[end])))
            ++end;
        if (end >= pattern.size() || pattern[end] != 'd')
            continue;
        // A bare "%d" has no digits between the sign and the letter, which gives width 0 and so no
        // padding.
        int const width = end > at + 1 ? std::atoi(pattern.substr(at + 1, end - at - 1).c_str()) : 0;
        char number[64];
        // The width is capped at 32, which keeps the padded number well inside the 64 characters
        // of the buffer.
        std::snprintf(number, sizeof(number), zero ? "%0*d" : "%*d", width < 32 ? width : 32, frame);
        return pattern.substr(0, at) + number + pattern.substr(end + 1);
    }
    return pattern;
}

// Reads an attribute that the node may not have. False means that nothing usable was read, so
// callers set the matching Arnold parameter only on true. The attribute is tested first so that a
// missing one is an ordinary answer rather than a failed plug lookup.
template <typename Value>
bool readPlug(MFnDependencyNode const& fn, char const* name, Value& value)
{
    if (!fn.hasAttribute(name))
        return false;
    MStatus status;
    MPlug const plug = fn.findPlug(name, true, &status);
    if (!status || plug.isNull())
        return false;
    return static_cast<bool>(plug.getValue(value));
}

// Rounds toward zero, so 101.75 gives 101 and -0.5 gives 0. The node's frame parameter and the
// cache file both use it and so agree on subframes.
int truncatedFrame(double frame) { return static_cast<int>(std::trunc(frame)); }

} // namespace

void* zkQuorMayaArnold::creator() { return new zkQuorMayaArnold(); }

// Draws on two Arnold node entries because the shape needs curve controls as well as displacement
// controls, and neither entry offers both.
void zkQuorMayaArnold::NodeInitializer(CAbTranslator)
{
    CExtensionAttrHelper curves(kNodeType, AiNodeEntryLookUp(AtString("curves")), "ai_");
    CShapeTranslator::MakeCommonAttributes(curves);
    curves.MakeInput("min_pixel_width");
    curves.MakeInput("mode");

    CExtensionAttrHelper polymesh(kNodeType, AiNodeEntryLookUp(AtString("polymesh")), "ai_");
    for (char const* name : {"disp_map", "disp_height", "disp_padding", "disp_zero_value", "disp_autobump"})
        polymesh.MakeInput(name);
}

// The user node is Maya's base type for plug-in nodes, so the interface has to be found by a
// dynamic cast. A node without a user object gives null as well.
ZK::QuorMayaExportInterface* zkQuorMayaArnold::exportInterface() const
{
    MFnDependencyNode const fn(GetMayaObject());
    return dynamic_cast<ZK::QuorMayaExportInterface*>(fn.userNode());
}

AtNode* zkQuorMayaArnold::CreateArnoldNodes() { return AddArnoldNode("zkQuorArnold", nullptr); }

void zkQuorMayaArnold::Export(AtNode* node)
{
    AiMsgInfo("[zkQuorArnoldMaya] Exporting %s", GetMayaNodeName().asChar());
    ExportMatrix(node);
    ProcessRenderFlags(node);
    ExportLightLinking(node);
    // The order matters: the steps are cleared before this export adds its own, so that steps from
    // an earlier export don't end up in the new cache.
    remove();
    updateSample(node);
    ExportShaders();

    AiNodeSetInt(node, AtString("frame"), truncatedFrame(GetExportFrame()));

    MFnDependencyNode const fn(GetMayaObject());
    int verbosity = 0;
    if (readPlug(fn, "verbosity", verbosity))
        AiNodeSetInt(node, AtString("verbosity"), static_cast<short>(verbosity));
    float value = 0.0f;
    if (readPlug(fn, "renderDensity", value))
        AiNodeSetFlt(node, AtString("density"), value);
    if (readPlug(fn, "renderWidth", value))
        AiNodeSetFlt(node, AtString("width"), value);
    if (readPlug(fn, "renderLength", value))
        AiNodeSetFlt(node, AtString("length"), value);
    if (readPlug(fn, "aiMinPixelWidth", value))
    {
        // Arnold accepts a value for a user parameter only after its declaration, so the
        // declaration comes first here and for the mode below.
        AiNodeDeclare(node, AtString("min_pixel_width"), "constant FLOAT");
        AiNodeSetFlt(node, AtString("min_pixel_width"), value);
    }
    int mode = 0;
    if (readPlug(fn, "aiMode", mode))
    {
        AiNodeDeclare(node, AtString("mode"), "constant INT");
        AiNodeSetInt(node, AtString("mode"), mode);
    }
    MString searchPath;
    if (readPlug(fn, "imageSearchPath", searchPath))
        AiNodeSetStr(node, AtString("imageSearchPath"), AtString(searchPath.asChar()));

    ZK::QuorMayaExportInterface* const shape = exportInterface();
    if (shape && shape->EIobeyROI())
    {
        // The box is flattened to the minimum corner followed by the maximum corner. A box from
        // (-1, 0, -1) to (1, 2, 1) becomes -1, 0, -1, 1, 2, 1.
        MBoundingBox const box = shape->EIROI();
        float const corners[6] = {static_cast<float>(box.min().x), static_cast<float>(box.min().y),
                                  static_cast<float>(box.min().z), static_cast<float>(box.max().x),
                                  static_cast<float>(box.max().y), static_cast<float>(box.max().z)};
        AtArray* const roi = AiArrayAllocate(6, 1, AI_TYPE_FLOAT);
        for (std::uint32_t i = 0; i < 6; ++i)
            AiArraySetFlt(roi, i, corners[i]);
        AiNodeSetArray(node, AtString("regionOfInterest"), roi);
    }
}

// The step is taken at Maya's current time and not at a time passed in, so this must run while the
// scene stands at the motion sample.
void zkQuorMayaArnold::ExportMotion(AtNode* node)
{
    updateSample(node);
    ExportMatrix(node);
}

void zkQuorMayaArnold::PostExport(AtNode* node)
{
    if (ZK::QuorMayaExportInterface* const shape = exportInterface())
    {
        unsigned int count = 0;
        double const* const frames = GetMotionFrames(count);
        // Arnold counts motion keys in eight bits. Without the limit, 256 frames would become 0
        // keys in the cast below.
        if (count > 255)
        {
            AiMsgWarning("[zkQuorArnoldMaya] %s: %u motion frames, only the first 255 are passed on",
                         GetMayaNodeName().asChar(), count);
            count = 255;
        }
        if (count > 0)
        {
            // One element with a key per motion frame, so index i in the loop is the i-th key.
            AtArray* const samples = AiArrayAllocate(1, static_cast<std::uint8_t>(count), AI_TYPE_FLOAT);
            for (unsigned int i = 0; i < count; ++i)
                AiArraySetFlt(samples, i, static_cast<float>(frames[i]));
            AiNodeSetArray(node, AtString("samples"), samples);
        }
        int const frame = truncatedFrame(GetExportFrame());
        std::string const path = shape->EIgenerateCache(frame, true);
        // The node only logs a cache it could not write; say so where the
        // render's messages are read, rather than hand on a path to nothing.
        std::string const file = fillFrame(path, frame);
        // With an error code the file test does not throw. A path that can't be examined counts as
        // missing and leads to the warning.
        std::error_code error;
        if (file.empty())
            AiMsgWarning("[zkQuorArnoldMaya] %s has neither a graph nor a cache file to render",
                         GetMayaNodeName().asChar());
        else if (!std::filesystem::is_regular_file(file, error))
            AiMsgWarning("[zkQuorArnoldMaya] %s: the cache file %s for frame %d does not exist",
                         GetMayaNodeName().asChar(), file.c_str(), frame);
        // The node receives the unfilled pattern. The filled name above serves only the check, and
        // the frame number travels separately in the frame parameter.
        AiNodeSetStr(node, AtString("filename"), AtString(path.c_str()));
    }
    remove();
}

// Takes surface and displacement from the shading group of this DAG instance. Without a group it
// returns early and leaves the node's shader parameters untouched.
void zkQuorMayaArnold::ExportShaders()
{
    MDagPath const& path = GetMayaDagPath();
    int const instance = static_cast<int>(path.instanceNumber());
    AtNode* const node = GetArnoldNode(nullptr);
    MPlug const shadingGroupPlug = GetNodeShadingGroup(path.node(), instance);
    if (shadingGroupPlug.isNull())
        return;

    AtNode* const shadingGroup = ExportConnectedNode(shadingGroupPlug);
    MFnDependencyNode const holder(shadingGroupPlug.node());
    if (shadingGroup)
    {
        AiNodeSetPtr(node, AtString("shader"), shadingGroup);
    }
    else
    {
        AiMsgWarning("[mtoa] [translator %s] ShadingGroup %s has no surfaceShader input",
                     GetTranslatorName().asChar(), holder.name().asChar());
        // Null is written explicitly, so a shader set on the node by an earlier export does not
        // linger.
        AiNodeSetPtr(node, AtString("shader"), nullptr);
    }

    if (holder.hasAttribute("displacementShader"))
    {
        MPlugArray connections;
        // The flags ask for the plugs that feed displacementShader and leave out those it feeds.
        holder.findPlug("displacementShader", true).connectedTo(connections, true, false);
        if (connections.length() > 0)
        {
            // Starts far below any realistic padding so that the shader's own value replaces it.
            // With 0.5 on the shader and 0.1 on the shape, 0.5 is set; with none on the shader,
            // the shape's 0.1 wins.
            float padding = -1e12f;
            bool autobump = false;
            MObject shader = connections[0].node();
            GetDisplacement(shader, padding, autobump);
            AiNodeSetPtr(node, AtString("disp_map"), ExportConnectedNode(connections[0]));
            float value = 0.0f;
            MPlug plug = FindMayaPlug("aiDispHeight");
            if (!plug.isNull() && plug.getValue(value))
                AiNodeSetFlt(node, AtString("disp_height"), value);
            plug = FindMayaPlug("aiDispPadding");
            if (!plug.isNull() && plug.getValue(value))
                AiNodeSetFlt(node, AtString("disp_padding"), value > padding ? value : padding);
            plug = FindMayaPlug("aiDispZeroValue");
            if (!plug.isNull() && plug.getValue(value))
                AiNodeSetFlt(node, AtString("disp_zero_value"), value);
            bool on = false;
            plug = FindMayaPlug("aiDispAutobump");
            if (!plug.isNull())
                plug.getValue(on);
            // Autobump is on when either the shape or the displacement shader asks for it.
            AiNodeSetBool(node, AtString("disp_autobump"), on || autobump);
        }
    }

    if (shadingGroup)
    {
        AiNodeDeclare(node, AtString("mtoa_shading_groups"), "constant ARRAY NODE");
        AtNode* nodes[1] = {shadingGroup};
        // The conversion copies the pointer out of the local array, which may therefore go out of
        // scope.
        AiNodeSetArray(node, AtString("mtoa_shading_groups"), AiArrayConvert(1, 1, AI_TYPE_NODE, nodes));
    }
}

// Only ever raises the padding and only ever switches autobump on, so what the caller passes in
// acts as a lower bound.
void zkQuorMayaArnold::GetDisplacement(MObject& shader, float& padding, bool& autobump)
{
    MFnDependencyNode const fn(shader);
    float shaderPadding = 0.0f;
    if (readPlug(fn, "aiDisplacementPadding", shaderPadding) && shaderPadding > padding)
        padding = shaderPadding;
    bool shaderAutobump = false;
    if (!autobump && readPlug(fn, "aiDisplacementAutoBump", shaderAutobump))
        autobump = shaderAutobump;
}

void zkQuorMayaArnold::NodeChanged(MObject& node, MPlug& plug)
{
    // Changes to the plug with the long name "update" are dropped before they can trigger a new
    // export. The last argument asks for that long name.
    if (plug.partialName(false, false, false, false, false, true) == MString("update"))
        return;
    SetUpdateMode(1);
    CShapeTranslator::NodeChanged(node, plug);
}

void zkQuorMayaArnold::updateSample(AtNode*)
{
    if (ZK::QuorMayaExportInterface* const shape = exportInterface())
        shape->EIaddStep(MAnimControl::currentTime().value());
}

void zkQuorMayaArnold::remove()
{
    if (ZK::QuorMayaExportInterface* const shape = exportInterface())
        shape->EIremove();
}

extern "C"
{

// C linkage and default visibility let the host find this function by its plain name. kNodeType
// serves twice here, as the required plug-in and as the translated node type.
__attribute__((visibility("default"))) void initializeExtension(CExtension& extension)
{
    extension.Requires(kNodeType);
    extension.RegisterTranslator(kNodeType, kTranslatorName, zkQuorMayaArnold::creator,
                                 zkQuorMayaArnold::NodeInitializer);
}

__attribute__((visibility("default"))) void deinitializeExtension(CExtension&) {}

// The extension interface's version this library is built against.
char const* getAPIVersion() { return "5.5.4"; }

} // extern "C"
