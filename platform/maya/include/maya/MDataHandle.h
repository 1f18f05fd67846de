// One value of a node's data block during compute.
#pragma once

#include <memory>

#include "MObject.h"
#include "MStatus.h"
#include "MString.h"
#include "MTime.h"
#include "MTypes.h"

class MPxData;
class MMatrix;

// Refers to a value by node, attribute and index, and shares ownership of both the node and the
// attribute.
class MDataHandle
{
public:
    MDataHandle() = default;

    bool asBool() const;
    int asInt() const;
    short asShort() const;
    float asFloat() const;
    double asDouble() const;
    MTime asTime() const;
    // Returns a reference instead of a copy, so copy text that must outlast a later change of the
    // value.
    MString const& asString() const;
    MObject data() const;
    // This and asNurbsCurve simply forward to data(); neither checks here that the object is of
    // the named kind.
    MObject asMesh() const { return data(); }
    MObject asNurbsCurve() const { return data(); }
    // The three children of a compound value.
    double3& asDouble3();
    void set3Double(double x, double y, double z);
    MPxData* asPluginData() const;
    MDataHandle child(MObject const& attribute);
    MDataHandle child(unsigned int index);

    // The numeric setters all end in setDouble. A bool is stored as 1.0 or 0.0, and a 32-bit int
    // fits a double without loss.
    void set(bool value) { setDouble(value ? 1.0 : 0.0); }
    void set(int value) { setDouble(value); }
    void set(short value) { setDouble(value); }
    void set(float value) { setDouble(value); }
    void set(double value) { setDouble(value); }
    void set(MString const& value);
    void set(MTime const& value);
    MStatus set(MObject const& value);
    MStatus setMPxData(MPxData* data);
    // The parameter type picks the set overload, so setBool(true) stores 1.0.
    void setBool(bool value) { set(value); }
    void setInt(int value) { set(value); }
    void setFloat(float value) { set(value); }
    void setDouble(double value);
    void setString(MString const& value) { set(value); }
    // Does not pass on the MStatus of set(MObject const&); call that overload directly when the
    // result matters.
    void setMObject(MObject const& value) { set(value); }
    void setClean();

private:
    // Where the value lives.
    friend struct QuorHost::Handles;
    std::shared_ptr<QuorHost::Node> m_node;
    std::shared_ptr<QuorHost::Attribute> m_attribute;
    int m_index = -1;
    double m_double3[3] = {0.0, 0.0, 0.0};
};
