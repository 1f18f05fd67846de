#pragma once

#include "ai_types.h"

// --- Node libraries

struct AtCommonMethods
{
    void (*PluginInitialize)(void** pluginData) = nullptr;
    void (*PluginCleanup)(void* pluginData) = nullptr;
    void (*Parameters)(AtList* params, AtNodeEntry* entry) = nullptr;
    void (*Initialize)(AtNode* node) = nullptr;
    void (*Update)(AtNode* node) = nullptr;
    void (*Finish)(AtNode* node) = nullptr;
};

struct AtProceduralNodeMethods
{
    int (*ProceduralInit)(AtNode* node, void** userData) = nullptr;
    int (*ProceduralCleanup)(AtNode const* node, void* userData) = nullptr;
    int (*ProceduralNumNodes)(AtNode const* node, void* userData) = nullptr;
    AtNode* (*ProceduralGetNode)(AtNode const* node, void* userData, int index) = nullptr;
    int (*ProceduralViewport)(AtNode const* node, AtUniverse* universe, int mode, void* params) = nullptr;
};

struct AtNodeMethods
{
    AtCommonMethods const* cmethods = nullptr;
    void const* dmethods = nullptr;   // AtProceduralNodeMethods for procedurals
};

// The record a node library's NodeLoader fills for each node type it offers.
struct AtNodeLib
{
    int node_type = AI_NODE_UNDEFINED;
    std::uint8_t output_type = AI_TYPE_NONE;
    char const* name = nullptr;
    AtNodeMethods const* methods = nullptr;
    char version[32] = {0};
};

typedef bool (*AtNodeLoader)(int index, AtNodeLib* node);

// --- Parameter declaration inside a node type's Parameters method. The
// offset argument is kept for the interface's shape and not used.

AI_API void AiNodeParamByte(AtList* params, int offset, char const* name, std::uint8_t value);
AI_API void AiNodeParamInt(AtList* params, int offset, char const* name, int value);
AI_API void AiNodeParamUInt(AtList* params, int offset, char const* name, std::uint32_t value);
AI_API void AiNodeParamBool(AtList* params, int offset, char const* name, bool value);
AI_API void AiNodeParamFlt(AtList* params, int offset, char const* name, float value);
AI_API void AiNodeParamStr(AtList* params, int offset, char const* name, char const* value);
AI_API void AiNodeParamVec(AtList* params, int offset, char const* name, float x, float y, float z);
// The node type takes the array as the default.
AI_API void AiNodeParamArray(AtList* params, int offset, char const* name, AtArray* value);

// --- Nodes

// A new node of a type in a universe, named, under a parent procedural
// (null for none); null for an unknown type.
AI_API AtNode* AiNode(AtUniverse* universe, AtString type, AtString name, AtNode const* parent = nullptr);
// Removes a node from its universe and frees it; false for a null node or
// one no universe holds.
AI_API bool AiNodeDestroy(AtNode* node);
AI_API AtUniverse* AiNodeGetUniverse(AtNode const* node);
AI_API AtNodeEntry const* AiNodeGetNodeEntry(AtNode const* node);
AI_API char const* AiNodeGetName(AtNode const* node);
AI_API AtNode* AiNodeGetParent(AtNode const* node);
AI_API char const* AiNodeEntryGetName(AtNodeEntry const* entry);
AI_API int AiNodeEntryGetType(AtNodeEntry const* entry);
// The node type of that name; null for an unknown one.
AI_API AtNodeEntry const* AiNodeEntryLookUp(AtString name);

// Declares a user parameter: "constant", "uniform", "varying" or "indexed",
// a blank and a type name ("FLOAT", "VECTOR", "INT", "UINT", ...). Anything
// but constant is an array. False (reported) when the name is taken or the
// declaration is malformed.
AI_API bool AiNodeDeclare(AtNode* node, AtString name, char const* declaration);
AI_API bool AiNodeLookUpUserParameter(AtNode const* node, AtString name);

// Setters and getters by name. A name the node does not have, or a value of
// another type, is reported and changes nothing; a getter then answers the
// type's zero.
AI_API void AiNodeSetByte(AtNode* node, AtString name, std::uint8_t value);
AI_API void AiNodeSetInt(AtNode* node, AtString name, int value);
AI_API void AiNodeSetUInt(AtNode* node, AtString name, std::uint32_t value);
AI_API void AiNodeSetBool(AtNode* node, AtString name, bool value);
AI_API void AiNodeSetFlt(AtNode* node, AtString name, float value);
AI_API void AiNodeSetStr(AtNode* node, AtString name, AtString value);
AI_API void AiNodeSetVec(AtNode* node, AtString name, float x, float y, float z);
AI_API void AiNodeSetPtr(AtNode* node, AtString name, void* value);
AI_API void AiNodeSetMatrix(AtNode* node, AtString name, AtMatrix const& value);
// The node takes the array.
AI_API void AiNodeSetArray(AtNode* node, AtString name, AtArray* value);

AI_API std::uint8_t AiNodeGetByte(AtNode const* node, AtString name);
AI_API int AiNodeGetInt(AtNode const* node, AtString name);
AI_API std::uint32_t AiNodeGetUInt(AtNode const* node, AtString name);
AI_API bool AiNodeGetBool(AtNode const* node, AtString name);
AI_API float AiNodeGetFlt(AtNode const* node, AtString name);
AI_API AtString AiNodeGetStr(AtNode const* node, AtString name);
AI_API AtVector AiNodeGetVec(AtNode const* node, AtString name);
AI_API void* AiNodeGetPtr(AtNode const* node, AtString name);
// The node's own array (null when it has none): the node keeps it.
AI_API AtArray* AiNodeGetArray(AtNode const* node, AtString name);
