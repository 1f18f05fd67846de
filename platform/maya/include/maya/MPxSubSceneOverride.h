// A plug-in's drawing of one node as a set of render items that it builds
// and keeps itself (a sub-scene), and the container those items live in.
#pragma once

#include <vector>

#include "MBoundingBox.h"
#include "MDagPath.h"
#include "MFrameContext.h"
#include "MHWGeometry.h"
#include "MObject.h"
#include "MStatus.h"

class MSelectionContext;
class MIntersection;

namespace MHWRender
{

class MUIDrawManager;

// Owns its render items.
class MSubSceneContainer
{
public:
    MSubSceneContainer() = default;
    ~MSubSceneContainer();
    MSubSceneContainer(MSubSceneContainer const&) = delete;
    MSubSceneContainer& operator=(MSubSceneContainer const&) = delete;

    // False (the item stays the caller's) when an item of that name exists.
    bool add(MRenderItem* item);
    bool remove(MString const& name);
    MRenderItem* find(MString const& name) const;
    void clear();
    int count() const { return static_cast<int>(m_items.size()); }

    class Iterator
    {
    public:
        void reset() { m_next = 0; }
        // The next item; null after the last.
        MRenderItem* next();
        void destroy() { delete this; }

    private:
        friend class MSubSceneContainer;
        explicit Iterator(MSubSceneContainer const* container) : m_container(container) {}
        ~Iterator() = default;
        MSubSceneContainer const* m_container;
        std::size_t m_next = 0;
    };
    Iterator* getIterator() const { return new Iterator(this); }

private:
    std::vector<MRenderItem*> m_items;
};

class MPxSubSceneOverride
{
public:
    explicit MPxSubSceneOverride(MObject const& object);
    virtual ~MPxSubSceneOverride();
    MPxSubSceneOverride(MPxSubSceneOverride const&) = delete;
    MPxSubSceneOverride& operator=(MPxSubSceneOverride const&) = delete;

    virtual MHWRender::MGeometry::DrawAPI supportedDrawAPIs() const;
    virtual bool requiresUpdate(MSubSceneContainer const& container, MFrameContext const& frameContext) const = 0;
    virtual void update(MSubSceneContainer& container, MFrameContext const& frameContext) = 0;
    virtual bool furtherUpdateRequired(MFrameContext const& frameContext);
    virtual bool areUIDrawablesDirty() const;
    virtual bool hasUIDrawables() const;
    virtual void addUIDrawables(MUIDrawManager& drawManager, MFrameContext const& frameContext);
    virtual bool enableUpdateForSelection() const;
    virtual bool getSelectionPath(MRenderItem const& renderItem, MDagPath& dagPath) const;
    virtual bool getInstancedSelectionPath(MRenderItem const& renderItem, MIntersection const& intersection,
                                           MDagPath& dagPath) const;
    virtual void updateSelectionGranularity(MDagPath const& path, MSelectionContext& selectionContext);

protected:
    // Hands the streams and indices to the item; the host keeps its own
    // reference to their contents, so the buffers may be deleted afterwards.
    static MStatus setGeometryForRenderItem(MRenderItem& renderItem, MVertexBufferArray const& vertexBuffers,
                                            MIndexBuffer const& indexBuffer, MBoundingBox const* objectBox);
};

} // namespace MHWRender
