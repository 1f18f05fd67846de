// The byte form of one geometry object, as the feather and braid data types
// write and read it: a header, the object's identity, its metadata and every
// attribute with all its samples, values stored exactly as they are held.
//
// Layout (native byte order, little-endian on every supported platform):
//   "ZKQO" u32 version(1)
//   string name, i32 geometry type, i32 object id, 16 bytes UUID, f32 sample time
//   string metadata XML
//   u32 attribute count, then per attribute:
//     string name, i32 element type, i32 detail, i32 temporal, i32 flags, f32 time,
//     u32 sample count, then per sample: f32 time, u32 element count, the elements
// A string is a u32 byte count followed by the bytes.
#pragma once

#include <memory>
#include <string>

namespace ZK
{
class GeoObject;
}

namespace zkQuorGeoObjectStream
{

// The object's bytes.
std::string write(ZK::GeoObject const& object);

// A new object read from bytes; empty, with the reason in error, when the
// bytes are not a whole, sound object (short, wrong header, counts beyond
// the data, unknown codes, values that are not finite numbers).
std::shared_ptr<ZK::GeoObject> read(std::string const& bytes, std::string& error);

} // namespace zkQuorGeoObjectStream
