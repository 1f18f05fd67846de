/*
 * Exposes the groom tool's settings and actions as flags of a Maya context command. makeObj
 * creates the tool and keeps a pointer to it, through which the edit and query methods reach it
 * later. Edits run the actions first and then take in the settings one by one through the read
 * helpers; queries return the same fields in the same words and units. Flags are looked up by
 * their short names, so the table, the edit and the query have to be changed together.
 */
#include "zkQuorMayaGroomCtxCommand.h"

#include <algorithm>
#include <cmath>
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

// One row of the syntax table. The argument type must suit the variable that doEditFlags reads the
// flag into: kDouble goes through a double in readFloat, kUnsigned into an unsigned int, kString
// into an MString.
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
// cannot be read prints the flag's parsing message and stops the edit.
template <typename T> MStatus read(MArgParser const& parser, char const* flag, T& value, char const* message)
{
    // Index 0 is the flag's first argument, and each setting here takes just one. The type of
    // value picks the overload of getFlagArgument.
    MStatus const status = parser.getFlagArgument(flag, 0, value);
    if (!status)
        status.perror(message);
    return status;
}

// A float setting: any finite number, raised to minimum when one is given.
// A number that is no number (nan, inf) would spread through every strand a
// stroke touches, so it is refused and the edit stops.
MStatus readFloat(MArgParser const& parser, char const* flag, float& value, char const* message,
                  char const* longName, std::optional<float> minimum = std::nullopt)
{
    // Read into a local, so that the caller's setting keeps its old value if parsing fails or the
    // number is refused.
    double number = 0.0;
    MStatus const status = read(parser, flag, number, message);
    if (!status)
        return status;
    if (!std::isfinite(number))
    {
        MStatus const refused(MStatus::kInvalidParameter);
        refused.perror((std::string(longName) + ": " + ZK::String::to_string(number) +
                        " is not accepted; it takes a finite number")
                           .c_str());
        return refused;
    }
    // The limit is applied before narrowing to float. With a minimum of 0, an argument of -2 is
    // stored as 0; without one it stays -2.
    value = static_cast<float>(minimum ? std::max(number, static_cast<double>(*minimum)) : number);
    return status;
}

// A text setting: the index of the word it matches exactly (case
// included); any other text selects the fallback.
MStatus readWord(MArgParser const& parser, char const* flag, std::initializer_list<char const*> words, int& index,
                 int fallback, char const* message)
{
    MString text;
    MStatus const status = read(parser, flag, text, message);
    if (!status)
        return status;
    // Set once the text has been read, so a failed read leaves the caller's index as it was. With
    // the words X, Y, Z and fallback 3, "Y" gives 1, while "y" gives 3.
    index = fallback;
    int i = 0;
    for (char const* word : words)
    {
        if (text == word)
        {
            index = i;
            break;
        }
        ++i;
    }
    return status;
}

} // namespace

zkQuorMayaGroomCtxCommand::~zkQuorMayaGroomCtxCommand() = default;

// The factory function that Maya calls to obtain a command object, which then belongs to Maya.
void* zkQuorMayaGroomCtxCommand::creator()
{
    return new zkQuorMayaGroomCtxCommand;
}

// Hands a new tool to Maya and remembers it, so that later edit and query calls on this command
// reach the same tool.
MPxContext* zkQuorMayaGroomCtxCommand::makeObj()
{
    context = new zkQuorMayaGroomCtx;
    return context;
}

// Registers the table's rows in order and stops at the first one that Maya refuses, passing its
// status on.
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
    // Without a tool there is nothing to edit, and this counts as success.
    if (!context)
        return MStatus::kSuccess;
    zkQuorMayaGroomCtx& c = *context;
    MArgParser const args = parser();
    // Resolved once for the whole call; it is null when no groom is selected or its node has been
    // deleted, and the actions are then skipped.
    zkQuorMayaGroom* groom = c.groom;

    // Actions first: they use the settings the context had before this call.
    if (args.isFlagSet("-u") && groom)
        groom->undoEvent();
    if (args.isFlagSet("-r") && groom)
        groom->redoEvent();
    // Needs no test for a groom here, because fill makes that test itself.
    if (args.isFlagSet("-fl"))
        c.fill();
    if (args.isFlagSet("-ds") && groom)
    {
        groom->clearSelected();
        // Selection changes alter what the viewport shows, so a redraw is requested explicitly.
        groom->signalDirtyToViewport();
    }
    if (args.isFlagSet("-inv") && groom)
    {
        groom->invertSelected();
        groom->signalDirtyToViewport();
    }
    if (args.isFlagSet("-mr") && groom)
    {
        // Uses the stored axis even while brush mirroring is off, and that axis is X after
        // mirroring was switched off by -bma. If -bma comes in the same call, the strands are
        // still mirrored on the old axis.
        groom->mirror(c.brushMirrorAxis);
        groom->signalDirtyToViewport();
    }

    // The settings are applied one after another, and the first failure returns at once. Those
    // already applied stay changed, and those further down are not read.
    MStatus status;
    if (args.isFlagSet("-bm"))
    {
        // A mode outside the four brush families is kept: its strokes are skipped.
        unsigned int mode = 0;
        if (!(status = read(args, "-bm", mode, "brushMode flag parsing failed.")))
            return status;
        c.brushMode = static_cast<zkQuorBrushEvent::BrushMode>(static_cast<std::int32_t>(mode));
    }
    if (args.isFlagSet("-tm"))
    {
        unsigned int mode = 0;
        if (!(status = read(args, "-tm", mode, "toolMode flag parsing failed.")))
            return status;
        // Stored without a range check. Its meaning depends on the brush mode, and changing the
        // mode does not reset it.
        c.toolMode = static_cast<std::int32_t>(mode);
    }
    if (args.isFlagSet("-br"))
    {
        // The radius is the one number here with a lower limit: a negative argument becomes 0.
        if (!(status = readFloat(args, "-br", c.brushRadius, "brushRadius flag parsing failed.", "-brushRadius", 0.0f)))
            return status;
        MToolsInfo::setDirtyFlag(c);
    }
    if (args.isFlagSet("-bs"))
    {
        // No minimum, because a negative strength is meaningful: -1 strokes like a strength of 1
        // with Shift held.
        if (!(status = readFloat(args, "-bs", c.brushStrength, "brushStrength flag parsing failed.", "-brushStrength")))
            return status;
        MToolsInfo::setDirtyFlag(c);
    }
    // The flag test comes first in the condition, so the argument is read only when the flag was
    // given. The other settings of this form work the same way.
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
        // Index 3, one past the last axis, stands for no mirroring. "Z" gives 2 and turns
        // mirroring on; "None", like any other unknown word, gives 3, which turns it off and
        // stores axis 0.
        if (!(status = readWord(args, "-bma", {"X", "Y", "Z"}, axis, 3, "brushMirror flag parsing failed.")))
            return status;
        c.mirrorEnabled = axis < 3;
        c.brushMirrorAxis = static_cast<std::int16_t>(axis < 3 ? axis : 0);
    }
    if (args.isFlagSet("-sm"))
    {
        int style = 0;
        if (!(status = readWord(args, "-sm", {"World", "Screen"}, style, 0, "sculptMirrorStyle flag parsing failed.")))
            return status;
        // The index is cast straight to the enum, so the words must stay in the order of its
        // values: World is 0, Screen is 1.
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
        // The second word contains a space and has to match exactly; "OnRelease" would select
        // Always.
        if (!(status = readWord(args, "-upd", {"Always", "On Release"}, frequency, 0,
                                "updateFrequency flag parsing failed.")))
            return status;
        c.updateFrequency = static_cast<zkQuorMayaGroomCtx::UpdateFrequency>(frequency);
    }
    if (args.isFlagSet("-bfo"))
    {
        MString text;
        if (!(status = read(args, "-bfo", text, "brushFalloffCurve flag parsing failed.")))
            return status;
        // Kept as given: the ramp is read from it when a stroke starts.
        c.brushFalloffCurve = text;
    }
    return MStatus::kSuccess;
}

// Reads the tool without changing it. The action flags have no value and get no answer here.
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
    // Floats are widened to double for the result, so a stored 0.1 reads back as about
    // 0.1000000015.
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
        // While mirroring is off the answer is "None" rather than the stored axis. Passing "None"
        // back to -bma switches mirroring off again, so the answer can be saved and restored.
        setResult(MString(c.mirrorEnabled ? axes[std::clamp(static_cast<int>(c.brushMirrorAxis), 0, 2)] : "None"));
    }
    // The words must match those that doEditFlags accepts, otherwise a queried style passed back
    // would fall to World.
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
        // Spelled as the edit expects it, with the space, so that a saved setting can be restored.
        setResult(MString(onRelease ? "On Release" : "Always"));
    }
    // Returns the text as it was set, including any incomplete triple or out-of-range kind that
    // getBrushFalloffCurve drops or clamps when it builds the ramp.
    if (args.isFlagSet("-bfo"))
        setResult(c.brushFalloffCurve);
    return MStatus::kSuccess;
}
