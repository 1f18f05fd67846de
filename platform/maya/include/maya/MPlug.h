// A place on a node where a value lives: node, attribute and, for array
// elements, the logical index.
#pragma once

#include <memory>

#include "MObject.h"
#include "MStatus.h"
#include "MString.h"
#include "MTime.h"

// A forward declaration is enough for the reference in connectedTo, and MPlugArray.h includes this
// header, so including it here would make a cycle.
class MPlugArray;

// Copying a plug copies two shared pointers and an index, so both copies refer to the same place
// on the same node.
class MPlug
{
public:
    MPlug() = default;
    MPlug(MObject const& node, MObject const& attribute);

    bool isNull(MStatus* status = nullptr) const;
    MObject node(MStatus* status = nullptr) const;
    MObject attribute(MStatus* status = nullptr) const;
    // "node.attribute[index]" with long attribute names.
    MString name(MStatus* status = nullptr) const;
    // The status comes after six flags, so a caller that wants it must spell out all of them.
    MString partialName(bool includeNodeName = false, bool includeNonMandatoryIndices = false,
                        bool includeInstancedIndices = false, bool useAlias = false,
                        bool useFullAttributePath = false, bool useLongNames = false,
                        MStatus* status = nullptr) const;

    bool isArray(MStatus* status = nullptr) const;
    bool isElement(MStatus* status = nullptr) const;
    bool isCompound(MStatus* status = nullptr) const;
    bool isChild(MStatus* status = nullptr) const;
    unsigned int logicalIndex(MStatus* status = nullptr) const;
    // Array plugs: number of elements that hold a value or a connection.
    unsigned int numElements(MStatus* status = nullptr) const;
    // Gives the same count as numElements and starts no evaluation of its own.
    unsigned int evaluateNumElements(MStatus* status = nullptr) const { return numElements(status); }
    MPlug elementByLogicalIndex(unsigned int index, MStatus* status = nullptr) const;
    // The physical index is a position among the existing elements, not the element's own number:
    // with elements 2 and 7, physical index 1 gives the one whose logical index is 7.
    MPlug elementByPhysicalIndex(unsigned int index, MStatus* status = nullptr) const;
    MPlug array(MStatus* status = nullptr) const;
    unsigned int numChildren(MStatus* status = nullptr) const;
    MPlug child(unsigned int index, MStatus* status = nullptr) const;
    MPlug child(MObject const& attribute, MStatus* status = nullptr) const;
    MPlug parent(MStatus* status = nullptr) const;

    bool isConnected(MStatus* status = nullptr) const;
    bool isDestination(MStatus* status = nullptr) const;
    bool isSource(MStatus* status = nullptr) const;
    // With asDestination the plugs feeding this one are collected, with asSource the plugs it
    // feeds.
    bool connectedTo(MPlugArray& plugs, bool asDestination, bool asSource, MStatus* status = nullptr) const;
    MPlug source(MStatus* status = nullptr) const;

    // Reading evaluates the node (or the connected source) when the value is dirty.
    MStatus getValue(MObject& value) const;
    // The argument's type picks the overload, and it must match exactly because it binds to a
    // non-const reference. A short variable fits none of them; asShort serves that case.
    MStatus getValue(double& value) const;
    MStatus getValue(float& value) const;
    MStatus getValue(int& value) const;
    MStatus getValue(bool& value) const;
    MStatus getValue(MString& value) const;
    MStatus getValue(MTime& value) const;
    // The return value carries the result, so a failed read can only be told from a real value
    // through status.
    bool asBool(MStatus* status = nullptr) const;
    int asInt(MStatus* status = nullptr) const;
    short asShort(MStatus* status = nullptr) const;
    float asFloat(MStatus* status = nullptr) const;
    double asDouble(MStatus* status = nullptr) const;
    MString asString(MStatus* status = nullptr) const;
    MTime asMTime(MStatus* status = nullptr) const;
    MObject asMObject(MStatus* status = nullptr) const;

    // Writing marks everything the plug affects dirty.
    MStatus setValue(MObject const& value);
    // Float, int and bool writes all end up here, which a double can hold exactly for 32-bit ints.
    MStatus setValue(double value);
    MStatus setValue(float value) { return setValue(static_cast<double>(value)); }
    MStatus setValue(int value) { return setValue(static_cast<double>(value)); }
    MStatus setValue(bool value) { return setValue(value ? 1.0 : 0.0); }
    MStatus setValue(MString const& value);
    // Without this overload a string literal would convert to bool ahead of MString, and
    // setValue("abc") would write 1.0 instead of the text.
    MStatus setValue(char const* value) { return setValue(MString(value)); }
    MStatus setValue(MTime const& value);
    MStatus setBool(bool value) { return setValue(value); }
    MStatus setInt(int value) { return setValue(value); }
    // The cast selects the int overload, so setShort(3) goes through setValue(int) and reaches the
    // double overload as 3.0.
    MStatus setShort(short value) { return setValue(static_cast<int>(value)); }
    MStatus setFloat(float value) { return setValue(value); }
    MStatus setDouble(double value) { return setValue(value); }
    MStatus setString(MString const& value) { return setValue(value); }
    MStatus setMObject(MObject const& value) { return setValue(value); }
    MStatus setMTime(MTime const& value) { return setValue(value); }

    bool operator==(MPlug const& other) const;
    bool operator!=(MPlug const& other) const { return !(*this == other); }

private:
    // The host's own reference to the plug.
    friend struct QuorHost::Handles;
    // Shared ownership keeps the node's record in memory as long as a plug refers to it.
    std::shared_ptr<QuorHost::Node> m_node;
    std::shared_ptr<QuorHost::Attribute> m_attribute;
    // Signed because 0 is a valid logical index and so cannot mark a plug that is no element.
    int m_index = -1;   // logical index of an array element; -1 for others
};
