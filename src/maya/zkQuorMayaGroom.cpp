// The groom node's class: its attributes and their relations, its life
// (identity, callbacks, the update counter), its small answers to the host,
// duplication and the typed attribute getters.
#include "zkQuorMayaGroom.h"

#include <iostream>

#include <boost/uuid/uuid_io.hpp>

#include <maya/MFnAttribute.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnEnumAttribute.h>
#include <maya/MFnGenericAttribute.h>
#include <maya/MFnMessageAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnStringData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MFnUnitAttribute.h>
#include <maya/MNodeCacheSetupInfo.h>
#include <maya/MNodeMessage.h>
#include <maya/MViewport2Renderer.h>

#include "foundation/zkUuid.h"
#include "geometry/zkGeoObject.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "strands/zkQuorStrandSystem.h"
#include "zkQuorMayaAttributeFlags.h"
#include "zkQuorMayaStrandData.h"
#include "zkQuorMayaStrandSystemSimulation.h"
#include "zkQuorMayaUtils.h"

// Identifies the node type in saved binary scenes, so it has to stay the same for existing scenes
// to load. groomOf and copyInternalData also compare against it before they cast a host object to
// a groom.
MTypeId const zkQuorMayaGroom::id(0x1158D5);
// Viewport 2.0 finds the draw class of a node by this string, so the node and its geometry
// override must be registered with the same text. The "drawdb/geometry/" prefix makes it a
// geometry override classification.
MString const zkQuorMayaGroom::drawDbClassification("drawdb/geometry/zkQuorMayaGroom");
MString const zkQuorMayaGroom::drawRegistrantId("zkQuorMayaGroomPlugin");

// The attribute handles are static and shared by every groom node. They are null objects until
// initialize has run, so no plug can be made from them before the node type is registered.
MObject zkQuorMayaGroom::m_inputGeometry;
MObject zkQuorMayaGroom::m_initialStrandLength;
MObject zkQuorMayaGroom::m_collisionGeometry;
MObject zkQuorMayaGroom::m_simFields;
MObject zkQuorMayaGroom::m_minVisiblePaintValue;
MObject zkQuorMayaGroom::m_maxVisiblePaintValue;
MObject zkQuorMayaGroom::m_isolateSelectedStrands;
MObject zkQuorMayaGroom::m_displayStrands;
MObject zkQuorMayaGroom::m_displayPaintValue;
MObject zkQuorMayaGroom::m_displayPaintValueAsHeatMap;
MObject zkQuorMayaGroom::m_paintValueDisplaySize;
MObject zkQuorMayaGroom::m_randomSeed;
MObject zkQuorMayaGroom::m_update;
MObject zkQuorMayaGroom::m_paintAttribute;
MObject zkQuorMayaGroom::m_inputData;
MObject zkQuorMayaGroom::m_outputData;
// The attribute behind this handle is called "zkDataStor" in scenes and scripts. It holds the
// strands that the scene keeps, and shouldSave treats it apart from all other attributes.
MObject zkQuorMayaGroom::m_dataStor;
MObject zkQuorMayaGroom::m_correctiveGroom;
MObject zkQuorMayaGroom::m_correctiveGroomWeight;
MObject zkQuorMayaGroom::m_correctiveGroomTarget;
MObject zkQuorMayaGroom::m_radiusOfInfluence;
MObject zkQuorMayaGroom::m_displayStrandLength;
MObject zkQuorMayaGroom::m_displayStrandSegments;
MObject zkQuorMayaGroom::m_displayColor;
MObject zkQuorMayaGroom::m_displayTransparency;
MObject zkQuorMayaGroom::m_displayWidth;
MObject zkQuorMayaGroom::m_uuid;
MObject zkQuorMayaGroom::m_applyStrandLayers;
MObject zkQuorMayaGroom::m_strandLayers;
MObject zkQuorMayaGroom::m_strandLayerWeights;
MObject zkQuorMayaGroom::m_automaticParting;
MObject zkQuorMayaGroom::m_automaticPartingAngleThreshold;
MObject zkQuorMayaGroom::m_automaticPartingReferencePosition;
MObject zkQuorMayaGroom::m_partRandomness;
MObject zkQuorMayaGroom::m_strandCreationType;
MObject zkQuorMayaGroom::m_strandSegmentLength;
MObject zkQuorMayaGroom::m_strandSegmentCount;
MObject zkQuorMayaGroom::m_conformNewStrands;
MObject zkQuorMayaGroom::m_populateAtMeshPoints;
MObject zkQuorMayaGroom::m_minimumStrandDistance;
MObject zkQuorMayaGroom::m_resampleMinCount;
MObject zkQuorMayaGroom::m_resampleMaxCount;
// The long name of this attribute is "currentTime", which is the name the node dirty callback
// compares with.
MObject zkQuorMayaGroom::m_time;
MObject zkQuorMayaGroom::m_doSimulation;
MObject zkQuorMayaGroom::m_simStartFrame;
MObject zkQuorMayaGroom::m_simFPS;
MObject zkQuorMayaGroom::m_simGravity;
MObject zkQuorMayaGroom::m_simGravityVector;
MObject zkQuorMayaGroom::m_simIterations;
MObject zkQuorMayaGroom::m_simMass;
MObject zkQuorMayaGroom::m_simStiffness;
MObject zkQuorMayaGroom::m_simRootStiffness;
MObject zkQuorMayaGroom::m_simTipStiffness;
MObject zkQuorMayaGroom::m_simRestInfluence;
MObject zkQuorMayaGroom::m_simDamping;
MObject zkQuorMayaGroom::m_simDoCollision;
MObject zkQuorMayaGroom::m_simDensityGradientWeight;
MObject zkQuorMayaGroom::m_simDensityGradientRadius;
MObject zkQuorMayaGroom::m_ceDisplayStyle;
MObject zkQuorMayaGroom::m_ceMaintainLength;

namespace
{

// What an attribute of the table is.
enum class Kind
{
    // The first four kinds become numeric attributes. They are the only kinds for which create
    // reads the minimum and maximum of a row.
    Float,
    Double,
    Int,
    Bool,
    Enum,
    String,
    StrandData,
    Mesh,
    Message,
    Time,
    Colour,
    Point
};

using namespace zkQuorMayaAttributeFlags;

// Markers of the attribute table beyond the host's settings.
enum Marker : unsigned
{
    // The markers share one unsigned with the host flags of a row. They start at the first bit
    // those flags leave free, so a row can combine both sorts with a plain "or".
    HasMin = FirstFreeFlag,
    HasMax = FirstFreeFlag << 1,
    HasSoftMax = FirstFreeFlag << 2,
    // The failure line of this attribute ends in " attribute." instead of " attribute".
    FullStop = FirstFreeFlag << 3
};

// One row of the attribute table in initialize. create turns it into an attribute, and initialize
// stores that in the handle, applies the flags and adds it to the node.
struct Spec
{
    MObject* handle;
    // Used only in the error line that initialize prints when the attribute cannot be added.
    char const* member;
    // Besides naming the attribute for scripts and scenes, this text is looked up as a string:
    // create tests for "strandCreationType" and "uuid", force_update finds "update", the dirty
    // callback tests "inputGeometry" and "currentTime", and the display getters find theirs. A
    // rename has to change those places too.
    char const* longName;
    char const* shortName;
    Kind kind;
    double value;  // default (the first component for colours and points)
    // Has an effect only together with the HasMin marker. Without it the number in the row is
    // ignored, as with the zeros of randomSeed.
    double minimum;
    double maximum;  // hard or soft, by the flags
    unsigned flags;
};

// A hard lower limit with a soft upper one. The soft maximum sets the slider range only, so
// initialStrandLength shows 0 to 10 but accepts a typed 25.
unsigned constexpr kRanged = HasMin | HasSoftMax;
// Hard limits on both sides, used for weights and fractions such as correctiveGroomWeight, which
// runs from 0 to 1.
unsigned constexpr kClamped = HasMin | HasMax;
unsigned constexpr kParting = Keyable | ChannelBox | Storable | AffectsWorldSpace | AffectsAppearance;
// Common to strandLayers and strandLayerWeights, so that both arrays are set up alike and treat a
// disconnected element the same way. Each row adds what differs, such as the limits of the
// weights.
unsigned constexpr kLayerArray = Array | AffectsAppearance | AffectsWorldSpace | DeleteOnDisconnect;

// Builds the attribute of one row with its default and limits. It neither applies the host flags
// nor adds the attribute to the node; initialize does both with the returned object.
MObject create(Spec const& spec)
{
    MString const longName(spec.longName);
    MString const shortName(spec.shortName);
    switch (spec.kind)
    {
    case Kind::Float:
    case Kind::Double:
    case Kind::Int:
    case Kind::Bool:
    {
        MFnNumericAttribute fn;
        MFnNumericData::Type const type = spec.kind == Kind::Float    ? MFnNumericData::kFloat
                                          : spec.kind == Kind::Double ? MFnNumericData::kDouble
                                          : spec.kind == Kind::Int    ? MFnNumericData::kInt
                                                                      : MFnNumericData::kBoolean;
        // The default is a double in the table for all numeric kinds and is converted to the
        // attribute's type here: 1976 becomes the int seed, and 1 or 0 becomes true or false. The
        // limits follow because the function set has no attribute to work on before this call.
        MObject const attribute = fn.create(longName, shortName, type, spec.value);
        if (spec.flags & HasMin)
            fn.setMin(spec.minimum);
        if (spec.flags & HasMax)
            fn.setMax(spec.maximum);
        if (spec.flags & HasSoftMax)
            fn.setSoftMax(spec.maximum);
        return attribute;
    }
    case Kind::Enum:
    {
        MFnEnumAttribute fn;
        MObject const attribute = fn.create(longName, shortName, static_cast<short>(spec.value));
        // The field names are chosen by the attribute's name. Any enum row other than
        // strandCreationType gets the "All" and "End Points" fields, so a new enum attribute needs
        // a branch of its own. The default is a field number: ceDisplayStyle has 1 and so starts
        // as "End Points".
        if (std::string(spec.longName) == "strandCreationType")
        {
            fn.addField("By Length", 0);
            fn.addField("By Count", 1);
        }
        else
        {
            fn.addField("All", 0);
            fn.addField("End Points", 1);
        }
        return attribute;
    }
    case Kind::String:
    {
        MFnStringData text;
        // "void" marks a node that has no identity yet. postConstructor looks for exactly this
        // text and replaces it with a generated id, so the two places must agree. Other string
        // attributes start empty.
        MObject const value = text.create(std::string(spec.longName) == "uuid" ? MString("void") : MString());
        return MFnTypedAttribute().create(longName, shortName, MFnData::kString, value);
    }
    case Kind::StrandData:
        // There is no default data object, so the plug holds a null value until strands are
        // published or connected. shouldSave relies on that null to tell that there is nothing to
        // save.
        return MFnTypedAttribute().create(longName, shortName, zkQuorMayaStrandData::id, MObject());
    case Kind::Mesh:
    {
        MFnGenericAttribute fn;
        MObject const attribute = fn.create(longName, shortName);
        fn.addDataAccept(MFnData::kMesh);
        return attribute;
    }
    case Kind::Message: return MFnMessageAttribute().create(longName, shortName);
    case Kind::Time: return MFnUnitAttribute().create(longName, shortName, MFnUnitAttribute::kTime, spec.value);
    case Kind::Colour:
    {
        MFnNumericAttribute fn;
        MObject const attribute = fn.createColor(longName, shortName);
        // The default colour is fixed here and the row's value is not read. A second colour
        // attribute with another default would need the table to carry all three components.
        fn.setDefault(0.0, 0.0012, 0.1167);
        return attribute;
    }
    case Kind::Point:
    {
        MFnNumericAttribute fn;
        MObject const attribute = fn.createPoint(longName, shortName);
        // Fixed in the same way as the colour: the point starts as the unit vector straight down
        // the Y axis, which suits simGravityVector, the one row of this kind.
        fn.setDefault(0.0, -1.0, 0.0);
        return attribute;
    }
    }
    return MObject();
}

// Whether the plug is one of the node's control-point plugs.
bool isControlPointPlug(MPlug const& plug)
{
    // Only the last argument is true, which asks for long attribute names without the node name.
    // The names below are compared in that long form.
    std::string const name = plug.partialName(false, false, false, false, false, true).str();
    // rfind with position 0 can match only at the start of the text, so each test is a prefix
    // test. Whatever follows the name, such as an element index, does not matter.
    return name.rfind("controlPoints", 0) == 0 || name.rfind("xValue", 0) == 0 || name.rfind("yValue", 0) == 0 ||
           name.rfind("zValue", 0) == 0;
}

// Gives the groom behind a host object, or null when the object is no dependency node or is of
// another type. The type id is checked first because the cast itself checks nothing.
zkQuorMayaGroom* groomOf(MObject& node)
{
    MStatus status;
    MFnDependencyNode fn(node, &status);
    if (!status || fn.typeId() != zkQuorMayaGroom::id)
        return nullptr;
    return static_cast<zkQuorMayaGroom*>(fn.userNode(&status));
}

// For callbacks that were registered with the groom as client data. The pointer must be null or a
// live zkQuorMayaGroom: typeId is called through it, so the test cannot detect a groom that has
// already been destroyed.
zkQuorMayaGroom* groomOf(void* clientData)
{
    auto* groom = static_cast<zkQuorMayaGroom*>(clientData);
    return groom && groom->typeId() == zkQuorMayaGroom::id ? groom : nullptr;
}

} // namespace

// Works in two passes: all attributes are created and added first, then their relations to the
// output are declared, since the host can relate only attributes the node already has. The first
// row that fails ends the whole registration with kFailure.
MStatus zkQuorMayaGroom::initialize()
{
    // Creation order is the node's attribute order.
    Spec const specs[] = {
        {&m_inputGeometry, "m_inputGeometry", "inputGeometry", "ing", Kind::Mesh, 0, 0, 0,
         NotStorable | DeleteOnDisconnect},
        {&m_initialStrandLength, "m_initialStrandLength", "initialStrandLength", "inl", Kind::Float, 1, 0, 10,
         kRanged | Storable},
        {&m_collisionGeometry, "m_collisionGeometry", "collisionGeometry", "cge", Kind::Mesh, 0, 0, 0,
         Array | NotReadable | IndexDoesNotMatter | AffectsAppearance | DeleteOnDisconnect},
        {&m_simFields, "m_simFields", "simFields", "sfd", Kind::Message, 0, 0, 0,
         Array | NotReadable | IndexDoesNotMatter | NotCached | DeleteOnDisconnect},
        {&m_minVisiblePaintValue, "m_minVisiblePaintValue", "minVisiblePaintValue", "mnv", Kind::Float, 0, 0, 5,
         kRanged | Storable},
        {&m_maxVisiblePaintValue, "m_maxVisiblePaintValue", "maxVisiblePaintValue", "mdv", Kind::Float, 1, 0, 5,
         kRanged | Storable},
        {&m_isolateSelectedStrands, "m_isolateSelectedStrands", "isolateSelectedStrands", "xsl", Kind::Bool, 0, 0,
         0, Storable},
        {&m_displayStrands, "m_displayStrands", "displayStrands", "dsv", Kind::Bool, 1, 0, 0, Storable},
        {&m_displayPaintValue, "m_displayPaintValue", "displayPaintValue", "dsp", Kind::Bool, 0, 0, 0, Storable},
        {&m_displayPaintValueAsHeatMap, "m_displayPaintValueAsHeatMap", "displayPaintValueAsHeatMap", "dsh",
         Kind::Bool, 0, 0, 0, Storable},
        {&m_paintValueDisplaySize, "m_paintValueDisplaySize", "paintValueDisplaySize", "pvd", Kind::Float, 0.1, 0,
         20, kRanged | Storable},
        {&m_randomSeed, "m_randomSeed", "randomSeed", "rnd", Kind::Int, 1976, 0, 0, 0},
        {&m_update, "m_update", "update", "upd", Kind::Int, 5, 0, 0, Hidden | NotStorable},
        {&m_paintAttribute, "m_paintAttribute", "paintAttribute", "pat", Kind::String, 0, 0, 0,
         Storable | FullStop},
        {&m_inputData, "m_inputData", "inputData", "id", Kind::StrandData, 0, 0, 0, NotStorable | FullStop},
        {&m_outputData, "m_outputData", "outputData", "od", Kind::StrandData, 0, 0, 0,
         NotStorable | NotWritable | FullStop},
        {&m_dataStor, "m_dataStor", "zkDataStor", "pds", Kind::StrandData, 0, 0, 0, Storable | Hidden | FullStop},
        {&m_correctiveGroom, "m_correctiveGroom", "correctiveGroom", "cgb", Kind::Bool, 0, 0, 0, Storable},
        {&m_correctiveGroomWeight, "m_correctiveGroomWeight", "correctiveGroomWeight", "cgw", Kind::Float, 0, 0, 1,
         kClamped | Storable},
        {&m_correctiveGroomTarget, "m_correctiveGroomTarget", "correctiveGroomTarget", "cgt", Kind::String, 0, 0, 0,
         Storable},
        {&m_radiusOfInfluence, "m_radiusOfInfluence", "radiusOfInfluence", "roi", Kind::Float, 0, 0, 2,
         kRanged | Storable},
        {&m_displayStrandLength, "m_displayStrandLength", "displayStrandLength", "dsl", Kind::Bool, 0, 0, 0,
         Storable},
        {&m_displayStrandSegments, "m_displayStrandSegments", "displayStrandSegments", "dss", Kind::Bool, 0, 0, 0,
         Storable},
        {&m_displayColor, "m_displayColor", "color", "clr", Kind::Colour, 0, 0, 0, Storable},
        {&m_displayTransparency, "m_displayTransparency", "displayTransparency", "dtsp", Kind::Float, 0.8, 0, 1,
         kClamped | Storable},
        {&m_displayWidth, "m_displayWidth", "displayWidth", "dwdt", Kind::Float, 1, 0, 5, kRanged | Storable},
        {&m_uuid, "m_uuid", "uuid", "uid", Kind::String, 0, 0, 0,
         Storable | NotCached | NotConnectable | Readable | NotWritable},
        {&m_applyStrandLayers, "m_applyStrandLayers", "applyStrandLayers", "asl", Kind::Bool, 1, 0, 0, Storable},
        {&m_strandLayers, "m_strandLayers", "strandLayers", "stl", Kind::Message, 0, 0, 0,
         kLayerArray | NotReadable | FullStop},
        {&m_strandLayerWeights, "m_strandLayerWeights", "strandLayerWeights", "slw", Kind::Double, 0, 0, 1,
         kLayerArray | kClamped | Keyable | Storable},
        {&m_automaticParting, "m_automaticParting", "automaticParting", "apt", Kind::Bool, 0, 0, 0, kParting},
        {&m_automaticPartingAngleThreshold, "m_automaticPartingAngleThreshold", "automaticPartingAngleThreshold",
         "apta", Kind::Float, 0, 0, 1, kParting | kClamped},
        {&m_automaticPartingReferencePosition, "m_automaticPartingReferencePosition",
         "automaticPartingReferencePosition", "aptr", Kind::Float, 0.5, 0, 1, kParting | kClamped},
        {&m_partRandomness, "m_partRandomness", "partRandomness", "pan", Kind::Float, 0, 0, 1, kParting | kClamped},
        {&m_strandCreationType, "m_strandCreationType", "strandCreationType", "scrt", Kind::Enum, 0, 0, 0,
         Storable | ChannelBox | FullStop},
        {&m_strandSegmentLength, "m_strandSegmentLength", "strandSegmentLength", "ssl", Kind::Float, 0.1, 0, 10,
         kRanged | Storable},
        {&m_strandSegmentCount, "m_strandSegmentCount", "strandSegmentCount", "ssc", Kind::Int, 10, 1, 64,
         kRanged | Storable},
        {&m_conformNewStrands, "m_conformNewStrands", "conformNewStrands", "cns", Kind::Bool, 0, 0, 0, Storable},
        {&m_populateAtMeshPoints, "m_populateAtMeshPoints", "populateAtMeshPoints", "pmp", Kind::Bool, 1, 0, 0,
         Storable},
        {&m_minimumStrandDistance, "m_minimumStrandDistance", "minimumStrandDistance", "msd", Kind::Float, 0.05, 0,
         2, kRanged | Storable},
        {&m_resampleMinCount, "m_resampleMinCount", "resampleMinCount", "rsmn", Kind::Int, 1, 1, 64,
         kRanged | Storable},
        {&m_resampleMaxCount, "m_resampleMaxCount", "resampleMaxCount", "rsmx", Kind::Int, 128, 1, 64,
         kRanged | Storable},
        {&m_time, "m_time", "currentTime", "time", Kind::Time, 1, 0, 0,
         Keyable | AffectsWorldSpace | AffectsAppearance | NotStorable},
        {&m_doSimulation, "m_doSimulation", "doSimulation", "dos", Kind::Bool, 0, 0, 0, Storable},
        {&m_simStartFrame, "m_simStartFrame", "simStartFrame", "smf", Kind::Double, 1, 0, 0, Storable},
        {&m_simFPS, "m_simFPS", "simFPS", "smp", Kind::Double, 24, 0, 0, Storable},
        {&m_simGravity, "m_simGravity", "simGravity", "smg", Kind::Double, 9.8, 0, 1000, kRanged | Storable},
        {&m_simGravityVector, "m_simGravityVector", "simGravityVector", "sgv", Kind::Point, 0, 0, 0, Storable},
        {&m_simIterations, "m_simIterations", "simIterations", "sci", Kind::Int, 1, 1, 10, kRanged | Storable},
        {&m_simMass, "m_simMass", "simMass", "smm", Kind::Double, 0.5, 0, 100, kRanged | Storable},
        {&m_simStiffness, "m_simStiffness", "simStiffness", "smt", Kind::Double, 0.5, 0, 1, kClamped | Storable},
        {&m_simRootStiffness, "m_simRootStiffness", "simRootStiffness", "srt", Kind::Double, 1, 0, 1,
         kClamped | Storable},
        {&m_simTipStiffness, "m_simTipStiffness", "simTipStiffness", "stt", Kind::Double, 1, 0, 1,
         kClamped | Storable},
        {&m_simRestInfluence, "m_simRestInfluence", "simRestInfluence", "sri", Kind::Double, 0, 0, 1,
         kClamped | Storable},
        {&m_simDamping, "m_simDamping", "simDamping", "sid", Kind::Double, 0.1, 0, 1, kClamped | Storable},
        {&m_simDoCollision, "m_simDoCollision", "simDoCollision", "doc", Kind::Bool, 1, 0, 0, Storable},
        {&m_simDensityGradientWeight, "m_simDensityGradientWeight", "simDensityGradientWeight", "sgw", Kind::Double,
         0, 0, 1, kClamped | Storable},
        {&m_simDensityGradientRadius, "m_simDensityGradientRadius", "simDensityGradientRadius", "sgr", Kind::Double,
         static_cast<double>(0.2f), 0, 10, kRanged | Storable},
        {&m_ceDisplayStyle, "m_ceDisplayStyle", "ceDisplayStyle", "ced", Kind::Enum, 1, 0, 0,
         Storable | ChannelBox | FullStop},
        {&m_ceMaintainLength, "m_ceMaintainLength", "ceMaintainLength", "cem", Kind::Bool, 1, 0, 0, Storable},
    };
    for (Spec const& spec : specs)
    {
        *spec.handle = create(spec);
        // The flags are set before addAttribute, so the attribute is complete when the node type
        // receives it.
        MFnAttribute fn(*spec.handle);
        applyFlags(fn, spec.flags);
        if (MPxNode::addAttribute(*spec.handle) != MStatus::kSuccess)
        {
            std::cerr << "zkQuorMayaGroom : error adding " << spec.member
                      << (spec.flags & FullStop ? " attribute." : " attribute") << std::endl;
            return MStatus::kFailure;
        }
    }

    // A change to one of these inputs makes "outputData" dirty. "update" is among them, which is
    // how force_update gets the node evaluated. An attribute left out, such as simMass or
    // displayWidth, does not cause an evaluation by itself; a simulation setting is picked up the
    // next time something else does.
    for (MObject const* input :
         {&m_update, &m_inputGeometry, &m_correctiveGroomWeight, &m_radiusOfInfluence, &m_partRandomness,
          &m_automaticParting, &m_automaticPartingAngleThreshold, &m_automaticPartingReferencePosition, &m_inputData,
          &m_paintValueDisplaySize, &m_time, &m_strandLayers, &m_strandLayerWeights, &m_applyStrandLayers,
          &m_ceDisplayStyle})
        attributeAffects(*input, m_outputData);
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------------------
// Life

zkQuorMayaGroom::zkQuorMayaGroom() = default;

// Removes every callback kept in the map. Those that carry the groom as client data would
// otherwise be called with a pointer to a destroyed node.
zkQuorMayaGroom::~zkQuorMayaGroom()
{
    for (auto const& entry : callbacks)
        MMessage::removeCallback(entry.second);
}

zkQuorMayaGroomUI::~zkQuorMayaGroomUI() = default;

void* zkQuorMayaGroomUI::creator()
{
    return new zkQuorMayaGroomUI;
}

// The host calls this for each new node and owns the result. The node has no MObject yet at this
// point, so work that needs plugs or callbacks waits for postConstructor.
void* zkQuorMayaGroom::creator()
{
    return new zkQuorMayaGroom;
}

// Needs thisMObject, which is valid from postConstructor on and not in the constructor.
MPlug zkQuorMayaGroom::plugFor(MObject const& attribute) const
{
    return MPlug(thisMObject(), attribute);
}

// install runs only when the key is new, so calling this again with the same key keeps the first
// callback and registers no second one. The stored id is what the destructor later removes.
void zkQuorMayaGroom::watchOnce(std::string const& key, std::function<MCallbackId()> const& install)
{
    if (callbacks.find(key) == callbacks.end())
        callbacks.emplace(key, install());
}

// The first point at which the node's plugs can be used. It gives the node its identity and
// installs the two callbacks that watch the node itself.
void zkQuorMayaGroom::postConstructor()
{
    MPlug uuid = plugFor(m_uuid);
    // Only the placeholder default is replaced; an id that is already there is kept.
    if (uuid.asString() == "void")
        uuid.setValue(MString(boost::uuids::to_string(ZK::uuidGenerator::generate())));
    // A new node counts as having changed input, so its first evaluation does not take the mesh
    // binding as up to date.
    inputDirty = true;
    // The callback functions take a non-const reference, so they need a named object. The lambdas
    // may capture it by reference because watchOnce calls them before it returns.
    MObject self = thisMObject();
    watchOnce("nodeRename",
                [&] { return MNodeMessage::addNameChangedCallback(self, zkQuorMayaGroomRenameNodeCallback); });
    watchOnce("nodeDirty",
                [&] { return MNodeMessage::addNodeDirtyPlugCallback(self, zkQuorMayaGroomNodeDirtyCallback); });
}

// The number in "update" has no meaning of its own; it only has to differ from the last one so
// that the host sees a change and makes "outputData" dirty. Calling this is the last step of an
// edit made in place, which the host cannot notice otherwise.
void zkQuorMayaGroom::force_update()
{
    MPlug plug = MFnDependencyNode(thisMObject()).findPlug("update", true);
    int const next = plug.asInt() + 1;
    // Keeps the counter within 0 to 20: a stored 19 becomes 20, and a stored 20 gives 21, which is
    // written as 0.
    plug.setValue(next >= 21 ? 0 : next);
    signalDirtyToViewport();
}

// Only asks the viewport to redraw. It adds nothing to the list of affected plugs, so which inputs
// make the output dirty is decided by the relations declared in initialize alone.
MStatus zkQuorMayaGroom::setDependentsDirty(MPlug const& plug, MPlugArray&)
{
    MObject const attribute = plug.attribute();
    for (MObject const* redraws :
         {&m_time, &m_inputGeometry, &m_inputData, &m_update, &m_displayStrands, &m_displayStrandSegments,
          &m_displayStrandLength, &m_paintAttribute, &m_minVisiblePaintValue, &m_maxVisiblePaintValue,
          &m_paintValueDisplaySize, &m_displayPaintValue, &m_displayPaintValueAsHeatMap, &m_isolateSelectedStrands,
          &m_applyStrandLayers, &m_strandLayers, &m_strandLayerWeights, &m_displayColor, &m_displayTransparency,
          &m_displayWidth})
    {
        if (attribute == *redraws)
        {
            // One request covers the whole redraw, so the search ends at the first match.
            signalDirtyToViewport();
            return MStatus::kSuccess;
        }
    }
    // The control points belong to the base shape class and have no handle in this class, so they
    // are recognised by name.
    if (isControlPointPlug(plug))
        signalDirtyToViewport();
    return MStatus::kSuccess;
}

MStatus zkQuorMayaGroom::shouldSave(MPlug const& plug, bool& isSaving)
{
    // Only the stored strands need a decision here; the base class answers for all other
    // attributes.
    if (plug.attribute() != m_dataStor)
        return MPxSurfaceShape::shouldSave(plug, isSaving);
    // The output's evaluation stores the strands as they are now: an edit
    // not yet evaluated (an undo in a script) is saved too.
    MObject output;
    // The value itself is not used; reading the plug forces the evaluation. This must come before
    // "zkDataStor" is read, because no input is declared to affect that attribute and its own plug
    // would not show that an edit is pending.
    MPlug(thisMObject(), m_outputData).getValue(output);
    MObject value;
    if (plug.getValue(value) != MStatus::kSuccess)
    {
        std::cerr << "shouldSave: MPlug::getValue";
        return MStatus::kFailure;
    }
    // A node that has never had strands holds a null object and writes nothing for this attribute.
    isSaving = !value.isNull();
    return MStatus::kSuccess;
}

MBoundingBox zkQuorMayaGroom::boundingBox() const
{
    // The host asks for the box through a const method, yet this may evaluate the node, hence the
    // cast. The evaluation takes the output lock, and std::mutex is not recursive, so do not call
    // this while holding outputMutex. Without strands the result is a default, empty box.
    std::shared_ptr<zkQuorStrandSystem> const output = const_cast<zkQuorMayaGroom*>(this)->getOutputStrandSystem();
    return output ? ZK::QuorMayaUtils::hostBox(output->boundingBox()) : MBoundingBox();
}

MSelectionMask zkQuorMayaGroom::getShapeSelectionMask() const
{
    return MSelectionMask(MSelectionMask::kSelectSurfaces);
}

// Fills a duplicate from the evaluated output of the source, not from its stored strands. Where
// strand layers or dynamics replace the output, the duplicate therefore starts with their result
// as its own stored strands. Undo and redo snapshots are not carried over.
void zkQuorMayaGroom::copyInternalData(MPxNode* source)
{
    // The cast below is valid only for another groom, so any other source is ignored.
    if (!source || source->typeId() != id)
        return;
    std::shared_ptr<zkQuorStrandSystem> const output =
        static_cast<zkQuorMayaGroom*>(source)->getOutputStrandSystem();
    // A source without strands leaves the duplicate's own strand system as it was.
    if (!output)
        return;
    std::shared_ptr<ZK::GeoObject> const object = output->object(nullptr);
    if (!object)
        return;
    // The duplicate gets a strand system object of its own, so replacing or rebinding the source's
    // does not swap out this one.
    strandSystem = std::make_shared<zkQuorStrandSystem>(object);
    if (output->surface)
    {
        // A new mesh accessor is made over the surface object of the source, reading positions
        // from "P" and normals from "N". Its transforms are built before the strand system
        // receives it.
        auto mesh = std::make_shared<ZK::GeoTriMeshFn>(output->surface->m_object, "P", "N");
        mesh->buildTransforms();
        strandSystem->setSurface(mesh, true);
    }
}

// ---------------------------------------------------------------------------
// Callbacks

void zkQuorMayaGroomNodeDirtyCallback(MObject& node, MPlug& plug, void*)
{
    zkQuorMayaGroom* groom = groomOf(node);
    if (!groom)
        return;
    // Long names are asked for, as in isControlPointPlug, because the comparison below uses
    // "inputGeometry" and "currentTime" rather than the short "ing" and "time".
    std::string const name = plug.partialName(false, false, false, false, false, true).str();
    // Only the mesh and the time can move the strands' roots. Other dirty plugs, including the
    // bump of "update" after each brush edit, must not mark the input as changed.
    if (name != "inputGeometry" && name != "currentTime")
        return;
    // The host is still spreading dirtiness when this runs, so the callback only leaves a mark for
    // the next evaluation and reads or sets no plug value.
    groom->inputDirty = true;
    // The second argument tells the renderer that the topology may have changed too, so the
    // geometry is rebuilt and not just moved.
    MHWRender::MRenderer::setGeometryDrawDirty(node, true);
}

void zkQuorMayaGroomRenameNodeCallback(MObject& node, MString const&, void*)
{
    if (zkQuorMayaGroom* groom = groomOf(node))
        groom->force_update();
}

void zkQuorMayaStrandInputDirtyCallback(MObject&, MPlug&, void* clientData)
{
    // The host passes the node that became dirty, which is the input and not the groom. The groom
    // to update is therefore taken from the client data.
    if (zkQuorMayaGroom* groom = groomOf(clientData))
        groom->force_update();
}

void zkQuorMayaGroomSetChangedCallback(MObject&, void* clientData)
{
    if (zkQuorMayaGroom* groom = groomOf(clientData))
        groom->force_update();
}

// ---------------------------------------------------------------------------
// Attribute getters

float zkQuorMayaGroom::getRadiusOfInfluence() const
{
    // Like the other getters, this reads through a plug, so a connected or animated value is
    // brought up to date before it is returned.
    return plugFor(m_radiusOfInfluence).asFloat();
}

void zkQuorMayaGroom::setRadiusOfInfluence(float radius)
{
    // The attribute affects "outputData", so the new radius leads to an evaluation when the output
    // is next read. setDependentsDirty does not list it, so a caller that wants an immediate
    // redraw has to ask for one.
    plugFor(m_radiusOfInfluence).setValue(radius);
}

float zkQuorMayaGroom::getPartRandomness() const
{
    return plugFor(m_partRandomness).asFloat();
}

float zkQuorMayaGroom::getMinVisiblePaintValue() const
{
    return plugFor(m_minVisiblePaintValue).asFloat();
}

float zkQuorMayaGroom::getMaxVisiblePaintValue() const
{
    return plugFor(m_maxVisiblePaintValue).asFloat();
}

float zkQuorMayaGroom::getPaintValueDisplaySize() const
{
    return plugFor(m_paintValueDisplaySize).asFloat();
}

bool zkQuorMayaGroom::displayStrands() const
{
    return plugFor(m_displayStrands).asBool();
}

bool zkQuorMayaGroom::displayPaintValue() const
{
    return plugFor(m_displayPaintValue).asBool();
}

bool zkQuorMayaGroom::displayPaintValueAsHeatMap() const
{
    return plugFor(m_displayPaintValueAsHeatMap).asBool();
}

bool zkQuorMayaGroom::displayStrandLength() const
{
    return plugFor(m_displayStrandLength).asBool();
}

bool zkQuorMayaGroom::displayStrandSegments() const
{
    return plugFor(m_displayStrandSegments).asBool();
}

bool zkQuorMayaGroom::isolateSelectedStrands() const
{
    return plugFor(m_isolateSelectedStrands).asBool();
}

bool zkQuorMayaGroom::correctiveGroom() const
{
    return plugFor(m_correctiveGroom).asBool();
}

bool zkQuorMayaGroom::applyStrandLayers() const
{
    return plugFor(m_applyStrandLayers).asBool();
}

std::string zkQuorMayaGroom::paintAttribute() const
{
    return plugFor(m_paintAttribute).asString().str();
}

std::string zkQuorMayaGroom::getPaintAttributeName() const
{
    return paintAttribute();
}

float zkQuorMayaGroom::displayTransparency() const
{
    MStatus status;
    MPlug const plug = MFnDependencyNode(thisMObject()).findPlug("displayTransparency", true, &status);
    // The fallback repeats the default in the attribute table, so drawing looks the same if the
    // plug cannot be found. Change both together.
    return status ? plug.asFloat() : 0.8f;
}

float zkQuorMayaGroom::displayWidth() const
{
    MStatus status;
    MPlug const plug = MFnDependencyNode(thisMObject()).findPlug("displayWidth", true, &status);
    return status ? plug.asFloat() : 1.0f;
}

MColor zkQuorMayaGroom::displayColor() const
{
    MStatus status;
    // The attribute's long name is "color", although its handle is m_displayColor.
    MPlug const plug = MFnDependencyNode(thisMObject()).findPlug("color", true, &status);
    // This yellowish fallback is used only when the plug or its three components are missing. It
    // is not the attribute's default, which create sets to a dark blue.
    if (!status || plug.numChildren() < 3)
        return MColor(0.8f, 0.8f, 0.4f, 1.0f);
    // Alpha is always 1 here; transparency is a separate attribute, read by displayTransparency.
    return MColor(plug.child(0).asFloat(), plug.child(1).asFloat(), plug.child(2).asFloat(), 1.0f);
}
