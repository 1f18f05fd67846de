/*
 * Creates the attributes of a shape node class, prepares and publishes its output data, and copies
 * its parameters onto a geometry object. The attribute helpers end in MPxNode::addAttribute, so
 * they belong in the node class's initialisation, and they answer false after printing the
 * failure. In a compute, newOutputData comes first and supplies the handle and data object that
 * publishOutput stores. The remaining functions work on an existing node, reading its plugs, path
 * and identity or setting its ramps.
 */
#include "zkQuorMayaShapeSupport.h"

#include <algorithm>
#include <iostream>
#include <vector>

#include <boost/uuid/uuid_io.hpp>

#include <maya/MDagPath.h>
#include <maya/MDataBlock.h>
#include <maya/MDataHandle.h>
#include <maya/MFnPluginData.h>
#include <maya/MFnStringData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MPxSurfaceShape.h>
#include <maya/MViewport2Renderer.h>
#include <maya/MFloatArray.h>
#include <maya/MFnAttribute.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnNumericData.h>
#include <maya/MIntArray.h>
#include <maya/MMatrix.h>
#include <maya/MPlug.h>
#include <maya/MPxNode.h>
#include <maya/MRampAttribute.h>
#include <maya/MStringArray.h>

#include "foundation/zkUuid.h"
#include "geometry/zkGeoObject.h"
#include "zkQuorMayaUtils.h"

namespace zkQuorMayaShapeSupport
{

// The handle is filled before the attribute is added, so it holds the object even when this
// answers false.
bool add(MFnAttribute& fn, MObject& handle, unsigned flags, std::string const& failure)
{
    handle = fn.object();
    applyFlags(fn, flags);
    if (MPxNode::addAttribute(handle) != MStatus::kSuccess)
    {
        std::cerr << failure << std::endl;
        return false;
    }
    return true;
}

bool addNumber(MObject& handle, char const* longName, char const* shortName, int numericType, double value,
               Range const& range, unsigned flags, std::string const& failure)
{
    MFnNumericAttribute fn;
    fn.create(longName, shortName, static_cast<MFnNumericData::Type>(numericType), value);
    if (range.hasMinimum)
        fn.setMin(range.minimum);
    if (range.hasMaximum)
    {
        // With a maximum of 10, a soft limit bounds the slider but still accepts a typed 25, where
        // a hard limit does not. A default Range sets no limit at all.
        if (range.softMaximum)
            fn.setSoftMax(range.maximum);
        else
            fn.setMax(range.maximum);
    }
    return add(fn, handle, flags, failure);
}

bool addUuid(MObject& handle, std::string const& failure)
{
    MFnStringData text;
    MFnTypedAttribute fn;
    // The default "void" marks a node that has no identity yet. assignUuid compares with this same
    // word, so the two must change together.
    fn.create("uuid", "uid", MFnData::kString, text.create("void"));
    fn.setReadable(true);
    return add(fn, handle, Storable | NotCached | NotConnectable | NotWritable, failure);
}

bool addOutputData(MObject& handle, MTypeId const& type, std::string const& failure)
{
    MFnTypedAttribute fn;
    fn.create("outputData", "od", type);
    // The data is a result of compute, so it is not saved with the scene and cannot be written
    // from outside.
    return add(fn, handle, NotStorable | NotWritable | AffectsAppearance | NotCached, failure);
}

bool addDouble(MObject& handle, char const* longName, char const* shortName, double value, double minimum,
               double maximum, bool softMaximum, unsigned flags, std::string const& failure)
{
    Range range;
    range.hasMinimum = true;
    range.minimum = minimum;
    range.hasMaximum = true;
    range.maximum = maximum;
    range.softMaximum = softMaximum;
    return addNumber(handle, longName, shortName, MFnNumericData::kDouble, value, range, flags, failure);
}

bool addRamp(MObject& handle, char const* longName, char const* shortName, std::string const& failure)
{
    // Maya returns the finished ramp as an object, so it is added directly here instead of through
    // add, and no flags are applied.
    handle = MRampAttribute::createCurveRamp(longName, shortName);
    if (MPxNode::addAttribute(handle) != MStatus::kSuccess)
    {
        std::cerr << failure << std::endl;
        return false;
    }
    return true;
}

std::string Parameters::failure(char const* member) const
{
    // For nodeClass "Node" and member "m_width" this gives "Node : error adding m_width
    // attribute".
    return std::string(nodeClass) + " : error adding " + member + " attribute";
}

bool Parameters::addDouble(MObject& handle, char const* longName, char const* shortName, double value,
                           double minimum, double maximum, bool softMaximum, char const* member) const
{
    // The qualified name is needed: inside this method a plain addDouble would find the member
    // itself, not the free function.
    return zkQuorMayaShapeSupport::addDouble(handle, longName, shortName, value, minimum, maximum, softMaximum, flags,
                                             failure(member));
}

bool Parameters::addRamp(MObject& handle, char const* longName, char const* shortName, char const* member) const
{
    return zkQuorMayaShapeSupport::addRamp(handle, longName, shortName, failure(member));
}

MPxData* newOutputData(MDataBlock& block, MObject const& attribute, MTypeId const& type, char const* nodeClass,
                       char const* typeName, MDataHandle& handle, MObject& data)
{
    MStatus status;
    handle = block.outputValue(attribute, &status);
    if (!status)
    {
        std::cerr << nodeClass << " : error getting outputData data handle" << std::endl;
        return nullptr;
    }
    MFnPluginData fn;
    // The new instance belongs to this data object, so the caller keeps data until publishOutput
    // has put it on the handle.
    data = fn.create(type, &status);
    if (!status)
    {
        std::cerr << nodeClass << " : error creating " << typeName;
        return nullptr;
    }
    MPxData* instance = fn.data(&status);
    if (!status || !instance)
    {
        std::cerr << nodeClass << " : error getting proxy " << typeName;
        return nullptr;
    }
    return instance;
}

void publishOutput(MPxSurfaceShape& node, MDataBlock& block, MPlug const& plug, MDataHandle& handle,
                   MObject const& data)
{
    // The value is set before the plug is marked clean, so that a reader of the clean plug finds
    // the new data.
    handle.set(data);
    block.setClean(plug);
    node.childChanged(MPxSurfaceShape::kBoundingBoxChanged);
    node.childChanged(MPxSurfaceShape::kObjectChanged);
    // The true reports a change of topology as well as of positions, since the new data may hold a
    // different number of elements.
    MHWRender::MRenderer::setGeometryDrawDirty(node.thisMObject(), true);
}

MPxData* evaluatedData(MObject const& node, MObject const& attribute, MObject& holder)
{
    // Reading the plug makes Maya evaluate the attribute if it is dirty. The caller supplies
    // holder because the returned pointer refers to data that holder keeps.
    MPlug(node, attribute).getValue(holder);
    MFnPluginData fn(holder);
    return fn.data();
}

void assignUuid(MPlug const& uuid)
{
    MPlug plug = uuid;
    // Any other text is left alone, so a second call keeps the identity already drawn.
    if (plug.asString() == "void")
        plug.setValue(MString(boost::uuids::to_string(ZK::uuidGenerator::generate()).c_str()));
}

// Position i belongs to value i, so both lists must have the same length; interps gets one entry
// per position.
bool setRamp(MObject const& node, MObject const& ramp, std::initializer_list<float> positions,
             std::initializer_list<float> values)
{
    MStatus status;
    MRampAttribute fn(node, ramp, &status);
    if (!status)
        return false;
    MFloatArray p;
    MFloatArray v;
    MIntArray interps;
    for (float x : positions)
    {
        p.append(x);
        interps.append(MRampAttribute::kSpline);
    }
    for (float y : values)
        v.append(y);
    // MRampAttribute takes the values before the positions, the reverse of this function's own
    // parameters.
    return fn.setRamp(v, p, interps) == MStatus::kSuccess;
}

namespace
{

void addRampList(MPlug const& plug, std::string const& name, ZK::GeoObject& object)
{
    std::vector<Imath::V3f> sorted;
    // Without ramp entries neither the list nor its "_scalar" companion is added.
    if (!ZK::QuorMayaUtils::rampEntries(plug, sorted))
        return;
    auto list = object.addAttribute<Imath::V3f>(name, ZK::AttributeTypes::Varying, 0, ZK::AttributeTypes::Static);
    list->writable(list->time()) = std::move(sorted);
    auto scalar = object.addAttribute<float>(name + "_scalar", ZK::AttributeTypes::Constant, 0,
                                             ZK::AttributeTypes::Static);
    scalar->writable(scalar->time()).push_back(1.0f);
}

template <typename T>
void addOne(ZK::GeoObject& object, std::string const& name, T const& value)
{
    // The attribute starts with no elements and the push makes it exactly one.
    auto attribute = object.addAttribute<T>(name, ZK::AttributeTypes::Uniform, 0, ZK::AttributeTypes::Static);
    attribute->writable(attribute->time()).push_back(value);
}

// A point or vector: a single plug of three numeric children.
bool isFloatTriple(MPlug const& plug)
{
    // Arrays are ruled out first, because a ramp is an array whose entries also have three
    // children: position, value and interpolation.
    if (plug.isArray() || plug.numChildren() != 3)
        return false;
    for (unsigned int i = 0; i < 3; ++i)
        if (!plug.child(i).attribute().hasFn(MFn::kNumericAttribute))
            return false;
    return true;
}

} // namespace

void copyPrefixedAttributes(MObject const& node, std::string const& prefix, ZK::GeoObject& object)
{
    MStatus status;
    MFnDependencyNode fn(node, &status);
    if (!status)
        return;
    unsigned int const count = fn.attributeCount(&status);
    // A failed attributeCount ends the loop before its first pass, so count is not relied on.
    for (unsigned int i = 0; status && i < count; ++i)
    {
        MStatus found;
        MObject const attribute = fn.attribute(i, &found);
        if (!found || attribute.isNull())
            continue;
        MFnAttribute const attributeFn(attribute);
        std::string const name = attributeFn.name().str();
        MStringArray parts;
        attributeFn.name().split('_', parts);
        // With prefix "hair", "hair_width" is taken and "width" is skipped for having one part.
        // "hair_curl_Position" is skipped too, as its value already travels in the list made for
        // "hair_curl".
        if (parts.length() < 2 || parts[0].str() != prefix || parts[parts.length() - 1] == "Position" ||
            parts[parts.length() - 1] == "FloatValue")
            continue;
        MPlug const plug(node, attribute);
        if (plug.isNull())
            continue;
        // Children (of points and ramp entries) never stand on their own.
        if (plug.isChild())
            continue;
        // The triple is tested first because such a plug can also count as numeric or compound,
        // and a later branch would then take it as one float or as a ramp.
        if (isFloatTriple(plug))
            addOne(object, name,
                   Imath::V3f(plug.child(0).asFloat(), plug.child(1).asFloat(), plug.child(2).asFloat()));
        else if (attribute.hasFn(MFn::kNumericAttribute))
            addOne(object, name, plug.asFloat());
        else if (attribute.hasFn(MFn::kEnumAttribute))
            addOne(object, name, static_cast<int>(plug.asShort()));
        else if (attribute.hasFn(MFn::kCompoundAttribute))
            addRampList(plug, name, object);
    }
}

bool setWorldTransform(MObject const& node, ZK::GeoObject& object)
{
    MDagPath path;
    // An instanced shape has several paths; the matrix comes from the one Maya returns here.
    if (MDagPath::getAPathTo(node, path) != MStatus::kSuccess)
        return false;
    // Maya and Imath both keep the translation in the fourth row, so elements are copied index by
    // index without transposing.
    MMatrix const world = path.inclusiveMatrix();
    Imath::M44f matrix;
    for (unsigned int r = 0; r < 4; ++r)
        for (unsigned int c = 0; c < 4; ++c)
            matrix[r][c] = static_cast<float>(world(r, c));
    object.setXform(matrix);
    return true;
}

bool setUuid(MString const& text, ZK::GeoObject& object)
{
    boost::uuids::uuid uuid{};
    // Parsing goes into a local value, so the object changes only after success. A node still
    // reading "void" ends here with false.
    if (!ZK::parseCanonicalUuid(text.str(), uuid))
        return false;
    object.setUUID(uuid);
    return true;
}

} // namespace zkQuorMayaShapeSupport
