// Pieces the feather and braid shape nodes share: attribute creation with
// flags, identity, ramp defaults and the hand-off of their prefixed
// parameters onto the geometry object they output.
#pragma once

#include <initializer_list>
#include <string>

#include <maya/MObject.h>
#include <maya/MString.h>

#include "zkQuorMayaAttributeFlags.h"

class MDataBlock;
class MDataHandle;
class MFnAttribute;
class MPlug;
class MPxData;
class MPxSurfaceShape;
class MTypeId;

namespace ZK
{
class GeoObject;
}

namespace zkQuorMayaShapeSupport
{

using namespace zkQuorMayaAttributeFlags;

// Applies the flags to the attribute the function set holds, adds it to the
// node class being initialised and keeps it in handle; on failure writes the
// line to standard error and answers false.
bool add(MFnAttribute& fn, MObject& handle, unsigned flags, std::string const& failure);

// A numeric attribute (int, double or boolean) with a hard minimum (when
// minimum < maximum) and a soft or hard maximum.
struct Range
{
    bool hasMinimum = false;
    double minimum = 0.0;
    bool hasMaximum = false;
    double maximum = 0.0;
    bool softMaximum = true;
};
bool addNumber(MObject& handle, char const* longName, char const* shortName, int numericType, double value,
               Range const& range, unsigned flags, std::string const& failure);

// The "uuid" string attribute ("void" until the node's post-constructor
// draws one) and the "outputData" attribute of the node's data type.
bool addUuid(MObject& handle, std::string const& failure);
bool addOutputData(MObject& handle, MTypeId const& type, std::string const& failure);

// A double with a hard minimum and a soft or hard maximum.
bool addDouble(MObject& handle, char const* longName, char const* shortName, double value, double minimum,
               double maximum, bool softMaximum, unsigned flags, std::string const& failure);

// A curve ramp attribute (entries of position, value and interpolation).
bool addRamp(MObject& handle, char const* longName, char const* shortName, std::string const& failure);

// The parameter attributes of one node class, added with the same flags
// (ramps take none); a failure names the member:
// nodeClass + " : error adding " + member + " attribute".
struct Parameters
{
    char const* nodeClass;
    unsigned flags;

    std::string failure(char const* member) const;
    bool addDouble(MObject& handle, char const* longName, char const* shortName, double value, double minimum,
                   double maximum, bool softMaximum, char const* member) const;
    bool addRamp(MObject& handle, char const* longName, char const* shortName, char const* member) const;
};

// The start of a compute of "outputData": its output handle and a new data
// object of the type; the data instance, or null after writing the failure
// (nodeClass + " : error ...") to standard error.
MPxData* newOutputData(MDataBlock& block, MObject const& attribute, MTypeId const& type, char const* nodeClass,
                       char const* typeName, MDataHandle& handle, MObject& data);

// The end of it: the data on the handle, the plug clean, the host told of
// the new bounding box and object, the drawing marked dirty.
void publishOutput(MPxSurfaceShape& node, MDataBlock& block, MPlug const& plug, MDataHandle& handle,
                   MObject const& data);

// The plug-in data a node's output attribute holds after evaluation; null when there is none.
MPxData* evaluatedData(MObject const& node, MObject const& attribute, MObject& holder);

// A "uuid" plug that still reads "void" gets a fresh random version-4 UUID.
void assignUuid(MPlug const& uuid);

// Replaces the ramp's entries; all entries get the spline interpolation.
bool setRamp(MObject const& node, MObject const& ramp, std::initializer_list<float> positions,
             std::initializer_list<float> values);

// Adds one attribute to object per node attribute whose long name splits at
// "_" into two or more parts with prefix first (ramp position and value
// children excluded): numbers as one float, enumerations as one int, three
// float compounds as one vector (all detail 2), ramps as their sorted
// (position, value, 0) list (detail 4) plus the float name + "_scalar" = 1.
void copyPrefixedAttributes(MObject const& node, std::string const& prefix, ZK::GeoObject& object);

// The node's world matrix in single precision as the object's transform;
// false when the node has no DAG path.
bool setWorldTransform(MObject const& node, ZK::GeoObject& object);

// The "uuid" text as the object's UUID; false, object unchanged, for text
// that is not a canonical UUID.
bool setUuid(MString const& text, ZK::GeoObject& object);

} // namespace zkQuorMayaShapeSupport
