#include "zkQuorMayaGroomCtxCommand.h"

#include <algorithm>

#include <maya/MArgParser.h>
#include <maya/MSyntax.h>
#include <maya/MToolsInfo.h>

#include "zkQuorMayaGroom.h"
#include "zkQuorMayaGroomCtx.h"

namespace
{

struct Flag
{
    char const* shortName;
    char const* longName;
    MSyntax::MArgType argument;
};

// In the order the syntax lists them; the first six are edit-only actions.
Flag const kFlags[] = {
    {"-u", "-undo", MSyntax::kNoArg},
    {"-r", "-redo", MSyntax::kNoArg},
    {"-fl", "-fill", MSyntax::kNoArg},
    {"-ds", "-deselectAll", MSyntax::kNoArg},
    {"-inv", "-invertSelection", MSyntax::kNoArg},
    {"-mr", "-mirrorStrands", MSyntax::kNoArg},
    {"-bm", "-brushMode", MSyntax::kUnsigned},
    {"-sm", "-sculptMirrorStyle", MSyntax::kString},
    {"-tm", "-toolMode", MSyntax::kUnsigned},
    {"-br", "-brushRadius", MSyntax::kDouble},
    {"-bs", "-brushStrength", MSyntax::kDouble},
    {"-bsf", "-brushSoftness", MSyntax::kDouble},
    {"-bsr", "-brushRandomness", MSyntax::kDouble},
    {"-bma", "-brushMirrorAxis", MSyntax::kString},
    {"-osn", "-obeySurfaceNormal", MSyntax::kBoolean},
    {"-dsc", "-disableSurfaceCollision", MSyntax::kBoolean},
    {"-sd", "-scatterDensity", MSyntax::kDouble},
    {"-pvl", "-paintValue", MSyntax::kDouble},
    {"-bts", "-brushTipStrength", MSyntax::kDouble},
    {"-bbs", "-brushBaseStrength", MSyntax::kDouble},
    {"-upd", "-updateFrequency", MSyntax::kString},
    {"-tuw", "-tangentUWeight", MSyntax::kDouble},
    {"-tvw", "-tangentVWeight", MSyntax::kDouble},
    {"-bfo", "-brushFalloffCurve", MSyntax::kString},
};

// Reads a flag's argument into value; prints message and gives the failure
// when it cannot be read.
template <typename T> MStatus read(MArgParser const& parser, char const* flag, T& value, char const* message)
{
    MStatus const status = parser.getFlagArgument(flag, 0, value);
    if (!status)
        status.perror(message);
    return status;
}

MStatus readFloat(MArgParser const& parser, char const* flag, float& value, char const* message)
{
    double number = 0.0;
    MStatus const status = read(parser, flag, number, message);
    if (status)
        value = static_cast<float>(number);
    return status;
}

} // namespace

zkQuorMayaGroomCtxCommand::~zkQuorMayaGroomCtxCommand() = default;

void* zkQuorMayaGroomCtxCommand::creator()
{
    return new zkQuorMayaGroomCtxCommand;
}

MPxContext* zkQuorMayaGroomCtxCommand::makeObj()
{
    context = new zkQuorMayaGroomCtx;
    return context;
}

MStatus zkQuorMayaGroomCtxCommand::appendSyntax()
{
    for (Flag const& flag : kFlags)
    {
        MStatus const status = syntax().addFlag(flag.shortName, flag.longName, flag.argument);
        if (!status)
            return status;
    }
    return MStatus::kSuccess;
}

MStatus zkQuorMayaGroomCtxCommand::doEditFlags()
{
    if (!context)
        return MStatus::kSuccess;
    zkQuorMayaGroomCtx& c = *context;
    MArgParser const args = parser();
    zkQuorMayaGroom* groom = c.groom;

    // Actions first: they use the settings the context had before this call.
    if (args.isFlagSet("-u") && groom)
        groom->undoEvent();
    if (args.isFlagSet("-r") && groom)
        groom->redoEvent();
    if (args.isFlagSet("-fl"))
        c.fill();
    if (args.isFlagSet("-ds") && groom)
    {
        groom->clearSelected();
        groom->signalDirtyToViewport();
    }
    if (args.isFlagSet("-inv") && groom)
    {
        groom->invertSelected();
        groom->signalDirtyToViewport();
    }
    if (args.isFlagSet("-mr") && groom)
    {
        groom->mirror(c.brushMirrorAxis);
        groom->signalDirtyToViewport();
    }

    MStatus status;
    if (args.isFlagSet("-bm"))
    {
        unsigned int value = 0;
        if (!(status = read(args, "-bm", value, "brushMode flag parsing failed.")))
            return status;
        c.brushMode = static_cast<std::int32_t>(value);
    }
    if (args.isFlagSet("-tm"))
    {
        unsigned int value = 0;
        if (!(status = read(args, "-tm", value, "toolMode flag parsing failed.")))
            return status;
        c.toolMode = static_cast<std::int32_t>(value);
    }
    if (args.isFlagSet("-br"))
    {
        float value = 0.0f;
        if (!(status = readFloat(args, "-br", value, "brushRadius flag parsing failed.")))
            return status;
        c.brushRadius = std::max(0.0f, value);
        MToolsInfo::setDirtyFlag(c);
    }
    if (args.isFlagSet("-bs"))
    {
        if (!(status = readFloat(args, "-bs", c.brushStrength, "brushStrength flag parsing failed.")))
            return status;
        MToolsInfo::setDirtyFlag(c);
    }
    if (args.isFlagSet("-bsf") &&
        !(status = readFloat(args, "-bsf", c.brushSoftness, "brushSoftness flag parsing failed.")))
        return status;
    if (args.isFlagSet("-bsr") &&
        !(status = readFloat(args, "-bsr", c.brushRandomness, "brushRandomness flag parsing failed.")))
        return status;
    if (args.isFlagSet("-bma"))
    {
        MString text;
        if (!(status = read(args, "-bma", text, "brushMirror flag parsing failed.")))
            return status;
        c.mirrorEnabled = text == "X" || text == "Y" || text == "Z";
        c.brushMirrorAxis = static_cast<std::int16_t>(text == "Y" ? 1 : text == "Z" ? 2 : 0);
    }
    if (args.isFlagSet("-sm"))
    {
        MString text;
        if (!(status = read(args, "-sm", text, "sculptMirrorStyle flag parsing failed.")))
            return status;
        c.sculptMirrorStyle = static_cast<std::int16_t>(text == "Screen" ? 1 : 0);
    }
    if (args.isFlagSet("-osn") &&
        !(status = read(args, "-osn", c.obeySurfaceNormal, "obeySurfaceNormal flag parsing failed.")))
        return status;
    if (args.isFlagSet("-dsc") &&
        !(status = read(args, "-dsc", c.disableSurfaceCollision, "disableSurfaceCollision flag parsing failed.")))
        return status;
    if (args.isFlagSet("-sd") &&
        !(status = readFloat(args, "-sd", c.scatterDensity, "scatterDensity flag parsing failed.")))
        return status;
    if (args.isFlagSet("-pvl") &&
        !(status = readFloat(args, "-pvl", c.paintValue, "paintValue flag parsing failed.")))
        return status;
    if (args.isFlagSet("-bts") &&
        !(status = readFloat(args, "-bts", c.brushTipStrength, "brushTipStrength flag parsing failed.")))
        return status;
    if (args.isFlagSet("-bbs") &&
        !(status = readFloat(args, "-bbs", c.brushBaseStrength, "brushBaseStrength flag parsing failed.")))
        return status;
    if (args.isFlagSet("-tuw") &&
        !(status = readFloat(args, "-tuw", c.tangentUWeight, "tangentUWeight flag parsing failed.")))
        return status;
    if (args.isFlagSet("-tvw") &&
        !(status = readFloat(args, "-tvw", c.tangentVWeight, "tangentVWeight flag parsing failed.")))
        return status;
    if (args.isFlagSet("-upd"))
    {
        MString text;
        if (!(status = read(args, "-upd", text, "updateFrequency flag parsing failed.")))
            return status;
        c.updateFrequency = static_cast<std::int16_t>(text == "On Release" ? 1 : 0);
    }
    if (args.isFlagSet("-bfo") &&
        !(status = read(args, "-bfo", c.brushFalloffCurve, "brushFalloffCurve flag parsing failed.")))
        return status;
    return MStatus::kSuccess;
}

MStatus zkQuorMayaGroomCtxCommand::doQueryFlags()
{
    if (!context)
        return MStatus::kSuccess;
    zkQuorMayaGroomCtx const& c = *context;
    MArgParser const args = parser();
    if (args.isFlagSet("-bm"))
        setResult(static_cast<int>(c.brushMode));
    if (args.isFlagSet("-tm"))
        setResult(static_cast<int>(c.toolMode));
    if (args.isFlagSet("-br"))
        setResult(static_cast<double>(c.brushRadius));
    if (args.isFlagSet("-bs"))
        setResult(static_cast<double>(c.brushStrength));
    if (args.isFlagSet("-bsf"))
        setResult(static_cast<double>(c.brushSoftness));
    if (args.isFlagSet("-bsr"))
        setResult(static_cast<double>(c.brushRandomness));
    if (args.isFlagSet("-bma"))
    {
        char const* const axes[] = {"X", "Y", "Z"};
        setResult(MString(c.mirrorEnabled ? axes[std::clamp(static_cast<int>(c.brushMirrorAxis), 0, 2)] : "None"));
    }
    if (args.isFlagSet("-sm"))
        setResult(MString(c.sculptMirrorStyle == 1 ? "Screen" : "World"));
    if (args.isFlagSet("-osn"))
        setResult(c.obeySurfaceNormal);
    if (args.isFlagSet("-dsc"))
        setResult(c.disableSurfaceCollision);
    if (args.isFlagSet("-sd"))
        setResult(static_cast<double>(c.scatterDensity));
    if (args.isFlagSet("-pvl"))
        setResult(static_cast<double>(c.paintValue));
    if (args.isFlagSet("-bts"))
        setResult(static_cast<double>(c.brushTipStrength));
    if (args.isFlagSet("-bbs"))
        setResult(static_cast<double>(c.brushBaseStrength));
    if (args.isFlagSet("-tuw"))
        setResult(static_cast<double>(c.tangentUWeight));
    if (args.isFlagSet("-tvw"))
        setResult(static_cast<double>(c.tangentVWeight));
    if (args.isFlagSet("-upd"))
        setResult(MString(c.updateFrequency == 1 ? "On Release" : "Always"));
    if (args.isFlagSet("-bfo"))
        setResult(c.brushFalloffCurve);
    return MStatus::kSuccess;
}
