// The plug-in's main scripting command "zkQuorCommand": writes geometry
// caches over frame ranges, exports Alembic (also in the Unreal groom
// layout), OBJ and textures, imports textures into grooms, flushes caches,
// lists textures, hashes graphs, turns results into host objects and runs the
// groom utilities. One action per call: the first action flag set, in the
// command's fixed order.
#pragma once

#include <string>
#include <vector>

#include <maya/MArgList.h>
#include <maya/MPxCommand.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MSyntax.h>

class MArgDatabase;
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

    // Offsets of the samples of a frame, in frames: the valid numbers of
    // -sampleTimes, else n = -samples (3 when absent, an even n raised by
    // one) evenly spread over [-0.5, 0.5] (n = 1: {0}; n < 1: none).
    static std::vector<double> sampleOffsets(MArgDatabase const& arguments, bool singlePrecision);
    // Frames per second of the host's time unit; 24 when it has none.
    static double framesPerSecond();
    // A node's name as it goes into file and group names: ":" becomes "_".
    static std::string fileNameOfNode(MString const& name);
    // Whether the folder a file name points into exists; a bare file name
    // has none.
    static bool folderOfFileExists(std::string const& path);
    // What -writeCache and -writeAlembic share: the frame range, the sample
    // offsets, -progress and -updateViewport.
    struct FrameOptions
    {
        int start = 0;
        int end = 0;
        std::vector<double> offsets;
        bool progress = false;
        bool updateViewport = false;
    };
    // False, with the logged error, without -range.
    static bool frameOptions(MArgDatabase const& arguments, bool singlePrecision, FrameOptions& options);
    // The argument of a flag of one bool; false when the flag is not set.
    static bool boolFlag(MArgDatabase const& arguments, char const* flag);
    // "Caching frame f (i of n)".
    static std::string cachingFrameText(int frame, int start, int end);
    // The progress line of a frame: the share of the range done before it
    // (100 for a one-frame range), "% done" and a line end.
    static std::string percentDoneText(int frame, int start, int end);
    // The shape nodes among the list's items, each item extended to its
    // shape, in list order (a node given twice appears twice).
    static std::vector<zkQuorMaya*> shapeNodes(MSelectionList const& list);

private:
    using Action = MStatus (zkQuorCommand::*)(MArgDatabase const& arguments, MSelectionList const& targets);
    struct Dispatch;
    static std::vector<Dispatch> const& dispatchTable();

    // Caches and exports.
    MStatus m_writeCache(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus m_writeAlembic(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus m_exportUnrealAbc(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus m_objExport(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus m_exportTexture(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus m_importTexture(MArgDatabase const& arguments, MSelectionList const& targets);

    // Caches, texture lists, hashes and host objects.
    MStatus m_flushTextureCache(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus m_flushDisplayCache(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus m_flushGeometryCache(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus m_listTextures(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus m_currentHash(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus m_generateMayaObjects(MArgDatabase const& arguments, MSelectionList const& targets);

    // Groom utilities.
    MStatus m_listGrooms(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus m_exportGroom(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus m_saveGroom(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus m_listAttributes(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus m_addAttribute(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus m_duplicateAttribute(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus m_renameAttribute(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus m_removeAttribute(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus m_transferAttribute(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus m_setStrands(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus m_convertFromCurves(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus m_addSelectedCurvesToGroom(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus m_resample(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus m_saveGroomRestPose(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus m_saveCurrentStrandShape(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus m_convertToCurves(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus m_removeDuplicates(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus m_strandCount(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus m_objectSelection(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus m_saveGuidesRestPosition(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus m_removeGuidesRestPosition(MArgDatabase const& arguments, MSelectionList const& targets);
    MStatus m_xgenToGroom(MArgDatabase const& arguments, MSelectionList const& targets);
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
