/*
 * Draws a feather node in the viewport from data cached on the override. updateDG pulls the
 * feather, control points, selection and soft weights from the node; updateRenderItems then sets
 * up the four render items; populateGeometry finally fills the vertex streams and index buffers
 * from that cache without asking the node again. Items and streams are matched by the static names
 * below, so the same constants must be used when creating an item and when filling it. Picks on
 * the dormant points go through the component converter at the end.
 */
#include "zkQuorMayaFeatherGeometryOverride.h"

#include <algorithm>
#include <cstring>

#include <maya/MDrawRegistry.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MHWGeometryUtilities.h>

#include "feathers/zkQuorFeather.h"
#include "foundation/zkMurmurHash.h"
#include "geometry/zkGeoObject.h"
#include "zkQuorMayaComponentElements.h"
#include "zkQuorMayaFeather.h"
#include "zkQuorMayaOverrideCurves.h"
#include "zkQuorMayaViewportBuffers.h"

using MHWRender::MGeometry;
using MHWRender::MGeometryUtilities;
using MHWRender::MRenderItem;

MString const zkQuorMayaFeatherGeometryOverride::sCurvesName("zkQuorMayaFeatherCurves");
MString const zkQuorMayaFeatherGeometryOverride::sProxyName("zkQuorMayaFeatherProxy");
MString const zkQuorMayaFeatherGeometryOverride::sVertexItemName("zkQuorMayaFeatherVertexItem");
MString const zkQuorMayaFeatherGeometryOverride::sActiveVertexItemName("zkQuorMayaFeatherActiveVertexItem");
// A stream name is given to setShader along with the shader and comes back in the vertex
// requirements, where populateGeometry uses it to tell the streams apart.
MString const zkQuorMayaFeatherGeometryOverride::sCurvesStreamName("zkQuorMayaFeatherCurvesStream");
MString const zkQuorMayaFeatherGeometryOverride::sProxyStreamName("zkQuorMayaFeatherProxyStream");
MString const zkQuorMayaFeatherGeometryOverride::sVertexStreamName("zkQuorMAyaFeatherVertexStream");

namespace
{

MSelectionMask vertexMask()
{
    return ZK::pointComponentMask(MSelectionMask::kSelectMeshVerts);
}

// Finds the item by name or creates it with make and appends it.
template <typename Make>
MRenderItem* findOrCreate(MHWRender::MRenderItemList& list, MString const& name, Make make)
{
    int const index = list.indexOf(name);
    if (index >= 0)
        return list.itemAt(index);
    // The settings inside make are applied once, when the item is new. Whatever can change between
    // updates, such as the enabled state, has to be set on the returned item by the caller.
    MRenderItem* const item = make();
    list.append(item);
    return item;
}

MHWRender::MIndexBuffer* indexBuffer(MGeometry& data, std::vector<std::uint32_t> const& indices)
{
    MHWRender::MIndexBuffer* const buffer = data.createIndexBuffer(MGeometry::kUnsignedInt32);
    buffer->update(indices.data(), 0, static_cast<unsigned int>(indices.size()), true);
    return buffer;
}

// A float stream of n vertices of the descriptor's size, written by fill.
template <typename Fill>
void fillStream(MGeometry& data, MHWRender::MVertexBufferDescriptor const& descriptor, unsigned int n, Fill fill)
{
    MHWRender::MVertexBuffer* const buffer = data.createVertexBuffer(descriptor);
    // Without a buffer the stream is skipped and fill is never called.
    if (!buffer)
        return;
    // The array counts floats while the update below counts vertices: 10 vertices of dimension 4
    // need 40 floats but are passed as 10.
    std::vector<float> values(std::size_t(n) * std::size_t(descriptor.dimension()), 0.0f);
    fill(values.data(), descriptor.dimension());
    buffer->update(values.data(), 0, n, true);
}

} // namespace

MHWRender::MPxGeometryOverride* zkQuorMayaFeatherGeometryOverride::Creator(MObject const& object)
{
    return new zkQuorMayaFeatherGeometryOverride(object);
}

zkQuorMayaFeatherGeometryOverride::zkQuorMayaFeatherGeometryOverride(MObject const& object)
    : zkQuorMayaCurvesOverride(object)
{
    MHWRender::MShaderManager const* const shaders = ZK::viewportShaderManager();
    // With no shader manager the three shader pointers stay null, which is why updateRenderItems
    // tests each one before using it.
    if (!shaders)
        return;
    m_proxyShader = shaders->getStockShader(MHWRender::MShaderManager::k3dCPVSolidShader);
    m_vertexShader = shaders->getStockShader(MHWRender::MShaderManager::k3dCPVFatPointShader);
    if (m_vertexShader)
    {
        // The point size is a two-component parameter, width and height, so a single float would
        // not do.
        float const size[2] = {3.0f, 3.0f};
        m_vertexShader->setParameter("pointSize", size);
    }
    m_activeVertexShader = shaders->getStockShader(MHWRender::MShaderManager::k3dFatPointShader);
    if (m_activeVertexShader)
    {
        float const size[2] = {5.0f, 5.0f};
        float const yellow[4] = {1.0f, 1.0f, 0.0f, 1.0f};
        m_activeVertexShader->setParameter("pointSize", size);
        m_activeVertexShader->setParameter("solidColor", yellow);
    }
}

zkQuorMayaFeatherGeometryOverride::~zkQuorMayaFeatherGeometryOverride()
{
    // Hands back the three stock shaders taken in the constructor. A further shader acquired there
    // must be added to this list as well.
    for (MHWRender::MShaderInstance** shader : {&m_proxyShader, &m_vertexShader, &m_activeVertexShader})
        ZK::releaseViewportShader(*shader);
}

void zkQuorMayaFeatherGeometryOverride::updateDG()
{
    // Cleared before the node test so that no selection or soft weights survive from an earlier
    // update, even when there is no node.
    m_selectedVertices.clear();
    m_softWeights.clear();
    if (!m_node)
        return;
    m_featherObject = m_node->getFeather();
    bool const custom = m_node->wantsCustomGeometry();
    MString const fileName = m_node->getCustomGeometryFileName();
    ZK::MurmurHash hash;
    if (m_featherObject)
        m_featherObject->hash(hash);
    // The key covers the custom flag and file name as well as the feather. When custom geometry is
    // switched off, the changed flag gives a different key, so the custom object still held in
    // m_generatedObject is replaced by generated barbs.
    int const customFlag = custom ? 1 : 0;
    hash.append(&customFlag, sizeof(customFlag), 4);
    hash.append(fileName.asChar(), std::strlen(fileName.asChar()), 1);
    std::uint64_t const key = hash.key64();
    m_cvs.clear();
    m_node->getCVs(m_cvs);

    // Custom geometry is fetched on every update, whatever the key says. Otherwise a missing
    // feather drops the old barbs, and a present one is generated only if there are none yet or
    // the key has changed.
    if (custom)
        m_generatedObject = m_node->getCustomGeometry();
    else if (!m_featherObject)
        m_generatedObject.reset();
    else if (!m_generatedObject || key != m_featherHash)
    {
        zkQuorFeather feather(m_featherObject, 0.0f);
        m_generatedObject = feather.generate(0.0f, false);
        ++m_generations;
    }
    // Stored on every path, the custom one included, so the next update compares against the
    // inputs last seen.
    m_featherHash = key;

    if (m_node->hasActiveComponents())
    {
        MObject const component = m_node->activeComponents()[0];
        MFnSingleIndexedComponent const fn(component);
        // Other component types are ignored; this is the type that the converter at the end of the
        // file is constructed with.
        if (component.apiType() == MFn::kMeshVertComponent && fn.elementCount() > 0)
        {
            MIntArray elements;
            fn.getElements(elements);
            for (unsigned int i = 0; i < elements.length(); ++i)
                if (elements[i] >= 0)
                    m_selectedVertices.insert(static_cast<std::uint32_t>(elements[i]));
        }
    }
    // Must follow the getCVs call above, because the weights are requested for the current number
    // of control points.
    m_softWeights = softSelectionWeights(m_node->thisMObject(), m_cvs.length());
}

void zkQuorMayaFeatherGeometryOverride::updateRenderItems(MDagPath const& path, MHWRender::MRenderItemList& list)
{
    // Kept for populateGeometry, which receives no path but needs the wireframe colour for the
    // proxy's vertex colours.
    m_path = path;
    MColor const wire = MGeometryUtilities::wireframeColor(path);
    float const colour[4] = {wire.r, wire.g, wire.b, 1.0f};
    if (m_proxyShader)
        m_proxyShader->setParameter("solidColor", colour);
    auto const shadedModes =
        static_cast<MGeometry::DrawMode>(MGeometry::kWireframe | MGeometry::kShaded | MGeometry::kTextured);

    MRenderItem* const proxy = findOrCreate(list, sProxyName, [&] {
        MRenderItem* const item = MRenderItem::Create(sProxyName, MRenderItem::DecorationItem, MGeometry::kLines);
        item->setDrawMode(shadedModes);
        item->depthPriority(MRenderItem::sDormantWireDepthPriority);
        return item;
    });
    // Set on each update, outside the creating function, so an item that already exists gets the
    // shader too.
    if (m_proxyShader)
        proxy->setShader(m_proxyShader, &sProxyStreamName);
    proxy->enable(true);

    ZK::updateOverrideCurvesItem(list, sCurvesName, sCurvesStreamName, m_hairShader, wire);

    MGeometryUtilities::DisplayStatus const status = MGeometryUtilities::displayStatus(path);
    // The stand-in host has no point snapping: only highlighting shows the points.
    bool const showPoints = status == MGeometryUtilities::kHilite;
    bool const templated = path.isTemplated();

    MRenderItem* const vertices = findOrCreate(list, sVertexItemName, [&] {
        MRenderItem* const item = MRenderItem::Create(sVertexItemName, MRenderItem::DecorationItem, MGeometry::kPoints);
        item->setDrawMode(MGeometry::kAll);
        // Only this item is given a selection mask here; the active points drawn over it are for
        // display.
        item->setSelectionMask(vertexMask());
        item->depthPriority(MRenderItem::sDormantPointDepthPriority);
        if (m_vertexShader)
            item->setShader(m_vertexShader, &sVertexStreamName);
        return item;
    });
    // Runs on every update, so the points appear and vanish with highlighting, and a templated
    // shape never shows them.
    vertices->enable(showPoints && !templated);

    MRenderItem* const active = findOrCreate(list, sActiveVertexItemName, [&] {
        MRenderItem* const item =
            MRenderItem::Create(sActiveVertexItemName, MRenderItem::DecorationItem, MGeometry::kPoints);
        item->setDrawMode(MGeometry::kAll);
        // The active priority puts selected points in front of the dormant ones, so the larger
        // yellow dot is not hidden by the small one at the same position.
        item->depthPriority(MRenderItem::sActivePointDepthPriority);
        if (m_activeVertexShader)
            item->setShader(m_activeVertexShader, &sVertexStreamName);
        return item;
    });
    // Selected points need both a non-empty selection and a display status that
    // showsActiveComponents accepts.
    bool const shown = !m_selectedVertices.empty() && enableActiveComponentDisplay(path);
    active->enable(showPoints && templated ? false : shown);
}

void zkQuorMayaFeatherGeometryOverride::populateGeometry(MHWRender::MGeometryRequirements const& requirements,
                                                         MHWRender::MRenderItemList const& renderItems,
                                                         MGeometry& data)
{
    // Without a feather no stream or index buffer is filled, and the vertex item below can read
    // m_featherObject without a test of its own.
    if (!m_featherObject)
        return;
    unsigned int const n = m_cvs.length();
    MColor const wire = MGeometryUtilities::wireframeColor(m_path);
    // Points beyond the end of the weight list count as unweighted, so an empty list gives every
    // point weight 0.
    auto weight = [&](unsigned int i) { return i < m_softWeights.size() ? m_softWeights[i] : 0.0f; };

    // The control-point streams (the curve streams come from the curves below).
    bool proxyPositions = false, proxyColours = false, pointPositions = false, pointColours = false;
    MHWRender::MVertexBufferDescriptorList const& streams = requirements.vertexRequirements();
    for (int s = 0; s < streams.length(); ++s)
    {
        MHWRender::MVertexBufferDescriptor descriptor;
        streams.getDescriptor(s, descriptor);
        bool const proxy = descriptor.name() == sProxyStreamName;
        bool const point = descriptor.name() == sVertexStreamName;
        if ((!proxy && !point) || descriptor.dataType() != MGeometry::kFloat)
            continue;
        if (descriptor.semantic() == MGeometry::kPosition && descriptor.dimension() == 3 &&
            !(proxy ? proxyPositions : pointPositions))
        {
            (proxy ? proxyPositions : pointPositions) = true;
            // Positions are packed three floats to a point: control point 2 fills slots 6 to 8.
            fillStream(data, descriptor, n, [&](float* out, int) {
                for (unsigned int i = 0; i < n; ++i)
                    for (unsigned int k = 0; k < 3; ++k)
                        out[3 * i + k] = static_cast<float>(m_cvs[i][k]);
            });
        }
        else if (descriptor.semantic() == MGeometry::kColor && descriptor.dimension() >= 3 &&
                 !(proxy ? proxyColours : pointColours))
        {
            (proxy ? proxyColours : pointColours) = true;
            fillStream(data, descriptor, n, [&](float* out, int d) {
                for (unsigned int i = 0; i < n; ++i)
                {
                    float const w = weight(i);
                    // Proxy colours blend from the wireframe colour to red with the soft weight:
                    // wire (0.2, 0.4, 0.6) at weight 0.5 gives (0.6, 0.2, 0.3). Point colours run
                    // from blue to red: weight 0.25 gives (0.25, 0, 0.75).
                    float const colour[4] = {proxy ? wire.r * (1.0f - w) + w : w, proxy ? wire.g * (1.0f - w) : 0.0f,
                                             proxy ? wire.b * (1.0f - w) : 1.0f - w, 1.0f};
                    // Copies as many channels as the stream asks for, so a three-channel stream
                    // leaves out the alpha.
                    std::copy(colour, colour + d, out + std::size_t(d) * i);
                }
            });
        }
    }

    for (int i = 0; i < renderItems.length(); ++i)
    {
        MRenderItem* const item = renderItems.itemAt(i);
        if (item->name() == sProxyName)
        {
            // With two control points or fewer the proxy gets no index buffer here.
            if (n > 2)
                item->associateWithIndexBuffer(indexBuffer(data, ZK::featherGridLines(n)));
        }
        else if (item->name() == sCurvesName)
        {
            // A null result means there are no curve indices to attach, and the item is left
            // alone.
            if (MHWRender::MIndexBuffer* const indices =
                    ZK::populateOverrideCurves(m_generatedObject.get(), sCurvesStreamName, requirements, data))
                item->associateWithIndexBuffer(indices);
        }
        else if (item->name() == sVertexItemName)
        {
            // One point per feather point that has a control point to draw.
            auto const P = m_featherObject->getAttributeAs<Imath::V3f>("P");
            std::size_t const points = P ? P->readable(P->time()).size() : 0;
            // The smaller count wins, so no index passes the end of the vertex stream, which holds
            // n points: 12 points in P and 10 control points give indices 0 to 9.
            std::vector<std::uint32_t> indices(std::min<std::size_t>(points, n));
            for (std::size_t k = 0; k < indices.size(); ++k)
                indices[k] = static_cast<std::uint32_t>(k);
            item->associateWithIndexBuffer(indexBuffer(data, indices));
        }
        else if (item->name() == sActiveVertexItemName)
        {
            std::vector<std::uint32_t> indices;
            for (std::uint32_t v : m_selectedVertices)
                if (v < n)
                    indices.push_back(v);
            item->associateWithIndexBuffer(indexBuffer(data, indices));
        }
    }
}

void zkQuorMayaFeatherGeometryOverride::updateSelectionGranularity(MDagPath const& path,
                                                                   MSelectionContext& selectionContext)
{
    ZK::selectComponentsWhenHilited(path, selectionContext);
}

bool zkQuorMayaFeatherGeometryOverride::enableActiveComponentDisplay(MDagPath const& path) const
{
    return ZK::showsActiveComponents(path);
}

MStatus zkQuorMayaFeatherGeometryOverride::registerComponentConverters()
{
    // The converter is registered under the dormant point item's name, so it serves picks on that
    // item. Deregistering must use the same name.
    return MHWRender::MDrawRegistry::registerComponentConverter(
        sVertexItemName, zkQuorFeatherVertexComponentConverter::creatorVertexSelection);
}

MStatus zkQuorMayaFeatherGeometryOverride::deregisterComponentConverters()
{
    return MHWRender::MDrawRegistry::deregisterComponentConverter(sVertexItemName);
}

MHWRender::MPxComponentConverter* zkQuorFeatherVertexComponentConverter::creatorVertexSelection()
{
    return new zkQuorFeatherVertexComponentConverter();
}

zkQuorFeatherVertexComponentConverter::zkQuorFeatherVertexComponentConverter()
    : zkQuorMayaPointComponentConverter(MFn::kMeshVertComponent, MSelectionMask::kSelectMeshVerts)
{
}
