// The in-memory renderer behind the Arnold interface stand-in: node types
// with declared parameters and defaults, universes that own their nodes, nodes
// that keep every parameter set on them in order, arrays with motion keys,
// and the message channels.
#include "ai.h"
#include "ai_standin.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <unordered_map>
#include <vector>

// Array storage as one flat byte block: all elements of key 0, then all of key 1, and so on. data
// holds nelements * nkeys * AiParamGetTypeSize(type) bytes, which the accessors below rely on, so
// change the counts or the type only together with data.
struct AtArray
{
    // The element type, by which each typed read or write is checked before it touches data.
    // AI_TYPE_ARRAY cannot appear here through AiArrayAllocate, which refuses nested arrays.
    std::uint8_t type = AI_TYPE_NONE;
    std::uint32_t nelements = 0;
    std::uint8_t nkeys = 0;
    std::vector<unsigned char> data;
};

namespace
{

// One parameter value of whatever type. It is a plain struct and not a union: type says which
// field is meaningful and the others keep their defaults. Copying a Value shares its array through
// the shared_ptr, so code that needs an independent array must copy that itself, as AiNode does.
struct Value
{
    std::uint8_t type = AI_TYPE_NONE;   // for arrays: AI_TYPE_ARRAY
    std::uint8_t arrayType = AI_TYPE_NONE;
    std::uint8_t byte = 0;
    int i = 0;
    std::uint32_t u = 0;
    bool b = false;
    float f = 0.0f;
    AtString s;
    AtVector v;
    AtMatrix m;
    void* p = nullptr;
    std::shared_ptr<AtArray> array;
    // Text such as "uniform FLOAT". Being non-empty is what marks a parameter as made by
    // AiNodeDeclare rather than by the node type.
    std::string declaration;   // user parameters only
};

// A parameter a node type declares, with the default that each new node of the type starts from.
struct ParamDecl
{
    std::string name;
    Value value;
};

} // namespace

// A node type, shared by its nodes through a raw pointer. Names in params are to be unique:
// declare() enforces this for library types, while add() appends without looking.
struct AtNodeEntry
{
    std::string name;
    int type = AI_NODE_UNDEFINED;
    std::uint8_t outputType = AI_TYPE_NONE;
    // Filled for types that come from a node library. Built-in types leave it zeroed, and
    // nodeLibraryRecord tells the two apart by the null name.
    AtNodeLib record;
    std::vector<ParamDecl> params;
    // Keyed "parameter.name"; metadata on the node type itself has an empty parameter part, as in
    // ".name".
    std::map<std::string, bool> metadata;
};

// The handle a library's Parameters callback passes back to the AiNodeParam functions. It carries
// just the entry being filled and lives for the length of that callback.
struct AtList
{
    AtNodeEntry* entry = nullptr;
};

// A node, owned by its universe. values has an entry for each declared parameter from creation on,
// so a name missing there means the parameter does not exist, not that it is unset.
struct AtNode
{
    AtUniverse* universe = nullptr;
    AtNodeEntry const* entry = nullptr;
    std::string name;
    // Not owned; kept for AiNodeGetParent and describe.
    AtNode* parent = nullptr;
    std::map<std::string, Value> values;   // defaults and user parameters
    // Holds no duplicates, and each name in it is also a key of values, which lets describe look
    // names up without a check.
    std::vector<std::string> order;         // names in the order first set
};

// Owns its nodes, so deleting the universe deletes them. Each node sits behind a unique_ptr, so
// the AtNode pointers handed out stay valid while other nodes are added or removed.
struct AtUniverse
{
    std::deque<std::unique_ptr<AtNode>> nodes;
    // Points at one of the nodes above and owns nothing.
    AtNode* camera = nullptr;
};

namespace
{

// One mutex guards the registry and the node lists of all universes. It is not recursive: code
// holding it must not call error(), entryOf() or AiNode(), which lock it themselves and would
// deadlock.
std::mutex& lock()
{
    static std::mutex m;
    return m;
}

// Process-wide state: node types by name, the messages recorded so far and the echo switch.
// Entries are held by pointer so that their addresses survive a rehash of the map, since nodes and
// callers keep raw pointers to them.
struct Registry
{
    std::unordered_map<std::string, std::unique_ptr<AtNodeEntry>> entries;
    std::vector<AiStandIn::Message> messages;
    bool echo = true;
};

// Declared ahead because record() needs the registry, while building the registry uses helpers
// defined after record().
Registry& registry();

// Shared end of error() and the AiMsg functions: formats the text, stores it and echoes it to
// stderr when that is on. The caller keeps ownership of args and must call va_end itself.
void record(AiStandIn::Message::Severity severity, char const* format, va_list args)
{
    // Longer messages are cut: vsnprintf writes at most 8191 characters and the terminating zero.
    char buffer[8192];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    Registry& made = registry();   // made outside the lock: making it takes no lock of ours
    static_cast<void>(made);
    std::lock_guard<std::mutex> guard(lock());
    Registry& r = registry();
    r.messages.push_back({severity, buffer});
    // Still under the lock, so messages echoed from several threads do not mix within a line.
    if (r.echo)
    {
        char const* word = severity == AiStandIn::Message::Error     ? "ERROR"
                           : severity == AiStandIn::Message::Warning ? "WARNING"
                                                                     : "INFO";
        std::cerr << "[arnold] " << word << " | " << buffer << std::endl;
    }
}

// The attribute makes the compiler check the arguments against the format string, as it does for
// printf.
void error(char const* format, ...) __attribute__((format(printf, 1, 2)));
void error(char const* format, ...)
{
    va_list args;
    va_start(args, format);
    record(AiStandIn::Message::Error, format, args);
    va_end(args);
}

Value scalar(std::uint8_t type)
{
    Value v;
    v.type = type;
    return v;
}

// An array value with no elements but one key, so key 0 can be mapped although there is nothing to
// read. The shared_ptr gets AiArrayDestroy as its deleter, matching how the array was allocated.
Value arrayOf(std::uint8_t type)
{
    Value v;
    v.type = AI_TYPE_ARRAY;
    v.arrayType = type;
    v.array.reset(AiArrayAllocate(0, 1, type), AiArrayDestroy);
    return v;
}

void add(AtNodeEntry& entry, char const* name, Value value)
{
    entry.params.push_back({name, std::move(value)});
}

// Parameters common to the shape types, added before a type's own. The matrix default is an empty
// array, not an identity, so a reader has to check the element count before asking for element 0.
void addShapeParameters(AtNodeEntry& entry)
{
    add(entry, "matrix", arrayOf(AI_TYPE_MATRIX));
    Value visibility = scalar(AI_TYPE_BYTE);
    // All eight bits set.
    visibility.byte = 255;
    add(entry, "visibility", visibility);
    add(entry, "motion_start", scalar(AI_TYPE_FLOAT));
    // With motion_start left at 0, the default motion range is 0 to 1.
    Value end = scalar(AI_TYPE_FLOAT);
    end.f = 1.0f;
    add(entry, "motion_end", end);
    add(entry, "deform_time_samples", arrayOf(AI_TYPE_FLOAT));
    add(entry, "shader", scalar(AI_TYPE_POINTER));
}

// Builds the entry completely before it goes into the map. It takes the registry as an argument
// because it runs while registry() is still making it and must not call registry() again.
void addBuiltIn(Registry& r, char const* name, int type, void (*declare)(AtNodeEntry&))
{
    auto entry = std::make_unique<AtNodeEntry>();
    entry->name = name;
    entry->type = type;
    declare(*entry);
    r.entries[name] = std::move(entry);
}

// Builds the registry with the built-in types on the first call; the language makes this happen
// once even with several threads. It does not lock, since callers such as entryOf and messages
// call it while holding the mutex. Nothing in the initialiser may report an error: record() would
// re-enter registry() during its own initialisation. The object is not deleted, so it can still be
// used while statics are being destroyed at exit.
Registry& registry()
{
    static Registry* const r = [] {
        auto* made = new Registry;
        addBuiltIn(*made, "persp_camera", AI_NODE_CAMERA, [](AtNodeEntry& e) {
            add(e, "shutter_start", scalar(AI_TYPE_FLOAT));
            add(e, "shutter_end", scalar(AI_TYPE_FLOAT));
        });
        addBuiltIn(*made, "curves", AI_NODE_SHAPE, [](AtNodeEntry& e) {
            addShapeParameters(e);
            add(e, "num_points", arrayOf(AI_TYPE_INT));
            add(e, "points", arrayOf(AI_TYPE_VECTOR));
            add(e, "radius", arrayOf(AI_TYPE_FLOAT));
            add(e, "orientations", arrayOf(AI_TYPE_VECTOR));
            add(e, "uvs", arrayOf(AI_TYPE_FLOAT));
            Value basis = scalar(AI_TYPE_STRING);
            basis.s = AtString("bezier");
            add(e, "basis", basis);
            add(e, "mode", scalar(AI_TYPE_INT));
            add(e, "min_pixel_width", scalar(AI_TYPE_FLOAT));
        });
        addBuiltIn(*made, "polymesh", AI_NODE_SHAPE, [](AtNodeEntry& e) {
            addShapeParameters(e);
            for (char const* name : {"nsides", "vidxs", "nidxs", "uvidxs"})
                add(e, name, arrayOf(AI_TYPE_UINT));
            for (char const* name : {"vlist", "nlist"})
                add(e, name, arrayOf(AI_TYPE_VECTOR));
            add(e, "uvlist", arrayOf(AI_TYPE_FLOAT));
            add(e, "smoothing", scalar(AI_TYPE_BOOLEAN));
            add(e, "subdiv_type", scalar(AI_TYPE_BYTE));
            Value iterations = scalar(AI_TYPE_BYTE);
            iterations.byte = 1;
            add(e, "subdiv_iterations", iterations);
            Value metric = scalar(AI_TYPE_STRING);
            metric.s = AtString("auto");
            add(e, "subdiv_adaptive_metric", metric);
            Value error = scalar(AI_TYPE_FLOAT);
            error.f = 0.0f;
            add(e, "subdiv_pixel_error", error);
        });
        addBuiltIn(*made, "points", AI_NODE_SHAPE, [](AtNodeEntry& e) {
            addShapeParameters(e);
            add(e, "points", arrayOf(AI_TYPE_VECTOR));
            add(e, "radius", arrayOf(AI_TYPE_FLOAT));
        });
        addBuiltIn(*made, "ginstance", AI_NODE_SHAPE, [](AtNodeEntry& e) {
            addShapeParameters(e);
            add(e, "node", scalar(AI_TYPE_POINTER));
            Value inherit = scalar(AI_TYPE_BOOLEAN);
            inherit.b = true;
            add(e, "inherit_xform", inherit);
        });
        return made;
    }();
    return *r;
}

// Looks up a node type, null when unknown. The pointer is used after the lock is released, which
// works because the map holds entries by pointer and adding other types does not move them.
AtNodeEntry const* entryOf(std::string const& type)
{
    std::lock_guard<std::mutex> guard(lock());
    auto const found = registry().entries.find(type);
    return found == registry().entries.end() ? nullptr : found->second.get();
}

// A printable name for messages, so that the error paths can pass a null node.
char const* nameOf(AtNode const* node)
{
    return node ? node->name.c_str() : "(null)";
}

// The parameter of a node for writing, checked against the type given.
Value* writable(AtNode* node, AtString name, std::uint8_t type, std::uint8_t arrayType = AI_TYPE_NONE)
{
    // Each refusal reports an error and returns null, and the AiNodeSet functions then leave the
    // node unchanged.
    if (!node || name.empty())
    {
        error("cannot set parameter \"%s\" of node %s", name.c_str() ? name.c_str() : "", nameOf(node));
        return nullptr;
    }
    auto const found = node->values.find(name.c_str());
    if (found == node->values.end())
    {
        error("node %s (%s) has no parameter \"%s\"", nameOf(node), node->entry->name.c_str(), name.c_str());
        return nullptr;
    }
    // Types must match exactly, with no conversion: setting an INT parameter through AiNodeSetFlt
    // is refused. For arrays the element type must match too, so a UINT array is not accepted for
    // "num_points", which is declared as an INT array.
    Value& value = found->second;
    if (value.type != type || (type == AI_TYPE_ARRAY && value.arrayType != arrayType))
    {
        error("parameter \"%s\" of node %s is %s%s, not %s%s", name.c_str(), nameOf(node),
              value.type == AI_TYPE_ARRAY ? "an array of " : "", AiParamGetTypeName(value.type == AI_TYPE_ARRAY ? value.arrayType : value.type),
              type == AI_TYPE_ARRAY ? "an array of " : "", AiParamGetTypeName(type == AI_TYPE_ARRAY ? arrayType : type));
        return nullptr;
    }
    // Records the name on its first set only. Setting radius, points and then radius again leaves
    // the order as radius, points. This comes after the checks, so refused sets leave no trace.
    bool seen = false;
    for (std::string const& set : node->order)
        seen = seen || set == name.c_str();
    if (!seen)
        node->order.push_back(name.c_str());
    return &value;
}

// The parameter for reading, or null. A null node or empty name is passed over silently, while an
// unknown name or a wrong type is reported. For arrays just AI_TYPE_ARRAY is compared, so the
// caller must check the element type itself.
Value const* readable(AtNode const* node, AtString name, std::uint8_t type)
{
    if (!node || name.empty())
        return nullptr;
    auto const found = node->values.find(name.c_str());
    if (found == node->values.end())
    {
        error("node %s has no parameter \"%s\"", nameOf(node), name.c_str());
        return nullptr;
    }
    if (found->second.type != type)
    {
        error("parameter \"%s\" of node %s is %s, not %s", name.c_str(), nameOf(node),
              AiParamGetTypeName(found->second.type), AiParamGetTypeName(type));
        return nullptr;
    }
    return &found->second;
}

// Adds a parameter to the type being registered. The first declaration of a name wins; a second is
// reported and dropped. For procedurals that includes the names from addShapeParameters, so a
// library cannot change the default of "visibility" by declaring it again.
void declare(AtList* params, char const* name, Value value)
{
    if (!params || !params->entry || !name)
        return;
    for (ParamDecl const& p : params->entry->params)
        if (p.name == name)
        {
            error("node type %s declares parameter \"%s\" twice", params->entry->name.c_str(), name);
            return;
        }
    add(*params->entry, name, std::move(value));
}

// The type named in a user parameter declaration. Matching is case-sensitive, and ARRAY is not in
// the table, so it gives AI_TYPE_NONE like any unknown word.
std::uint8_t typeByName(std::string const& word)
{
    static std::map<std::string, std::uint8_t> const types = {
        {"BYTE", AI_TYPE_BYTE},     {"INT", AI_TYPE_INT},         {"UINT", AI_TYPE_UINT},
        {"BOOL", AI_TYPE_BOOLEAN},  {"BOOLEAN", AI_TYPE_BOOLEAN}, {"FLOAT", AI_TYPE_FLOAT},
        {"RGB", AI_TYPE_RGB},       {"RGBA", AI_TYPE_RGBA},       {"VECTOR", AI_TYPE_VECTOR},
        {"VECTOR2", AI_TYPE_VECTOR2}, {"STRING", AI_TYPE_STRING}, {"POINTER", AI_TYPE_POINTER},
        {"NODE", AI_TYPE_NODE},     {"MATRIX", AI_TYPE_MATRIX}};
    auto const found = types.find(word);
    return found == types.end() ? AI_TYPE_NONE : found->second;
}

// Reads one element, counting through all keys: with 5 elements and 2 keys, element 3 of key 1 is
// index 1 * 5 + 3 = 8. T must have the size AiParamGetTypeSize gives for type, because the offset
// is computed from sizeof(T). A failed check reports an error and gives T().
template <typename T>
T element(AtArray const* array, std::uint32_t i, std::uint8_t type)
{
    // The product is taken in 64 bits because 32 could wrap: 2147483648 elements with 2 keys would
    // come out as 0 and refuse each index.
    if (!array || array->type != type || i >= std::uint64_t(array->nelements) * array->nkeys)
    {
        error("array read of element %u as %s out of range or of another type", i, AiParamGetTypeName(type));
        return T();
    }
    T value;
    // Copied with memcpy because the storage is raw bytes, which may not be read through a T
    // pointer without an object of that type there.
    std::memcpy(&value, array->data.data() + std::size_t(i) * sizeof(T), sizeof(T));
    return value;
}

// The writing counterpart of element(), with the same flat index and checks. On failure the array
// is unchanged.
template <typename T>
bool setElement(AtArray* array, std::uint32_t i, std::uint8_t type, T const& value)
{
    if (!array || array->type != type || i >= std::uint64_t(array->nelements) * array->nkeys)
    {
        error("array write of element %u as %s out of range or of another type", i, AiParamGetTypeName(type));
        return false;
    }
    std::memcpy(array->data.data() + std::size_t(i) * sizeof(T), &value, sizeof(T));
    return true;
}

// Prints one element for describe, by its flat index over all keys. It does no range check, so the
// caller must keep index below nelements * nkeys. Types without a case, such as STRING or RGBA,
// print as "?".
void printElement(std::ostream& out, AtArray const& array, std::size_t index)
{
    unsigned char const* at = array.data.data() + index * AiParamGetTypeSize(array.type);
    // Takes the target by reference, so for a float[3] sizeof gives the whole 12 bytes and not the
    // size of a pointer.
    auto read = [at](auto& value) { std::memcpy(&value, at, sizeof value); };
    switch (array.type)
    {
    case AI_TYPE_BYTE: out << int(*at); break;
    case AI_TYPE_BOOLEAN: out << (*at ? "true" : "false"); break;
    case AI_TYPE_INT: { int v; read(v); out << v; break; }
    case AI_TYPE_UINT: { std::uint32_t v; read(v); out << v; break; }
    case AI_TYPE_FLOAT: { float v; read(v); out << v; break; }
    case AI_TYPE_VECTOR:
    case AI_TYPE_RGB: { float v[3]; read(v); out << v[0] << ' ' << v[1] << ' ' << v[2]; break; }
    case AI_TYPE_MATRIX:
    {
        float v[16];
        read(v);
        for (int k = 0; k < 16; ++k)
            out << (k ? " " : "") << v[k];
        break;
    }
    default: out << '?'; break;
    }
}

} // namespace

// --- AtString

AtString::AtString(char const* text)
{
    // Null text leaves the string in its default state and interns nothing.
    if (!text)
        return;
    // Interned apart from the registry, whose creation makes strings itself.
    static std::mutex stringLock;
    // Elements of a std::set do not move when others are inserted, and nothing is erased here, so
    // the character pointer kept in m_text stays valid. The set is not deleted, which keeps
    // strings held by static objects usable during exit. Equal texts share one pointer.
    static auto* const strings = new std::set<std::string>;
    std::lock_guard<std::mutex> guard(stringLock);
    m_text = strings->insert(text).first->c_str();
}

// Bytes per array element, which all offset computations here depend on. Zero means the type
// cannot be stored, and AiArrayAllocate uses that to refuse it.
std::size_t AiParamGetTypeSize(std::uint8_t type)
{
    switch (type)
    {
    case AI_TYPE_BYTE:
    case AI_TYPE_BOOLEAN: return 1;
    case AI_TYPE_INT:
    case AI_TYPE_UINT:
    case AI_TYPE_FLOAT:
    case AI_TYPE_ENUM: return 4;
    case AI_TYPE_RGB:
    case AI_TYPE_VECTOR: return 12;
    case AI_TYPE_RGBA: return 16;
    case AI_TYPE_VECTOR2: return 8;
    case AI_TYPE_STRING: return sizeof(AtString);
    case AI_TYPE_POINTER:
    case AI_TYPE_NODE:
    case AI_TYPE_ARRAY: return sizeof(void*);
    case AI_TYPE_MATRIX: return sizeof(AtMatrix);
    default: return 0;
    }
}

char const* AiParamGetTypeName(std::uint8_t type)
{
    switch (type)
    {
    case AI_TYPE_BYTE: return "BYTE";
    case AI_TYPE_INT: return "INT";
    case AI_TYPE_UINT: return "UINT";
    case AI_TYPE_BOOLEAN: return "BOOL";
    case AI_TYPE_FLOAT: return "FLOAT";
    case AI_TYPE_RGB: return "RGB";
    case AI_TYPE_RGBA: return "RGBA";
    case AI_TYPE_VECTOR: return "VECTOR";
    case AI_TYPE_VECTOR2: return "VECTOR2";
    case AI_TYPE_STRING: return "STRING";
    case AI_TYPE_POINTER: return "POINTER";
    case AI_TYPE_NODE: return "NODE";
    case AI_TYPE_ARRAY: return "ARRAY";
    case AI_TYPE_MATRIX: return "MATRIX";
    case AI_TYPE_ENUM: return "ENUM";
    default: return "NONE";
    }
}

// --- Arrays

AtArray* AiArrayAllocate(std::uint32_t nelements, std::uint8_t nkeys, std::uint8_t type)
{
    // Nested arrays are refused by name, because AI_TYPE_ARRAY does have a size, that of a
    // pointer, and would pass the zero test.
    std::size_t const size = AiParamGetTypeSize(type);
    if (size == 0 || type == AI_TYPE_ARRAY)
    {
        error("cannot allocate an array of %s", AiParamGetTypeName(type));
        return nullptr;
    }
    auto* array = new AtArray;
    array->type = type;
    array->nelements = nelements;
    array->nkeys = nkeys;
    // Elements start as zero bytes, so a new MATRIX array holds zero matrices, not identities. The
    // count is widened before multiplying so that the byte size is computed in size_t.
    array->data.assign(std::size_t(nelements) * nkeys * size, 0);
    return array;
}

// Allocates and fills in one step. data must hold nelements * nkeys elements, key after key; null
// data gives a zeroed array. The data is copied, so the caller keeps its buffer.
AtArray* AiArrayConvert(std::uint32_t nelements, std::uint8_t nkeys, std::uint8_t type, void const* data)
{
    AtArray* const array = AiArrayAllocate(nelements, nkeys, type);
    if (array && data && !array->data.empty())
        std::memcpy(array->data.data(), data, array->data.size());
    return array;
}

void AiArrayDestroy(AtArray* array) { delete array; }

// A deep copy, since the bytes live in a vector. The caller owns the result and frees it with
// AiArrayDestroy or hands it to a function that takes ownership.
AtArray* AiArrayCopy(AtArray const* array) { return array ? new AtArray(*array) : nullptr; }

// Replaces all elements of one key. data must hold nelements elements: for 5 vectors that is 60
// bytes, and key 1 is written from byte 60 on. An array without elements accepts a valid key and
// copies nothing.
bool AiArraySetKey(AtArray* array, std::uint8_t key, void const* data)
{
    if (!array || !data || key >= array->nkeys)
    {
        error("cannot set key %d of an array of %d keys", int(key), array ? int(array->nkeys) : 0);
        return false;
    }
    std::size_t const bytes = std::size_t(array->nelements) * AiParamGetTypeSize(array->type);
    if (bytes)
        std::memcpy(array->data.data() + key * bytes, data, bytes);
    return true;
}

std::uint32_t AiArrayGetNumElements(AtArray const* array) { return array ? array->nelements : 0; }
std::uint8_t AiArrayGetNumKeys(AtArray const* array) { return array ? array->nkeys : 0; }
std::uint8_t AiArrayGetType(AtArray const* array) { return array ? array->type : AI_TYPE_NONE; }
// Gives the live storage, not a copy, so writes take effect at once and AiArrayUnmap has nothing
// to do.
void* AiArrayMap(AtArray* array) { return array ? array->data.data() : nullptr; }
// Start of one key's elements within the same block, or null when the key is out of range; unlike
// AiArraySetKey it reports no error.
void* AiArrayMapKey(AtArray* array, std::uint8_t key)
{
    if (!array || key >= array->nkeys)
        return nullptr;
    return array->data.data() + std::size_t(key) * array->nelements * AiParamGetTypeSize(array->type);
}
void const* AiArrayMapConst(AtArray const* array) { return array ? array->data.data() : nullptr; }
void AiArrayUnmap(AtArray*) {}

float AiArrayGetFlt(AtArray const* a, std::uint32_t i) { return element<float>(a, i, AI_TYPE_FLOAT); }
int AiArrayGetInt(AtArray const* a, std::uint32_t i) { return element<int>(a, i, AI_TYPE_INT); }
std::uint32_t AiArrayGetUInt(AtArray const* a, std::uint32_t i) { return element<std::uint32_t>(a, i, AI_TYPE_UINT); }
std::uint8_t AiArrayGetByte(AtArray const* a, std::uint32_t i) { return element<std::uint8_t>(a, i, AI_TYPE_BYTE); }
bool AiArrayGetBool(AtArray const* a, std::uint32_t i) { return element<bool>(a, i, AI_TYPE_BOOLEAN); }
AtVector AiArrayGetVec(AtArray const* a, std::uint32_t i) { return element<AtVector>(a, i, AI_TYPE_VECTOR); }
AtMatrix AiArrayGetMtx(AtArray const* a, std::uint32_t i) { return element<AtMatrix>(a, i, AI_TYPE_MATRIX); }
bool AiArraySetFlt(AtArray* a, std::uint32_t i, float v) { return setElement(a, i, AI_TYPE_FLOAT, v); }
bool AiArraySetInt(AtArray* a, std::uint32_t i, int v) { return setElement(a, i, AI_TYPE_INT, v); }
bool AiArraySetUInt(AtArray* a, std::uint32_t i, std::uint32_t v) { return setElement(a, i, AI_TYPE_UINT, v); }
bool AiArraySetVec(AtArray* a, std::uint32_t i, AtVector v) { return setElement(a, i, AI_TYPE_VECTOR, v); }
bool AiArraySetMtx(AtArray* a, std::uint32_t i, AtMatrix const& v) { return setElement(a, i, AI_TYPE_MATRIX, v); }

// --- Messages

#define QUOR_AI_MESSAGE(function, severity)                                                                     \
    void function(char const* format, ...)                                                                     \
    {                                                                                                          \
        va_list args;                                                                                          \
        va_start(args, format);                                                                                \
        record(severity, format, args);                                                                        \
        va_end(args);                                                                                          \
    }

// Each line defines one public variadic function that forwards to record(), so these messages land
// in the same list as the errors raised in this code.
QUOR_AI_MESSAGE(AiMsgInfo, AiStandIn::Message::Info)
QUOR_AI_MESSAGE(AiMsgWarning, AiStandIn::Message::Warning)
QUOR_AI_MESSAGE(AiMsgError, AiStandIn::Message::Error)

// --- Metadata

void AiMetaDataSetBool(AtNodeEntry* entry, AtString param, AtString name, bool value)
{
    // Param may be empty, for metadata on the node type itself, but the metadata name may not.
    // Setting the same pair again overwrites the earlier value.
    if (!entry || name.empty())
        return;
    entry->metadata[std::string(param.empty() ? "" : param.c_str()) + "." + name.c_str()] = value;
}

// Returns whether the item exists, not its value. When it does not, *value is left as it was, so a
// caller can preset a default there; value may be null to test for existence.
bool AiMetaDataGetBool(AtNodeEntry const* entry, AtString param, AtString name, bool* value)
{
    if (!entry || name.empty())
        return false;
    auto const found = entry->metadata.find(std::string(param.empty() ? "" : param.c_str()) + "." + name.c_str());
    if (found == entry->metadata.end())
        return false;
    if (value)
        *value = found->second;
    return true;
}

// --- Universes

AtUniverse* AiUniverse()
{
    // Each universe starts with one node, a persp_camera named "camera", so nodes() is not empty
    // for a fresh universe.
    auto* universe = new AtUniverse;
    universe->camera = AiNode(universe, AtString("persp_camera"), AtString("camera"), nullptr);
    return universe;
}

void AiUniverseDestroy(AtUniverse* universe) { delete universe; }

AtNode* AiUniverseGetCamera(AtUniverse const* universe) { return universe ? universe->camera : nullptr; }

// --- Parameter declaration

void AiNodeParamByte(AtList* params, int, char const* name, std::uint8_t value)
{
    // The unnamed int argument is ignored by all the AiNodeParam functions; duplicates and a null
    // name are dealt with in declare().
    Value v = scalar(AI_TYPE_BYTE);
    v.byte = value;
    declare(params, name, v);
}

void AiNodeParamInt(AtList* params, int, char const* name, int value)
{
    Value v = scalar(AI_TYPE_INT);
    v.i = value;
    declare(params, name, v);
}

void AiNodeParamUInt(AtList* params, int, char const* name, std::uint32_t value)
{
    Value v = scalar(AI_TYPE_UINT);
    v.u = value;
    declare(params, name, v);
}

void AiNodeParamBool(AtList* params, int, char const* name, bool value)
{
    Value v = scalar(AI_TYPE_BOOLEAN);
    v.b = value;
    declare(params, name, v);
}

void AiNodeParamFlt(AtList* params, int, char const* name, float value)
{
    Value v = scalar(AI_TYPE_FLOAT);
    v.f = value;
    declare(params, name, v);
}

void AiNodeParamStr(AtList* params, int, char const* name, char const* value)
{
    Value v = scalar(AI_TYPE_STRING);
    v.s = AtString(value);
    declare(params, name, v);
}

void AiNodeParamVec(AtList* params, int, char const* name, float x, float y, float z)
{
    Value v = scalar(AI_TYPE_VECTOR);
    v.v = AtVector{x, y, z};
    declare(params, name, v);
}

// Takes ownership of the array. When declare() refuses the parameter, the local Value still holds
// the array and frees it on return.
void AiNodeParamArray(AtList* params, int, char const* name, AtArray* value)
{
    if (!value)
    {
        error("array parameter \"%s\" declared without a default", name ? name : "");
        return;
    }
    Value v;
    v.type = AI_TYPE_ARRAY;
    v.arrayType = value->type;
    v.array.reset(value, AiArrayDestroy);
    declare(params, name, v);
}

// --- Nodes

AtNode* AiNode(AtUniverse* universe, AtString type, AtString name, AtNode const* parent)
{
    // Looked up before the lock is taken below, since entryOf locks the same mutex.
    AtNodeEntry const* const entry = type.empty() ? nullptr : entryOf(type.c_str());
    if (!universe || !entry)
    {
        error("cannot make a node of type \"%s\"%s", type.empty() ? "" : type.c_str(),
              universe ? ": no such node type" : ": no universe");
        return nullptr;
    }
    auto node = std::make_unique<AtNode>();
    // The pointers set here are borrowed. Names are not checked for uniqueness, so two nodes may
    // share one.
    node->universe = universe;
    node->entry = entry;
    node->name = name.empty() ? "" : name.c_str();
    node->parent = const_cast<AtNode*>(parent);
    for (ParamDecl const& p : entry->params)
    {
        Value value = p.value;
        // Gives the node its own array. Copying the Value alone would share the default's, and a
        // write through AiArrayMap on one node would change the node type's default and each node
        // made from it.
        if (value.array)
            value.array.reset(AiArrayCopy(value.array.get()), AiArrayDestroy);
        node->values[p.name] = std::move(value);
    }
    // Held just for the insertion, as the node is not visible to other threads until then. The
    // universe owns the node; the returned pointer is borrowed.
    std::lock_guard<std::mutex> guard(lock());
    universe->nodes.push_back(std::move(node));
    return universe->nodes.back().get();
}

AtUniverse* AiNodeGetUniverse(AtNode const* node) { return node ? node->universe : nullptr; }
AtNodeEntry const* AiNodeGetNodeEntry(AtNode const* node) { return node ? node->entry : nullptr; }
char const* AiNodeGetName(AtNode const* node) { return node ? node->name.c_str() : ""; }
AtNode* AiNodeGetParent(AtNode const* node) { return node ? node->parent : nullptr; }
char const* AiNodeEntryGetName(AtNodeEntry const* entry) { return entry ? entry->name.c_str() : ""; }
int AiNodeEntryGetType(AtNodeEntry const* entry) { return entry ? entry->type : AI_NODE_UNDEFINED; }

// Finds the node by address in its universe and deletes it. The universe is read from the node
// itself, so the pointer must still refer to a living node; other nodes keep their addresses.
bool AiNodeDestroy(AtNode* node)
{
    if (!node || !node->universe)
        return false;
    std::lock_guard<std::mutex> guard(lock());
    auto& nodes = node->universe->nodes;
    auto const found = std::find_if(nodes.begin(), nodes.end(), [node](auto const& held) { return held.get() == node; });
    if (found == nodes.end())
        return false;
    nodes.erase(found);
    return true;
}

// Adds a user parameter from a declaration of exactly two words, a category and a type. It is not
// listed in the set order until a value is set.
bool AiNodeDeclare(AtNode* node, AtString name, char const* declaration)
{
    if (!node || name.empty() || !declaration)
    {
        error("cannot declare a user parameter on node %s", nameOf(node));
        return false;
    }
    std::istringstream words(declaration);
    std::string category, typeName, extra;
    words >> category >> typeName;
    std::uint8_t const type = typeByName(typeName);
    bool const known =
        category == "constant" || category == "uniform" || category == "varying" || category == "indexed";
    // Reading a third word succeeds only if there is one, so "constant ARRAY FLOAT" is refused, as
    // is "uniform float" for its lower-case type.
    if (!known || type == AI_TYPE_NONE || (words >> extra))
    {
        error("node %s: malformed declaration \"%s\" of \"%s\"", nameOf(node), declaration, name.c_str());
        return false;
    }
    // Covers both the type's own parameters and earlier user declarations, so a redeclaration
    // cannot replace a value or change its type.
    if (node->values.count(name.c_str()))
    {
        error("node %s already has a parameter \"%s\"", nameOf(node), name.c_str());
        return false;
    }
    // Constant holds a single value; uniform, varying and indexed hold an array. "constant FLOAT"
    // is therefore set with AiNodeSetFlt and "uniform FLOAT" with AiNodeSetArray.
    Value value = category == "constant" ? scalar(type) : arrayOf(type);
    value.declaration = category + " " + typeName;
    node->values[name.c_str()] = std::move(value);
    return true;
}

// True for parameters added with AiNodeDeclare, set or not, and false for those the node type
// declares.
bool AiNodeLookUpUserParameter(AtNode const* node, AtString name)
{
    if (!node || name.empty())
        return false;
    auto const found = node->values.find(name.c_str());
    return found != node->values.end() && !found->second.declaration.empty();
}

// The setters share one pattern: writable() checks name and type, reports a mismatch and notes the
// set order, and the field is stored only if it returned a value.
void AiNodeSetByte(AtNode* n, AtString name, std::uint8_t v)
{
    if (Value* value = writable(n, name, AI_TYPE_BYTE))
        value->byte = v;
}
void AiNodeSetInt(AtNode* n, AtString name, int v)
{
    if (Value* value = writable(n, name, AI_TYPE_INT))
        value->i = v;
}
void AiNodeSetUInt(AtNode* n, AtString name, std::uint32_t v)
{
    if (Value* value = writable(n, name, AI_TYPE_UINT))
        value->u = v;
}
void AiNodeSetBool(AtNode* n, AtString name, bool v)
{
    if (Value* value = writable(n, name, AI_TYPE_BOOLEAN))
        value->b = v;
}
void AiNodeSetFlt(AtNode* n, AtString name, float v)
{
    if (Value* value = writable(n, name, AI_TYPE_FLOAT))
        value->f = v;
}
void AiNodeSetStr(AtNode* n, AtString name, AtString v)
{
    if (Value* value = writable(n, name, AI_TYPE_STRING))
        value->s = v;
}
void AiNodeSetVec(AtNode* n, AtString name, float x, float y, float z)
{
    if (Value* value = writable(n, name, AI_TYPE_VECTOR))
        value->v = AtVector{x, y, z};
}
// Stores the address alone; the node does not own or check what it points to.
void AiNodeSetPtr(AtNode* n, AtString name, void* v)
{
    if (Value* value = writable(n, name, AI_TYPE_POINTER))
        value->p = v;
}
void AiNodeSetMatrix(AtNode* n, AtString name, AtMatrix const& v)
{
    if (Value* value = writable(n, name, AI_TYPE_MATRIX))
        value->m = v;
}
void AiNodeSetArray(AtNode* n, AtString name, AtArray* v)
{
    // Wrapping the array first means each early return frees it, so callers must not use or
    // destroy it after the call unless the node accepted it.
    std::shared_ptr<AtArray> owned(v, AiArrayDestroy);   // taken even when refused
    if (!v)
    {
        error("node %s: no array for \"%s\"", nameOf(n), name.empty() ? "" : name.c_str());
        return;
    }
    // The array's own element type must equal the declared one. On success the array held before
    // is released, which ends the validity of pointers to it from AiNodeGetArray.
    if (Value* value = writable(n, name, AI_TYPE_ARRAY, v->type))
        value->array = std::move(owned);
}

// The getters give the default when the parameter was not set, and zero, false, null or an empty
// value when readable() refuses, so a zero alone does not show that the parameter exists.
std::uint8_t AiNodeGetByte(AtNode const* n, AtString name)
{
    Value const* v = readable(n, name, AI_TYPE_BYTE);
    return v ? v->byte : 0;
}
int AiNodeGetInt(AtNode const* n, AtString name)
{
    Value const* v = readable(n, name, AI_TYPE_INT);
    return v ? v->i : 0;
}
std::uint32_t AiNodeGetUInt(AtNode const* n, AtString name)
{
    Value const* v = readable(n, name, AI_TYPE_UINT);
    return v ? v->u : 0;
}
bool AiNodeGetBool(AtNode const* n, AtString name)
{
    Value const* v = readable(n, name, AI_TYPE_BOOLEAN);
    return v ? v->b : false;
}
float AiNodeGetFlt(AtNode const* n, AtString name)
{
    Value const* v = readable(n, name, AI_TYPE_FLOAT);
    return v ? v->f : 0.0f;
}
AtString AiNodeGetStr(AtNode const* n, AtString name)
{
    Value const* v = readable(n, name, AI_TYPE_STRING);
    return v ? v->s : AtString();
}
AtVector AiNodeGetVec(AtNode const* n, AtString name)
{
    Value const* v = readable(n, name, AI_TYPE_VECTOR);
    return v ? v->v : AtVector();
}
void* AiNodeGetPtr(AtNode const* n, AtString name)
{
    Value const* v = readable(n, name, AI_TYPE_POINTER);
    return v ? v->p : nullptr;
}
// Borrowed from the node: valid until the parameter gets another array or the node is destroyed.
// Writing to it changes the node without adding the name to the set order.
AtArray* AiNodeGetArray(AtNode const* n, AtString name)
{
    Value const* v = readable(n, name, AI_TYPE_ARRAY);
    return v ? v->array.get() : nullptr;
}

// --- Stand-in services

namespace AiStandIn
{

// Asks the loader for indices 0, 1, 2 and so on until it returns false, registers each node type
// and returns how many were registered.
int registerNodeLibrary(AtNodeLoader loader)
{
    if (!loader)
        return 0;
    int count = 0;
    for (int index = 0;; ++index)
    {
        AtNodeLib record;
        if (!loader(index, &record))
            break;
        // A malformed entry ends the loading; those registered before it stay and are counted.
        if (!record.name || !record.methods || !record.methods->cmethods)
        {
            error("node library entry %d has no name or methods", index);
            break;
        }
        auto entry = std::make_unique<AtNodeEntry>();
        entry->name = record.name;
        entry->type = record.node_type;
        entry->outputType = record.output_type;
        entry->record = record;
        // Added before the library's Parameters callback runs, so the common names are already
        // taken when declare() looks for duplicates.
        if (record.node_type == AI_NODE_SHAPE_PROCEDURAL)
            addShapeParameters(*entry);
        AtList params{entry.get()};
        // Called without the lock, because the AiNodeParam functions it uses may report errors,
        // which take it.
        if (record.methods->cmethods->Parameters)
            record.methods->cmethods->Parameters(&params, entry.get());
        {
            // The finished entry is published under the lock. A type name that is already
            // registered gets the new entry.
            std::lock_guard<std::mutex> guard(lock());
            registry().entries[record.name] = std::move(entry);
        }
        ++count;
        // Stops after 1024 entries, so a loader that does not return false cannot loop without
        // end.
        if (index == 1023)
            break;
    }
    return count;
}

AtNodeEntry const* findNodeEntry(std::string const& type) { return entryOf(type); }

// Null for unknown names and for built-in types, which have no library record.
AtNodeLib const* nodeLibraryRecord(std::string const& type)
{
    AtNodeEntry const* entry = entryOf(type);
    return entry && entry->record.name ? &entry->record : nullptr;
}

// A copy, so the caller can walk it while further messages are recorded.
std::vector<Message> messages()
{
    std::lock_guard<std::mutex> guard(lock());
    return registry().messages;
}

void clearMessages()
{
    std::lock_guard<std::mutex> guard(lock());
    registry().messages.clear();
}

int errorCount()
{
    std::lock_guard<std::mutex> guard(lock());
    int count = 0;
    for (Message const& m : registry().messages)
        count += m.severity == Message::Error;
    return count;
}

void echoMessages(bool on)
{
    std::lock_guard<std::mutex> guard(lock());
    registry().echo = on;
}

// A snapshot in creation order, the camera first in a new universe. The pointers stay owned by the
// universe.
std::vector<AtNode*> nodes(AtUniverse const* universe)
{
    std::vector<AtNode*> out;
    if (!universe)
        return out;
    std::lock_guard<std::mutex> guard(lock());
    for (auto const& node : universe->nodes)
        out.push_back(node.get());
    return out;
}

// The names that were set, each once, in the order of their first set; parameters left at their
// defaults do not appear.
std::vector<std::string> setParameters(AtNode const* node)
{
    return node ? node->order : std::vector<std::string>();
}

// Unlike the AiNodeGet functions it reports no error for an unknown name, so it can be used to
// probe. Array parameters give AI_TYPE_ARRAY, not their element type.
std::uint8_t parameterType(AtNode const* node, std::string const& name)
{
    if (!node)
        return AI_TYPE_NONE;
    auto const found = node->values.find(name);
    return found == node->values.end() ? AI_TYPE_NONE : found->second.type;
}

std::string userDeclaration(AtNode const* node, std::string const& name)
{
    if (!node)
        return {};
    auto const found = node->values.find(name);
    return found == node->values.end() ? std::string() : found->second.declaration;
}

// Text form of a node: a heading line, then the parameters that were set, in set order. maxValues
// limits the elements shown for each key of an array, and 0 shows them all.
std::string describe(AtNode const* node, std::size_t maxValues)
{
    std::ostringstream out;
    if (!node)
        return "node (null)\n";
    out << "node " << node->entry->name << " \"" << node->name << "\"";
    if (node->parent)
        out << " parent \"" << node->parent->name << "\"";
    out << "\n";
    for (std::string const& name : node->order)
    {
        Value const& v = node->values.at(name);
        out << "  " << name;
        if (!v.declaration.empty())
            out << " (" << v.declaration << ")";
        switch (v.type)
        {
        case AI_TYPE_BYTE: out << " BYTE " << int(v.byte); break;
        case AI_TYPE_INT: out << " INT " << v.i; break;
        case AI_TYPE_UINT: out << " UINT " << v.u; break;
        case AI_TYPE_BOOLEAN: out << " BOOL " << (v.b ? "true" : "false"); break;
        case AI_TYPE_FLOAT: out << " FLOAT " << v.f; break;
        case AI_TYPE_STRING: out << " STRING \"" << (v.s.empty() ? "" : v.s.c_str()) << "\""; break;
        case AI_TYPE_VECTOR: out << " VECTOR " << v.v.x << ' ' << v.v.y << ' ' << v.v.z; break;
        case AI_TYPE_POINTER:
        {
            // A pointer parameter may hold any address, so it is compared with the nodes of this
            // universe and its name is read only after a match. Other non-null addresses print as
            // "(pointer)".
            auto const* target = static_cast<AtNode const*>(v.p);
            bool isNode = false;
            for (auto const& other : node->universe->nodes)
                isNode = isNode || other.get() == target;
            out << " NODE " << (target ? (isNode ? "\"" + target->name + "\"" : std::string("(pointer)")) : "null");
            break;
        }
        case AI_TYPE_ARRAY:
        {
            AtArray const& array = *v.array;
            out << " ARRAY " << AiParamGetTypeName(array.type) << " elements " << array.nelements << " keys "
                << int(array.nkeys);
            for (std::uint32_t key = 0; key < array.nkeys; ++key)
            {
                out << "\n    key " << key << ":";
                // With 10 elements and maxValues 3, each key shows three values followed by ",
                // ...".
                std::size_t const shown =
                    maxValues == 0 ? array.nelements : std::min<std::size_t>(maxValues, array.nelements);
                for (std::size_t i = 0; i < shown; ++i)
                {
                    out << (i ? ", " : " ");
                    // Turns the position within the key into the flat index printElement expects;
                    // shown is at most nelements, which keeps it in range.
                    printElement(out, array, std::size_t(key) * array.nelements + i);
                }
                if (shown < array.nelements)
                    out << ", ...";
            }
            break;
        }
        // The remaining types, such as MATRIX or RGB, print their type name without a value.
        default: out << " " << AiParamGetTypeName(v.type); break;
        }
        out << "\n";
    }
    return out.str();
}

} // namespace AiStandIn

AtNodeEntry const* AiNodeEntryLookUp(AtString name)
{
    return name.empty() ? nullptr : entryOf(name.c_str());
}
