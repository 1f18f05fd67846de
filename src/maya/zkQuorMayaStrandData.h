// The host data type that carries a groom's strand system through the
// dependency graph and into scene files.
//
// Stored form (the strand-data block), binary:
//   string magic "ZKQS10", string object name, int attribute count, then per
//   attribute: string name, int type code (0 int, 1 float, 2 vector,
//   4 colour), int temporal type (ignored on reading), int element count and
//   the raw elements (4 bytes for int and float, 12 for vector and colour).
//   An int is 32-bit little-endian, a float IEEE single little-endian, a
//   string an int byte length followed by the bytes.
// Text: the same fields as blank-separated tokens without length prefixes;
//   a blank and a line break after element 0 and after every 36th element.
//
// Reading rebuilds every attribute static: "P" per point, an attribute of one
// element as one value per object, any other per strand. A damaged block
// (wrong magic, short data, counts beyond the data, unknown type codes,
// values that are not finite numbers, missing "P", "N" or "numVertices",
// vertex counts that do not add up to the points)
// is refused with a logged error and a failed status; the data object then
// keeps the strand system it held.
//
// Data objects share their strand system: `copy` and `getStrandSystem` hand
// out the same system, not a copy of it.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include <maya/MPxGeometryData.h>
#include <maya/MString.h>
#include <maya/MTypeId.h>

class MArgList;
class zkQuorStrandSystem;

namespace ZK
{
class AttributeBase;
class GeoObject;
} // namespace ZK

class zkQuorMayaStrandData : public MPxGeometryData
{
public:
    zkQuorMayaStrandData() = default;
    ~zkQuorMayaStrandData() override;

    MStatus readASCII(MArgList const& args, unsigned int& index) override;
    MStatus readBinary(std::istream& in, unsigned int length) override;
    MStatus writeASCII(std::ostream& out) override;
    MStatus writeBinary(std::ostream& out) override;
    void copy(MPxData const& other) override;
    MTypeId typeId() const override;
    MString name() const override;

    static void* creator();

    void setStrandSystem(std::shared_ptr<zkQuorStrandSystem> system);
    std::shared_ptr<zkQuorStrandSystem> getStrandSystem() const;

    static MTypeId const id;
    static MString const typeName;
    // First field of every block.
    static char const* const magic;

    // Primitive encodings of the binary form. The readers report through ok
    // (left false on short data) and never read more than they are given.
    static bool writeBinaryInt(int value, std::ostream& out);
    static bool writeBinaryString(std::string const& value, std::ostream& out);

private:
    class BinarySource;
    class TextSource;

    // One attribute record after its name, in each form.
    template <typename T>
    static bool writeBinaryAttribute(std::ostream& out, ZK::AttributeBase const& attribute);
    template <typename T>
    static void writeASCIIAttribute(std::ostream& out, ZK::AttributeBase const& attribute);
    // Reads the record after its name and type code into object; false on
    // damaged data.
    template <typename T, typename Source>
    static bool readAttribute(Source& source, ZK::GeoObject& object, std::string const& name);

    // The whole block from either source; the new system, or empty (reported)
    // when the block is refused.
    template <typename Source>
    static std::shared_ptr<zkQuorStrandSystem> readBlock(Source& source);

    std::shared_ptr<zkQuorStrandSystem> m_system;
};
