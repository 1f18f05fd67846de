/*
 * Small shared helpers: one place to throw from, lookups between plain data types and their names
 * and sizes, and hex text for digests.
 */
#include "alembic/Util.h"

namespace Alembic {
namespace Util {

void throwException(const std::string& text) { throw Exception(text); }

namespace {
// Indexed by enum value, so the order here must match the enum's.
const char* const kPodNames[kNumPlainOldDataTypes] = {
    "bool_t", "uint8_t", "int8_t", "uint16_t", "int16_t", "uint32_t", "int32_t",
    "uint64_t", "int64_t", "float16_t", "float32_t", "float64_t", "string", "wstring"};
// Strings have no fixed size and report 0, as unknown types do.
const size_t kPodBytes[kNumPlainOldDataTypes] = {1, 1, 1, 2, 2, 4, 4, 8, 8, 2, 4, 8, 0, 0};
}  // namespace

size_t PODNumBytes(PlainOldDataType pod)
{
    return pod < kNumPlainOldDataTypes ? kPodBytes[pod] : 0;
}

const char* PODName(PlainOldDataType pod)
{
    return pod < kNumPlainOldDataTypes ? kPodNames[pod] : "UNKNOWN";
}

PlainOldDataType PODFromName(const std::string& name)
{
    for (int i = 0; i < kNumPlainOldDataTypes; ++i)
        if (name == kPodNames[i])
            return PlainOldDataType(i);
    return kUnknownPOD;
}

std::string Digest::str() const
{
    static const char* hex = "0123456789abcdef";
    std::string s;
    for (int w = 0; w < 2; ++w)
        for (int b = 0; b < 8; ++b)
        {
            // Low byte first: a word of 1 prints as "01" followed by fourteen zeros.
            unsigned byte = unsigned(words[w] >> (8 * b)) & 0xffu;
            s += hex[byte >> 4];
            s += hex[byte & 15];
        }
    return s;
}

}  // namespace Util
}  // namespace Alembic
