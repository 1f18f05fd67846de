// The stand-in host's Viewport 2.0: buffers and render items kept in
// memory, shader instances that know their parameters, a fragment library
// that reads the documents it is given, the draw registry and a viewport
// that draws nodes through their registered sub-scene overrides.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include <maya/MDrawRegistry.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFragmentManager.h>
#include <maya/MHWGeometry.h>
#include <maya/MHWGeometryUtilities.h>
#include <maya/MPxGeometryOverride.h>
#include <maya/MPxSubSceneOverride.h>
#include <maya/MShaderManager.h>
#include <maya/MUserData.h>
#include <maya/MViewport2Renderer.h>

#include <quorhost/QuorHostViewport.h>

#include "QuorHostScene.h"

using QuorHost::NodePtr;
using QuorHost::Scene;

namespace
{

using namespace MHWRender;

// What the library knows of one fragment or graph.
struct Fragment
{
    // The document as it was given, empty for builtins. Building a graph parses it again to find
    // the vertex streams, because the sets below keep names without types or semantics.
    std::string xml;
    bool graph = false;
    bool builtin = false;
    std::set<std::string> properties;
    std::set<std::string> outputs;
    // Graphs: their parameters (name, floats per value) in document order
    // and the vertex streams their fragments read.
    std::vector<std::pair<std::string, int>> parameters;
    // Filled while a graph is added and copied into shader instances, so a shader keeps its
    // streams when the graph is removed later.
    std::vector<MVertexBufferDescriptor> requirements;
};

// Ties a node to the override drawing it. The entry owns override and container, but has no
// destructor: entries are copied while being put into the map, and Viewport::destroy frees both
// pointers. Erasing an entry without destroy would leak them.
struct OverrideEntry
{
    // Weak, so that the entry does not keep a deleted node alive; purge() finds out through it
    // that the node is gone.
    std::weak_ptr<QuorHost::Node> node;
    MPxSubSceneOverride* override = nullptr;
    MSubSceneContainer* container = nullptr;
    std::string classification;
    int updates = 0;
};

// Counterpart of OverrideEntry for geometry overrides, with the same ownership: Viewport::destroy
// deletes the override and the item list.
struct GeometryEntry
{
    std::weak_ptr<QuorHost::Node> node;
    MPxGeometryOverride* override = nullptr;
    MRenderItemList* items = nullptr;
    std::string classification;
    // Counts the calls of populateGeometry, not the draws; a draw whose override needs no geometry
    // update leaves it as it is.
    int populations = 0;
};

// One of the two creators is set, depending on which register method filled the registration; the
// other stays null. The map holding the registration tells which one to call.
struct Registration
{
    // Deregistering must name the same registrant, so one plug-in cannot remove the creator of
    // another by its classification alone.
    std::string registrant;
    MDrawRegistry::SubSceneOverrideCreator creator = nullptr;
    MDrawRegistry::GeometryOverrideCreator geometryCreator = nullptr;
};

// The state shared by the managers, the registry and the QuorHost functions below. The manager
// classes act on this one object, so separate instances of them see the same fragments and
// shaders.
struct Viewport
{
    bool managers = true;
    std::map<std::string, Fragment> fragments;
    // Keyed by the node's address, which a new node could take over after the old one is freed.
    // Lookups that hand out an override therefore run purge() first.
    std::map<QuorHost::Node const*, OverrideEntry> overrides;
    std::map<std::string, Registration> subSceneCreators;
    std::map<QuorHost::Node const*, GeometryEntry> geometryOverrides;
    std::map<std::string, Registration> geometryCreators;
    // The live shader instances. Membership decides whether a render item may use a shader and
    // whether releaseShader deletes it, so an instance has to be inserted when it is created.
    std::set<MShaderInstance*> shaders;
    std::set<QuorHost::Node const*> hilited;
    int lightsDirty = 0;

    static Viewport& get()
    {
        static Viewport viewport;
        return viewport;
    }

    // The override goes before its container, so its destructor runs while the items it filled in
    // still exist. Nulling the pointers makes a second call harmless, as deleting null does
    // nothing.
    static void destroy(OverrideEntry& entry)
    {
        delete entry.override;
        entry.override = nullptr;
        delete entry.container;
        entry.container = nullptr;
    }

    static void destroy(GeometryEntry& entry)
    {
        delete entry.override;
        entry.override = nullptr;
        delete entry.items;
        entry.items = nullptr;
    }

    // Destroys the overrides for which drop(entry) holds.
    template <typename Entries, typename Drop>
    static void destroyWhere(Entries& entries, Drop drop)
    {
        // No increment in the loop head: erase returns the next entry, and advancing again would
        // skip it or run past the end.
        for (auto it = entries.begin(); it != entries.end();)
            if (drop(it->second))
            {
                destroy(it->second);
                it = entries.erase(it);
            }
            else
                ++it;
    }

    // Overrides of nodes that are gone are destroyed.
    void purge()
    {
        // A node can be marked as no longer alive while something else still holds it, so an
        // expired pointer is not the only sign that it is gone.
        auto gone = [](auto const& entry) {
            NodePtr const node = entry.node.lock();
            return !node || !node->alive;
        };
        destroyWhere(overrides, gone);
        destroyWhere(geometryOverrides, gone);
    }

    // Enters names without XML, properties or outputs. The graph check cannot look up their
    // members and accepts whatever member a connection names. Called by the constructor and again
    // by resetViewport after it has cleared the fragments.
    void addBuiltins()
    {
        for (char const* name : {"mayaSurfaceShaderOutput", "mayaComputeSurfaceFinal", "maya16LightAccum",
                                 "mayaLambertDiffuse", "mayaShaderGeom", "mayaHVector", "mayaPhongSpecular",
                                 "mayaTranslucence", "lerpFloat1", "multiplyFloat"})
        {
            Fragment builtin;
            builtin.builtin = true;
            fragments[name] = builtin;
        }
    }

private:
    Viewport() { addBuiltins(); }
};

// Buffer memory given back by released buffers, kept for new buffers of
// about the same size (up to a quarter larger), up to a limit in all.
class BufferMemory
{
public:
    // Never destroyed: buffers released at exit may still give memory back.
    static BufferMemory& get()
    {
        static BufferMemory* const memory = new BufferMemory();
        return *memory;
    }

    // Looks for the smallest free block that is large enough and accepts it when it is at most a
    // quarter too large: for 1000 bytes a block of 1250 is taken, one of 1251 is not. The real
    // size is returned in capacity and must be handed back to give() with the block.
    std::unique_ptr<unsigned char[]> take(std::size_t bytes, std::size_t& capacity)
    {
        {
            // Guards m_free and m_held together. The inner scope ends before the allocation below,
            // so a slow allocation does not hold up other threads.
            std::lock_guard<std::mutex> const lock(m_lock);
            auto const found = m_free.lower_bound(bytes);
            if (found != m_free.end() && found->first <= bytes + bytes / 4)
            {
                capacity = found->first;
                // The raw pointer gets an owner before its entry is erased, since the map would
                // not free it.
                std::unique_ptr<unsigned char[]> block(found->second);
                m_free.erase(found);
                m_held -= capacity;
                return block;
            }
        }
        // Left uninitialised, as fresh device memory is: the caller fills it.
        capacity = bytes;
        // std::make_unique would set the bytes to zero first, which is wasted work for large
        // buffers that are overwritten anyway.
        return std::unique_ptr<unsigned char[]>(new unsigned char[bytes]);
    }

    // Takes over the block. When keeping it would exceed the limit, the unique_ptr frees it on
    // return, so the caller need not know which of the two happened.
    void give(std::unique_ptr<unsigned char[]> block, std::size_t capacity)
    {
        std::lock_guard<std::mutex> const lock(m_lock);
        if (!block || m_held + capacity > kLimit)
            return;
        m_free.emplace(capacity, block.release());
        m_held += capacity;
    }

private:
    // 2 GiB. The cast comes before the shift because 2 << 30 does not fit a 32-bit int.
    static std::size_t const kLimit = std::size_t(2) << 30;
    std::mutex m_lock;
    // Sorted by capacity, as lower_bound in take() requires; a multimap because several blocks may
    // have the same size. The map owns the blocks through raw pointers.
    std::multimap<std::size_t, unsigned char*> m_free;
    // Sum of the capacities in m_free, changed under m_lock whenever a block enters or leaves.
    std::size_t m_held = 0;
};

// Makes a buffer whose contents are undefined: the block may be fresh or still hold the bytes of a
// released buffer. Its capacity may exceed count * elementSize, so sizes must be worked out from
// count.
std::shared_ptr<QuorHost::BufferData> allocate(std::size_t count, std::size_t elementSize)
{
    auto data = std::make_shared<QuorHost::BufferData>();
    // At least one byte, so that an empty buffer still has an address for acquire to return and
    // commit to compare.
    data->bytes = BufferMemory::get().take(std::max<std::size_t>(1, count * elementSize), data->capacity);
    data->count = count;
    data->elementSize = elementSize;
    return data;
}

// Copies count elements to offset of the buffer's contents, growing them
// (or cutting them at the end of the copy when truncating).
void updateContents(std::shared_ptr<QuorHost::BufferData>& data, std::size_t elementSize, void const* values,
                    std::size_t offset, std::size_t count, bool truncate)
{
    // The result is built in a new block and then swapped in, so holders of the previous contents,
    // such as recorded geometry, keep what they were given. That costs a copy of the kept elements
    // even for a small update.
    std::size_t const oldCount = data ? data->count : 0;
    // With 10 elements, writing 4 at offset 8 gives max(10, 12) = 12. Writing 3 at offset 2 keeps
    // all 10, or leaves 2 + 3 = 5 when truncating.
    std::size_t const newCount = truncate ? offset + count : std::max(oldCount, offset + count);
    auto fresh = allocate(newCount, elementSize);
    std::size_t const kept = std::min(oldCount, newCount);
    if (kept > 0)
        std::memcpy(fresh->bytes.get(), data->bytes.get(), kept * elementSize);
    // A copy starting beyond the old end leaves a gap that has to be cleared, as allocate gives
    // undefined bytes: with 4 old elements and offset 6, elements 4 and 5 become zero.
    if (offset > oldCount)
        std::memset(fresh->bytes.get() + oldCount * elementSize, 0, (offset - oldCount) * elementSize);
    if (count > 0 && values)
        std::memcpy(fresh->bytes.get() + offset * elementSize, values, count * elementSize);
    data = std::move(fresh);
}

// What vertex and index buffers share: storage handed out by acquire
// becomes the contents on commit; update copies values in.
void* acquireStorage(std::shared_ptr<QuorHost::BufferData>& pending, std::size_t count, std::size_t element)
{
    // A size of zero marks an unsupported data type or dimension, for which no storage can be laid
    // out.
    if (element == 0)
        return nullptr;
    // The committed contents stay readable while the caller fills the pending block. A second
    // acquire before the commit replaces the first block, whose pointer must not be used any more.
    pending = allocate(count, element);
    return pending->bytes.get();
}

// Accepts just the pointer that the latest acquire returned. The move empties pending, so
// committing the same pointer twice fails the second time and leaves the contents alone.
MStatus commitStorage(std::shared_ptr<QuorHost::BufferData>& data, std::shared_ptr<QuorHost::BufferData>& pending,
                      void const* buffer)
{
    if (!pending || buffer != pending->bytes.get())
        return MStatus::kInvalidParameter;
    data = std::move(pending);
    return MStatus::kSuccess;
}

// Null values are accepted with a count of zero. Together with truncate that cuts the contents to
// offset elements without copying anything in.
MStatus updateStorage(std::shared_ptr<QuorHost::BufferData>& data, std::size_t element, void const* values,
                      std::size_t offset, std::size_t count, bool truncate)
{
    if (element == 0 || (!values && count > 0))
        return MStatus::kInvalidParameter;
    updateContents(data, element, values, offset, count, truncate);
    return MStatus::kSuccess;
}

// Counts the floats in one value of an XML element type, for both shader parameters and vertex
// streams. Types not listed fall through to 1, so a new vector type must be added here or its
// parameters would accept single floats.
int floatsOfType(std::string const& type)
{
    if (type == "float3")
        return 3;
    if (type == "float2")
        return 2;
    if (type == "float4")
        return 4;
    if (type == "float4x4")
        return 16;
    return 1;   // float, int, bool, string
}

// Reports the reason for a rejected document. Callers return an empty name afterwards, which is
// how their own callers learn of the failure.
void refuse(std::string const& text)
{
    Scene::get().display(2, "Fragment manager: " + text);
}

// "local.member" into its two names.
bool splitReference(std::string const& text, std::string& local, std::string& member)
{
    // Splits at the first dot, so "a.b.c" gives "a" and "b.c". Text without a dot, or with nothing
    // before or after it, is rejected and leaves both results untouched.
    std::size_t const dot = text.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == text.size())
        return false;
    local = text.substr(0, dot);
    member = text.substr(dot + 1);
    return true;
}

MGeometry::Semantic semanticOf(std::string const& semantic, std::string& semanticName)
{
    // Set before the tests, so the original text is passed on whatever kind is found.
    semanticName = semantic;
    if (semantic == "Pw" || semantic == "POSITION")
        return MGeometry::kPosition;
    if (semantic == "Nw" || semantic == "NORMAL")
        return MGeometry::kNormal;
    if (semantic == "TANGENT")
        return MGeometry::kTangent;
    // A prefix test: rfind with position 0 matches at the start or not at all. TEXCOORD0 and
    // TEXCOORD1 are both texture streams, whereas colour below needs the exact name COLOR0.
    if (semantic.rfind("TEXCOORD", 0) == 0)
        return MGeometry::kTexture;
    if (semantic == "COLOR0")
        return MGeometry::kColor;
    return MGeometry::kInvalidSemantic;
}

// One row of the table below. The number beside a parameter is its count of floats, which
// setFloats later compares with what the caller passes.
struct StockShader
{
    int value;
    char const* name;
    std::vector<std::pair<char const*, int>> parameters;
    std::vector<MGeometry::Semantic> streams;
};

// Holds the stock shaders that getStockShader can make; one without a row here yields null. Built
// on first use and shared from then on.
std::vector<StockShader> const& stockShaders()
{
    static std::vector<StockShader> const shaders = {
        {MShaderManager::k3dSolidShader, "k3dSolidShader", {{"solidColor", 4}}, {MGeometry::kPosition}},
        {MShaderManager::k3dDefaultMaterialShader, "k3dDefaultMaterialShader", {{"diffuseColor", 4}},
         {MGeometry::kPosition, MGeometry::kNormal}},
        {MShaderManager::k3dCPVFatPointShader, "k3dCPVFatPointShader", {{"solidColor", 4}, {"pointSize", 2}},
         {MGeometry::kPosition, MGeometry::kColor}},
        {MShaderManager::k3dFatPointShader, "k3dFatPointShader", {{"solidColor", 4}, {"pointSize", 2}},
         {MGeometry::kPosition}},
        {MShaderManager::k3dThickLineShader, "k3dThickLineShader", {{"solidColor", 4}, {"lineWidth", 2}},
         {MGeometry::kPosition, MGeometry::kColor}},
        {MShaderManager::k3dCPVSolidShader, "k3dCPVSolidShader", {{"solidColor", 4}},
         {MGeometry::kPosition, MGeometry::kColor}},
    };
    return shaders;
}

} // namespace

// ---------------------------------------------------------------------------
// Buffers

namespace MHWRender
{

// The geometry owns the buffers it created, so pointers from createVertexBuffer and
// createIndexBuffer end with it. Contents that were recorded elsewhere are shared and live on.
MGeometry::~MGeometry()
{
    for (MVertexBuffer* buffer : m_vertexBuffers)
        delete buffer;
    for (MIndexBuffer* buffer : m_indexBuffers)
        delete buffer;
}

// A descriptor with an unknown data type or no dimension is refused here, since its elements would
// have no size and acquire could never succeed.
MVertexBuffer* MGeometry::createVertexBuffer(MVertexBufferDescriptor const& descriptor)
{
    if (dataTypeSize(descriptor.dataType()) == 0 || descriptor.dimension() <= 0)
        return nullptr;
    m_vertexBuffers.push_back(new MVertexBuffer(descriptor));
    return m_vertexBuffers.back();
}

MIndexBuffer* MGeometry::createIndexBuffer(DataType type)
{
    if (dataTypeSize(type) == 0)
        return nullptr;
    m_indexBuffers.push_back(new MIndexBuffer(type));
    return m_indexBuffers.back();
}

// Out of range gives null. The geometry remains the owner of a returned buffer.
MVertexBuffer* MGeometry::vertexBuffer(int index) const
{
    return index >= 0 && index < vertexBufferCount() ? m_vertexBuffers[static_cast<std::size_t>(index)] : nullptr;
}

MIndexBuffer* MGeometry::indexBuffer(int index) const
{
    return index >= 0 && index < indexBufferCount() ? m_indexBuffers[static_cast<std::size_t>(index)] : nullptr;
}

// Bytes of one number, or 0 for a type that is not supported. Callers rely on that 0 to refuse a
// buffer or an update.
std::size_t MGeometry::dataTypeSize(DataType type)
{
    switch (type)
    {
    case kFloat:
    case kInt32:
    case kUnsignedInt32:
        return 4;
    case kDouble:
        return 8;
    case kChar:
    case kUnsignedChar:
        return 1;
    case kInt16:
    case kUnsignedInt16:
        return 2;
    default:
        return 0;
    }
}

// Copies the entry out; on a bad index the caller's descriptor stays as it was.
bool MVertexBufferDescriptorList::getDescriptor(int index, MVertexBufferDescriptor& descriptor) const
{
    if (index < 0 || index >= length())
        return false;
    descriptor = m_list[static_cast<std::size_t>(index)];
    return true;
}

bool MVertexBufferDescriptorList::append(MVertexBufferDescriptor const& descriptor)
{
    m_list.push_back(descriptor);
    return true;
}

MVertexBuffer::MVertexBuffer(MVertexBufferDescriptor const& descriptor) : m_descriptor(descriptor) {}

MVertexBuffer::~MVertexBuffer() = default;

unsigned int MVertexBuffer::vertexCount() const
{
    return m_data ? static_cast<unsigned int>(m_data->count) : 0u;
}

// Bytes of one vertex: three floats make 4 * 3 = 12. A negative dimension is raised to 0 first,
// because converted to std::size_t it would become a huge size.
std::size_t MVertexBuffer::storedElementSize() const
{
    return MGeometry::dataTypeSize(m_descriptor.dataType()) *
           static_cast<std::size_t>(std::max(0, m_descriptor.dimension()));
}

// The first step of acquire, fill, commit. The size counts vertices, not bytes, and vertexCount
// does not change before the commit.
void* MVertexBuffer::acquire(unsigned int size, bool)
{
    return acquireStorage(m_pending, size, storedElementSize());
}

MStatus MVertexBuffer::commit(void* buffer)
{
    return commitStorage(m_data, m_pending, buffer);
}

// Copies the values at once, with no commit needed. Offset and count are in vertices;
// storedElementSize turns them into bytes.
MStatus MVertexBuffer::update(void const* buffer, unsigned int destOffset, unsigned int numVerts, bool truncate)
{
    return updateStorage(m_data, storedElementSize(), buffer, destOffset, numVerts, truncate);
}

// Points straight at the committed contents, without a copy, so a write through it is also seen by
// whoever shares them. Null before the first commit or update and after unload.
void* MVertexBuffer::map()
{
    return m_data ? m_data->bytes.get() : nullptr;
}

MStatus MVertexBuffer::unmap()
{
    return MStatus::kSuccess;
}

// Gives up this buffer's share of the memory. Recorded geometry that still refers to the contents
// keeps them alive until its own share is dropped.
void MVertexBuffer::unload()
{
    m_data.reset();
    m_pending.reset();
}

MIndexBuffer::MIndexBuffer(MGeometry::DataType type) : m_type(type) {}

MIndexBuffer::~MIndexBuffer() = default;

unsigned int MIndexBuffer::size() const
{
    return m_data ? static_cast<unsigned int>(m_data->count) : 0u;
}

// As for vertices, but an element is a single number of the index type, so size is the number of
// indices.
void* MIndexBuffer::acquire(unsigned int size, bool)
{
    return acquireStorage(m_pending, size, MGeometry::dataTypeSize(m_type));
}

MStatus MIndexBuffer::commit(void* buffer)
{
    return commitStorage(m_data, m_pending, buffer);
}

// Follows the rules of the vertex buffer's update, with offset and count in indices.
MStatus MIndexBuffer::update(void const* buffer, unsigned int destOffset, unsigned int numIndices, bool truncate)
{
    return updateStorage(m_data, MGeometry::dataTypeSize(m_type), buffer, destOffset, numIndices, truncate);
}

void* MIndexBuffer::map()
{
    return m_data ? m_data->bytes.get() : nullptr;
}

MStatus MIndexBuffer::unmap()
{
    return MStatus::kSuccess;
}

void MIndexBuffer::unload()
{
    m_data.reset();
    m_pending.reset();
}

// Stores the pointer without owning it: removing or clearing entries does not delete buffers. Null
// is refused, so setGeometryForRenderItem can use an entry without checking it.
MStatus MVertexBufferArray::addBuffer(MString const& name, MVertexBuffer* buffer)
{
    if (!buffer)
        return MStatus::kInvalidParameter;
    m_buffers.emplace_back(name, buffer);
    return MStatus::kSuccess;
}

MStatus MVertexBufferArray::removeBuffer(MString const& name)
{
    auto const found = std::find_if(m_buffers.begin(), m_buffers.end(), [&](auto const& b) { return b.first == name; });
    if (found == m_buffers.end())
        return MStatus::kNotFound;
    m_buffers.erase(found);
    return MStatus::kSuccess;
}

void MVertexBufferArray::clear()
{
    m_buffers.clear();
}

MVertexBuffer* MVertexBufferArray::getBuffer(unsigned int index) const
{
    return index < m_buffers.size() ? m_buffers[index].second : nullptr;
}

// Names may repeat, as addBuffer does not compare them; the first match in order of addition is
// returned.
MVertexBuffer* MVertexBufferArray::getBuffer(MString const& name) const
{
    for (auto const& buffer : m_buffers)
        if (buffer.first == name)
            return buffer.second;
    return nullptr;
}

MString MVertexBufferArray::getName(unsigned int index) const
{
    return index < m_buffers.size() ? m_buffers[index].first : MString();
}

// ---------------------------------------------------------------------------
// Render items

unsigned int const MRenderItem::sDormantFilledDepthPriority = 0;
// The values rise from wires through active lines and points to the selection, so keep them
// distinct and in this order.
unsigned int const MRenderItem::sDormantWireDepthPriority = 1;
unsigned int const MRenderItem::sHiliteWireDepthPriority = 2;
unsigned int const MRenderItem::sActiveWireDepthPriority = 3;
unsigned int const MRenderItem::sActiveLineDepthPriority = 4;
unsigned int const MRenderItem::sDormantPointDepthPriority = 5;
unsigned int const MRenderItem::sActivePointDepthPriority = 6;
unsigned int const MRenderItem::sSelectionDepthPriority = 7;

// Starts with an empty record instead of a null one, because associateWithIndexBuffer and
// setGeometryForRenderItem read m_recorded without a check.
MRenderItem::MRenderItem(MString const& name, RenderItemType type, MGeometry::Primitive primitive)
    : m_recorded(std::make_shared<QuorHost::RecordedGeometry>()), m_name(name), m_type(type),
      m_primitive(primitive), m_matrix(MMatrix::identity)
{
}

MRenderItem::~MRenderItem() = default;

// The caller owns the new item until a container or list accepts it. An empty name is refused
// because items are looked up by name.
MRenderItem* MRenderItem::Create(MString const& name, RenderItemType type, MGeometry::Primitive primitive)
{
    if (name.isEmpty() || primitive == MGeometry::kInvalidPrimitive)
        return nullptr;
    return new MRenderItem(name, type, primitive);
}

// Takes the pointer by reference to clear the caller's copy. It is meant for items that no
// container owns, since a container would delete its item again.
void MRenderItem::Destroy(MRenderItem*& item)
{
    delete item;
    item = nullptr;
}

// Accepts shaders that are live in the viewport, or null to remove the shader. A released instance
// is refused and the item keeps its former shader and stream name.
MStatus MRenderItem::setShader(MShaderInstance const* shader, MString const* customStreamName)
{
    if (shader && !Viewport::get().shaders.count(const_cast<MShaderInstance*>(shader)))
        return MStatus::kInvalidParameter;
    m_shader = const_cast<MShaderInstance*>(shader);
    // Reset on each successful call, so leaving the name out drops an earlier one. drawGeometry
    // uses the name to choose which buffers the item gets.
    m_customStreamName = customStreamName ? *customStreamName : MString();
    return MStatus::kSuccess;
}

MStatus MRenderItem::setMatrix(MMatrix const* matrix)
{
    m_matrix = matrix ? *matrix : MMatrix::identity;
    return MStatus::kSuccess;
}

void MRenderItem::setCustomData(MUserData* data)
{
    // The item takes over the data, and whatever it held before is let go.
    m_customData.reset(data);
}

// Changes the record behind the shared pointer, which is why the method can be const. It takes the
// contents the buffer has now, so the buffer must be filled and committed first.
MStatus MRenderItem::associateWithIndexBuffer(MIndexBuffer const* buffer) const
{
    if (!buffer)
        return MStatus::kInvalidParameter;
    m_recorded->indices = buffer->contents();
    ++m_recorded->handovers;
    return MStatus::kSuccess;
}

MRenderItemList::~MRenderItemList()
{
    for (MRenderItem* item : m_items)
        delete item;
}

// A linear search that gives -1 when nothing matches; append uses it to keep the names in a list
// unique.
int MRenderItemList::indexOf(MString const& name) const
{
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->name() == name)
            return static_cast<int>(i);
    return -1;
}

MRenderItem* MRenderItemList::itemAt(int index) const
{
    return index >= 0 && index < length() ? m_items[static_cast<std::size_t>(index)] : nullptr;
}

// Ownership passes to the list on success. On false, for null or a name already present, the item
// still belongs to the caller.
bool MRenderItemList::append(MRenderItem* item)
{
    if (!item || indexOf(item->name()) >= 0)
        return false;
    m_items.push_back(item);
    return true;
}

// Deletes the item and moves the later ones down by one, so a loop that removes items should run
// backwards or not advance after a removal.
bool MRenderItemList::removeAt(int index)
{
    if (index < 0 || index >= length())
        return false;
    delete m_items[static_cast<std::size_t>(index)];
    m_items.erase(m_items.begin() + index);
    return true;
}

// ---------------------------------------------------------------------------
// Sub-scenes

MSubSceneContainer::~MSubSceneContainer()
{
    clear();
}

// The container owns the item once this returns true; after false the caller still does. Unique
// names let find and remove mean one definite item.
bool MSubSceneContainer::add(MRenderItem* item)
{
    if (!item || find(item->name()))
        return false;
    m_items.push_back(item);
    return true;
}

// Deletes the item as well, so pointers obtained from find or an iterator are invalid afterwards.
bool MSubSceneContainer::remove(MString const& name)
{
    auto const found = std::find_if(m_items.begin(), m_items.end(), [&](MRenderItem* i) { return i->name() == name; });
    if (found == m_items.end())
        return false;
    delete *found;
    m_items.erase(found);
    return true;
}

MRenderItem* MSubSceneContainer::find(MString const& name) const
{
    for (MRenderItem* item : m_items)
        if (item->name() == name)
            return item;
    return nullptr;
}

void MSubSceneContainer::clear()
{
    for (MRenderItem* item : m_items)
        delete item;
    // Must follow the deletions: without it the destructor, which calls clear() too, would delete
    // the same items again.
    m_items.clear();
}

// Walks by index and reads the size anew on each call, so items added during the walk are still
// reached. Null marks the end.
MRenderItem* MSubSceneContainer::Iterator::next()
{
    if (m_next >= m_container->m_items.size())
        return nullptr;
    return m_container->m_items[m_next++];
}

MPxSubSceneOverride::MPxSubSceneOverride(MObject const&) {}

MPxSubSceneOverride::~MPxSubSceneOverride() = default;

MGeometry::DrawAPI MPxSubSceneOverride::supportedDrawAPIs() const
{
    return MGeometry::kOpenGL;
}

bool MPxSubSceneOverride::furtherUpdateRequired(MFrameContext const&)
{
    return false;
}

bool MPxSubSceneOverride::areUIDrawablesDirty() const
{
    return true;
}

bool MPxSubSceneOverride::hasUIDrawables() const
{
    return false;
}

void MPxSubSceneOverride::addUIDrawables(MUIDrawManager&, MFrameContext const&) {}

bool MPxSubSceneOverride::enableUpdateForSelection() const
{
    return true;
}

// False tells the caller that no path was filled in; an override whose items stand for several
// objects supplies its own version.
bool MPxSubSceneOverride::getSelectionPath(MRenderItem const&, MDagPath&) const
{
    return false;
}

bool MPxSubSceneOverride::getInstancedSelectionPath(MRenderItem const&, MIntersection const&, MDagPath&) const
{
    return false;
}

void MPxSubSceneOverride::updateSelectionGranularity(MDagPath const&, MSelectionContext&) {}

// Records what the override hands over for an item. The contents are shared, not copied, so the
// override may delete its buffers afterwards and the record stays valid.
MStatus MPxSubSceneOverride::setGeometryForRenderItem(MRenderItem& renderItem, MVertexBufferArray const& vertexBuffers,
                                                      MIndexBuffer const& indexBuffer, MBoundingBox const* objectBox)
{
    // A new record is filled and then swapped in, so someone still holding the previous one sees
    // it unchanged.
    auto recorded = std::make_shared<QuorHost::RecordedGeometry>();
    for (unsigned int i = 0; i < vertexBuffers.count(); ++i)
    {
        MVertexBuffer const* buffer = vertexBuffers.getBuffer(i);
        QuorHost::RecordedStream stream;
        stream.name = vertexBuffers.getName(i).str();
        stream.semantic = buffer->descriptor().semantic();
        stream.dimension = buffer->descriptor().dimension();
        stream.data = buffer->contents();
        recorded->streams.push_back(std::move(stream));
    }
    recorded->indices = indexBuffer.contents();
    recorded->hasBounds = objectBox != nullptr;
    if (objectBox)
        recorded->bounds = *objectBox;
    // The count has to be carried over from the old record, since the new one starts without the
    // item's history.
    recorded->handovers = renderItem.m_recorded->handovers + 1;
    renderItem.m_recorded = std::move(recorded);
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------------------
// Shaders

MStatus MShaderInstance::setFloats(MString const& name, float const* values, int size)
{
    auto const found = m_parameters.find(name.str());
    // A negative size means that the caller does not know the length. Otherwise it must match
    // exactly: passing one float for solidColor compares 1 with 4 and fails, leaving the value as
    // it was.
    if (found == m_parameters.end() || (size >= 0 && size != found->second.size))
        return MStatus::kInvalidParameter;
    // Reads as many floats as the parameter has, so an array passed without a length must hold at
    // least that many, 16 for a float4x4.
    found->second.values.assign(values, values + found->second.size);
    found->second.set = true;
    ++m_sets;
    return MStatus::kSuccess;
}

MStatus MShaderInstance::setParameter(MString const& name, float value)
{
    return setFloats(name, &value, 1);
}

// The length is unknown here, hence the -1; the null test is needed because setFloats reads
// through the pointer.
MStatus MShaderInstance::setParameter(MString const& name, float const* value)
{
    if (!value)
        return MStatus::kInvalidParameter;
    return setFloats(name, value, -1);
}

MStatus MShaderInstance::setParameter(MString const& name, bool value)
{
    float const number = value ? 1.0f : 0.0f;
    return setFloats(name, &number, 1);
}

MStatus MShaderInstance::setParameter(MString const& name, int value)
{
    // Parameters are kept as floats whatever their type; integers beyond 16777216 may be rounded.
    float const number = static_cast<float>(value);
    return setFloats(name, &number, 1);
}

void MShaderInstance::parameterList(MStringArray& list) const
{
    list.clear();
    // m_order keeps the order in which the parameters were declared, which a lookup by name would
    // not give.
    for (std::string const& name : m_order)
        list.append(MString(name));
}

MStatus MShaderInstance::requiredVertexBuffers(MVertexBufferDescriptorList& list) const
{
    list = m_requirements;
    return MStatus::kSuccess;
}

// Null both for an unknown parameter and for one that was not set yet, so a caller can tell a
// value that was set from a default. The pointer leads into the shader and is valid no longer than
// the shader.
std::vector<float> const* MShaderInstance::parameterValues(std::string const& name) const
{
    auto const found = m_parameters.find(name);
    return found != m_parameters.end() && found->second.set ? &found->second.values : nullptr;
}

// Makes a new instance on each successful call, so parameters set on one do not affect another.
// The caller gives it back through releaseShader.
MShaderInstance* MShaderManager::getStockShader(MStockShader shader, void*, void*) const
{
    Viewport& viewport = Viewport::get();
    for (StockShader const& stock : stockShaders())
    {
        if (stock.value != shader)
            continue;
        auto* instance = new MShaderInstance();
        instance->m_source = stock.name;
        instance->m_stock = stock.value;
        for (auto const& parameter : stock.parameters)
        {
            instance->m_parameters[parameter.first].size = parameter.second;
            instance->m_order.push_back(parameter.first);
        }
        // Colours are four floats wide and the other streams three. The streams have no name, so
        // an item's custom stream name can be filled in later.
        for (MGeometry::Semantic semantic : stock.streams)
            instance->m_requirements.append(MVertexBufferDescriptor(
                "", semantic, MGeometry::kFloat, semantic == MGeometry::kColor ? 4 : 3));
        viewport.shaders.insert(instance);
        return instance;
    }
    return nullptr;
}

// Works for graphs; a single shade fragment or a builtin gives null. Parameters and streams are
// copied, so the instance does not depend on the graph staying in the library.
MShaderInstance* MShaderManager::getFragmentShader(MString const& fragmentName, MString const& structOutputName,
                                                   bool, void*, void*) const
{
    Viewport& viewport = Viewport::get();
    auto const found = viewport.fragments.find(fragmentName.str());
    if (found == viewport.fragments.end() || !found->second.graph)
        return nullptr;
    auto* instance = new MShaderInstance();
    instance->m_source = fragmentName.str();
    instance->m_structOutput = structOutputName.str();
    for (auto const& parameter : found->second.parameters)
    {
        // A parameter name that occurs twice in the graph keeps its first size and its first place
        // in the order.
        if (instance->m_parameters.count(parameter.first))
            continue;
        instance->m_parameters[parameter.first].size = parameter.second;
        instance->m_order.push_back(parameter.first);
    }
    for (MVertexBufferDescriptor const& descriptor : found->second.requirements)
        instance->m_requirements.append(descriptor);
    viewport.shaders.insert(instance);
    return instance;
}

MShaderInstance* MShaderManager::getShaderFromNode(MObject const& shaderNode, MDagPath const&, void*, void*, void*,
                                                   void*, bool) const
{
    // The node must be alive and its type's classification must begin with "shader/surface"; rfind
    // with position 0 tests the beginning only.
    if (!QuorHost::Handles::node(shaderNode) || !QuorHost::Handles::node(shaderNode)->alive ||
        QuorHost::Handles::node(shaderNode)->type->classification.rfind("shader/surface", 0) != 0)
        return nullptr;
    auto* instance = new MShaderInstance();
    instance->m_source = QuorHost::Handles::node(shaderNode)->name;
    // Whatever the node's attributes are, the shader has this one parameter and reads positions
    // and normals.
    instance->m_parameters["color"].size = 3;
    instance->m_order.push_back("color");
    instance->m_requirements.append(MVertexBufferDescriptor("", MGeometry::kPosition, MGeometry::kFloat, 3));
    instance->m_requirements.append(MVertexBufferDescriptor("", MGeometry::kNormal, MGeometry::kFloat, 3));
    Viewport::get().shaders.insert(instance);
    return instance;
}

// Deletes the shader only if it was still registered, so null, a foreign pointer or a second
// release has no effect. Render items that use the shader should be given another one first, as
// their pointers are not changed here.
void MShaderManager::releaseShader(MShaderInstance* shader) const
{
    if (Viewport::get().shaders.erase(shader) > 0)
        delete shader;
}

// ---------------------------------------------------------------------------
// Fragments

bool MFragmentManager::hasFragment(MString const& name) const
{
    // Shade fragments, graphs and builtins share one set of names, so true does not tell which of
    // them it is.
    return Viewport::get().fragments.count(name.str()) > 0;
}

// Checks the whole document before anything is stored, so a refused fragment leaves the library
// unchanged. Returns the fragment's name, or an empty string after reporting the reason.
MString MFragmentManager::addShadeFragmentFromBuffer(char const* buffer, bool)
{
    pugi::xml_document document;
    if (!buffer || !document.load_string(buffer))
    {
        refuse("the shade fragment is not valid XML");
        return MString();
    }
    pugi::xml_node const root = document.child("fragment");
    // pugixml gives an empty node for a missing element and an empty string for a missing
    // attribute, so this is valid even when the root is absent; the test follows below.
    std::string const name = root.attribute("name").as_string();
    if (!root || name.empty())
    {
        refuse("the document is no named shade fragment");
        return MString();
    }
    Viewport& viewport = Viewport::get();
    // An existing fragment is not replaced. To load a changed version, remove the old one first.
    if (viewport.fragments.count(name))
    {
        refuse("a fragment named " + name + " exists already");
        return MString();
    }
    pugi::xml_node const properties = root.child("properties");
    pugi::xml_node const outputs = root.child("outputs");
    // An empty properties element is enough, but outputs needs at least one child.
    if (!properties || !outputs || !outputs.first_child())
    {
        refuse(name + ": a fragment needs its properties and at least one output");
        return MString();
    }
    int implementations = 0;
    // The outer element groups the inner ones of the same name, one for each way the fragment is
    // implemented.
    for (pugi::xml_node const implementation : root.child("implementation").children("implementation"))
    {
        // as_string gives an empty string for a missing attribute, so its first character can be
        // read and is zero then.
        if (!implementation.child("function_name").attribute("val").as_string()[0] ||
            !implementation.child("source"))
        {
            refuse(name + ": an implementation without its function name or source");
            return MString();
        }
        ++implementations;
    }
    if (implementations == 0)
    {
        refuse(name + ": the fragment has no implementation");
        return MString();
    }
    Fragment fragment;
    fragment.xml = buffer;
    for (pugi::xml_node const property : properties.children())
        fragment.properties.insert(property.attribute("name").as_string());
    for (pugi::xml_node const output : outputs.children())
        fragment.outputs.insert(output.attribute("name").as_string());
    // A default value must belong to a declared property; this catches misspelt names, which would
    // otherwise go unnoticed.
    for (pugi::xml_node const value : root.child("values").children())
        if (!fragment.properties.count(value.attribute("name").as_string()))
        {
            refuse(name + ": a value for the unknown property " + value.attribute("name").as_string());
            return MString();
        }
    viewport.fragments[name] = std::move(fragment);
    return MString(name);
}

// Builds a graph from fragments that are in the library already, so those have to be added first.
// As with shade fragments, nothing is stored until the whole document has passed.
MString MFragmentManager::addFragmentGraphFromBuffer(char const* buffer)
{
    pugi::xml_document document;
    if (!buffer || !document.load_string(buffer))
    {
        refuse("the fragment graph is not valid XML");
        return MString();
    }
    pugi::xml_node const root = document.child("fragment_graph");
    std::string const name = root.attribute("name").as_string();
    Viewport& viewport = Viewport::get();
    if (!root || name.empty())
    {
        refuse("the document is no named fragment graph");
        return MString();
    }
    if (viewport.fragments.count(name))
    {
        refuse("a fragment named " + name + " exists already");
        return MString();
    }
    // Local names of the graph's fragments and what they stand for.
    std::map<std::string, Fragment const*> locals;
    for (pugi::xml_node const ref : root.child("fragments").children("fragment_ref"))
    {
        std::string const local = ref.attribute("name").as_string();
        // The locals keep pointers into the library's map. They stay valid because nothing is
        // added or removed before the graph is complete, and a std::map does not move its entries.
        auto const found = viewport.fragments.find(ref.attribute("ref").as_string());
        if (found == viewport.fragments.end())
        {
            refuse(name + ": unknown fragment " + ref.attribute("ref").as_string());
            return MString();
        }
        // emplace reports a name that is present already, so one test covers both duplicate and
        // empty names.
        if (local.empty() || !locals.emplace(local, &found->second).second)
        {
            refuse(name + ": fragment name \"" + local + "\" is empty or used twice");
            return MString();
        }
    }
    // "local.member" must name a declared fragment and, for fragments given
    // as XML, one of the named property or output.
    auto check = [&](std::string const& text, bool input) {
        std::string local;
        std::string member;
        if (!splitReference(text, local, member))
            return false;
        auto const found = locals.find(local);
        if (found == locals.end())
            return false;
        Fragment const& fragment = *found->second;
        // The members of a builtin are not known, so a reference to one passes as soon as its
        // local name exists.
        if (fragment.builtin)
            return true;
        // The direction matters: an output can only be the source of a connection and a property
        // only its target, so a swapped connection is refused.
        return input ? fragment.properties.count(member) > 0 : fragment.outputs.count(member) > 0;
    };
    for (pugi::xml_node const connection : root.child("connections").children("connect"))
    {
        std::string const from = connection.attribute("from").as_string();
        std::string const to = connection.attribute("to").as_string();
        if (!check(from, false) || !check(to, true))
        {
            refuse(name + ": connection from " + from + " to " + to + " names no declared output and input");
            return MString();
        }
    }
    Fragment graph;
    graph.graph = true;
    graph.xml = buffer;
    // A graph parameter stands for one input of one fragment. The element name gives the type and
    // ref the input: a float3 element named tint with ref "base.color" declares tint with 3
    // floats, provided base has a property color.
    for (pugi::xml_node const property : root.child("properties").children())
    {
        std::string const reference = property.attribute("ref").as_string();
        if (!check(reference, true))
        {
            refuse(name + ": parameter " + property.attribute("name").as_string() + " feeds no declared input " +
                   reference);
            return MString();
        }
        graph.properties.insert(property.attribute("name").as_string());
        graph.parameters.emplace_back(property.attribute("name").as_string(), floatsOfType(property.name()));
    }
    for (pugi::xml_node const value : root.child("values").children())
        if (!graph.properties.count(value.attribute("name").as_string()))
        {
            refuse(name + ": a value for the unknown parameter " + value.attribute("name").as_string());
            return MString();
        }
    // Checked as sources, since a graph's output passes on the output of one of its fragments.
    for (pugi::xml_node const output : root.child("outputs").children())
    {
        if (!check(output.attribute("ref").as_string(), false))
        {
            refuse(name + ": output " + output.attribute("name").as_string() + " comes from no declared output");
            return MString();
        }
        graph.outputs.insert(output.attribute("name").as_string());
    }
    if (graph.outputs.empty())
    {
        refuse(name + ": the graph has no output");
        return MString();
    }
    // The vertex streams: the varying inputs with a semantic of the
    // fragments given as XML.
    std::set<std::string> seen;
    // Runs in the alphabetical order of the local names, as locals is a std::map, so the order of
    // the streams does not follow the document.
    for (auto const& local : locals)
    {
        if (local.second->builtin)
            continue;
        // The text was parsed successfully when the fragment was added, so the result of loading
        // it is not tested again.
        pugi::xml_document fragmentDocument;
        fragmentDocument.load_string(local.second->xml.c_str());
        for (pugi::xml_node const property : fragmentDocument.child("fragment").child("properties").children())
        {
            std::string const flags = property.attribute("flags").as_string();
            std::string const semantic = property.attribute("semantic").as_string();
            // A property needs both the flag and a semantic to count as a vertex stream; the flag
            // is searched for as part of the text because several may be listed.
            if (flags.find("varyingInputParam") == std::string::npos || semantic.empty())
                continue;
            std::string semanticName;
            MGeometry::Semantic const kind = semanticOf(semantic, semanticName);
            std::string const propertyName = property.attribute("name").as_string();
            // Two fragments that read the same semantic under the same property name share one
            // stream, so the key holds both. Unknown semantics are skipped before they reach the
            // set.
            if (kind == MGeometry::kInvalidSemantic || !seen.insert(semantic + "/" + propertyName).second)
                continue;
            // Texture streams are named after their property, because a mesh can have several sets
            // of coordinates. Other streams stay unnamed and are told apart by their semantic.
            std::string const streamName = kind == MGeometry::kTexture ? propertyName : std::string();
            graph.requirements.emplace_back(MString(streamName), kind, MString(semanticName), MGeometry::kFloat,
                                            floatsOfType(property.name()));
        }
    }
    // The graph is moved in last, so the pointers in locals were used while the library was
    // unchanged.
    viewport.fragments[name] = std::move(graph);
    return MString(name);
}

// Returns the text exactly as it was added. False for unknown names and for builtins, which have
// no XML; the buffer is left alone then.
bool MFragmentManager::getFragmentXML(MString const& name, MString& buffer) const
{
    auto const found = Viewport::get().fragments.find(name.str());
    if (found == Viewport::get().fragments.end() || found->second.builtin)
        return false;
    buffer = MString(found->second.xml);
    return true;
}

// Builtins stay. Graphs and shaders made from the fragment keep working on their own copies of its
// streams and parameters, but a new graph can no longer refer to it.
bool MFragmentManager::removeFragment(MString const& name)
{
    auto& fragments = Viewport::get().fragments;
    auto const found = fragments.find(name.str());
    if (found == fragments.end() || found->second.builtin)
        return false;
    fragments.erase(found);
    return true;
}

void MFragmentManager::fragmentList(MStringArray& names) const
{
    // The list is replaced, not extended, and comes out in alphabetical order with the builtins
    // among the others.
    names.clear();
    for (auto const& fragment : Viewport::get().fragments)
        names.append(MString(fragment.first));
}

// ---------------------------------------------------------------------------
// Renderer, display state and draw registry

MShaderManager const* MRenderer::getShaderManager() const
{
    // One manager serves all callers, as the shaders themselves are kept in Viewport. The result
    // is null while setViewportManagers(false) is in effect, so callers must test it.
    static MShaderManager const manager;
    return Viewport::get().managers ? &manager : nullptr;
}

MFragmentManager* MRenderer::getFragmentManager() const
{
    static MFragmentManager manager;
    return Viewport::get().managers ? &manager : nullptr;
}

void MRenderer::setLightsAndShadowsDirty()
{
    ++Viewport::get().lightsDirty;
}

// The tests run in order of precedence: invisible, template, hilite, then the selection. A hidden
// object is invisible even when it is selected, and a templated one stays a template when hilited.
MGeometryUtilities::DisplayStatus MGeometryUtilities::displayStatus(MDagPath const& path, MStatus* status)
{
    if (!path.isValid())
    {
        QuorHost::report(status, MStatus::kInvalidParameter);
        return kNoStatus;
    }
    QuorHost::report(status, MStatus::kSuccess);
    // One hidden node anywhere on the path hides the object, as children follow their parents. A
    // node without a visibility plug counts as visible.
    for (NodePtr const& node : QuorHost::Handles::nodes(path))
    {
        MPlug const visibility = MFnDependencyNode(QuorHost::nodeObject(node)).findPlug("visibility", true);
        if (!visibility.isNull() && !visibility.asBool())
            return kInvisible;
    }
    auto const& selection = Scene::get().selection;
    int selected = -1;
    // Finds the last selection entry that lies on this path, so a selected parent counts for its
    // children. With three entries and matches at 0 and 2 the result is 2, the last entry, which
    // means lead; a match at 1 alone means active.
    for (std::size_t i = 0; i < selection.size(); ++i)
        if (std::find(QuorHost::Handles::nodes(path).begin(), QuorHost::Handles::nodes(path).end(), selection[i]) != QuorHost::Handles::nodes(path).end())
            selected = static_cast<int>(i);
    if (path.isTemplated())
        return selected >= 0 ? kActiveTemplate : kTemplate;
    // Looks at the end of the path alone, so hiliting a parent does not hilite what is below it.
    if (Viewport::get().hilited.count(QuorHost::Handles::nodes(path).back().get()))
        return kHilite;
    if (selected < 0)
        return kDormant;
    // The last selected object leads; the object selected last is the
    // selection's last entry among this path's nodes.
    return selected == static_cast<int>(selection.size()) - 1 ? kLead : kActive;
}

// Derives the colour from displayStatus. Dormant objects share the default colour with invisible
// ones and with an invalid path.
MColor MGeometryUtilities::wireframeColor(MDagPath const& path)
{
    switch (displayStatus(path))
    {
    case kLead:
        return MColor(0.26f, 1.0f, 0.64f);
    case kActive:
        return MColor(1.0f, 1.0f, 1.0f);
    case kHilite:
    case kActiveComponent:
        return MColor(0.5f, 1.0f, 1.0f);
    case kTemplate:
    case kActiveTemplate:
        return MColor(0.47f, 0.47f, 0.47f);
    default:
        return MColor(0.0f, 0.016f, 0.376f);
    }
}

namespace
{

// The first registration of a classification stays and a second is refused. The flag given says
// whether the creator is set, as this function does not know which of the two kinds it was passed.
MStatus addCreator(std::map<std::string, Registration>& creators, MString const& classification,
                   Registration const& registration, bool given)
{
    if (classification.isEmpty() || !given || creators.count(classification.str()))
        return MStatus::kInvalidParameter;
    creators[classification.str()] = registration;
    return MStatus::kSuccess;
}

// Removes the creator and destroys the overrides it made.
template <typename Entries>
MStatus removeCreator(std::map<std::string, Registration>& creators, Entries& entries, MString const& classification,
                      MString const& registrant)
{
    auto const found = creators.find(classification.str());
    // A wrong registrant gets the same answer as an unknown classification, and nothing is
    // removed.
    if (found == creators.end() || found->second.registrant != registrant.str())
        return MStatus::kInvalidParameter;
    // Runs before the erase, so no override remains whose creator is no longer registered; the
    // plug-in that holds its code may be unloaded next.
    Viewport::destroyWhere(entries, [&](auto const& entry) { return entry.classification == classification.str(); });
    creators.erase(found);
    return MStatus::kSuccess;
}

} // namespace

MStatus MDrawRegistry::registerSubSceneOverrideCreator(MString const& drawClassification,
                                                       MString const& registrantId, SubSceneOverrideCreator creator)
{
    Registration registration;
    registration.registrant = registrantId.str();
    registration.creator = creator;
    // The override is not made here but when a node of this classification is first drawn.
    return addCreator(Viewport::get().subSceneCreators, drawClassification, registration, creator != nullptr);
}

MStatus MDrawRegistry::deregisterSubSceneOverrideCreator(MString const& drawClassification,
                                                         MString const& registrantId)
{
    Viewport& viewport = Viewport::get();
    // Passes the sub-scene creators together with the sub-scene overrides; pairing them with the
    // geometry maps would leave the made overrides behind.
    return removeCreator(viewport.subSceneCreators, viewport.overrides, drawClassification, registrantId);
}

MStatus MDrawRegistry::registerGeometryOverrideCreator(MString const& drawClassification,
                                                       MString const& registrantId, GeometryOverrideCreator creator)
{
    Registration registration;
    registration.registrant = registrantId.str();
    registration.geometryCreator = creator;
    return addCreator(Viewport::get().geometryCreators, drawClassification, registration, creator != nullptr);
}

MStatus MDrawRegistry::deregisterGeometryOverrideCreator(MString const& drawClassification,
                                                         MString const& registrantId)
{
    Viewport& viewport = Viewport::get();
    return removeCreator(viewport.geometryCreators, viewport.geometryOverrides, drawClassification, registrantId);
}

MPxGeometryOverride::MPxGeometryOverride(MObject const&) {}

MPxGeometryOverride::~MPxGeometryOverride() = default;

MGeometry::DrawAPI MPxGeometryOverride::supportedDrawAPIs() const
{
    return MGeometry::kOpenGL;
}

bool MPxGeometryOverride::hasUIDrawables() const
{
    return false;
}

// Defaults to true, so an override that does not replace it has its geometry populated again on
// each draw.
bool MPxGeometryOverride::requiresGeometryUpdate() const
{
    return true;
}

// Defaults to true, so updateRenderItems runs on each draw and has to cope with items that are
// already in the list.
bool MPxGeometryOverride::requiresUpdateRenderItems(MDagPath const&) const
{
    return true;
}

bool MPxGeometryOverride::supportsEvaluationManagerParallelUpdate() const
{
    return false;
}

bool MPxGeometryOverride::supportsVP2CustomCaching() const
{
    return true;
}

bool MPxGeometryOverride::isIndexingDirty(MRenderItem const&)
{
    return true;
}

bool MPxGeometryOverride::isStreamDirty(MVertexBufferDescriptor const&)
{
    return true;
}

void MPxGeometryOverride::addUIDrawables(MDagPath const&, MUIDrawManager&, MFrameContext const&) {}

void MPxGeometryOverride::updateSelectionGranularity(MDagPath const&, MSelectionContext&) {}

bool MPxGeometryOverride::traceCallSequence() const
{
    return false;
}

void MPxGeometryOverride::handleTraceMessage(MString const&) const {}

} // namespace MHWRender

// Walks from the end of the path towards its start and stops at the first node whose overrides are
// enabled, so the nearest setting wins and settings are not mixed between nodes. Without such a
// node the default info is returned.
MDAGDrawOverrideInfo MDagPath::getDrawOverrideInfo() const
{
    MDAGDrawOverrideInfo info;
    for (auto it = m_nodes.rbegin(); it != m_nodes.rend(); ++it)
    {
        MFnDependencyNode const node(QuorHost::nodeObject(*it));
        MPlug const enabled = node.findPlug("overrideEnabled", true);
        if (enabled.isNull() || !enabled.asBool())
            continue;
        info.fOverrideEnabled = true;
        MPlug const visible = node.findPlug("overrideVisibility", true);
        // A missing plug means visible, since hiding needs an explicit value; detail and display
        // type fall back to full and normal in the same way.
        info.fEnableVisible = visible.isNull() || visible.asBool();
        MPlug const lod = node.findPlug("overrideLevelOfDetail", true);
        info.fLOD = !lod.isNull() && lod.asInt() == 1 ? MDAGDrawOverrideInfo::kLODBoundingBox
                                                      : MDAGDrawOverrideInfo::kLODFull;
        MPlug const display = node.findPlug("overrideDisplayType", true);
        int const type = display.isNull() ? 0 : display.asInt();
        info.fDisplayType = type == 2   ? MDAGDrawOverrideInfo::kDisplayTypeTemplate
                            : type == 1 ? MDAGDrawOverrideInfo::kDisplayTypeReference
                                        : MDAGDrawOverrideInfo::kDisplayTypeNormal;
        break;
    }
    return info;
}

bool MDagPath::isTemplated(MStatus* status) const
{
    QuorHost::report(status, isValid() ? MStatus::kSuccess : MStatus::kInvalidParameter);
    // A template flag on any node of the path is enough. Otherwise the display type of the nearest
    // enabled draw override decides.
    for (NodePtr const& node : m_nodes)
    {
        MPlug const templated = MFnDependencyNode(QuorHost::nodeObject(node)).findPlug("template", true);
        if (!templated.isNull() && templated.asBool())
            return true;
    }
    return getDrawOverrideInfo().fDisplayType == MDAGDrawOverrideInfo::kDisplayTypeTemplate;
}

// ---------------------------------------------------------------------------
// Recorded geometry and the viewport's controls

namespace QuorHost
{

// Hands back the capacity, not count * elementSize: a block of 1250 bytes taken for 1000 must
// return as 1250, or the accounting would drift and the block would be sorted under the wrong
// size.
BufferData::~BufferData()
{
    BufferMemory::get().give(std::move(bytes), capacity);
}

// Returns the first stream with the name, or null. The pointer leads into the record, so it must
// not outlive it.
RecordedStream const* RecordedGeometry::stream(std::string const& name) const
{
    for (RecordedStream const& s : streams)
        if (s.name == name)
            return &s;
    return nullptr;
}

namespace
{

// The node's override entry: the one kept, or a new one made through the
// creator registered for the node type's classification (make fills in the
// override); null when there is none.
template <typename Entries, typename Make>
typename Entries::mapped_type* entryFor(Entries& entries, std::map<std::string, Registration> const& creators,
                                        MObject const& node, Make make)
{
    // Has to come before the lookup: a stale entry under a reused address would otherwise pass for
    // the new node's own override.
    Viewport::get().purge();
    if (!QuorHost::Handles::node(node) || !QuorHost::Handles::node(node)->alive)
        return nullptr;
    auto const found = entries.find(QuorHost::Handles::node(node).get());
    if (found != entries.end())
        return &found->second;
    std::string const& classification = QuorHost::Handles::node(node)->type->classification;
    auto const creator = creators.find(classification);
    // Nodes without a classification are not drawn through overrides, even if the map were to
    // contain such a key.
    if (classification.empty() || creator == creators.end())
        return nullptr;
    typename Entries::mapped_type entry;
    entry.node = QuorHost::Handles::node(node);
    entry.classification = classification;
    // When the creator yields no override, nothing is stored, so the next draw tries again.
    if (!make(creator->second, entry))
        return nullptr;
    // The copy in the map takes over the raw pointers, and the local entry goes away without
    // freeing them. Entries of a std::map stay in place, so the returned pointer holds until the
    // entry is erased.
    return &entries.emplace(QuorHost::Handles::node(node).get(), entry).first->second;
}

} // namespace

// Makes the override at the first draw and reuses it and its container from then on. The result
// belongs to the entry and is gone once the node is purged or the creator deregistered; null means
// that nothing draws the node.
MHWRender::MSubSceneContainer* drawSubScene(MObject const& node, unsigned int displayStyle)
{
    Viewport& viewport = Viewport::get();
    OverrideEntry* const found =
        entryFor(viewport.overrides, viewport.subSceneCreators, node, [&](Registration const& r, OverrideEntry& e) {
            e.override = r.creator(node);
            // The container is made only along with an override, because an entry that is not
            // stored is not destroyed and would leak it.
            e.container = e.override ? new MHWRender::MSubSceneContainer() : nullptr;
            return e.override != nullptr;
        });
    if (!found)
        return nullptr;
    OverrideEntry& entry = *found;
    MHWRender::MFrameContext const frame(displayStyle);
    // The override decides whether it has work to do. If not, the container still holds the items
    // of the last update and is returned as it is.
    if (entry.override->requiresUpdate(*entry.container, frame))
    {
        entry.override->update(*entry.container, frame);
        ++entry.updates;
    }
    return entry.container;
}

// Draws in a fixed order: updateDG, render items, geometry, cleanUp. The items have to be ready
// before the geometry, because their shaders decide which streams are required. Returns the list
// owned by the entry, or null when no geometry override draws the node.
MHWRender::MRenderItemList* drawGeometry(MObject const& node, unsigned int)
{
    Viewport& viewport = Viewport::get();
    GeometryEntry* const found = entryFor(viewport.geometryOverrides, viewport.geometryCreators, node,
                                          [&](Registration const& r, GeometryEntry& e) {
                                              e.override = r.geometryCreator(node);
                                              e.items = e.override ? new MHWRender::MRenderItemList() : nullptr;
                                              return e.override != nullptr;
                                          });
    if (!found)
        return nullptr;
    GeometryEntry& entry = *found;
    MHWRender::MPxGeometryOverride& drawing = *entry.override;
    MHWRender::MRenderItemList& items = *entry.items;
    MDagPath path;
    MDagPath::getAPathTo(node, path);
    drawing.updateDG();
    if (drawing.requiresUpdateRenderItems(path))
        drawing.updateRenderItems(path, items);
    if (drawing.requiresGeometryUpdate())
    {
        // The streams the enabled items' shaders read, under their custom names.
        MHWRender::MGeometryRequirements requirements;
        for (int i = 0; i < items.length(); ++i)
        {
            MHWRender::MRenderItem const* const item = items.itemAt(i);
            // Items that are disabled or have no shader ask for no streams.
            if (!item->isEnabled() || !item->getShader())
                continue;
            MHWRender::MVertexBufferDescriptorList reads;
            item->getShader()->requiredVertexBuffers(reads);
            for (int r = 0; r < reads.length(); ++r)
            {
                MHWRender::MVertexBufferDescriptor descriptor;
                reads.getDescriptor(r, descriptor);
                // The shader's descriptors do not know the mesh's stream names, so the item's
                // custom name is put in for the override to find the right data. Requirements are
                // not merged: two items reading positions ask for them twice.
                if (!item->customStreamName().isEmpty())
                    descriptor.setName(item->customStreamName());
                requirements.vertexRequirementsToFill().append(descriptor);
            }
        }
        // Lives for this block only. The buffers are deleted at its end, while the records below
        // keep the contents alive through shared pointers.
        MHWRender::MGeometry geometry;
        drawing.populateGeometry(requirements, items, geometry);
        ++entry.populations;
        for (int i = 0; i < items.length(); ++i)
        {
            MHWRender::MRenderItem* const item = items.itemAt(i);
            // Starts from a copy because populateGeometry may already have set the indices through
            // associateWithIndexBuffer; only the streams are collected anew. The earlier record
            // stays unchanged for anyone holding it.
            auto recorded = std::make_shared<QuorHost::RecordedGeometry>(*item->m_recorded);
            recorded->streams.clear();
            for (int b = 0; b < geometry.vertexBufferCount(); ++b)
            {
                MHWRender::MVertexBuffer const* const buffer = geometry.vertexBuffer(b);
                // An item with a custom stream name takes just the buffers of that name, while one
                // without takes each buffer of the geometry.
                if (!item->customStreamName().isEmpty() && buffer->descriptor().name() != item->customStreamName())
                    continue;
                QuorHost::RecordedStream stream;
                // The semantic name is preferred, and the descriptor's own name serves when it is
                // empty; RecordedGeometry::stream searches by the result.
                stream.name = buffer->descriptor().semanticName().isEmpty() ? buffer->descriptor().name().str()
                                                                            : buffer->descriptor().semanticName().str();
                stream.semantic = buffer->descriptor().semantic();
                stream.dimension = buffer->descriptor().dimension();
                stream.data = buffer->contents();
                recorded->streams.push_back(std::move(stream));
            }
            item->m_recorded = std::move(recorded);
        }
    }
    // Runs even when neither items nor geometry were updated, because updateDG has been called in
    // any case and may have gathered data.
    drawing.cleanUp();
    return &items;
}

// Gives 0 for a node that has no geometry override yet; asking does not create one.
int geometryPopulations(MObject const& node)
{
    auto const& overrides = Viewport::get().geometryOverrides;
    auto const found = overrides.find(QuorHost::Handles::node(node).get());
    return found == overrides.end() ? 0 : found->second.populations;
}

// Finds an existing override without making one, so it is null until drawSubScene has drawn the
// node.
MHWRender::MPxSubSceneOverride* subSceneOverride(MObject const& node)
{
    Viewport& viewport = Viewport::get();
    viewport.purge();
    auto const found = viewport.overrides.find(QuorHost::Handles::node(node).get());
    return found == viewport.overrides.end() ? nullptr : found->second.override;
}

int subSceneUpdates(MObject const& node)
{
    auto const& overrides = Viewport::get().overrides;
    auto const found = overrides.find(QuorHost::Handles::node(node).get());
    return found == overrides.end() ? 0 : found->second.updates;
}

// Brings the viewport back to its first state except for the registered creators, which stay, so
// nodes can be drawn again afterwards with new overrides.
void resetViewport()
{
    Viewport& viewport = Viewport::get();
    auto all = [](auto const&) { return true; };
    // The overrides go before the shaders, as their destructors may still use or release shaders
    // of their own.
    Viewport::destroyWhere(viewport.overrides, all);
    Viewport::destroyWhere(viewport.geometryOverrides, all);
    // Loops over a copy, because releaseShader erases from the set and would invalidate an
    // iterator into it.
    for (MHWRender::MShaderInstance* shader : std::vector<MHWRender::MShaderInstance*>(viewport.shaders.begin(),
                                                                                      viewport.shaders.end()))
        MHWRender::MShaderManager().releaseShader(shader);
    // Clearing removes the builtins too, so they must be entered again.
    viewport.fragments.clear();
    viewport.addBuiltins();
    viewport.hilited.clear();
    viewport.lightsDirty = 0;
    viewport.managers = true;
}

// With false, getShaderManager and getFragmentManager return null, which lets callers be tried
// without a renderer; resetViewport makes the managers available again.
void setViewportManagers(bool available)
{
    Viewport::get().managers = available;
}

// Stores the node's address without holding the node, so the hilite should be taken off before the
// node goes away. Setting the same state twice changes nothing.
void setHilited(MObject const& node, bool hilited)
{
    if (!QuorHost::Handles::node(node))
        return;
    if (hilited)
        Viewport::get().hilited.insert(QuorHost::Handles::node(node).get());
    else
        Viewport::get().hilited.erase(QuorHost::Handles::node(node).get());
}

int lightsAndShadowsDirtyCount()
{
    return Viewport::get().lightsDirty;
}

// Counts the shaders that were handed out and not yet released, which makes a forgotten
// releaseShader visible.
int liveShaderInstances()
{
    return static_cast<int>(Viewport::get().shaders.size());
}

std::vector<std::string> builtinFragments()
{
    std::vector<std::string> names;
    for (auto const& fragment : Viewport::get().fragments)
        if (fragment.second.builtin)
            names.push_back(fragment.first);
    return names;
}

// Counterpart of subSceneOverride: purges first, then looks up without creating, so it is null
// until drawGeometry has drawn the node.
MHWRender::MPxGeometryOverride* geometryOverride(MObject const& node)
{
    Viewport& viewport = Viewport::get();
    viewport.purge();
    auto const found = viewport.geometryOverrides.find(QuorHost::Handles::node(node).get());
    return found == viewport.geometryOverrides.end() ? nullptr : found->second.override;
}

} // namespace QuorHost
