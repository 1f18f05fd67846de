// The stand-in renderer core and host integration: objects that keep what
// they are handed, a material table, counts of live objects and memory, the
// log, and the integration's frame loop over an extension library.
#include "redshift_standin.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include <maya/MAnimControl.h>
#include <maya/MGlobal.h>
#include <maya/MSelectionList.h>

namespace
{

struct State
{
    std::mutex lock;
    int apiVersion = 202502;
    std::map<std::string, std::unique_ptr<RSMaterial>> materials;
    std::vector<std::string> lookups;
    std::set<RSMeshBase const*> meshes;
    std::set<void*> allocations;
    std::vector<std::string> warnings;
};

State& state()
{
    static State* const s = new State();
    return *s;
}

// Bytes of one value of a channel type; 0 for a type the renderer does not know.
unsigned typeSize(std::string const& type)
{
    static std::map<std::string, unsigned> const sizes = {
        {"RS_ATTRIBUTETYPE_FLOAT1", 4},       {"RS_ATTRIBUTETYPE_FLOAT2", 8},
        {"RS_ATTRIBUTETYPE_FLOAT3", 12},      {"RS_ATTRIBUTETYPE_FLOAT4", 16},
        {"RS_VERTEXATTRIBUTETYPE_FLOAT2", 8}, {"RS_VERTEXATTRIBUTETYPE_FLOAT3", 12},
        {"RS_VERTEXATTRIBUTETYPE_NORMAL", 4}};
    auto const found = sizes.find(type);
    return found == sizes.end() ? 0 : found->second;
}

bool perMotionSample(std::string const& usage)
{
    return usage == "RS_ATTRIBUTEUSAGETYPE_HAIR_POSITION_AND_RADIUS" ||
           usage == "RS_VERTEXATTRIBUTEUSAGETYPE_POSITION" || usage == "RS_VERTEXATTRIBUTEUSAGETYPE_NORMAL";
}

std::uint64_t fnv(std::uint64_t hash, std::string const& text)
{
    for (unsigned char c : text)
        hash = (hash ^ c) * 1099511628211ull;
    return (hash ^ 0xffu) * 1099511628211ull;
}

void warn(std::string const& text)
{
    std::lock_guard<std::mutex> guard(state().lock);
    state().warnings.push_back("[stand-in] " + text);
}

} // namespace

// --- Values

void RSNormal::Set(float x, float y, float z)
{
    auto pack = [](float v) {
        float const c = std::max(-1.0f, std::min(1.0f, std::isfinite(v) ? v : 0.0f));
        return static_cast<std::int8_t>(std::lround(c * 127.0f));
    };
    m_packed[0] = pack(x);
    m_packed[1] = pack(y);
    m_packed[2] = pack(z);
    m_packed[3] = 0;
}

void RSNormal::Get(float& x, float& y, float& z) const
{
    x = m_packed[0] / 127.0f;
    y = m_packed[1] / 127.0f;
    z = m_packed[2] / 127.0f;
}

RSMaterial::RSMaterial(std::string name, std::vector<std::string> unusedChannels)
    : m_name(std::move(name)), m_unused(std::move(unusedChannels))
{
}

bool RSMaterial::uses(std::string const& channel) const
{
    return std::find(m_unused.begin(), m_unused.end(), channel) == m_unused.end();
}

std::uint64_t RSMaterial::requirementsHash() const
{
    std::uint64_t hash = 14695981039346656037ull;
    for (std::string const& channel : m_unused)
        hash = fnv(hash, channel);
    return hash;
}

// --- Vertex data

void RSVertexData::SetNumChannels(unsigned count)
{
    m_channels.assign(count, Channel());
}

void RSVertexData::DeclareChannel(unsigned index, char const* type, char const* usage, char const* name, int flag0,
                                  int flag1)
{
    if (index >= m_channels.size())
    {
        warn("channel " + std::to_string(index) + " declared beyond the channel count");
        return;
    }
    Channel& channel = m_channels[index];
    channel.type = type ? type : "";
    channel.usage = usage ? usage : "";
    channel.name = name ? name : "";
    channel.flags[0] = flag0;
    channel.flags[1] = flag1;
    channel.declared = true;
    if (typeSize(channel.type) == 0)
        warn("channel " + channel.name + " has the unknown type " + channel.type);
}

void RSVertexData::Setup(int, unsigned numSamples, int, char const*, RSArray<RSMaterial*> const& materials)
{
    m_samples = numSamples;
    m_stride = 0;
    m_hash = 14695981039346656037ull;
    for (std::size_t i = 0; i < materials.Length(); ++i)
        if (materials[i])
            m_hash = fnv(m_hash, std::to_string(materials[i]->requirementsHash()));
    for (Channel& channel : m_channels)
    {
        unsigned const size = typeSize(channel.type) * (perMotionSample(channel.usage) ? numSamples : 1u);
        bool used = channel.declared && size > 0;
        for (std::size_t i = 0; used && i < materials.Length(); ++i)
            used = !materials[i] || materials[i]->uses(channel.name);
        channel.present = used;
        channel.offset = used ? m_stride : 0;
        channel.size = used ? size : 0;
        m_stride += channel.size;
    }
}

bool RSVertexData::IsChannelPresent(unsigned index) const
{
    return index < m_channels.size() && m_channels[index].present;
}

unsigned RSVertexData::GetChannelOffset(unsigned index) const
{
    return index < m_channels.size() ? m_channels[index].offset : 0;
}

// --- User data

void RSUserData::SetNumEntries(unsigned count)
{
    m_entries.assign(count, Entry());
    m_begun = false;
}

void RSUserData::DeclareEntry(unsigned index, char const* type, char const* name)
{
    if (index >= m_entries.size())
    {
        warn("user data entry " + std::to_string(index) + " declared beyond the entry count");
        return;
    }
    m_entries[index].type = type ? type : "";
    m_entries[index].name = name ? name : "";
}

void RSUserData::BeginValues(int)
{
    m_begun = true;
}

void RSUserData::SetFloat(unsigned index, float value)
{
    if (index < m_entries.size() && m_begun)
        m_entries[index].values = {value};
    else
        warn("user data value " + std::to_string(index) + " set out of order");
}

void RSUserData::SetVector(unsigned index, float x, float y, float z)
{
    if (index < m_entries.size() && m_begun)
        m_entries[index].values = {x, y, z};
    else
        warn("user data value " + std::to_string(index) + " set out of order");
}

// --- Meshes

RSMeshBase::RSMeshBase(char const* name) : m_name(name ? name : "")
{
    std::lock_guard<std::mutex> guard(state().lock);
    state().meshes.insert(this);
}

RSMeshBase::~RSMeshBase()
{
    std::lock_guard<std::mutex> guard(state().lock);
    state().meshes.erase(this);
}

RSMaterial* RSMeshBase::GetMaterial(unsigned index) const
{
    return index < m_materials.size() ? m_materials[index] : nullptr;
}

void RSMeshBase::SetVertexData(RSVertexData* data)
{
    m_bytes.clear();
    restart();
    m_channels = data ? data->channels() : std::vector<RSVertexData::Channel>();
    m_stride = data ? data->GetStride() : 0;
    m_layoutSamples = data ? data->samples() : 0;
}

void RSMeshBase::SetNumMotionSamples(unsigned count)
{
    m_motionSamples = count;
}

void RSMeshBase::Finish(int)
{
    ++m_finished;
}

void RSMeshBase::SetTransformMotion(bool motion)
{
    m_transformMotion = motion;
    m_transforms.clear();
}

void RSMeshBase::SetTransform(RSMatrix4x4 const& matrix, int sample)
{
    m_transforms.emplace_back(matrix, sample);
}

void RSMeshBase::SetUserData(RSUserData* data)
{
    m_userData = data;
}

void RSMeshBase::SetDisplayName(char const* name)
{
    m_displayName = name ? name : "";
}

void RSMeshBase::SetHostValue1(std::uint64_t value)
{
    m_host1 = value;
}

void RSMeshBase::SetHostValue2(std::uint64_t value)
{
    m_host2 = value;
}

void RSMeshBase::SetHostInteger(int value)
{
    m_hostInteger = value;
}

void RSMeshBase::SetMaterials(RSArray<RSMaterial*> const& materials)
{
    m_materials.clear();
    for (std::size_t i = 0; i < materials.Length(); ++i)
        m_materials.push_back(materials[i]);
}

RSVertexData::Channel const* RSMeshBase::channel(std::string const& name) const
{
    for (RSVertexData::Channel const& c : m_channels)
        if (c.present && c.name == name)
            return &c;
    return nullptr;
}

std::vector<float> RSMeshBase::floats(std::string const& name, std::size_t vertex) const
{
    RSVertexData::Channel const* const c = channel(name);
    if (!c || vertex >= vertexCount() || c->type == "RS_VERTEXATTRIBUTETYPE_NORMAL")
        return {};
    std::vector<float> values(c->size / sizeof(float));
    std::memcpy(values.data(), m_bytes.data() + vertex * m_stride + c->offset, c->size);
    return values;
}

void RSMeshBase::addVertexRun(void const* vertices, std::size_t count)
{
    if (count == 0 || m_stride == 0)
        return;
    auto const* const bytes = static_cast<unsigned char const*>(vertices);
    m_bytes.insert(m_bytes.end(), bytes, bytes + count * m_stride);
}

void RSMeshBase::addVertices(void const* const* vertices, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        addVertexRun(vertices[i], 1);
}

void RSMeshHair::AddStrand(unsigned count, void const* vertices)
{
    m_counts.push_back(count);
    addVertexRun(vertices, count);
}

void RSMesh::AddTriangle(void const* a, void const* b, void const* c, int)
{
    void const* const corners[3] = {a, b, c};
    addVertices(corners, 3);
}

void RSScene::AddMesh(RSMeshBase* mesh)
{
    if (mesh)
        m_meshes.push_back(mesh);
}

std::vector<RSMeshBase*> RSScene::meshes() const
{
    std::lock_guard<std::mutex> guard(state().lock);
    std::vector<RSMeshBase*> alive;
    for (RSMeshBase* mesh : m_meshes)
        if (state().meshes.count(mesh))
            alive.push_back(mesh);
    return alive;
}

// --- Functions

extern "C" {

int RS_GetAPIVersion()
{
    return state().apiVersion;
}

RSMaterial* RS_Material_Get(char const* name)
{
    std::lock_guard<std::mutex> guard(state().lock);
    std::string const key = name ? name : "";
    state().lookups.push_back(key);
    auto const found = state().materials.find(key);
    return found == state().materials.end() ? nullptr : found->second.get();
}

RSMaterial* RS_Material_GetGlobalInvalid()
{
    static RSMaterial invalid("<invalid>", {});
    return &invalid;
}

void* RSAlloc(std::size_t bytes)
{
    void* const memory = std::malloc(bytes ? bytes : 1);
    std::lock_guard<std::mutex> guard(state().lock);
    state().allocations.insert(memory);
    return memory;
}

void RSFree(void* memory)
{
    if (!memory)
        return;
    {
        std::lock_guard<std::mutex> guard(state().lock);
        if (!state().allocations.erase(memory))
        {
            state().warnings.push_back("[stand-in] RSFree of memory RSAlloc did not give");
            return;
        }
    }
    std::free(memory);
}

RSMeshHair* RS_MeshHair_New(char const* name)
{
    return new RSMeshHair(name);
}

void RS_MeshHair_Delete(RSMeshHair* mesh)
{
    delete mesh;
}

RSMesh* RS_Mesh_New(char const* name)
{
    return new RSMesh(name);
}

void RS_Mesh_Delete(RSMesh* mesh)
{
    delete mesh;
}

RSVertexData* RS_VertexData_New()
{
    return new RSVertexData();
}

void RS_VertexData_Delete(RSVertexData* data)
{
    delete data;
}

RSUserData* RS_UserData_New()
{
    return new RSUserData();
}

void RS_UserData_Delete(RSUserData* data)
{
    delete data;
}

void RS_Log_Warning(char const* text)
{
    std::lock_guard<std::mutex> guard(state().lock);
    state().warnings.push_back(text ? text : "");
}

} // extern "C"

// --- Test side

namespace RSStandIn
{

void setAPIVersion(int version)
{
    state().apiVersion = version;
}

RSMaterial* addMaterial(std::string const& name, std::vector<std::string> const& unusedChannels)
{
    std::lock_guard<std::mutex> guard(state().lock);
    auto& slot = state().materials[name];
    slot = std::make_unique<RSMaterial>(name, unusedChannels);
    return slot.get();
}

std::vector<std::string> const& materialLookups()
{
    return state().lookups;
}

int liveMeshes()
{
    std::lock_guard<std::mutex> guard(state().lock);
    return static_cast<int>(state().meshes.size());
}

int liveAllocations()
{
    std::lock_guard<std::mutex> guard(state().lock);
    return static_cast<int>(state().allocations.size());
}

std::vector<std::string> const& warnings()
{
    return state().warnings;
}

void reset()
{
    std::lock_guard<std::mutex> guard(state().lock);
    state().materials.clear();
    state().lookups.clear();
    state().warnings.clear();
    state().apiVersion = 202502;
}

} // namespace RSStandIn

namespace RSMayaStandIn
{

namespace
{

template <typename Function>
bool find(void* library, char const* name, Function& function, std::string& error)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (!function && error.empty())
        error = std::string("the extension has no entry point ") + name;
    return function != nullptr;
}

} // namespace

Extension::Extension(std::string const& path)
{
    void* const library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library)
    {
        char const* const reason = dlerror();
        m_error = reason ? reason : "cannot load " + path;
        return;
    }
    find(library, "Register", m_register, m_error);
    find(library, "Create", m_create, m_error);
    find(library, "Eval", eval, m_error);
    find(library, "ExportNode", exportNode, m_error);
    find(library, "QueryMaterials", m_queryMaterials, m_error);
    find(library, "PurgeAll", m_purgeAll, m_error);
}

void Extension::registerTypes()
{
    m_names.clear();
    m_numbers.clear();
    if (m_register)
        m_register(m_names, m_numbers);
}

void Extension::create(RSScene* scene) const
{
    if (m_create)
        m_create(nullptr, nullptr, nullptr, nullptr, scene);
}

std::vector<RSMayaShapeInstance> Extension::instances() const
{
    std::vector<RSMayaShapeInstance> records;
    for (unsigned t = 0; t < m_names.length(); ++t)
    {
        MStringArray nodes;
        MGlobal::executeCommand("ls -type " + m_names[t], nodes);
        for (unsigned i = 0; i < nodes.length(); ++i)
        {
            MSelectionList list;
            RSMayaShapeInstance record;
            if (list.add(nodes[i]) != MStatus::kSuccess || list.getDagPath(0, record.dagPath) != MStatus::kSuccess)
                continue;
            record.hostValue1 = 0x1000u + records.size();
            record.hostValue2 = 0x2000u + records.size();
            record.hostInteger = static_cast<int>(records.size()) + 1;
            records.push_back(record);
        }
    }
    return records;
}

void Extension::renderFrame(RSScene& scene, std::vector<double> const& stepTimes,
                            std::function<void(int step)> const& beforeStep) const
{
    scene.clear();
    std::vector<RSMayaShapeInstance> const records = instances();
    int const steps = static_cast<int>(stepTimes.size());
    for (int step = 0; step < steps; ++step)
    {
        MTime const time(stepTimes[static_cast<std::size_t>(step)], MTime::uiUnit());
        MAnimControl::setCurrentTime(time);
        if (beforeStep)
            beforeStep(step);
        if (eval)
            eval(records.data(), records.size(), time, step);
        for (RSMayaShapeInstance const& record : records)
            if (exportNode)
                exportNode(record, time, step, steps);
    }
}

MObjectArray Extension::queryMaterials(std::vector<RSMayaShapeInstance> const& records) const
{
    MObjectArray groups;
    if (m_queryMaterials)
        m_queryMaterials(records.data(), records.size(), groups);
    return groups;
}

void Extension::purgeAll() const
{
    if (m_purgeAll)
        m_purgeAll();
}

} // namespace RSMayaStandIn
