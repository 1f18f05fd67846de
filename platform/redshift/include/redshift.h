// The stand-in of the renderer's core interface as a host extension sees it:
// hair and polygon meshes with their vertex data, per-object user data,
// materials, the scene meshes are added to, memory and the log. The objects
// keep what they are handed (redshift_standin.h reads it back for tests).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#define RS_API __attribute__((visibility("default")))

// Row-major 4 by 4 matrix of floats, translation in row 3.
struct RSMatrix4x4
{
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

// A unit normal packed into 4 bytes: x, y and z as signed bytes scaled by
// 127, then a zero byte.
class RS_API RSNormal
{
public:
    void Set(float x, float y, float z);
    void Get(float& x, float& y, float& z) const;

private:
    std::int8_t m_packed[4] = {0, 0, 0, 0};
};
static_assert(sizeof(RSNormal) == 4, "a packed normal is 4 bytes");

// A list over storage the caller owns.
template <typename T>
class RSArray
{
public:
    RSArray() = default;
    RSArray(T* items, std::size_t count) : m_items(items), m_count(count) {}
    std::size_t Length() const { return m_count; }
    T const& operator[](std::size_t index) const { return m_items[index]; }

private:
    T* m_items = nullptr;
    std::size_t m_count = 0;
};

// A material of the scene. Vertex channels it has no use for (by channel
// name) are not present in vertex data set up with it.
class RS_API RSMaterial
{
public:
    RSMaterial(std::string name, std::vector<std::string> unusedChannels);
    std::string const& name() const { return m_name; }
    bool uses(std::string const& channel) const;
    std::uint64_t requirementsHash() const;

private:
    std::string m_name;
    std::vector<std::string> m_unused;
};

// The layout of one vertex: channels declared by index with a type text
// ("RS_ATTRIBUTETYPE_FLOAT1" to "_FLOAT4", "RS_VERTEXATTRIBUTETYPE_FLOAT2",
// "_FLOAT3", "_NORMAL"), a usage text and a name. Setup lays the present
// channels out one after the other; position and normal usages hold one
// value per motion sample.
class RS_API RSVertexData
{
public:
    struct Channel
    {
        std::string type;
        std::string usage;
        std::string name;
        int flags[2] = {0, 0};
        bool declared = false;
        bool present = false;
        unsigned offset = 0;
        unsigned size = 0;
    };

    void SetNumChannels(unsigned count);
    void DeclareChannel(unsigned index, char const* type, char const* usage, char const* name, int flag0, int flag1);
    void Setup(int kind, unsigned numSamples, int options, char const* meshName,
               RSArray<RSMaterial*> const& materials);
    unsigned GetNumChannels() const { return static_cast<unsigned>(m_channels.size()); }
    bool IsChannelPresent(unsigned index) const;
    unsigned GetChannelOffset(unsigned index) const;
    unsigned GetStride() const { return m_stride; }
    std::uint64_t GetRequirementsHash() const { return m_hash; }

    std::vector<Channel> const& channels() const { return m_channels; }
    unsigned samples() const { return m_samples; }

private:
    std::vector<Channel> m_channels;
    unsigned m_samples = 0;
    unsigned m_stride = 0;
    std::uint64_t m_hash = 0;
};

// Per-object constant values: entries declared by index with a type text
// ("RS_ATTRIBUTETYPE_FLOAT1" or "_FLOAT3") and a name, then their values.
class RS_API RSUserData
{
public:
    struct Entry
    {
        std::string type;
        std::string name;
        std::vector<float> values;
    };

    void SetNumEntries(unsigned count);
    void DeclareEntry(unsigned index, char const* type, char const* name);
    void BeginValues(int options);
    void SetFloat(unsigned index, float value);
    void SetVector(unsigned index, float x, float y, float z);

    std::vector<Entry> const& entries() const { return m_entries; }
    bool valuesBegun() const { return m_begun; }

private:
    std::vector<Entry> m_entries;
    bool m_begun = false;
};

// What hair and polygon meshes share: identity, host values, materials,
// vertex layout, transforms and user data.
class RS_API RSMeshBase
{
public:
    explicit RSMeshBase(char const* name);
    virtual ~RSMeshBase();
    RSMeshBase(RSMeshBase const&) = delete;
    RSMeshBase& operator=(RSMeshBase const&) = delete;

    char const* GetName() const { return m_name.c_str(); }
    RSMaterial* GetMaterial(unsigned index) const;
    // The mesh takes a copy of the layout; vertices added afterwards follow it.
    void SetVertexData(RSVertexData* data);
    void SetNumMotionSamples(unsigned count);
    // Ends an update: the vertices added since the layout was set make the mesh.
    void Finish(int options);
    void SetTransformMotion(bool motion);
    // sample -1: one transform for the whole frame.
    void SetTransform(RSMatrix4x4 const& matrix, int sample);
    void SetUserData(RSUserData* data);
    void SetDisplayName(char const* name);
    void SetHostValue1(std::uint64_t value);
    void SetHostValue2(std::uint64_t value);
    void SetHostInteger(int value);
    void SetMaterials(RSArray<RSMaterial*> const& materials);

    // --- What the stand-in recorded.
    std::string const& displayName() const { return m_displayName; }
    std::uint64_t hostValue1() const { return m_host1; }
    std::uint64_t hostValue2() const { return m_host2; }
    int hostInteger() const { return m_hostInteger; }
    std::vector<RSMaterial*> const& materials() const { return m_materials; }
    std::vector<RSVertexData::Channel> const& channels() const { return m_channels; }
    unsigned layoutSamples() const { return m_layoutSamples; }
    unsigned stride() const { return m_stride; }
    unsigned motionSamples() const { return m_motionSamples; }
    bool transformMotion() const { return m_transformMotion; }
    std::vector<std::pair<RSMatrix4x4, int>> const& transforms() const { return m_transforms; }
    RSUserData const* userData() const { return m_userData; }
    int finishCount() const { return m_finished; }
    // The bytes of every vertex added since the layout was last set.
    std::vector<unsigned char> const& vertexBytes() const { return m_bytes; }
    std::size_t vertexCount() const { return m_stride ? m_bytes.size() / m_stride : 0; }
    // The channel of that name; null when it is not present.
    RSVertexData::Channel const* channel(std::string const& name) const;
    // The floats of a channel at a vertex (all motion samples one after the
    // other); empty when the channel is not present.
    std::vector<float> floats(std::string const& channel, std::size_t vertex) const;

protected:
    // A new layout starts the mesh's vertices anew.
    virtual void restart() {}
    void addVertices(void const* const* vertices, std::size_t count);
    void addVertexRun(void const* vertices, std::size_t count);

private:
    std::string m_name;
    std::string m_displayName;
    std::uint64_t m_host1 = 0;
    std::uint64_t m_host2 = 0;
    int m_hostInteger = 0;
    std::vector<RSMaterial*> m_materials;
    std::vector<RSVertexData::Channel> m_channels;
    unsigned m_layoutSamples = 0;
    unsigned m_stride = 0;
    unsigned m_motionSamples = 0;
    bool m_transformMotion = false;
    std::vector<std::pair<RSMatrix4x4, int>> m_transforms;
    RSUserData* m_userData = nullptr;
    int m_finished = 0;
    std::vector<unsigned char> m_bytes;
};

class RS_API RSMeshHair : public RSMeshBase
{
public:
    using RSMeshBase::RSMeshBase;
    // count vertices of the layout's stride, one after the other.
    void AddStrand(unsigned count, void const* vertices);

    std::vector<unsigned> const& strandCounts() const { return m_counts; }

protected:
    void restart() override { m_counts.clear(); }

private:
    std::vector<unsigned> m_counts;
};

class RS_API RSMesh : public RSMeshBase
{
public:
    using RSMeshBase::RSMeshBase;
    // Three corner records of the layout's stride.
    void AddTriangle(void const* a, void const* b, void const* c, int options);

    std::size_t triangleCount() const { return vertexCount() / 3; }
};

// The scene being rendered: the meshes added to it, in order.
class RS_API RSScene
{
public:
    void AddMesh(RSMeshBase* mesh);

    // The added meshes that still exist, in order of addition.
    std::vector<RSMeshBase*> meshes() const;
    void clear() { m_meshes.clear(); }

private:
    std::vector<RSMeshBase*> m_meshes;
};

extern "C" {
RS_API int RS_GetAPIVersion();
RS_API RSMaterial* RS_Material_Get(char const* name);
RS_API RSMaterial* RS_Material_GetGlobalInvalid();
RS_API void* RSAlloc(std::size_t bytes);
RS_API void RSFree(void* memory);
RS_API RSMeshHair* RS_MeshHair_New(char const* name);
RS_API void RS_MeshHair_Delete(RSMeshHair* mesh);
RS_API RSMesh* RS_Mesh_New(char const* name);
RS_API void RS_Mesh_Delete(RSMesh* mesh);
RS_API RSVertexData* RS_VertexData_New();
RS_API void RS_VertexData_Delete(RSVertexData* data);
RS_API RSUserData* RS_UserData_New();
RS_API void RS_UserData_Delete(RSUserData* data);
// A line for the render log's warnings.
RS_API void RS_Log_Warning(char const* text);
}
