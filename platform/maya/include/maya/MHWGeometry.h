// Viewport 2.0 geometry as the stand-in host keeps it: vertex and index
// buffers held in memory, the named streams of a render item, the
// requirements a geometry override is asked to fill, and render items with
// their shader, draw modes and settings. Everything handed to the host is
// recorded, so that tests can read back what the drawing code built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MBoundingBox.h"
#include "MMatrix.h"
#include "MSelectionMask.h"
#include "MStatus.h"
#include "MString.h"

class MUserData;

namespace QuorHost
{
// The contents of one buffer: count elements of elementSize bytes each, in
// storage of capacity bytes. Released storage goes back to the host's
// buffer memory for later buffers, as device memory does.
struct BufferData
{
    BufferData() = default;
    ~BufferData();
    BufferData(BufferData const&) = delete;
    BufferData& operator=(BufferData const&) = delete;

    std::unique_ptr<unsigned char[]> bytes;
    std::size_t capacity = 0;
    std::size_t count = 0;
    std::size_t elementSize = 0;
};
struct RecordedGeometry;
} // namespace QuorHost

namespace MHWRender
{

class MShaderInstance;
class MVertexBuffer;
class MIndexBuffer;

class MGeometry
{
public:
    enum Primitive
    {
        kInvalidPrimitive = 0,
        kPoints,
        kLines,
        kLineStrip,
        kTriangles,
        kTriangleStrip,
        kPatch
    };
    enum Semantic
    {
        kInvalidSemantic = 0,
        kPosition,
        kNormal,
        kTexture,
        kColor,
        kTangent,
        kBitangent,
        kTangentWithSign
    };
    enum DataType
    {
        kInvalidType = 0,
        kFloat,
        kDouble,
        kChar,
        kUnsignedChar,
        kInt16,
        kUnsignedInt16,
        kInt32,
        kUnsignedInt32
    };
    enum DrawMode
    {
        kWireframe = 1,
        kShaded = 2,
        kTextured = 4,
        kBoundingBox = 8,
        kSelectionHighlighting = 16,
        kAll = 15
    };
    enum DrawAPI
    {
        kNone = 0,
        kOpenGL = 1,
        kDirectX11 = 2,
        kOpenGLCoreProfile = 4,
        kAllDevices = 7
    };

    MGeometry() = default;
    ~MGeometry();
    MGeometry(MGeometry const&) = delete;
    MGeometry& operator=(MGeometry const&) = delete;

    // Buffers of a geometry override, owned by the geometry.
    MVertexBuffer* createVertexBuffer(class MVertexBufferDescriptor const& descriptor);
    MIndexBuffer* createIndexBuffer(DataType type);
    int vertexBufferCount() const { return static_cast<int>(m_vertexBuffers.size()); }
    MVertexBuffer* vertexBuffer(int index) const;
    int indexBufferCount() const { return static_cast<int>(m_indexBuffers.size()); }
    MIndexBuffer* indexBuffer(int index) const;

    static std::size_t dataTypeSize(DataType type);

private:
    std::vector<MVertexBuffer*> m_vertexBuffers;
    std::vector<MIndexBuffer*> m_indexBuffers;
};

class MVertexBufferDescriptor
{
public:
    MVertexBufferDescriptor() = default;
    MVertexBufferDescriptor(MString const& name, MGeometry::Semantic semantic, MGeometry::DataType dataType,
                            int dimension)
        : m_name(name), m_semantic(semantic), m_dataType(dataType), m_dimension(dimension)
    {
    }
    MVertexBufferDescriptor(MString const& name, MGeometry::Semantic semantic, MString const& semanticName,
                            MGeometry::DataType dataType, int dimension)
        : m_name(name), m_semantic(semantic), m_semanticName(semanticName), m_dataType(dataType),
          m_dimension(dimension)
    {
    }

    MString name() const { return m_name; }
    MGeometry::Semantic semantic() const { return m_semantic; }
    MString semanticName() const { return m_semanticName; }
    MGeometry::DataType dataType() const { return m_dataType; }
    int dimension() const { return m_dimension; }
    void setName(MString const& name) { m_name = name; }
    void setSemantic(MGeometry::Semantic semantic) { m_semantic = semantic; }
    void setSemanticName(MString const& name) { m_semanticName = name; }
    void setDataType(MGeometry::DataType type) { m_dataType = type; }
    void setDimension(int dimension) { m_dimension = dimension; }

private:
    MString m_name;
    MGeometry::Semantic m_semantic = MGeometry::kInvalidSemantic;
    MString m_semanticName;
    MGeometry::DataType m_dataType = MGeometry::kInvalidType;
    int m_dimension = 0;
};

class MVertexBufferDescriptorList
{
public:
    int length() const { return static_cast<int>(m_list.size()); }
    bool getDescriptor(int index, MVertexBufferDescriptor& descriptor) const;
    bool append(MVertexBufferDescriptor const& descriptor);
    void clear() { m_list.clear(); }

private:
    std::vector<MVertexBufferDescriptor> m_list;
};

// One stream of vertices: count elements of the descriptor's type and
// dimension. acquire hands out uninitialised storage for count vertices,
// commit makes it the buffer's contents; update copies values in.
class MVertexBuffer
{
public:
    explicit MVertexBuffer(MVertexBufferDescriptor const& descriptor);
    ~MVertexBuffer();
    MVertexBuffer(MVertexBuffer const&) = delete;
    MVertexBuffer& operator=(MVertexBuffer const&) = delete;

    MVertexBufferDescriptor const& descriptor() const { return m_descriptor; }
    unsigned int vertexCount() const;

    void* acquire(unsigned int size, bool writeOnly);
    MStatus commit(void* buffer);
    MStatus update(void const* buffer, unsigned int destOffset, unsigned int numVerts, bool truncateIfSmaller);
    // The contents for reading, until unmap.
    void* map();
    MStatus unmap();
    void unload();

    // The committed contents, shared with the render items that use them.
    std::shared_ptr<QuorHost::BufferData const> contents() const { return m_data; }

private:
    std::size_t storedElementSize() const;

    MVertexBufferDescriptor m_descriptor;
    std::shared_ptr<QuorHost::BufferData> m_data;
    std::shared_ptr<QuorHost::BufferData> m_pending;
};

class MIndexBuffer
{
public:
    explicit MIndexBuffer(MGeometry::DataType type);
    ~MIndexBuffer();
    MIndexBuffer(MIndexBuffer const&) = delete;
    MIndexBuffer& operator=(MIndexBuffer const&) = delete;

    MGeometry::DataType dataType() const { return m_type; }
    unsigned int size() const;

    void* acquire(unsigned int size, bool writeOnly);
    MStatus commit(void* buffer);
    MStatus update(void const* buffer, unsigned int destOffset, unsigned int numIndices, bool truncateIfSmaller);
    void* map();
    MStatus unmap();
    void unload();

    std::shared_ptr<QuorHost::BufferData const> contents() const { return m_data; }

private:
    MGeometry::DataType m_type;
    std::shared_ptr<QuorHost::BufferData> m_data;
    std::shared_ptr<QuorHost::BufferData> m_pending;
};

// Named vertex streams handed to the host together; the buffers stay the
// caller's.
class MVertexBufferArray
{
public:
    MStatus addBuffer(MString const& name, MVertexBuffer* buffer);
    MStatus removeBuffer(MString const& name);
    void clear();
    unsigned int count() const { return static_cast<unsigned int>(m_buffers.size()); }
    MVertexBuffer* getBuffer(unsigned int index) const;
    MVertexBuffer* getBuffer(MString const& name) const;
    MString getName(unsigned int index) const;

private:
    std::vector<std::pair<MString, MVertexBuffer*>> m_buffers;
};

class MGeometryRequirements
{
public:
    MVertexBufferDescriptorList const& vertexRequirements() const { return m_vertex; }
    // Filled by the host from the shaders of the render items it draws.
    MVertexBufferDescriptorList& vertexRequirementsToFill() { return m_vertex; }

private:
    MVertexBufferDescriptorList m_vertex;
};

class MRenderItem
{
public:
    enum RenderItemType
    {
        MaterialSceneItem = 0,
        NonMaterialSceneItem,
        DecorationItem,
        OverrideNonMaterialItem
    };

    static MRenderItem* Create(MString const& name, RenderItemType type, MGeometry::Primitive primitive);
    static void Destroy(MRenderItem*& item);

    MString name() const { return m_name; }
    RenderItemType type() const { return m_type; }
    MGeometry::Primitive primitive() const { return m_primitive; }

    // The shader is the caller's; the item only refers to it.
    MStatus setShader(MShaderInstance const* shader, MString const* customStreamName = nullptr);
    MShaderInstance* getShader() const { return m_shader; }
    MString customStreamName() const { return m_customStreamName; }

    void setDrawMode(MGeometry::DrawMode mode) { m_drawMode = mode; }
    MGeometry::DrawMode drawMode() const { return m_drawMode; }
    bool enable(bool on)
    {
        m_enabled = on;
        return true;
    }
    bool isEnabled() const { return m_enabled; }
    void castsShadows(bool on) { m_castsShadows = on; }
    bool castsShadows() const { return m_castsShadows; }
    void receivesShadows(bool on) { m_receivesShadows = on; }
    bool receivesShadows() const { return m_receivesShadows; }
    void setExcludedFromPostEffects(bool on) { m_excludedFromPostEffects = on; }
    bool excludedFromPostEffects() const { return m_excludedFromPostEffects; }
    MStatus setMatrix(MMatrix const* matrix);
    MMatrix const& matrix() const { return m_matrix; }
    void depthPriority(unsigned int priority) { m_depthPriority = priority; }
    unsigned int depthPriority() const { return m_depthPriority; }
    void setSelectionMask(MSelectionMask const& mask) { m_selectionMask = mask; }
    MSelectionMask selectionMask() const { return m_selectionMask; }
    // The item owns its custom data.
    void setCustomData(MUserData* data);
    MUserData* customData() const { return m_customData.get(); }
    MStatus associateWithIndexBuffer(MIndexBuffer const* buffer) const;
    void setBoundingBox(MBoundingBox const& box) { m_boundingBox = box; }
    MBoundingBox boundingBox() const { return m_boundingBox; }

    static unsigned int const sDormantFilledDepthPriority;
    static unsigned int const sDormantWireDepthPriority;
    static unsigned int const sHiliteWireDepthPriority;
    static unsigned int const sActiveWireDepthPriority;
    static unsigned int const sActiveLineDepthPriority;
    static unsigned int const sDormantPointDepthPriority;
    static unsigned int const sActivePointDepthPriority;
    static unsigned int const sSelectionDepthPriority;

    // What the host received for the item: streams, indices and bounds.
    std::shared_ptr<QuorHost::RecordedGeometry> m_recorded;

private:
    MRenderItem(MString const& name, RenderItemType type, MGeometry::Primitive primitive);
    ~MRenderItem();
    friend class MSubSceneContainer;
    friend class MRenderItemList;

    MString m_name;
    RenderItemType m_type;
    MGeometry::Primitive m_primitive;
    MShaderInstance* m_shader = nullptr;
    MString m_customStreamName;
    MGeometry::DrawMode m_drawMode = MGeometry::kAll;
    bool m_enabled = true;
    bool m_castsShadows = false;
    bool m_receivesShadows = false;
    bool m_excludedFromPostEffects = true;
    MMatrix m_matrix;
    unsigned int m_depthPriority = 0;
    MSelectionMask m_selectionMask;
    std::unique_ptr<MUserData> m_customData;
    MBoundingBox m_boundingBox;
};

// The render items of a geometry override, owned by the list.
class MRenderItemList
{
public:
    MRenderItemList() = default;
    ~MRenderItemList();
    MRenderItemList(MRenderItemList const&) = delete;
    MRenderItemList& operator=(MRenderItemList const&) = delete;

    int length() const { return static_cast<int>(m_items.size()); }
    int indexOf(MString const& name) const;
    MRenderItem* itemAt(int index) const;
    bool append(MRenderItem* item);
    bool removeAt(int index);

private:
    std::vector<MRenderItem*> m_items;
};

} // namespace MHWRender

namespace QuorHost
{

// One named stream a render item received.
struct RecordedStream
{
    std::string name;
    MHWRender::MGeometry::Semantic semantic = MHWRender::MGeometry::kInvalidSemantic;
    int dimension = 0;
    std::shared_ptr<BufferData const> data;

    std::size_t count() const { return data ? data->count : 0; }
    float const* floats() const { return data ? reinterpret_cast<float const*>(data->bytes.get()) : nullptr; }
};

struct RecordedGeometry
{
    std::vector<RecordedStream> streams;
    std::shared_ptr<BufferData const> indices;
    bool hasBounds = false;
    MBoundingBox bounds;
    int handovers = 0;   // how often geometry was handed to the item

    RecordedStream const* stream(std::string const& name) const;
    std::size_t indexCount() const { return indices ? indices->count : 0; }
    std::uint32_t const* indexValues() const
    {
        return indices ? reinterpret_cast<std::uint32_t const*>(indices->bytes.get()) : nullptr;
    }
};

} // namespace QuorHost
