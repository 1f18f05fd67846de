// A plug-in that stands for the host's interactive-groom spline node: its
// "outRenderData" holds spline data made from the hex text of its
// "splineData" attribute, as the host's own node outputs the data of its
// splines.
#include <cstdlib>
#include <ostream>
#include <string>

#include <maya/MDataBlock.h>
#include <maya/MDataHandle.h>
#include <maya/MFnPlugin.h>
#include <maya/MFnPluginData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MPxData.h>
#include <maya/MPxNode.h>

namespace
{

// One plug-in-defined data type and one node that emits it work together here. The text attribute
// is declared to affect the output, so an edit of the text marks the output dirty and the host
// calls compute(), which decodes the hex digits into a new SplineData and hands it to the output.
// The data id must be the same in typeId(), in the output attribute, in compute() and in the
// registration, or the host cannot match the data to the attribute.
MTypeId const kNodeId(0x5800032C);
MTypeId const kDataId(0x5800032A);

class SplineData : public MPxData
{
public:
    static void* creator() { return new SplineData; }
    MStatus writeBinary(std::ostream& out) override
    {
        // The bytes go out as they are, with no length or header added.
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return MStatus::kSuccess;
    }
    // The cast is unchecked, so source has to be a SplineData.
    void copy(MPxData const& source) override { bytes = static_cast<SplineData const&>(source).bytes; }
    MTypeId typeId() const override { return kDataId; }
    MString name() const override { return "xgmSplineData"; }

    std::string bytes;
};

class SplineNode : public MPxNode
{
public:
    static void* creator() { return new SplineNode; }

    static MStatus initialize()
    {
        MFnTypedAttribute fn;
        s_text = fn.create("splineData", "spd", MFnData::kString);
        addAttribute(s_text);
        s_out = fn.create("outRenderData", "ord", kDataId);
        // fn now refers to the attribute created last, so both settings apply to the output and
        // not to the text. The output is derived from the text, so it is neither saved nor open to
        // incoming values.
        fn.setStorable(false);
        fn.setWritable(false);
        addAttribute(s_out);
        return attributeAffects(s_text, s_out);
    }

    MStatus compute(MPlug const& plug, MDataBlock& block) override
    {
        // For another plug this answer leaves the handling to the host.
        if (plug.attribute() != s_out)
            return MStatus::kUnknownParameter;
        std::string const hex = block.inputValue(s_text).asString().str();
        MFnPluginData fn;
        MStatus status;
        MObject const object = fn.create(kDataId, &status);
        // data points into the object made above, so bytes added through it are part of what the
        // output receives.
        auto* data = static_cast<SplineData*>(fn.data(&status));
        // Two digits make one byte: "0aff" gives 0x0A and 0xFF. The bound i + 1 drops an odd last
        // digit, so "abc" gives just 0xAB, and an empty text gives no bytes.
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            data->bytes.push_back(static_cast<char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
        block.outputValue(s_out).set(object);
        block.setClean(plug);
        return MStatus::kSuccess;
    }

    static MObject s_text;
    static MObject s_out;
};

MObject SplineNode::s_text;
MObject SplineNode::s_out;

} // namespace

PLUGIN_EXPORT MStatus initializePlugin(MObject plugin)
{
    MFnPlugin fn(plugin, "Quor tests", "1.0", "Any");
    // The data type is registered first because initialize() creates an attribute of that type
    // while the node is being registered.
    MStatus status = fn.registerData("xgmSplineData", kDataId, SplineData::creator);
    if (status == MStatus::kSuccess)
        status = fn.registerNode("xgmSplineDescription", kNodeId, SplineNode::creator, SplineNode::initialize);
    return status;
}

PLUGIN_EXPORT MStatus uninitializePlugin(MObject plugin)
{
    MFnPlugin fn(plugin);
    // The reverse order of registration: the data type goes after the node that uses it, and stays
    // registered if the node cannot be removed.
    MStatus status = fn.deregisterNode(kNodeId);
    if (status == MStatus::kSuccess)
        status = fn.deregisterData(kDataId);
    return status;
}
