/*
 * Draws strands as hair lines in Maya's Viewport 2.0 for the drawing overrides that call it. A
 * caller acquires the hair shader, sets up a named render item with it, has the vertex and index
 * buffers filled from a geometry object, and finally releases the shader. The stream name links
 * the steps: the item's shader is bound to it, and only buffers requested under it are filled. The
 * last functions cover component selection and highlighting.
 */
#include "zkQuorMayaOverrideCurves.h"

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include <maya/MHWGeometryUtilities.h>
#include <maya/MSelectionContext.h>
#include <maya/MShaderManager.h>
#include <maya/MViewport2Renderer.h>

#include "geometry/zkGeoObject.h"
#include "zkQuorMayaShaderXML.h"
#include "zkQuorMayaViewportBuffers.h"

namespace ZK
{

// Null when there is no renderer, so callers test the result before using it.
MHWRender::MShaderManager const* viewportShaderManager()
{
    MHWRender::MRenderer* const renderer = MHWRender::MRenderer::theRenderer();
    return renderer ? renderer->getShaderManager() : nullptr;
}

MHWRender::MShaderInstance* acquireHairShader()
{
    // The fragments have to be registered first, because the shader graph is then looked up by its
    // name. The instance returned is to be given back through releaseViewportShader.
    registerMayaShaderFragments();
    MHWRender::MShaderManager const* const shaders = viewportShaderManager();
    return shaders ? shaders->getFragmentShader("zkQuorMayaQuorShaderGraph", "outSurfaceFinal", true) : nullptr;
}

// Finds the item by name and creates it on first use, so repeated calls update one item. A null
// shader leaves the item's present shader in place.
MHWRender::MRenderItem* updateOverrideCurvesItem(MHWRender::MRenderItemList& list, MString const& name,
                                                 MString const& streamName, MHWRender::MShaderInstance* hairShader,
                                                 MColor const& wire)
{
    using MHWRender::MGeometry;
    using MHWRender::MRenderItem;
    float const colour[4] = {wire.r, wire.g, wire.b, 1.0f};
    if (hairShader)
        hairShader->setParameter("diffuseColor", colour);
    int index = list.indexOf(name);
    if (index < 0)
    {
        MRenderItem* const item = MRenderItem::Create(name, MRenderItem::MaterialSceneItem, MGeometry::kLines);
        item->setDrawMode(static_cast<MGeometry::DrawMode>(MGeometry::kWireframe | MGeometry::kShaded |
                                                           MGeometry::kTextured));
        item->castsShadows(false);
        item->receivesShadows(false);
        // The list takes ownership of the new item, so from here on it is reached through the
        // list.
        list.append(item);
        index = list.indexOf(name);
    }
    MRenderItem* const item = list.itemAt(index);
    // Must be the same stream name that populateOverrideCurves receives, or no vertex buffer will
    // match.
    if (hairShader)
        item->setShader(hairShader, &streamName);
    item->enable(true);
    return item;
}

// Takes the pointer by reference and clears it, so a second call does nothing.
void releaseViewportShader(MHWRender::MShaderInstance*& shader)
{
    if (!shader)
        return;
    if (MHWRender::MShaderManager const* const shaders = viewportShaderManager())
        shaders->releaseShader(shader);
    shader = nullptr;
}

// Returns the filled index buffer, or null when there are no usable curves. The tests come before
// any buffer is created, so a null result leaves the geometry untouched.
MHWRender::MIndexBuffer* populateOverrideCurves(GeoObject const* fibres, MString const& streamName,
                                                MHWRender::MGeometryRequirements const& requirements,
                                                MHWRender::MGeometry& geometry)
{
    using MHWRender::MGeometry;
    if (!fibres)
        return nullptr;
    MayaHairCurves const curves(*fibres, Imath::C3f(1.0f, 1.0f, 1.0f));
    // Indices are 32 bits wide and the buffers take unsigned int sizes, so counts above 4294967295
    // are turned away before the casts below.
    std::size_t const limit = std::numeric_limits<std::uint32_t>::max();
    if (!curves.valid() || curves.pointCount() > limit || curves.indexCount() > limit)
        return nullptr;
    unsigned int const points = static_cast<unsigned int>(curves.pointCount());

    HairCurveTargets targets;
    std::vector<std::pair<MHWRender::MVertexBuffer*, float*>> acquired;
    MHWRender::MVertexBufferDescriptorList const& streams = requirements.vertexRequirements();
    for (int i = 0; i < streams.length(); ++i)
    {
        MHWRender::MVertexBufferDescriptor descriptor;
        streams.getDescriptor(i, descriptor);
        // Streams under other names belong to other items and are left alone.
        if (descriptor.name() != streamName)
            continue;
        float** target = nullptr;
        switch (descriptor.semantic())
        {
        case MGeometry::kPosition:
            target = &targets.positions;
            break;
        case MGeometry::kNormal:
            target = &targets.normals;
            break;
        case MGeometry::kTangent:
            target = &targets.tangents;
            break;
        case MGeometry::kTexture:
            target = descriptor.semanticName() == "TEXCOORD0"   ? &targets.widths
                     : descriptor.semanticName() == "TEXCOORD1" ? &targets.modelPositions
                     : descriptor.semanticName() == "TEXCOORD2" ? &targets.colours
                                                                : nullptr;
            break;
        default:
            break;
        }
        // One buffer per role; only float streams of the width's or a
        // vector's size can take the values.
        int const dimension = target == &targets.widths ? 1 : 3;
        // The null test has to come first, since the next one reads through target. A role whose
        // pointer is already set has its buffer, so a second stream for it is skipped.
        if (!target || *target || descriptor.dataType() != MGeometry::kFloat || descriptor.dimension() != dimension)
            continue;
        MHWRender::MVertexBuffer* const buffer = geometry.createVertexBuffer(descriptor);
        // Acquired for writing only, so the old contents are not available.
        float* const storage = buffer ? static_cast<float*>(buffer->acquire(points, true)) : nullptr;
        if (!storage)
            continue;
        *target = storage;
        // The pointer is kept with its buffer because commit needs the very address that acquire
        // returned.
        acquired.emplace_back(buffer, storage);
    }
    MHWRender::MIndexBuffer* const indices = geometry.createIndexBuffer(MGeometry::kUnsignedInt32);
    targets.indices = static_cast<std::uint32_t*>(indices->acquire(static_cast<unsigned int>(curves.indexCount()), true));
    curves.fill(targets);
    // Committing hands the data over to the renderer, so it must follow the fill.
    for (auto const& buffer : acquired)
        buffer.first->commit(buffer.second);
    indices->commit(targets.indices);
    return indices;
}

// The gravity mask is added so that the points can also be snapped to, not only picked.
MSelectionMask pointComponentMask(MSelectionMask::SelectionType points)
{
    MSelectionMask mask(points);
    mask.addMask(MSelectionMask::kSelectPointsForGravity);
    return mask;
}

// True for a highlighted object or one with active components, but a templated object is turned
// down in either state.
bool showsActiveComponents(MDagPath const& path)
{
    using MHWRender::MGeometryUtilities;
    MGeometryUtilities::DisplayStatus const status = MGeometryUtilities::displayStatus(path);
    return (status == MGeometryUtilities::kHilite || status == MGeometryUtilities::kActiveComponent) &&
           !path.isTemplated();
}

// In any other display state the selection level is left as it was.
void selectComponentsWhenHilited(MDagPath const& path, MSelectionContext& selectionContext)
{
    if (MHWRender::MGeometryUtilities::displayStatus(path) == MHWRender::MGeometryUtilities::kHilite)
        selectionContext.setSelectionLevel(MSelectionContext::kComponent);
}

} // namespace ZK
