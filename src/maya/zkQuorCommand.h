// The plug-in's main scripting command "zkQuorCommand": writes geometry
// caches over frame ranges, exports Alembic (also in the Unreal groom
// layout), OBJ and textures, imports textures into grooms, flushes caches,
// lists textures, hashes graphs, turns results into host objects and runs the
// groom utilities. One action per call: the first action flag set, in the
// command's fixed order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <maya/MArgList.h>
#include <maya/MPxCommand.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MSyntax.h>

class MArgDatabase;
class MObject;
class MSelectionList;
class zkQuorMaya;

class zkQuorCommand : public MPxCommand
{
public:
    ~zkQuorCommand() override;
    MStatus doIt(MArgList const& args) override;

    static void* creator();
    static MSyntax newSyntax();

    // Rules several actions share.

    // Offsets of the samples of a frame, in frames: the numbers of
    // -sampleTimes, else n = -samples (3 when absent, an even n raised by
    // one) evenly spread over [-0.5, 0.5] (n = 1: {0}; n < 1: none).
    // `source`, when given, receives the flag the offsets came from. A
    // -sampleTimes list with a piece that is no number (or none at all), or a
    // -samples count above what a motion block takes, makes no offsets: the
    // reason goes to `refused`, when given. A -sampleTimes holding no number
    // or a piece that is none gives no offsets at all (each such piece is
    // logged), so that a request is never written at other times than it
    // asked for.
    static std::vector<double> sampleOffsets(MArgDatabase const& arguments, bool singlePrecision,
                                             char const** source = nullptr, std::string* refused = nullptr);
    // Frames per second of the host's time unit; 24 when it has none.
    static double framesPerSecond();
    // A node's name as it goes into file and group names: ":" becomes "_".
    static std::string fileNameOfNode(MString const& name);
    // Whether the folder a file name points into exists; a bare file name
    // has none.
    static bool folderOfFileExists(std::string const& path);
    // The frames of -range, first to last inclusive, walked by index: counted
    // in 64 bits, so that a range reaching either end of int neither wraps
    // nor miscounts.
    class FrameRange
    {
    public:
        FrameRange() = default;
        FrameRange(int first, int last) : m_first(first), m_last(last) {}
        int first() const { return m_first; }
        int last() const { return m_last; }
        // Frames in the range; 0 when last comes before first.
        std::int64_t count() const;
        // The frame at index (0 to count - 1).
        int frame(std::int64_t index) const;
        // "Caching frame f (i of n)" for the frame at index.
        std::string cachingText(std::int64_t index) const;
        // The share of the range done before the frame at index (100 for a
        // one-frame range), "% done" and a line end.
        std::string percentDoneText(std::int64_t index) const;

    private:
        int m_first = 0;
        int m_last = 0;
    };
    // What -writeCache and -writeAlembic share: the frame range, the sample
    // offsets, -progress and -updateViewport.
    struct FrameOptions
    {
        FrameRange range;
        std::vector<double> offsets;
        bool progress = false;
        bool updateViewport = false;
    };
    // False, with the logged error, without -range, with a range whose last
    // frame comes before its first, or without any sample offset: each would
    // write nothing; also with offsets no reader takes (not finite, not
    // increasing, more than a motion block holds).
    static bool frameOptions(MArgDatabase const& arguments, bool singlePrecision, FrameOptions& options);
    // The file name of a frame: the frame formatted into the pattern. False
    // when the pattern does not take it.
    static bool frameFileName(std::string const& pattern, int frame, std::string& fileName);
    // False, with the logged error, when the frame-pattern reader refuses the
    // pattern, or when a range of several frames would write every frame to
    // one file: the pattern names no frame. Checked before anything is written.
    static bool patternNamesFrames(std::string const& pattern, FrameRange const& range);
    // A factor of an export (density, length, width): the flag's argument at
    // index when it is a finite number above 0. A factor of 0 cannot be
    // handed to a graph (a zero global counts as unset and reads as 1), so
    // it is refused with the flag's name, as negative and non-finite ones.
    // set tells whether the flag was given.
    static bool factorArgument(MArgDatabase const& arguments, char const* flag, unsigned int index, double& value,
                               bool& set);
    // The argument of a flag of one bool; false when the flag is not set.
    static bool boolFlag(MArgDatabase const& arguments, char const* flag);
    // The shape nodes among the list's items, each item extended to its
    // shape, in list order (a node given twice appears twice).
    static std::vector<zkQuorMaya*> shapeNodes(MSelectionList const& list);
    // The shape node an export writes for the list's item at index, as
    // shapeNodes finds it; an item that is no zkQuorMaya node is named in an
    // error line and gives null.
    static zkQuorMaya* exportedNode(MSelectionList const& list, unsigned int index, char const* flag);
    // The shape nodes an export writes, in list order; when there is none,
    // an error line says that nothing was written.
    static std::vector<zkQuorMaya*> exportedNodes(MSelectionList const& list, char const* flag);
    // The error line naming a target that is no zkQuorMaya node.
    static void logNotAShapeNode(MObject const& item, char const* flag);
    // The error line of an export that found no zkQuorMaya node to write.
    static void logNothingExported(char const* flag);

private:
    using Action = MStatus (zkQuorCommand::*)(MArgDatabase const& arguments, MSelectionList const& targets);
    struct Dispatch;
    static std::vector<Dispatch> const& dispatchTable();

    // Caches and exports.
    MStatus writeCache(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus writeAlembic(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus exportUnrealAbc(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus objExport(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus exportTexture(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus importTexture(MArgDatabase const& arguments, MSelectionList const& targets);

    // Caches, texture lists, hashes and host objects.
    MStatus flushTextureCache(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus flushDisplayCache(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus flushGeometryCache(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus listTextures(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus currentHash(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus generateMayaObjects(MArgDatabase const& arguments, MSelectionList const& targets);

    // Groom utilities.
    MStatus listGrooms(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus exportGroom(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus saveGroom(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus listAttributes(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus addAttribute(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus duplicateAttribute(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus renameAttribute(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus removeAttribute(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus transferAttribute(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus setStrands(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus convertFromCurves(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus addSelectedCurvesToGroom(MArgDatabase const& arguments, MSelectionList const& targets);
    // Appends one strand sampled from the curve to the groom's output strands.
    void addCurveToStrandSystem(MObject groomNode, MObject curveNode);
    MStatus resample(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus saveGroomRestPose(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus saveCurrentStrandShape(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus convertToCurves(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus removeDuplicates(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus strandCount(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus objectSelection(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus saveGuidesRestPosition(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus removeGuidesRestPosition(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus xgenToGroom(MArgDatabase const& arguments, MSelectionList const& targets);
};

// The command's flags by long name, as actions read them.
namespace zkQuorCommandFlags
{
constexpr char const* currentHash = "-currentHash";
constexpr char const* generateMayaObjects = "-generateMayaObjects";
constexpr char const* objExport = "-objExport";
constexpr char const* writeCache = "-writeCache";
constexpr char const* range = "-range";
constexpr char const* samples = "-samples";
constexpr char const* sampleTimes = "-sampleTimes";
constexpr char const* updateViewport = "updateViewport";
constexpr char const* generatePreview = "generatePreview";
constexpr char const* storeBoundingBox = "-storeBoundingBox";
constexpr char const* progress = "-progress";
constexpr char const* writeAlembic = "-writeAlembic";
constexpr char const* filePerFrame = "-filePerFrame";
constexpr char const* alembicDensity = "-alembicDensity";
constexpr char const* alembicLength = "-alembicLength";
constexpr char const* alembicWidth = "-alembicWidth";
constexpr char const* asUnrealAbc = "-asUnrealAbc";
constexpr char const* exportUnrealAbc = "-exportUnrealAbc";
constexpr char const* flushTextureCache = "-flushTextureCache";
constexpr char const* listTextures = "-listTextures";
constexpr char const* flushGeometryCache = "-flushGeometryCache";
constexpr char const* flushDisplayCache = "-flushDisplayCache";
constexpr char const* exportGroom = "-exportGroom";
constexpr char const* importTexture = "-importTexture";
constexpr char const* exportTexture = "-exportTexture";
constexpr char const* uvrange = "-uvrange";
constexpr char const* attribute = "-attribute";
constexpr char const* listAttributes = "-listAttributes";
constexpr char const* addAttribute = "-addAttribute";
constexpr char const* removeAttribute = "-removeAttribute";
constexpr char const* duplicateAttribute = "-duplicateAttribute";
constexpr char const* renameAttribute = "-renameAttribute";
constexpr char const* objectSelection = "-objectSelection";
constexpr char const* saveGroom = "-saveGroom";
constexpr char const* saveGroomRestPose = "-saveGroomRestPose";
constexpr char const* saveCurrentStrandShape = "-saveCurrentStrandShape";
constexpr char const* resample = "-resample";
constexpr char const* convertToCurves = "-convertToCurves";
constexpr char const* convertFromCurves = "-convertFromCurves";
constexpr char const* inputGeometry = "-inputGeometry";
constexpr char const* stepSize = "-stepSize";
constexpr char const* removeDuplicates = "-removeDuplicates";
constexpr char const* strandCount = "-strandCount";
constexpr char const* addSelectedCurvesToGroom = "-addSelectedCurvesToGroom";
constexpr char const* transferAttribute = "-transferAttribute";
constexpr char const* listGrooms = "-listGrooms";
constexpr char const* setStrands = "-setStrands";
constexpr char const* saveGuidesRestPosition = "-saveGuidesRestPosition";
constexpr char const* removeGuidesRestPosition = "-removeGuidesRestPosition";
constexpr char const* xgenToGroom = "-xgenToGroom";
} // namespace zkQuorCommandFlags
