#include "zkQuorMayaGroomCtxCommand.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>

#include <maya/MArgParser.h>
#include <maya/MStringArray.h>
#include <maya/MSyntax.h>
#include <maya/MToolsInfo.h>

#include "foundation/zkString.h"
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

// The one place where the settings' arguments come in. An argument that
// cannot be read prints the flag's parsing message; one the flag does not
// take prints the flag's name, the value given and what the flag takes.
// Either stops the edit with a failure.
template <typename T> MStatus read(MArgParser const& parser, char const* flag, T& value, char const* message)
{
    MStatus const status = parser.getFlagArgument(flag, 0, value);
    if (!status)
        status.perror(message);
    return status;
}

MStatus refuse(char const* longName, std::string const& given, char const* takes)
{
    MStatus const status(MStatus::kInvalidParameter);
    status.perror((std::string(longName) + ": " + given + " is not accepted; it takes " + takes).c_str());
    return status;
}

// A float setting: any finite number, or at least minimum when one is given.
MStatus readFloat(MArgParser const& parser, char const* flag, float& value, char const* message,
                  char const* longName, std::optional<float> minimum = std::nullopt)
{
    double number = 0.0;
    MStatus const status = read(parser, flag, number, message);
    if (!status)
        return status;
    if (!std::isfinite(number) || (minimum && number < *minimum))
        return refuse(longName, ZK::String::to_string(number),
                      minimum ? "a number of 0 or more" : "a finite number");
    value = static_cast<float>(number);
    return status;
}

// A whole-number setting: any, or at most maximum when one is given.
MStatus readWhole(MArgParser const& parser, char const* flag, std::int32_t& value, char const* message,
                  char const* longName, std::optional<unsigned int> maximum = std::nullopt, char const* takes = "")
{
    unsigned int number = 0;
    MStatus const status = read(parser, flag, number, message);
    if (!status)
        return status;
    if (maximum && number > *maximum)
        return refuse(longName, std::to_string(number), takes);
    value = static_cast<std::int32_t>(number);
    return status;
}

// A text setting: one of the words (exactly, case included); its index.
MStatus readWord(MArgParser const& parser, char const* flag, std::initializer_list<char const*> words, int& index,
                 char const* message, char const* longName, char const* takes)
{
    MString text;
    MStatus const status = read(parser, flag, text, message);
    if (!status)
        return status;
    int i = 0;
    for (char const* word : words)
    {
        if (text == word)
        {
            index = i;
            return status;
        }
        ++i;
    }
    return refuse(longName, "\"" + text.str() + "\"", takes);
}

// The falloff ramp as text: whole triples of value, position and
// interpolation (0 to 4), all numbers, separated by commas.
bool isFalloffRamp(std::string const& text)
{
    MStringArray pieces;
    MString(text.c_str()).split(',', pieces);
    if (pieces.length() == 0 || pieces.length() % 3 != 0 ||
        static_cast<std::size_t>(std::count(text.begin(), text.end(), ',')) + 1 != pieces.length())
        return false;
    for (unsigned int i = 0; i < pieces.length(); ++i)
    {
        std::string const piece = pieces[i].str();
        char* end = nullptr;
        double const number = std::strtod(piece.c_str(), &end);
        if (piece.empty() || *end != '\0' || !std::isfinite(number))
            return false;
        if (i % 3 == 2 && (number != std::floor(number) || number < 0.0 || number > 4.0))
            return false;
    }
    return true;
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
        std::int32_t mode = 0;
        if (!(status = readWhole(args, "-bm", mode, "brushMode flag parsing failed.", "-brushMode", 3u,
                                 "0 (comb), 1 (paint), 2 (populate) or 3 (sculpt)")))
            return status;
        c.brushMode = static_cast<zkQuorBrushEvent::BrushMode>(mode);
    }
    if (args.isFlagSet("-tm") &&
        !(status = readWhole(args, "-tm", c.toolMode, "toolMode flag parsing failed.", "-toolMode")))
        return status;
    if (args.isFlagSet("-br"))
    {
        if (!(status = readFloat(args, "-br", c.brushRadius, "brushRadius flag parsing failed.", "-brushRadius", 0.0f)))
            return status;
        MToolsInfo::setDirtyFlag(c);
    }
    if (args.isFlagSet("-bs"))
    {
        if (!(status = readFloat(args, "-bs", c.brushStrength, "brushStrength flag parsing failed.", "-brushStrength")))
            return status;
        MToolsInfo::setDirtyFlag(c);
    }
    if (args.isFlagSet("-bsf") &&
        !(status = readFloat(args, "-bsf", c.brushSoftness, "brushSoftness flag parsing failed.", "-brushSoftness")))
        return status;
    if (args.isFlagSet("-bsr") &&
        !(status = readFloat(args, "-bsr", c.brushRandomness, "brushRandomness flag parsing failed.",
                             "-brushRandomness")))
        return status;
    if (args.isFlagSet("-bma"))
    {
        int axis = 0;
        if (!(status = readWord(args, "-bma", {"X", "Y", "Z", "None"}, axis, "brushMirror flag parsing failed.",
                                "-brushMirrorAxis", "X, Y, Z or None")))
            return status;
        c.mirrorEnabled = axis < 3;
        c.brushMirrorAxis = static_cast<std::int16_t>(axis < 3 ? axis : 0);
    }
    if (args.isFlagSet("-sm"))
    {
        int style = 0;
        if (!(status = readWord(args, "-sm", {"World", "Screen"}, style, "sculptMirrorStyle flag parsing failed.",
                                "-sculptMirrorStyle", "World or Screen")))
            return status;
        c.sculptMirrorStyle = static_cast<zkQuorMayaGroomCtx::SculptMirrorStyle>(style);
    }
    if (args.isFlagSet("-osn") &&
        !(status = read(args, "-osn", c.obeySurfaceNormal, "obeySurfaceNormal flag parsing failed.")))
        return status;
    if (args.isFlagSet("-dsc") &&
        !(status = read(args, "-dsc", c.disableSurfaceCollision, "disableSurfaceCollision flag parsing failed.")))
        return status;
    if (args.isFlagSet("-sd") &&
        !(status = readFloat(args, "-sd", c.scatterDensity, "scatterDensity flag parsing failed.", "-scatterDensity")))
        return status;
    if (args.isFlagSet("-pvl") &&
        !(status = readFloat(args, "-pvl", c.paintValue, "paintValue flag parsing failed.", "-paintValue")))
        return status;
    if (args.isFlagSet("-bts") &&
        !(status = readFloat(args, "-bts", c.brushTipStrength, "brushTipStrength flag parsing failed.",
                             "-brushTipStrength")))
        return status;
    if (args.isFlagSet("-bbs") &&
        !(status = readFloat(args, "-bbs", c.brushBaseStrength, "brushBaseStrength flag parsing failed.",
                             "-brushBaseStrength")))
        return status;
    if (args.isFlagSet("-tuw") &&
        !(status = readFloat(args, "-tuw", c.tangentUWeight, "tangentUWeight flag parsing failed.", "-tangentUWeight")))
        return status;
    if (args.isFlagSet("-tvw") &&
        !(status = readFloat(args, "-tvw", c.tangentVWeight, "tangentVWeight flag parsing failed.", "-tangentVWeight")))
        return status;
    if (args.isFlagSet("-upd"))
    {
        int frequency = 0;
        if (!(status = readWord(args, "-upd", {"Always", "On Release"}, frequency,
                                "updateFrequency flag parsing failed.", "-updateFrequency", "Always or On Release")))
            return status;
        c.updateFrequency = static_cast<zkQuorMayaGroomCtx::UpdateFrequency>(frequency);
    }
    if (args.isFlagSet("-bfo"))
    {
        MString text;
        if (!(status = read(args, "-bfo", text, "brushFalloffCurve flag parsing failed.")))
            return status;
        if (!isFalloffRamp(text.str()))
            return refuse("-brushFalloffCurve", "\"" + text.str() + "\"",
                          "triples of value, position and interpolation (a whole number from 0 to 4), all separated "
                          "by commas, such as \"0.2,0,2,1,1,2\"");
        c.brushFalloffCurve = text;
    }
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
        setResult(MString(c.sculptMirrorStyle == zkQuorMayaGroomCtx::SculptMirrorStyle::Screen ? "Screen" : "World"));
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
    {
        bool const onRelease = c.updateFrequency == zkQuorMayaGroomCtx::UpdateFrequency::OnRelease;
        setResult(MString(onRelease ? "On Release" : "Always"));
    }
    if (args.isFlagSet("-bfo"))
        setResult(c.brushFalloffCurve);
    return MStatus::kSuccess;
}
