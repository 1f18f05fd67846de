/*
 * Declares the flags of a Maya command, sends a call to at most one action, and holds the rules
 * for reading arguments and finding nodes. A call enters at doIt, which parses the arguments
 * against newSyntax, takes the named or selected nodes as targets and walks dispatchTable until it
 * meets a flag that was given. Frame-by-frame work goes through frameOptions, which turns the
 * range and sample flags into a FrameRange and a list of offsets around a frame. The helpers log
 * their own errors and report refusal through a false, null or empty result, so a caller needs
 * only to stop.
 */
#include "zkQuorCommand.h"

#include <cmath>

#include <maya/M3dView.h>
#include <maya/MArgDatabase.h>
#include <maya/MDagPath.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MSelectionList.h>
#include <maya/MStringArray.h>
#include <maya/MTime.h>

#include "foundation/zkFramePattern.h"
#include "foundation/zkValueChecks.h"
#include "foundation/zkString.h"
#include "foundation/zkUtils.h"
#include "zkQuorMaya.h"
#include "zkQuorMayaUtils.h"

namespace flags = zkQuorCommandFlags;

namespace
{

// What an action does when no node is named and none is selected.
enum class WhenEmpty
{
    LogError,   // logs the action's "nothing to do" error and succeeds
    Nothing,    // succeeds at once
    Ignored     // runs anyway
};

// Builds the message for an action's empty target list: "saveGroom" gives "zkQuorCommand -
// saveGroom: No nodes specified ...". The table stores the result, so it is built once and not per
// call.
std::string nothingToDo(char const* action)
{
    return std::string("zkQuorCommand - ") + action +
           ": No nodes specified on the command line and/or selected - nothing to do!";
}

} // namespace

// One row of the dispatch table: the flag that selects an action, the member function to run, and
// what to do when there are no targets.
struct zkQuorCommand::Dispatch
{
    // Not owned: the table lives until the process ends, so this must point to text that lives as
    // long.
    char const* flag;
    Action action;
    WhenEmpty whenEmpty;
    // Read only for LogError rows, which is why the Nothing and Ignored rows leave it empty.
    std::string emptyMessage;
};

zkQuorCommand::~zkQuorCommand() = default;

void* zkQuorCommand::creator()
{
    // Maya calls this for a new command object and takes ownership of it.
    return new zkQuorCommand;
}

// Describes the command line that doIt parses. A flag with no type after it is a plain switch; the
// others take their arguments in the order listed, and that position is the index later passed to
// getFlagArgument.
MSyntax zkQuorCommand::newSyntax()
{
    MSyntax syntax;
    syntax.addFlag("-hsh", flags::currentHash);
    syntax.addFlag("-gmo", flags::generateMayaObjects);
    syntax.addFlag("-oe", flags::objExport, MSyntax::kDouble, MSyntax::kString, MSyntax::kBoolean,
                   MSyntax::kBoolean);
    syntax.addFlag("-w", flags::writeCache, MSyntax::kString);
    // Index 0 is the first frame and index 1 the last, as frameOptions reads them.
    syntax.addFlag("-r", flags::range, MSyntax::kLong, MSyntax::kLong);
    syntax.addFlag("-sm", flags::samples, MSyntax::kLong);
    // Declared as one string because the number of times varies; sampleOffsets splits it at
    // blanks.
    syntax.addFlag("-st", flags::sampleTimes, MSyntax::kString);
    syntax.addFlag("-uv", "-updateViewport", MSyntax::kBoolean);
    syntax.addFlag("-prv", "-generatePreview", MSyntax::kBoolean);
    syntax.addFlag("-sbb", flags::storeBoundingBox, MSyntax::kBoolean);
    syntax.addFlag("-p", flags::progress);
    syntax.addFlag("-wa", flags::writeAlembic, MSyntax::kString);
    syntax.addFlag("-fpf", flags::filePerFrame);
    syntax.addFlag("-cd", flags::alembicDensity, MSyntax::kDouble);
    syntax.addFlag("-cl", flags::alembicLength, MSyntax::kDouble);
    syntax.addFlag("-cw", flags::alembicWidth, MSyntax::kDouble);
    syntax.addFlag("-asu", flags::asUnrealAbc);
    syntax.addFlag("-eua", flags::exportUnrealAbc, MSyntax::kString);
    syntax.addFlag("-ft", flags::flushTextureCache);
    syntax.addFlag("-lt", flags::listTextures);
    syntax.addFlag("-fg", flags::flushGeometryCache);
    syntax.addFlag("-fdc", flags::flushDisplayCache);
    syntax.addFlag("-eg", flags::exportGroom, MSyntax::kString);
    syntax.addFlag("-it", flags::importTexture, MSyntax::kString);
    syntax.addFlag("-et", flags::exportTexture, MSyntax::kString, MSyntax::kString, MSyntax::kLong, MSyntax::kLong);
    syntax.addFlag("-rg", flags::uvrange, MSyntax::kDouble, MSyntax::kDouble, MSyntax::kDouble, MSyntax::kDouble);
    syntax.addFlag("-at", flags::attribute, MSyntax::kString, MSyntax::kDouble, MSyntax::kDouble);
    syntax.addFlag("-la", flags::listAttributes);
    syntax.addFlag("-aa", flags::addAttribute, MSyntax::kString);
    syntax.addFlag("-ra", flags::removeAttribute, MSyntax::kString);
    syntax.addFlag("-da", flags::duplicateAttribute, MSyntax::kString, MSyntax::kString);
    syntax.addFlag("-na", flags::renameAttribute, MSyntax::kString, MSyntax::kString);
    syntax.addFlag("-os", flags::objectSelection, MSyntax::kLong, MSyntax::kString, MSyntax::kString);
    syntax.addFlag("-sg", flags::saveGroom, MSyntax::kString);
    syntax.addFlag("-bkg", flags::saveGroomRestPose);
    syntax.addFlag("-sgr", flags::saveCurrentStrandShape);
    syntax.addFlag("-rmp", flags::resample);
    syntax.addFlag("-cnv", flags::convertToCurves);
    syntax.addFlag("-cfc", flags::convertFromCurves, MSyntax::kString);
    syntax.addFlag("-ing", flags::inputGeometry, MSyntax::kString);
    syntax.addFlag("-sss", flags::stepSize, MSyntax::kDouble);
    syntax.addFlag("-rel", flags::removeDuplicates, MSyntax::kDouble);
    syntax.addFlag("-sct", flags::strandCount);
    syntax.addFlag("-adc", flags::addSelectedCurvesToGroom);
    syntax.addFlag("-xfa", flags::transferAttribute, MSyntax::kString, MSyntax::kString);
    syntax.addFlag("-lg", flags::listGrooms);
    syntax.addFlag("-ss", flags::setStrands, MSyntax::kString, MSyntax::kString);
    syntax.addFlag("-srp", flags::saveGuidesRestPosition);
    syntax.addFlag("-rrp", flags::removeGuidesRestPosition);
    syntax.addFlag("-xgg", flags::xgenToGroom);
    // With no node on the command line, getObjects hands back the current selection instead, so
    // actions need not tell the two apart.
    syntax.useSelectionAsDefault(true);
    // The minimum of 0 lets an empty list through the parser; the WhenEmpty value of the chosen
    // row then decides what happens.
    syntax.setObjectType(MSyntax::kSelectionList, 0);
    return syntax;
}

// Row order is priority: doIt stops at the first row whose flag is set. Moving a row changes which
// action wins when two action flags are given together. Flags that only modify an action, such as
// the range or the samples, have no row.
std::vector<zkQuorCommand::Dispatch> const& zkQuorCommand::dispatchTable()
{
    std::string const generic = "zkQuorCommand: No nodes specified on the command line and/or selected - nothing to do!";
    // Built on the first call and shared by all command objects afterwards. The rows hold member
    // function pointers and no object, so doIt supplies its own instance.
    static std::vector<Dispatch> const table = {
        {flags::writeCache, &zkQuorCommand::writeCache, WhenEmpty::LogError, generic},
        {flags::writeAlembic, &zkQuorCommand::writeAlembic, WhenEmpty::LogError, generic},
        {flags::exportUnrealAbc, &zkQuorCommand::exportUnrealAbc, WhenEmpty::Nothing, {}},
        {flags::objExport, &zkQuorCommand::objExport, WhenEmpty::Nothing, {}},
        {flags::exportGroom, &zkQuorCommand::exportGroom, WhenEmpty::LogError, nothingToDo("exportGroom")},
        {flags::listGrooms, &zkQuorCommand::listGrooms, WhenEmpty::LogError, nothingToDo("listGrooms")},
        {flags::listAttributes, &zkQuorCommand::listAttributes, WhenEmpty::LogError, nothingToDo("listAttributes")},
        {flags::addAttribute, &zkQuorCommand::addAttribute, WhenEmpty::LogError, nothingToDo("addAttribute")},
        {flags::duplicateAttribute, &zkQuorCommand::duplicateAttribute, WhenEmpty::LogError,
         nothingToDo("duplicateAttribute")},
        {flags::renameAttribute, &zkQuorCommand::renameAttribute, WhenEmpty::LogError,
         nothingToDo("renameAttribute")},
        {flags::removeAttribute, &zkQuorCommand::removeAttribute, WhenEmpty::LogError,
         nothingToDo("removeAttribute")},
        {flags::setStrands, &zkQuorCommand::setStrands, WhenEmpty::LogError, nothingToDo("setStrands")},
        {flags::convertFromCurves, &zkQuorCommand::convertFromCurves, WhenEmpty::LogError,
         "zkQuorCommand -convertFromCurves: No nodes specified on the command line and/or selected - nothing to do!"},
        {flags::resample, &zkQuorCommand::resample, WhenEmpty::Nothing, {}},
        {flags::saveGroomRestPose, &zkQuorCommand::saveGroomRestPose, WhenEmpty::Nothing, {}},
        {flags::saveCurrentStrandShape, &zkQuorCommand::saveCurrentStrandShape, WhenEmpty::Nothing, {}},
        {flags::saveGroom, &zkQuorCommand::saveGroom, WhenEmpty::LogError, nothingToDo("saveGroom")},
        {flags::addSelectedCurvesToGroom, &zkQuorCommand::addSelectedCurvesToGroom, WhenEmpty::Nothing, {}},
        {flags::transferAttribute, &zkQuorCommand::transferAttribute, WhenEmpty::Nothing, {}},
        {flags::exportTexture, &zkQuorCommand::exportTexture, WhenEmpty::Nothing, {}},
        {flags::importTexture, &zkQuorCommand::importTexture, WhenEmpty::Nothing, {}},
        {flags::convertToCurves, &zkQuorCommand::convertToCurves, WhenEmpty::Nothing, {}},
        {flags::removeDuplicates, &zkQuorCommand::removeDuplicates, WhenEmpty::Nothing, {}},
        {flags::strandCount, &zkQuorCommand::strandCount, WhenEmpty::Nothing, {}},
        {flags::objectSelection, &zkQuorCommand::objectSelection, WhenEmpty::Ignored, {}},
        {flags::saveGuidesRestPosition, &zkQuorCommand::saveGuidesRestPosition, WhenEmpty::LogError,
         nothingToDo("saveGuidesRestPosition")},
        {flags::removeGuidesRestPosition, &zkQuorCommand::removeGuidesRestPosition, WhenEmpty::LogError,
         nothingToDo("removeGuidesRestPosition")},
        {flags::flushTextureCache, &zkQuorCommand::flushTextureCache, WhenEmpty::Nothing, {}},
        {flags::listTextures, &zkQuorCommand::listTextures, WhenEmpty::Nothing, {}},
        {flags::generateMayaObjects, &zkQuorCommand::generateMayaObjects, WhenEmpty::Nothing, {}},
        {flags::xgenToGroom, &zkQuorCommand::xgenToGroom, WhenEmpty::Nothing, {}},
        {flags::flushGeometryCache, &zkQuorCommand::flushGeometryCache, WhenEmpty::Ignored, {}},
        {flags::flushDisplayCache, &zkQuorCommand::flushDisplayCache, WhenEmpty::Nothing, {}},
        {flags::currentHash, &zkQuorCommand::currentHash, WhenEmpty::Nothing, {}},
    };
    return table;
}

// Runs the action of the first table row whose flag was given. With both writeCache and
// exportGroom set, only writeCache runs, since its row comes first.
MStatus zkQuorCommand::doIt(MArgList const& args)
{
    MStatus status;
    MArgDatabase const arguments(syntax(), args, &status);
    // The host has shown what is wrong with the command line.
    if (!status)
        return status;
    MSelectionList targets;
    status = arguments.getObjects(targets);
    if (!status)
        return status;
    for (Dispatch const& entry : dispatchTable())
    {
        if (!arguments.isFlagSet(entry.flag))
            continue;
        // Ignored rows skip this test, so their actions must cope with an empty list; the other
        // actions can count on at least one target, though not on its type.
        if (targets.length() == 0 && entry.whenEmpty != WhenEmpty::Ignored)
        {
            if (entry.whenEmpty == WhenEmpty::LogError)
                ZK::QuorMayaUtils::logError(entry.emptyMessage);
            // An empty target list counts as success even after the error was logged, so the
            // status alone does not tell a caller that nothing was done.
            return MStatus::kSuccess;
        }
        return (this->*entry.action)(arguments, targets);
    }
    // No action flag was given: modifier flags alone do nothing and are not an error.
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------------------
// Shared rules

std::vector<double> zkQuorCommand::sampleOffsets(MArgDatabase const& arguments, bool singlePrecision,
                                                 char const** source, std::string* refused)
{
    // Names the flag the offsets came from, for the caller's error text. It is set to sampleTimes
    // first and changed to samples further down, once explicit times are ruled out. Both source
    // and refused may be null.
    if (source)
        *source = flags::sampleTimes;
    std::vector<double> offsets;
    if (arguments.isFlagSet(flags::sampleTimes))
    {
        MString text;
        arguments.getFlagArgument(flags::sampleTimes, 0, text);
        MStringArray pieces;
        text.split(' ', pieces);
        // Starts false when the split yields no pieces, so a text without any times is refused
        // like a malformed one.
        bool everyPiece = pieces.length() > 0;
        for (unsigned int i = 0; i < pieces.length(); ++i)
        {
            if (pieces[i].isDouble())
                offsets.push_back(pieces[i].asDouble());
            else
            {
                // The loop goes on after a bad piece so that one call reports all of them.
                everyPiece = false;
                ZK::QuorMayaUtils::logMessage("zkQuorCommand: The sample time at index " + std::to_string(i) +
                                              " does not appear to be a valid numerical represetation of a sample "
                                              "time.");
            }
        }
        if (!everyPiece)
        {
            // One bad piece discards the whole list: "-0.25 x 0.25" logs index 1 and returns
            // nothing, instead of quietly sampling at two times.
            offsets.clear();
            if (refused)
                *refused = std::string(flags::sampleTimes) + " \"" + text.str() +
                           "\" is not a list of sample times - give numbers separated by blanks, such as "
                           "\"-0.25 0 0.25\".";
        }
        // Explicit times win over a sample count; when both flags are given, the count is never
        // read.
        return offsets;
    }
    if (source)
        *source = flags::samples;
    // Three samples apply when no count is given, which yields -0.5, 0 and 0.5.
    int count = 3;
    if (arguments.isFlagSet(flags::samples))
        arguments.getFlagArgument(flags::samples, 0, count);
    // Odd counts put a sample on the frame itself; none asked for stays none.
    if (count != 0 && count % 2 == 0)
        ++count;
    // The count decides how many offsets are made: refused by its size first.
    std::string const tooMany = ZK::Check::motionSampleCount(count);
    if (!tooMany.empty())
    {
        if (refused)
            *refused = std::string(flags::samples) + ": " + tooMany;
        return offsets;
    }
    // Handled apart because the spacing below divides by count - 1, which would be zero here.
    if (count == 1)
        offsets.push_back(0.0);
    // Spreads the samples evenly from -0.5 to 0.5, both ends included. A request for 4 has become
    // 5 by now and gives -0.5, -0.25, 0, 0.25, 0.5. The test on count leaves the list empty for 0
    // and for negative counts.
    for (int i = 0; count >= 3 && i < count; ++i)
    {
        // The arithmetic itself is done in float here, not just the result. Where the fraction is
        // not exact in binary, such as 1/10 with 11 samples, the two branches can differ in the
        // low digits, so swapping them can change the values written.
        if (singlePrecision)
            offsets.push_back(static_cast<double>(static_cast<float>(i) / static_cast<float>(count - 1) - 0.5f));
        else
            offsets.push_back(static_cast<double>(i) / static_cast<double>(count - 1) - 0.5);
    }
    return offsets;
}

// Converts one second into the current UI time unit: with film as the unit the result is 24.
double zkQuorCommand::framesPerSecond()
{
    MTime::Unit const unit = MTime::uiUnit();
    if (unit == MTime::kInvalid)
        return 24.0;
    float const fps = static_cast<float>(MTime(1.0, MTime::kSeconds).as(unit));
    // The comparison is also false for a NaN, so the result is always above zero and can be used
    // as a divisor.
    return fps > 0.0f ? static_cast<double>(fps) : 24.0;
}

// Makes a namespaced node name usable in a file name: "ns:hairShape" becomes "ns_hairShape". Only
// colons are replaced; other characters, including the bar of a DAG path, stay.
std::string zkQuorCommand::fileNameOfNode(MString const& name)
{
    std::string text = name.str();
    for (char& c : text)
        if (c == ':')
            c = '_';
    return text;
}

bool zkQuorCommand::folderOfFileExists(std::string const& path)
{
    // A bare file name such as "hair.abc" gives false without a look at the disk. Only the forward
    // slash counts as a separator.
    return path.find('/') != std::string::npos && ZK::DirectoryExists(path);
}

// Collects the zkQuorMaya nodes of a list in list order, silently leaving out everything else; use
// exportedNodes where the user should hear about wrong items. Duplicates are kept: a transform and
// its own shape, both listed, give the same pointer twice. The nodes belong to Maya and must not
// be deleted.
std::vector<zkQuorMaya*> zkQuorCommand::shapeNodes(MSelectionList const& list)
{
    std::vector<zkQuorMaya*> nodes;
    for (unsigned int i = 0; i < list.length(); ++i)
    {
        MDagPath path;
        // Plain dependency nodes have no DAG path and are passed over.
        if (list.getDagPath(i, path) != MStatus::kSuccess)
            continue;
        // Users mostly select the transform, while the type test below matches only the shape
        // under it.
        path.extendToShape();
        MFnDependencyNode const node(path.node());
        // Tests the type id before userNode is cast, so nodes of other types never reach the cast.
        if (node.typeId() != zkQuorMaya::id)
            continue;
        if (auto* shape = dynamic_cast<zkQuorMaya*>(node.userNode()))
            nodes.push_back(shape);
    }
    return nodes;
}

// Reads and checks the options shared by frame-by-frame writing. On false the reason has been
// logged and options may be partly filled, so the caller must not use it.
bool zkQuorCommand::frameOptions(MArgDatabase const& arguments, bool singlePrecision, FrameOptions& options)
{
    int first = 0;
    int last = 0;
    // The chain stops at the first failure, so a missing flag and an unreadable argument both end
    // in the same message.
    if (!arguments.isFlagSet(flags::range) || !arguments.getFlagArgument(flags::range, 0, first) ||
        !arguments.getFlagArgument(flags::range, 1, last))
    {
        ZK::QuorMayaUtils::logError(
            "zkQuorCommand: Frame range not specified - please us the range flag to specify the frame range.");
        return false;
    }
    options.range = FrameRange(first, last);
    // A reversed range such as 10 to 1 counts as 0 frames and is refused, not swapped. Equal ends
    // are one frame and pass.
    if (options.range.count() == 0)
    {
        ZK::QuorMayaUtils::logError("zkQuorCommand: The frame range " + std::to_string(first) + " to " +
                                    std::to_string(last) +
                                    " holds no frame - give the first frame first, then the last.");
        return false;
    }
    char const* source = flags::samples;
    std::string unusable;
    options.offsets = sampleOffsets(arguments, singlePrecision, &source, &unusable);
    if (!unusable.empty())
    {
        ZK::QuorMayaUtils::logError("zkQuorCommand: " + unusable);
        return false;
    }
    // Every frame is written at its sample times: without one there is nothing to write.
    if (options.offsets.empty())
    {
        ZK::QuorMayaUtils::logError("zkQuorCommand: No sample times - give -samples a value of at least 1 or "
                                    "-sampleTimes at least one number.");
        return false;
    }
    // The offsets become the times of each frame's motion block: every reader
    // of the file takes them only finite, increasing and as many as a
    // renderer takes.
    std::vector<float> const times(options.offsets.begin(), options.offsets.end());
    // The check runs on the times after narrowing to float, because distinct doubles can meet
    // there: 0.1 and 0.1000000001 become the same float and so no longer increase.
    std::string const refused = ZK::Check::motionSampleTimes(times);
    if (!refused.empty())
    {
        ZK::QuorMayaUtils::logError(std::string("zkQuorCommand: ") + source + ": " + refused);
        return false;
    }
    options.progress = arguments.isFlagSet(flags::progress);
    options.updateViewport = boolFlag(arguments, flags::updateViewport);
    return true;
}

// Writes the file name of one frame into fileName and returns whether that worked. The reason for
// a failure is dropped, so run patternNamesFrames first: it is the one that logs an unreadable
// pattern.
bool zkQuorCommand::frameFileName(std::string const& pattern, int frame, std::string& fileName)
{
    std::string refused;
    return ZK::formatFramePattern(pattern, frame, fileName, refused);
}

// Meant to run before the first frame is written. A pattern without a frame number is accepted
// only for a single frame: "hair.abc" passes for 5 to 5 and is refused for 1 to 10.
bool zkQuorCommand::patternNamesFrames(std::string const& pattern, FrameRange const& range)
{
    ZK::FramePattern const reader(pattern);
    if (!reader.valid())
    {
        ZK::QuorMayaUtils::logError("zkQuorCommand: " + reader.error());
        return false;
    }
    if (range.count() > 1 && !reader.hasFrame())
    {
        ZK::QuorMayaUtils::logError("zkQuorCommand: " + pattern +
                                    " names no frame (such as %04d): every frame would overwrite the same file");
        return false;
    }
    return true;
}

// Reads an optional factor. An absent flag is a success with set false and value untouched, so the
// caller's default stands. A refused number returns false with set true, again leaving value as it
// was.
bool zkQuorCommand::factorArgument(MArgDatabase const& arguments, char const* flag, unsigned int index,
                                   double& value, bool& set)
{
    set = arguments.isFlagSet(flag);
    if (!set)
        return true;
    double given = 0.0;
    arguments.getFlagArgument(flag, index, given);
    // The finite test is needed besides the comparison: NaN <= 0.0 is false, so a NaN would
    // otherwise pass, as would infinity.
    if (!std::isfinite(given) || given <= 0.0)
    {
        ZK::QuorMayaUtils::logError(std::string("zkQuorCommand: ") + flag + " takes a factor above 0, not " +
                                    ZK::String::to_string(given));
        return false;
    }
    value = given;
    return true;
}

// Looks up one list entry and returns its zkQuorMaya node, or null after logging an error that
// names the item and the flag.
zkQuorMaya* zkQuorCommand::exportedNode(MSelectionList const& list, unsigned int index, char const* flag)
{
    // Wrapping the item in a list of its own lets shapeNodes apply the same transform-to-shape
    // rule here, and its result then holds one node at most.
    MSelectionList one;
    MObject item;
    list.getDependNode(index, item);
    one.add(item);
    std::vector<zkQuorMaya*> const shape = shapeNodes(one);
    if (!shape.empty())
        return shape.front();
    logNotAShapeNode(item, flag);
    return nullptr;
}

void zkQuorCommand::logNotAShapeNode(MObject const& item, char const* flag)
{
    ZK::QuorMayaUtils::logError(std::string("zkQuorCommand ") + flag + ": " + MFnDependencyNode(item).name().str() +
                                " is not a zkQuorMaya node");
}

// Wrong items are logged one by one and skipped, so the good ones still go ahead. If none is left,
// or the list was empty, a closing error is added and the result is empty.
std::vector<zkQuorMaya*> zkQuorCommand::exportedNodes(MSelectionList const& list, char const* flag)
{
    std::vector<zkQuorMaya*> nodes;
    for (unsigned int i = 0; i < list.length(); ++i)
        if (zkQuorMaya* node = exportedNode(list, i, flag))
            nodes.push_back(node);
    if (nodes.empty())
        logNothingExported(flag);
    return nodes;
}

void zkQuorCommand::logNothingExported(char const* flag)
{
    ZK::QuorMayaUtils::logError(std::string("zkQuorCommand ") + flag +
                                ": none of the nodes given is a zkQuorMaya node - nothing was written");
}

// True only when the flag was given, its argument could be read and that argument is true; an
// absent flag and an explicit false look the same to the caller.
bool zkQuorCommand::boolFlag(MArgDatabase const& arguments, char const* flag)
{
    bool value = false;
    return arguments.isFlagSet(flag) && arguments.getFlagArgument(flag, 0, value) && value;
}

// Both ends count: 1 to 10 holds 10 frames, 5 to 5 holds one, and a reversed range holds none.
std::int64_t zkQuorCommand::FrameRange::count() const
{
    // Widening before the subtraction keeps a range across the full int span from overflowing.
    return m_last < m_first ? 0 : static_cast<std::int64_t>(m_last) - m_first + 1;
}

// Maps a zero-based index to its frame number: in 101 to 110, index 2 is frame 103. The index is
// not checked and must lie from 0 to count() - 1, which also keeps the result within int.
int zkQuorCommand::FrameRange::frame(std::int64_t index) const
{
    return static_cast<int>(m_first + index);
}

// The index is zero-based but shown from one: index 2 of 101 to 110 reads "Caching frame 103 (3 of
// 10)".
std::string zkQuorCommand::FrameRange::cachingText(std::int64_t index) const
{
    return "Caching frame " + std::to_string(frame(index)) + " (" + std::to_string(index + 1) + " of " +
           std::to_string(count()) + ")";
}

// Measures progress from the first frame to the last, so index 0 is 0% and the last index 100%.
std::string zkQuorCommand::FrameRange::percentDoneText(std::int64_t index) const
{
    // A one-frame range would divide zero by zero: its one frame is all of it.
    std::int64_t const steps = count() - 1;
    // The cast cuts the fraction off: in a range of 4 frames, index 1 gives 1/3 and shows as 33.
    int const percent =
        steps <= 0 ? 100 : static_cast<int>(static_cast<float>(index) / static_cast<float>(steps) * 100.0f);
    return std::to_string(percent) + "% done\n";
}
