#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#define AI_API __attribute__((visibility("default")))
#define AI_EXPORT_LIB extern "C" __attribute__((visibility("default")))

// Parameter and array element types.
constexpr std::uint8_t AI_TYPE_BYTE = 0x00;
constexpr std::uint8_t AI_TYPE_INT = 0x01;
constexpr std::uint8_t AI_TYPE_UINT = 0x02;
constexpr std::uint8_t AI_TYPE_BOOLEAN = 0x03;
constexpr std::uint8_t AI_TYPE_FLOAT = 0x04;
constexpr std::uint8_t AI_TYPE_RGB = 0x05;
constexpr std::uint8_t AI_TYPE_RGBA = 0x06;
constexpr std::uint8_t AI_TYPE_VECTOR = 0x07;
constexpr std::uint8_t AI_TYPE_VECTOR2 = 0x08;
constexpr std::uint8_t AI_TYPE_STRING = 0x09;
constexpr std::uint8_t AI_TYPE_POINTER = 0x0A;
constexpr std::uint8_t AI_TYPE_NODE = 0x0B;
constexpr std::uint8_t AI_TYPE_ARRAY = 0x0C;
constexpr std::uint8_t AI_TYPE_MATRIX = 0x0D;
constexpr std::uint8_t AI_TYPE_ENUM = 0x0E;
constexpr std::uint8_t AI_TYPE_NONE = 0xFF;

// Node kinds of a node library record.
enum : int
{
    AI_NODE_UNDEFINED = 0,
    AI_NODE_CAMERA = 0x0002,
    AI_NODE_SHAPE = 0x0008,
    AI_NODE_SHAPE_PROCEDURAL = 0x0100
};

#define AI_VERSION "7.4.3.0"

// An interned text. Equal texts compare equal; the empty text has a null
// pointer.
class AI_API AtString
{
public:
    AtString() = default;
    explicit AtString(char const* text);
    char const* c_str() const { return m_text; }
    std::size_t length() const { return m_text ? std::strlen(m_text) : 0; }
    bool empty() const { return !m_text || !*m_text; }
    bool operator==(AtString const& other) const { return m_text == other.m_text; }
    bool operator!=(AtString const& other) const { return m_text != other.m_text; }

private:
    char const* m_text = nullptr;
};

struct AtVector
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct AtRGB
{
    float r = 0.0f, g = 0.0f, b = 0.0f;
};

// Row vectors: rows 0 to 2 are the images of the axes, row 3 the translation.
struct AtMatrix
{
    float data[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

struct AtNode;
struct AtNodeEntry;
struct AtArray;
struct AtList;
struct AtUniverse;

// Size in bytes of one element of a type (0 for none).
AI_API std::size_t AiParamGetTypeSize(std::uint8_t type);
AI_API char const* AiParamGetTypeName(std::uint8_t type);
