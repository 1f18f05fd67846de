// The shape node's class: its attribute set, their relations and the typed
// getters.
#include "zkQuorMaya.h"

#include <iostream>

#include <maya/MFnDependencyNode.h>
#include <maya/MFnEnumAttribute.h>
#include <maya/MFnGenericAttribute.h>
#include <maya/MFnMessageAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnStringData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MFnUnitAttribute.h>

#include "foundation/zkFilePath.h"
#include "zkQuorMayaAttributeFlags.h"
#include "zkQuorMayaData.h"
#include "zkQuorMayaUtils.h"

// Binary scenes identify the node type by this number, so changing it would cut saved nodes off
// from their class.
MTypeId const zkQuorMaya::id(0x1158C8);
// Viewport 2.0 finds the draw override through this string. The "drawdb/subscene/" prefix makes it
// a subscene override, and the registration of the node and of the override must use the same
// text.
MString const zkQuorMaya::drawDbClassification("drawdb/subscene/zkQuorMaya");
// Pairs with the classification: an override is registered and removed under both strings
// together.
MString const zkQuorMaya::drawRegistrantId("zkQuorMayaPlugin");

// These handles belong to the class and are shared by all its nodes. They are null until
// initialize() fills them, and they name an attribute without holding a value; a node's value is
// reached by combining the handle with that node, as plugFor does.
MObject zkQuorMaya::m_inputGeometry;
MObject zkQuorMaya::m_inputStrandData;
MObject zkQuorMaya::m_guideSets;
MObject zkQuorMaya::m_outputData;
MObject zkQuorMaya::m_dataStor;
MObject zkQuorMaya::m_drawFeedback;
MObject zkQuorMaya::m_centerSamples;
MObject zkQuorMaya::m_overrideCacheWithInputs;
MObject zkQuorMaya::m_featherDisplayStyle;
MObject zkQuorMaya::m_verbosity;
MObject zkQuorMaya::m_correctiveGroomHandling;
MObject zkQuorMaya::m_subdDisplayStyle;
MObject zkQuorMaya::m_displayOutput;
MObject zkQuorMaya::m_fileMode;
MObject zkQuorMaya::m_pluginVersion;
MObject zkQuorMaya::m_uuid;
MObject zkQuorMaya::m_cacheFileName;
MObject zkQuorMaya::m_outputCacheFileName;
MObject zkQuorMaya::m_outputCacheFrameRangeStart;
MObject zkQuorMaya::m_outputCacheFrameRangeEnd;
MObject zkQuorMaya::m_outputCacheNumberOfSamples;
MObject zkQuorMaya::m_outputCacheUpdateViewport;
MObject zkQuorMaya::m_outputCacheGeneratePreview;
MObject zkQuorMaya::m_imageSearchPath;
MObject zkQuorMaya::m_increaseRenderBounds;
MObject zkQuorMaya::m_vrayDynamicHairTesselation;
MObject zkQuorMaya::m_vraySegementLength;
MObject zkQuorMaya::m_outVrayPluginData;
MObject zkQuorMaya::m_renderDensity;
MObject zkQuorMaya::m_renderLength;
MObject zkQuorMaya::m_renderWidth;
MObject zkQuorMaya::m_viewportLength;
MObject zkQuorMaya::m_viewportWidth;
MObject zkQuorMaya::m_viewportDensity;
MObject zkQuorMaya::m_displayCacheCurrentSize;
MObject zkQuorMaya::m_displayCacheMaximumSize;
MObject zkQuorMaya::m_update;
MObject zkQuorMaya::m_time;
MObject zkQuorMaya::m_displayColor;
MObject zkQuorMaya::m_shaderIOR;
MObject zkQuorMaya::m_shaderMelanin;
MObject zkQuorMaya::m_shaderMelaninRedness;
MObject zkQuorMaya::m_shaderRoughness;
MObject zkQuorMaya::m_shaderSpecularIntensity;
MObject zkQuorMaya::m_liveABCToggle;
MObject zkQuorMaya::m_liveABCFilename;
MObject zkQuorMaya::m_traceFilename;
MObject zkQuorMaya::m_regionOfInterest;
MObject zkQuorMaya::m_renderObeyRegionOfInterest;

namespace
{

// Type ids of the data the inputs accept (the strand, feather and braid data
// types are registered with their nodes).
MTypeId const kStrandDataId(0x1158D9);
MTypeId const kFeatherDataId(0x1158E1);
MTypeId const kBraidDataId(0x1158E2);

using namespace zkQuorMayaAttributeFlags;

// Applies the settings to the attribute the function set holds, adds it to
// the node class and keeps it in handle. On failure writes the line to
// standard error.
bool add(MFnAttribute& fn, MObject& handle, unsigned settings, char const* failure)
{
    // The handle is stored before the attribute is added, so it is set even when adding fails;
    // callers have to go by the returned bool. The function set must already hold a created
    // attribute, and its flags are applied first so that the class receives it finished.
    handle = fn.object();
    applyFlags(fn, settings);
    if (MPxNode::addAttribute(handle) != MStatus::kSuccess)
    {
        // A null text keeps the failure silent, but false is still returned and the set-up still
        // stops.
        if (failure)
            std::cerr << failure << std::endl;
        return false;
    }
    return true;
}

// Field values count up from 0 in list order, and scenes store the number, not the label. With
// {"None", "Some", "All"} a default of 1 means "Some". New fields therefore belong at the end:
// inserting one earlier would change what saved numbers mean.
bool addEnum(MObject& handle, char const* longName, char const* shortName, short defaultValue,
             std::initializer_list<char const*> fields, unsigned settings, char const* failure)
{
    MFnEnumAttribute fn;
    fn.create(longName, shortName, defaultValue);
    short value = 0;
    for (char const* field : fields)
        fn.addField(field, value++);
    return add(fn, handle, settings, failure);
}

// The default is passed as a double for all types, so booleans are given as 0 or 1. The long and
// short names are what scenes and scripts refer to; renaming one breaks those references, while
// renaming the handle affects just the C++ code.
bool addNumber(MObject& handle, char const* longName, char const* shortName, MFnNumericData::Type type,
               double defaultValue, unsigned settings, char const* failure)
{
    MFnNumericAttribute fn;
    fn.create(longName, shortName, type, defaultValue);
    return add(fn, handle, settings, failure);
}

// A double with a hard minimum and a soft or hard maximum.
bool addRanged(MObject& handle, char const* longName, char const* shortName, MFnNumericData::Type type,
               double defaultValue, double minimum, double maximum, bool hardMaximum, unsigned settings,
               char const* failure)
{
    MFnNumericAttribute fn;
    fn.create(longName, shortName, type, defaultValue);
    // The minimum is enforced by Maya. A soft maximum merely ends the slider: renderDensity has
    // one of 100, yet 250 can still be typed in. A hard maximum, such as 3 for shaderIOR, is a
    // real limit.
    fn.setMin(minimum);
    if (hardMaximum)
        fn.setMax(maximum);
    else
        fn.setSoftMax(maximum);
    return add(fn, handle, settings, failure);
}

// The default has to be a string data object, such as MFnStringData creates. A null MObject means
// that the attribute has no default string.
bool addString(MObject& handle, char const* longName, char const* shortName, MObject const& defaultValue,
               unsigned settings, char const* failure)
{
    MFnTypedAttribute fn;
    fn.create(longName, shortName, MFnData::kString, defaultValue);
    return add(fn, handle, settings, failure);
}

// The caller creates the attribute with the function set that suits its type, and this adds what
// the inputs share. They are arrays that take any number of connections, and a connection can go
// to the next free element without naming an index, which Maya allows for non-readable arrays.
// Disconnecting removes the element, so no empty entries are left behind.
bool addInput(MObject& handle, MFnAttribute& fn, char const* failure)
{
    return add(fn, handle, Array | NotReadable | IndexDoesNotMatter | DeleteOnDisconnect | AffectsAppearance, failure);
}

// The inputs: the geometry, the strand data and the guide sets; the output data and the stored data.
bool addInputAttributes()
{
    // After the first failure the remaining blocks are skipped, so a single message names the
    // attribute that stopped the set-up. The other groups below follow the same pattern with ok &&
    // in front of each call.
    bool ok = true;
    {
        // A generic attribute lets one array mix several kinds of geometry: meshes, feathers,
        // braids and XGen splines. Another data type can be connected only after it has been added
        // to this accept list.
        MFnGenericAttribute fn;
        fn.create("inputGeometry", "ing");
        fn.addDataAccept(MFnData::kMesh);
        fn.addDataAccept(kFeatherDataId);
        fn.addDataAccept(kBraidDataId);
        fn.addDataAccept(ZK::QuorMayaUtils::XGenSplineDataTypeID);
        ok = addInput(zkQuorMaya::m_inputGeometry, fn, "zkQuorMaya : error adding inputGeometry attribute");
    }
    if (ok)
    {
        // Unlike the geometry input, this one is typed and takes a single kind of data.
        MFnTypedAttribute fn;
        fn.create("inputStrandData", "icd", kStrandDataId);
        ok = addInput(zkQuorMaya::m_inputStrandData, fn, "zkQuorMaya : error adding m_inputStrandData attribute.");
    }
    if (ok)
    {
        // A message attribute carries no value; the connection itself tells which node is meant.
        MFnMessageAttribute fn;
        fn.create("guideSets", "ggs");
        ok = addInput(zkQuorMaya::m_guideSets, fn, "zkQuorMaya : error adding m_guideSets attribute.");
    }
    if (ok)
    {
        MFnTypedAttribute fn;
        // The computed result: it can be read and connected onwards, but is neither saved nor set
        // from outside, since it can be evaluated again.
        fn.create("outputData", "od", zkQuorMayaData::id);
        ok = add(fn, zkQuorMaya::m_outputData, NotStorable | NotWritable,
                 "zkQuorMaya : error adding m_outputData attribute.");
    }
    if (ok)
    {
        MFnTypedAttribute fn;
        // Has the same data type as outputData but the opposite role: this one is saved with the
        // scene and hidden from the user. It is absent from declareDependencies, so setting it
        // does not by itself make the output dirty.
        fn.create("zkDataStor", "zds", zkQuorMayaData::id);
        ok = add(fn, zkQuorMaya::m_dataStor, Storable | NotCached | Hidden,
                 "zkQuorMaya : error adding m_dataStor attribute.");
    }
    return ok;
}

// What the node draws, how it logs and where its result comes from (graph or cache file).
bool addBehaviourAttributes()
{
    // Stands for "no default string" in the addString call below.
    MObject const none;
    bool ok =
        addNumber(zkQuorMaya::m_drawFeedback, "drawFeedback", "df", MFnNumericData::kBoolean, 1,
                  Storable | ChannelBox | AffectsAppearance, "zkQuorMaya : error adding m_drawFeedback attribute");
    ok = ok && addNumber(zkQuorMaya::m_centerSamples, "centerSamplesAroundZero", "csz", MFnNumericData::kBoolean, 1,
                         Storable | ChannelBox, "zkQuorMaya : error adding m_centerSamples attribute");
    ok = ok &&
         addNumber(zkQuorMaya::m_overrideCacheWithInputs, "overrideCacheWithInputs", "orc", MFnNumericData::kBoolean, 0,
                   Storable | ChannelBox, "zkQuorMaya : error adding m_overrideCacheWithInputs attribute");
    ok = ok && addEnum(zkQuorMaya::m_featherDisplayStyle, "featherDisplayStyle", "fds", 0, {"Proxy", "Full"},
                       Storable | ChannelBox, "zkQuorMaya : error adding m_featherDisplayStyle attribute.");
    // The default 1 is "Some". verbosity() returns this position in the list, from 0 to 2.
    ok = ok && addEnum(zkQuorMaya::m_verbosity, "verbosity", "vbs", 1, {"None", "Some", "All"}, Storable | ChannelBox,
                       "zkQuorMaya : error adding m_verbosity attribute.");
    ok = ok && addEnum(zkQuorMaya::m_correctiveGroomHandling, "correctiveGroomHandling", "cgh", 1, {"Ignore", "Always"},
                       Storable | ChannelBox, "zkQuorMaya : error adding m_correctiveGroomHandling attribute.");
    ok = ok && addEnum(zkQuorMaya::m_subdDisplayStyle, "subdDisplay", "sbd", 0, {"Render", "Display & Render"},
                       Storable | ChannelBox, "zkQuorMaya : error adding m_subdDisplayStyle attribute.");
    ok = ok &&
         addNumber(zkQuorMaya::m_displayOutput, "displayOutput", "dsf", MFnNumericData::kBoolean, 1,
                   Storable | ChannelBox | AffectsAppearance, "zkQuorMaya : error adding m_displayOutput attribute");
    // 0 is "None" and 1 is "Cache". fileMode() hands out the bare number, so code that compares it
    // depends on this order.
    ok = ok && addEnum(zkQuorMaya::m_fileMode, "fileMode", "fm", 0, {"None", "Cache"},
                       Storable | ChannelBox | AffectsAppearance, "zkQuorMaya : error adding m_fileMode attribute.");
    ok = ok && addString(zkQuorMaya::m_pluginVersion, "pluginVersion", "ver", none,
                         NotStorable | NotCached | NotConnectable | NotReadable | NotWritable,
                         "zkQuorMaya : error adding m_pluginVersion attribute");
    // The default text needs a data object, hence the MFnStringData. A new node starts with
    // "void". The value is saved and can be read, but it can be neither connected nor used as a
    // destination.
    if (ok)
    {
        MFnStringData data;
        ok = addString(zkQuorMaya::m_uuid, "uuid", "uid", data.create("void"),
                       Storable | NotCached | NotConnectable | Readable | NotWritable,
                       "zkQuorMaya : error adding m_uuid attribute");
    }
    return ok;
}

// The cache files read and written, the frames and samples written, and where images are looked up.
bool addCacheAttributes()
{
    MObject const none;
    bool ok = addString(zkQuorMaya::m_cacheFileName, "cacheFileName", "cfn", none, Storable | AffectsAppearance,
                        "zkQuorMaya : error adding m_cacheFileName attribute");
    ok = ok && addString(zkQuorMaya::m_outputCacheFileName, "outputCacheFileName", "ofn", none,
                         Storable | AffectsAppearance, "zkQuorMaya : error adding m_outputCacheFileName attribute");
    // The numeric settings of the cache output share these flags: saved, shown in the channel box
    // and marked as affecting the appearance. The string attributes leave out the channel box.
    unsigned const channel = Storable | ChannelBox | AffectsAppearance;
    ok = ok &&
         addNumber(zkQuorMaya::m_outputCacheFrameRangeStart, "outputCacheFrameRangeStart", "frs", MFnNumericData::kInt,
                   1, channel, "zkQuorMaya : error adding m_outputCacheFrameRangeStart attribute");
    ok =
        ok && addNumber(zkQuorMaya::m_outputCacheFrameRangeEnd, "outputCacheFrameRangeEnd", "fre", MFnNumericData::kInt,
                        10, channel, "zkQuorMaya : error adding m_outputCacheFrameRangeEnd attribute");
    ok = ok &&
         addNumber(zkQuorMaya::m_outputCacheNumberOfSamples, "outputCacheNumberOfSamples", "nos", MFnNumericData::kInt,
                   3, channel, "zkQuorMaya : error adding m_outputCacheNumberOfSamples attribute");
    ok = ok && addNumber(zkQuorMaya::m_outputCacheUpdateViewport, "outputCacheUpdateViewport", "uvp",
                         MFnNumericData::kBoolean, 0, channel,
                         "zkQuorMaya : error adding m_outputCacheUpdateViewport attribute");
    ok = ok && addNumber(zkQuorMaya::m_outputCacheGeneratePreview, "outputCacheGeneratePreview", "gp",
                         MFnNumericData::kBoolean, 0, channel,
                         "zkQuorMaya : error adding m_outputCacheGeneratePreview attribute");
    ok = ok && addString(zkQuorMaya::m_imageSearchPath, "imageSearchPath", "isp", none, Storable | AffectsAppearance,
                         "zkQuorMaya : error adding m_imageSearchPath attribute");
    return ok;
}

// The renderers' settings: bounds, V-Ray tessellation, render density, length and width.
bool addRenderAttributes()
{
    // AffectsAppearance is left out on purpose of these flags' use: the settings are also absent
    // from declareDependencies, so changing renderDensity, for example, does not make outputData
    // evaluate again.
    unsigned const render = Storable | ChannelBox;
    bool ok = addRanged(zkQuorMaya::m_increaseRenderBounds, "increaseRenderBounds", "irb", MFnNumericData::kDouble, 0.1,
                        0, 10, false, render, "zkQuorMaya : error adding m_increaseRenderBounds attribute");
    ok = ok && addNumber(zkQuorMaya::m_vrayDynamicHairTesselation, "vrayDynamicHairTesselation", "vdh",
                         MFnNumericData::kBoolean, 1, render,
                         "zkQuorMaya : error adding m_vrayDynamicHairTesselation attribute");
    ok = ok && addRanged(zkQuorMaya::m_vraySegementLength, "vraySegmentLength", "vsl", MFnNumericData::kFloat, 4, 0.01,
                         10, false, render, "zkQuorMaya : error adding m_vraySegementLength attribute");
    // An output for other nodes to connect to. It is hidden, not saved and not writable, and
    // declareDependencies makes it dirty together with outputData.
    ok = ok && addNumber(zkQuorMaya::m_outVrayPluginData, "outVrayPluginData", "ovd", MFnNumericData::kInt, 0,
                         NotKeyable | NotStorable | Readable | NotWritable | Hidden,
                         "zkQuorMaya : error adding m_outVrayPluginData attribute");
    // The minimum of 0.001 keeps density, length and width above zero, here and in the viewport
    // settings.
    ok = ok && addRanged(zkQuorMaya::m_renderDensity, "renderDensity", "rds", MFnNumericData::kDouble, 10, 0.001, 100,
                         false, render, "zkQuorMaya : error adding m_renderDensity attribute");
    ok = ok && addRanged(zkQuorMaya::m_renderLength, "renderLength", "rdl", MFnNumericData::kDouble, 1, 0.001, 100,
                         false, render, "zkQuorMaya : error adding m_renderLength attribute");
    ok = ok && addRanged(zkQuorMaya::m_renderWidth, "renderWidth", "rdw", MFnNumericData::kDouble, 1, 0.001, 100, false,
                         render, "zkQuorMaya : error adding m_renderWidth attribute");
    return ok;
}

// The viewport's share of the result, its display cache, the update counter, time and colour.
bool addViewportAttributes()
{
    unsigned const channel = Storable | ChannelBox | AffectsAppearance;
    // Unlike their render counterparts, the three viewport factors do affect the appearance and
    // are listed in declareDependencies, so a change evaluates the output again.
    bool ok = addRanged(zkQuorMaya::m_viewportLength, "viewportLength", "vpl", MFnNumericData::kDouble, 1, 0.001, 100,
                        false, channel, "zkQuorMaya : error adding m_viewportLength attribute");
    ok = ok && addRanged(zkQuorMaya::m_viewportWidth, "viewportWidth", "vpw", MFnNumericData::kDouble, 1, 0.001, 100,
                         false, channel, "zkQuorMaya : error adding m_viewportWidth attribute");
    ok = ok && addRanged(zkQuorMaya::m_viewportDensity, "viewportDensity", "vds", MFnNumericData::kDouble, 1, 0.001,
                         100, false, channel, "zkQuorMaya : error adding m_viewportDensity attribute");
    // A read-out for the user: visible in the channel box, but neither writable by hand nor saved.
    // The maximum that follows is the setting that can be edited.
    ok = ok && addNumber(zkQuorMaya::m_displayCacheCurrentSize, "displayCacheCurrentSize", "dcz", MFnNumericData::kInt,
                         0, ChannelBox | NotStorable | NotCached | AffectsAppearance | NotWritable,
                         "zkQuorMaya : error adding m_displayCacheCurrentSize attribute");
    ok = ok && addNumber(zkQuorMaya::m_displayCacheMaximumSize, "displayCacheMaximumSize", "dcm", MFnNumericData::kInt,
                         256, ChannelBox, "zkQuorMaya : error adding m_displayCacheMaximumSize attribute");
    // The number itself carries no setting. Because the outputs depend on it, giving it another
    // value makes them dirty even when no other input has changed.
    ok = ok && addNumber(zkQuorMaya::m_update, "update", "upd", MFnNumericData::kInt, 5,
                         Hidden | Storable | AffectsAppearance | AffectsWorldSpace,
                         "zkQuorMaya : error adding m_update attribute");
    if (ok)
    {
        // Has Maya's time type, so a time node can be connected directly without a unit conversion
        // in between. It isn't saved, and the outputs depend on it, so a new frame makes them
        // dirty.
        MFnUnitAttribute fn;
        fn.create("currentTime", "time", MFnUnitAttribute::kTime, 1.0);
        ok = add(fn, zkQuorMaya::m_time, Keyable | AffectsWorldSpace | NotStorable | AffectsAppearance,
                 "zkQuorMaya : error adding m_time attribute");
    }
    if (ok)
    {
        MFnNumericAttribute fn;
        // createColor makes a compound of three float children, which displayColor() reads by
        // position. The null text below means that a failure here prints nothing.
        fn.createColor("color", "clr");
        fn.setDefault(1.0, 1.0, 1.0);
        ok = add(fn, zkQuorMaya::m_displayColor, Storable | ChannelBox | AffectsAppearance, nullptr);
    }
    return ok;
}

// The hair shader, the live Alembic file, the trace file and the region of interest.
bool addShaderAttributes()
{
    MObject const none;
    unsigned const shader = Storable | ChannelBox | AffectsAppearance;
    // The shader settings have hard limits, so a value outside the range can't be entered: 0 to 3
    // for the IOR and 0 to 1 for the other four.
    bool ok = addRanged(zkQuorMaya::m_shaderIOR, "shaderIOR", "sior", MFnNumericData::kDouble, 1.55, 0, 3, true, shader,
                        "zkQuorMaya : error adding m_shaderIOR attribute");
    ok = ok && addRanged(zkQuorMaya::m_shaderMelanin, "shaderMelanin", "smln", MFnNumericData::kDouble, 0.2, 0, 1, true,
                         shader, "zkQuorMaya : error adding m_shaderMelanin attribute");
    ok = ok && addRanged(zkQuorMaya::m_shaderMelaninRedness, "shaderMelaninRedness", "smlr", MFnNumericData::kDouble,
                         0.5, 0, 1, true, shader, "zkQuorMaya : error adding m_shaderMelaninRedness attribute");
    ok = ok && addRanged(zkQuorMaya::m_shaderRoughness, "shaderRoughness", "srghn", MFnNumericData::kDouble, 0.2, 0, 1,
                         true, shader, "zkQuorMaya : error adding m_shaderRoughness attribute");
    ok = ok &&
         addRanged(zkQuorMaya::m_shaderSpecularIntensity, "shaderSpecularIntensity", "sspi", MFnNumericData::kDouble,
                   0.5, 0, 1, true, shader, "zkQuorMaya : error adding m_shaderSpecularIntensity attribute");
    ok = ok && addNumber(zkQuorMaya::m_liveABCToggle, "liveABCToggle", "labt", MFnNumericData::kBoolean, 0, shader,
                         "zkQuorMaya : error adding m_liveABCToggle attribute");
    // UsedAsFilename tells Maya that the string is a path, so that its file handling can recognise
    // it.
    ok = ok && addString(zkQuorMaya::m_liveABCFilename, "liveABCFilename", "labf", none,
                         Storable | AffectsAppearance | UsedAsFilename,
                         "zkQuorMaya : error adding m_liveABCFilename attribute");
    ok = ok && addString(zkQuorMaya::m_traceFilename, "traceFilename", "trf", none,
                         Storable | AffectsAppearance | UsedAsFilename,
                         "zkQuorMaya : error adding m_traceFilename attribute");
    if (ok)
    {
        // A single message connection, in contrast to the guideSets array: one node at most serves
        // as the region.
        MFnMessageAttribute fn;
        fn.create("regionOfInterest", "roi");
        ok = add(fn, zkQuorMaya::m_regionOfInterest, NotArray | NotReadable | DeleteOnDisconnect | AffectsAppearance,
                 "zkQuorMaya : error adding m_regionOfInterest attribute.");
    }
    ok = ok && addNumber(zkQuorMaya::m_renderObeyRegionOfInterest, "renderObeyRegionOfInterest", "rroi",
                         MFnNumericData::kBoolean, 0, shader,
                         "zkQuorMaya : error adding m_renderObeyRegionOfInterest attribute");
    return ok;
}

// What makes the output (and the V-Ray plug-in data that follows it) evaluate again.
MStatus declareDependencies()
{
    // An attribute missing here can change without the outputs being evaluated again, so a new
    // attribute that influences the result has to be added. The display colour, the shader values
    // and the render factors are not listed.
    MObject const inputs[] = {zkQuorMaya::m_update,
                              zkQuorMaya::m_inputGeometry,
                              zkQuorMaya::m_inputStrandData,
                              zkQuorMaya::m_cacheFileName,
                              zkQuorMaya::m_fileMode,
                              zkQuorMaya::m_viewportDensity,
                              zkQuorMaya::m_viewportWidth,
                              zkQuorMaya::m_viewportLength,
                              zkQuorMaya::m_time,
                              zkQuorMaya::m_guideSets,
                              zkQuorMaya::m_displayOutput,
                              zkQuorMaya::m_imageSearchPath,
                              zkQuorMaya::m_correctiveGroomHandling,
                              zkQuorMaya::m_featherDisplayStyle,
                              zkQuorMaya::m_overrideCacheWithInputs,
                              zkQuorMaya::m_subdDisplayStyle,
                              zkQuorMaya::m_liveABCToggle,
                              zkQuorMaya::m_liveABCFilename,
                              zkQuorMaya::m_traceFilename,
                              zkQuorMaya::m_regionOfInterest};
    // Maya doesn't chain these relations from one output to the other, so both are declared
    // against the whole list: 20 inputs and 2 outputs make 40 relations. The first failure ends
    // the set-up.
    for (MObject const& output : {zkQuorMaya::m_outputData, zkQuorMaya::m_outVrayPluginData})
        for (MObject const& input : inputs)
            if (MPxNode::attributeAffects(input, output) != MStatus::kSuccess)
            {
                std::cerr << "zkQuorMaya : error in attributeAffects" << std::endl;
                return MStatus::kFailure;
            }
    return MStatus::kSuccess;
}

} // namespace

// The base class and the result cache receive the node's address while it is still being built.
// They may keep it at this point, but must not reach through it to members that are constructed
// later.
zkQuorMaya::zkQuorMaya() : zkQuorMayaSurfaceShape(this), m_resultCache(this) {}

// Maya calls this whenever a node of the type is made, and owns the object from then on.
void* zkQuorMaya::creator()
{
    return new zkQuorMaya;
}

MStatus zkQuorMaya::initialize()
{
    // The groups run from left to right and stop at the first that fails. Dependencies are
    // declared after all of them, because attributeAffects needs both attributes to be on the
    // class already. A failure returned from here makes the registration of the node type fail.
    bool const ok = addInputAttributes() && addBehaviourAttributes() && addCacheAttributes() &&
                    addRenderAttributes() && addViewportAttributes() && addShaderAttributes();
    if (!ok)
        return MStatus::kFailure;
    return declareDependencies();
}

// ---------------------------------------------------------------------------
// Getters

MPlug zkQuorMaya::plugFor(MObject const& attribute) const
{
    // Joins the class-wide handle to this particular node. Reading a value through the plug may
    // evaluate whatever is connected upstream, so the getters below can cost more than a member
    // access.
    return MPlug(thisMObject(), attribute);
}

// The attribute is stored as a double and narrowed here; the other numeric getters returning float
// do the same.
float zkQuorMaya::getRenderDensity() const { return static_cast<float>(plugFor(m_renderDensity).asDouble()); }
float zkQuorMaya::getRenderLength() const { return static_cast<float>(plugFor(m_renderLength).asDouble()); }
float zkQuorMaya::getRenderWidth() const { return static_cast<float>(plugFor(m_renderWidth).asDouble()); }
bool zkQuorMaya::getRenderObeyRegionOfInterest() const { return plugFor(m_renderObeyRegionOfInterest).asBool(); }
float zkQuorMaya::getViewportDensity() const { return static_cast<float>(plugFor(m_viewportDensity).asDouble()); }
float zkQuorMaya::getViewportLength() const { return static_cast<float>(plugFor(m_viewportLength).asDouble()); }
float zkQuorMaya::getViewportWidth() const { return static_cast<float>(plugFor(m_viewportWidth).asDouble()); }
float zkQuorMaya::getIncreaseRenderBounds() const { return static_cast<float>(plugFor(m_increaseRenderBounds).asDouble()); }
bool zkQuorMaya::getOverrideCacheWithInputs() const { return plugFor(m_overrideCacheWithInputs).asBool(); }
bool zkQuorMaya::centerSamplesAroundZero() const { return plugFor(m_centerSamples).asBool(); }
bool zkQuorMaya::displayOutput() const { return plugFor(m_displayOutput).asBool(); }
bool zkQuorMaya::drawFeedback() const { return plugFor(m_drawFeedback).asBool(); }
int zkQuorMaya::fileMode() const { return plugFor(m_fileMode).asInt(); }
int zkQuorMaya::verbosity() const { return plugFor(m_verbosity).asInt(); }
// 0 is "Proxy" and 1 is "Full", following the field order given when the attribute was created.
int zkQuorMaya::getFeatherDisplayStyle() const { return plugFor(m_featherDisplayStyle).asInt(); }
// 0 is "Render" and 1 is "Display & Render".
int zkQuorMaya::getSubdDisplayStyle() const { return plugFor(m_subdDisplayStyle).asInt(); }

std::string zkQuorMaya::getCacheFileName() const
{
    // The text is passed through resolve, so the result can differ from what the attribute shows.
    // The image search path below is returned exactly as entered.
    return ZK::FilePath::resolve(plugFor(m_cacheFileName).asString().str());
}

std::string zkQuorMaya::getImageSearchPath() const
{
    return plugFor(m_imageSearchPath).asString().str();
}

MColor zkQuorMaya::displayColor() const
{
    // This colour is used if the plug can't be found. Otherwise red, green and blue are replaced
    // and the alpha stays 1.
    MColor color(0.8f, 0.8f, 0.4f, 1.0f);
    MStatus status;
    // Looks the plug up by its long name, which must match the one given to createColor.
    MPlug const plug = MFnDependencyNode(thisMObject()).findPlug("color", true, &status);
    if (status && !plug.isNull())
    {
        color.r = plug.child(0).asFloat();
        color.g = plug.child(1).asFloat();
        color.b = plug.child(2).asFloat();
    }
    return color;
}

void zkQuorMaya::getShaderValues(zkQuorMayaShaderParams& parameters) const
{
    // Fills in fallbacks first, so that a plug that can't be found leaves a usable number behind.
    // The values are assigned by position, so they must follow the order of the struct's members.
    parameters = zkQuorMayaShaderParams{1.55f, 0.2f, 0.5f, 0.2f, 0.3f};
    float* const fields[] = {&parameters.ior, &parameters.melanin, &parameters.melaninRedness, &parameters.roughness,
                             &parameters.specularIntensity};
    // Entry i here belongs to entry i of fields. A new parameter needs an entry in both arrays at
    // the same position, and the loop's count of 5 raised with them.
    char const* const names[] = {"shaderIOR", "shaderMelanin", "shaderMelaninRedness", "shaderRoughness",
                                 "shaderSpecularIntensity"};
    MFnDependencyNode const node(thisMObject());
    for (int i = 0; i < 5; ++i)
    {
        MStatus status;
        MPlug const plug = node.findPlug(names[i], false, &status);
        // Each plug is judged by itself, so one that is missing keeps its fallback while the
        // others are still read.
        if (status && !plug.isNull())
            *fields[i] = plug.asFloat();
    }
}
