#pragma once
// Basic types of the archive library: the exception it reports failures with,
// plain-old-data codes, data types, and the small value types shared by the
// reading and writing sides.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Alembic {
namespace Util {

// Every failure of the library (a file that cannot be opened or created, a
// malformed archive, an invalid argument) is reported by throwing this type.
class Exception : public std::runtime_error
{
public:
    explicit Exception(const std::string& what) : std::runtime_error(what) {}
};

[[noreturn]] void throwException(const std::string& text);

using chrono_t = double;
using index_t = int64_t;
using uint8_t = std::uint8_t;
using int8_t = std::int8_t;
using uint16_t = std::uint16_t;
using int16_t = std::int16_t;
using uint32_t = std::uint32_t;
using int32_t = std::int32_t;
using uint64_t = std::uint64_t;
using int64_t = std::int64_t;
using float32_t = float;
using float64_t = double;

// A one-byte boolean, so that arrays of booleans are plain arrays of bytes.
struct bool_t
{
    bool_t() = default;
    bool_t(bool v) : value(v ? 1 : 0) {}
    operator bool() const { return value != 0; }
    bool_t& operator=(bool v) { value = v ? 1 : 0; return *this; }
    bool operator==(const bool_t& o) const { return (value != 0) == (o.value != 0); }
    bool operator!=(const bool_t& o) const { return !(*this == o); }
    uint8_t value = 0;
};
static_assert(sizeof(bool_t) == 1, "bool_t must be one byte");

enum PlainOldDataType : uint8_t
{
    kBooleanPOD = 0,
    kUint8POD,
    kInt8POD,
    kUint16POD,
    kInt16POD,
    kUint32POD,
    kInt32POD,
    kUint64POD,
    kInt64POD,
    kFloat16POD,
    kFloat32POD,
    kFloat64POD,
    kStringPOD,
    kWstringPOD,
    kNumPlainOldDataTypes,
    kUnknownPOD = 127
};

// Bytes per value; 0 for the string types (their size varies).
size_t PODNumBytes(PlainOldDataType pod);
const char* PODName(PlainOldDataType pod);
// The code named by a podName text, or kUnknownPOD.
PlainOldDataType PODFromName(const std::string& name);

class DataType
{
public:
    DataType() = default;
    DataType(PlainOldDataType pod, uint8_t extent = 1) : m_pod(pod), m_extent(extent) {}
    PlainOldDataType getPod() const { return m_pod; }
    uint8_t getExtent() const { return m_extent; }
    // Bytes of one element; 0 for strings.
    size_t getNumBytes() const { return PODNumBytes(m_pod) * m_extent; }
    bool operator==(const DataType& o) const { return m_pod == o.m_pod && m_extent == o.m_extent; }
    bool operator!=(const DataType& o) const { return !(*this == o); }

private:
    PlainOldDataType m_pod = kUnknownPOD;
    uint8_t m_extent = 0;
};

// A 128-bit digest as two little-endian words.
struct Digest
{
    uint64_t words[2] = {0, 0};
    bool operator==(const Digest& o) const { return words[0] == o.words[0] && words[1] == o.words[1]; }
    bool operator!=(const Digest& o) const { return !(*this == o); }
    bool operator<(const Digest& o) const
    {
        return words[0] != o.words[0] ? words[0] < o.words[0] : words[1] < o.words[1];
    }
    std::string str() const;  // 32 hex digits, in file byte order
};

// Array dimensions: one entry per rank; the element count is their product.
class Dimensions
{
public:
    Dimensions() = default;
    explicit Dimensions(size_t count) : m_dims(1, count) {}
    size_t rank() const { return m_dims.size(); }
    void setRank(size_t r) { m_dims.resize(r, 0); }
    size_t& operator[](size_t i) { return m_dims[i]; }
    size_t operator[](size_t i) const { return m_dims[i]; }
    size_t numPoints() const
    {
        if (m_dims.empty())
            return 0;
        size_t n = 1;
        for (size_t d : m_dims)
            n *= d;
        return n;
    }
    bool operator==(const Dimensions& o) const { return m_dims == o.m_dims; }
    bool operator!=(const Dimensions& o) const { return !(*this == o); }

private:
    std::vector<size_t> m_dims;
};

}  // namespace Util
}  // namespace Alembic
