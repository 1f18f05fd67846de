#pragma once

#include "ai_types.h"

// Arrays hold nelements elements for each of nkeys motion keys; element i of
// key k is at index k * nelements + i. At most 255 keys.
AI_API AtArray* AiArrayAllocate(std::uint32_t nelements, std::uint8_t nkeys, std::uint8_t type);
AI_API AtArray* AiArrayConvert(std::uint32_t nelements, std::uint8_t nkeys, std::uint8_t type, void const* data);
AI_API void AiArrayDestroy(AtArray* array);
AI_API AtArray* AiArrayCopy(AtArray const* array);
// Copies nelements elements into key key; false when the key is out of range.
AI_API bool AiArraySetKey(AtArray* array, std::uint8_t key, void const* data);
AI_API std::uint32_t AiArrayGetNumElements(AtArray const* array);
AI_API std::uint8_t AiArrayGetNumKeys(AtArray const* array);
AI_API std::uint8_t AiArrayGetType(AtArray const* array);
// The elements of every key, for filling or reading in place.
AI_API void* AiArrayMap(AtArray* array);
AI_API void* AiArrayMapKey(AtArray* array, std::uint8_t key);
AI_API void const* AiArrayMapConst(AtArray const* array);
AI_API void AiArrayUnmap(AtArray* array);

// Element access by index over all keys; an index out of range or another
// element type is reported and reads as zero or is ignored.
AI_API float AiArrayGetFlt(AtArray const* array, std::uint32_t i);
AI_API int AiArrayGetInt(AtArray const* array, std::uint32_t i);
AI_API std::uint32_t AiArrayGetUInt(AtArray const* array, std::uint32_t i);
AI_API std::uint8_t AiArrayGetByte(AtArray const* array, std::uint32_t i);
AI_API bool AiArrayGetBool(AtArray const* array, std::uint32_t i);
AI_API AtVector AiArrayGetVec(AtArray const* array, std::uint32_t i);
AI_API AtMatrix AiArrayGetMtx(AtArray const* array, std::uint32_t i);
AI_API bool AiArraySetFlt(AtArray* array, std::uint32_t i, float value);
AI_API bool AiArraySetInt(AtArray* array, std::uint32_t i, int value);
AI_API bool AiArraySetUInt(AtArray* array, std::uint32_t i, std::uint32_t value);
AI_API bool AiArraySetVec(AtArray* array, std::uint32_t i, AtVector value);
AI_API bool AiArraySetMtx(AtArray* array, std::uint32_t i, AtMatrix const& value);
