/*
 * Draws a groom node in Viewport 2.0 by rebuilding its render items whenever a hash of its display
 * state changes. requiresUpdate() compares that hash with the stored one; update() stores the new
 * one, sets shader parameters, empties the container and refills it with the bounding box, the
 * feedback points and items for the result objects. drawObject() picks primitive, shader and
 * buffer builder by geometry type. The shared shader instances are obtained in the constructor and
 * released in the destructor. A new input to the drawing has to go into the hash too, or changing
 * it alone triggers no rebuild.
 */
#include "zkQuorMayaSubSceneOverride.h"

#include <cstdint>
#include <vector>

#include <maya/MDAGDrawOverrideInfo.h>
#include <maya/MDagPath.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MHWGeometryUtilities.h>
#include <maya/MPlugArray.h>
#include <maya/MViewport2Renderer.h>

#include "foundation/zkMurmurHash.h"
#include "geometry/zkAttributeValues.h"
#include "geometry/zkGeoObject.h"
#include "geometry/zkGeoTriMeshFn.h"
#include "graph/zkQuorGraph.h"
#include "strands/zkQuorData.h"
#include "zkQuorMaya.h"
#include "zkQuorMayaShaderXML.h"
#include "zkQuorMayaUtils.h"
#include "zkQuorMayaViewportBuffers.h"

using MHWRender::MFrameContext;
using MHWRender::MGeometry;
using MHWRender::MGeometryUtilities;
using MHWRender::MRenderItem;
using MHWRender::MShaderManager;

// The container finds items by name, so this name and the next have to stay distinct from each
// other.
MString const zkQuorMayaSubSceneOverride::m_boundingBoxName("zkQuorMayaSubSceneBoundingBox");
MString const zkQuorMayaSubSceneOverride::m_pointFeedbackName("zkQuorMayaSubScenePointFeedback");
MString const zkQuorMayaSubSceneOverride::m_thickCurveFragmentName("zkQuorMayaThickCurvesShaderFragment");
MString const zkQuorMayaSubSceneOverride::m_CPVFragmentName("zkQuorMayaCPVShaderFragment");
// The constructor asks the shader manager for the hair shader under this name; if that yields
// null, update() skips the hair parameters.
MString const zkQuorMayaSubSceneOverride::m_shaderGraph("zkQuorMayaQuorShaderGraph");
MString const zkQuorMayaSubSceneOverride::m_float3PassThroughName("zkQuorMayaFloat3PassThrough");
MString const zkQuorMayaSubSceneOverride::m_floatPassThroughName("zkQuorMayaFloatPassThrough");
MString const zkQuorMayaSubSceneOverride::m_fresnelName("zkQuorMayaFresnel");
MString const zkQuorMayaSubSceneOverride::m_hairShaderBaseName("zkQuorMayaHairShaderBase");
MString const zkQuorMayaSubSceneOverride::m_hairShaderCombinerName("zkQuorMayaHairShaderCombiner");
MString const zkQuorMayaSubSceneOverride::m_hairSpecularName("zkQuorMayaHairSpecular");
MString const zkQuorMayaSubSceneOverride::m_shaderEmissionName("zkQuorMayaShaderEmission");

namespace
{

// Bounding-box mode is left out, so result items do not show in that display style, while the box
// item, set to kAll, still does.
MGeometry::DrawMode const kSceneModes =
    static_cast<MGeometry::DrawMode>(MGeometry::kWireframe | MGeometry::kShaded | MGeometry::kTextured);

// How the node shows: its status and drawing override, read once.
struct DisplayState
{
    MDagPath path;
    MGeometryUtilities::DisplayStatus status = MGeometryUtilities::kNoStatus;
    MDAGDrawOverrideInfo overrideInfo;
    bool visible = false;
    bool selected = false;
};

DisplayState displayState(MObject const& object)
{
    DisplayState state;
    MDagPath::getAPathTo(object, state.path);
    state.status = MGeometryUtilities::displayStatus(state.path);
    state.overrideInfo = state.path.getDrawOverrideInfo();
    // Both tests have to pass: an enabled override with its visibility off hides the node whatever
    // its status, and a disabled override is ignored.
    state.visible = state.status != MGeometryUtilities::kInvisible &&
                    (!state.overrideInfo.fOverrideEnabled || state.overrideInfo.fEnableVisible);
    // The lead object of a selection has a status of its own, so testing kActive alone would miss
    // it.
    state.selected = state.status == MGeometryUtilities::kActive || state.status == MGeometryUtilities::kLead;
    return state;
}

// Goes through a 32-bit integer so that the number of bytes hashed is fixed.
void appendInt(ZK::MurmurHash& hash, int value)
{
    std::int32_t const v = value;
    hash.append(&v, sizeof(v), sizeof(v));
}

// Hashes the bit pattern, not the value: 0.0 and -0.0 give different hashes, which costs at most a
// needless rebuild.
void appendFloat(ZK::MurmurHash& hash, float value)
{
    hash.append(&value, sizeof(value), sizeof(value));
}

// The node the shading group's "surfaceShader" is connected from; null
// when it is not connected.
MObject surfaceShaderOf(MObject const& shadingGroup)
{
    MStatus status;
    MPlug const plug = MFnDependencyNode(shadingGroup).findPlug("surfaceShader", false, &status);
    MPlugArray sources;
    // The flags true, false ask for incoming connections only, so nodes fed by this plug are not
    // taken for the shader. A plug has at most one source, hence sources[0].
    if (!status || plug.isNull() || !plug.isDestination() || !plug.connectedTo(sources, true, false) ||
        sources.length() == 0)
        return MObject::kNullObj;
    return sources[0].node();
}


// Copies element by element without transposing: Imath and Maya both multiply row vectors from the
// left, so the translation sits in the last row of either matrix.
MMatrix toHost(Imath::M44f const& m)
{
    MMatrix result;
    for (unsigned int r = 0; r < 4; ++r)
        for (unsigned int c = 0; c < 4; ++c)
            result(r, c) = m[r][c];
    return result;
}

// Null when the item could be neither found, created nor added, so callers have to test the
// result.
MRenderItem* findOrCreate(MHWRender::MSubSceneContainer& container, MString const& name,
                          MRenderItem::RenderItemType type, MGeometry::Primitive primitive)
{
    if (MRenderItem* const item = container.find(name))
        return item;
    MRenderItem* const item = MRenderItem::Create(name, type, primitive);
    // The container owns an item once add() succeeds; one it refuses is still ours and has to be
    // destroyed here.
    if (item && !container.add(item))
        MRenderItem::Destroy(const_cast<MRenderItem*&>(item));
    // Looking the name up again returns what the container really holds, which is null after a
    // failed add.
    return container.find(name);
}

// A result object's item: drawn in the scene's modes, lit and shadowed.
MRenderItem* resultItem(MHWRender::MSubSceneContainer& container, MString const& name, MGeometry::Primitive primitive)
{
    // An existing item is returned as it is; the draw mode and shadow flags below are set once, on
    // creation.
    MRenderItem* const found = container.find(name);
    if (found)
        return found;
    MRenderItem* const item = findOrCreate(container, name, MRenderItem::MaterialSceneItem, primitive);
    if (item)
    {
        item->setDrawMode(kSceneModes);
        item->setExcludedFromPostEffects(false);
        item->castsShadows(true);
        item->receivesShadows(true);
    }
    return item;
}

// A float stream of dimension d filled through acquire and commit.
float* acquireStream(zkQuorMayaViewportBufferContainer& buffers, MHWRender::MVertexBuffer*& buffer, char const* name,
                     MGeometry::Semantic semantic, int dimension, std::size_t count)
{
    buffer = buffers.addBuffer(MHWRender::MVertexBufferDescriptor(name, semantic, MGeometry::kFloat, dimension));
    // The second argument asks for write-only memory, so old contents cannot be relied on and the
    // caller has to fill all count * dimension floats before commitStream().
    return static_cast<float*>(buffer->acquire(static_cast<unsigned int>(count), true));
}

// Ends the write begun by acquireStream(): the data pointer must not be used after the commit. The
// name has to match the one given to acquireStream(), since it labels the same stream in the
// vertex array.
void commitStream(zkQuorMayaViewportBufferContainer& buffers, MHWRender::MVertexBuffer* buffer, char const* name,
                  float* data)
{
    buffer->commit(data);
    buffers.vertexBufferArray().addBuffer(name, buffer);
}

void setIndices(zkQuorMayaViewportBufferContainer& buffers, std::vector<std::uint32_t> const& indices)
{
    // Writes from offset 0 and lets the buffer shrink, so no indices of a longer earlier list
    // remain behind the new ones.
    buffers.indexBuffer()->update(indices.data(), 0, static_cast<unsigned int>(indices.size()), true);
}

// Element i takes three consecutive floats: i = 2 writes out[6], out[7] and out[8].
inline void put3(float* out, std::size_t i, Imath::V3f const& v)
{
    out[3 * i] = v.x;
    out[3 * i + 1] = v.y;
    out[3 * i + 2] = v.z;
}

void positionsStream(zkQuorMayaViewportBufferContainer& buffers, std::vector<Imath::V3f> const& points)
{
    MHWRender::MVertexBuffer* buffer = nullptr;
    float* const out = acquireStream(buffers, buffer, "positions", MGeometry::kPosition, 3, points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        put3(out, i, points[i]);
    commitStream(buffers, buffer, "positions", out);
}

// Indices for vertices that are used once each and in order: a count of 4 gives 0, 1, 2, 3, and a
// count of 0 an empty list.
std::vector<std::uint32_t> sequence(std::size_t count)
{
    std::vector<std::uint32_t> indices(count);
    for (std::size_t i = 0; i < count; ++i)
        indices[i] = static_cast<std::uint32_t>(i);
    return indices;
}

} // namespace

MHWRender::MPxSubSceneOverride* zkQuorMayaSubSceneOverride::Creator(MObject const& obj)
{
    return new zkQuorMayaSubSceneOverride(obj);
}

zkQuorMayaSubSceneOverride::zkQuorMayaSubSceneOverride(MObject const& obj)
    : MPxSubSceneOverride(obj), m_object(obj)
{
    MStatus status;
    MFnDependencyNode const node(obj, &status);
    // The cast gives null for a node of another type; update() then draws nothing and the hash
    // stays constant.
    if (status)
        m_node = dynamic_cast<zkQuorMaya*>(node.userNode());
    // Has to come before getFragmentShader() below, which looks the hair graph up by name among
    // the registered fragments.
    ZK::registerMayaShaderFragments();
    MHWRender::MRenderer* const renderer = MHWRender::MRenderer::theRenderer();
    MShaderManager const* const shaders = renderer ? renderer->getShaderManager() : nullptr;
    if (!shaders)
        return;
    m_defaultMaterialShader = shaders->getStockShader(MShaderManager::k3dDefaultMaterialShader);
    m_hairShader = shaders->getFragmentShader(m_shaderGraph, "outSurfaceFinal", true);
    m_pointShader = shaders->getStockShader(MShaderManager::k3dFatPointShader);
    if (m_pointShader)
    {
        float const size[2] = {3.0f, 3.0f};
        m_pointShader->setParameter("pointSize", size);
    }
    m_solidShader = shaders->getStockShader(MShaderManager::k3dSolidShader);
    // A second instance of the same stock shader as m_pointShader: parameters belong to the
    // instance, so the feedback points keep their own colour and size when update() gives
    // particles the wireframe colour.
    m_feedbackShader = shaders->getStockShader(MShaderManager::k3dFatPointShader);
    if (m_feedbackShader)
    {
        float const colour[4] = {1.0f, 0.1f, 0.5f, 1.0f};
        float const size[2] = {5.0f, 5.0f};
        m_feedbackShader->setParameter("solidColor", colour);
        m_feedbackShader->setParameter("pointSize", size);
    }
}

// Instances from the shader manager have to be given back to it. When the renderer is already gone
// there is no manager to take them, and the pointers are only cleared.
zkQuorMayaSubSceneOverride::~zkQuorMayaSubSceneOverride()
{
    MHWRender::MRenderer* const renderer = MHWRender::MRenderer::theRenderer();
    MShaderManager const* const shaders = renderer ? renderer->getShaderManager() : nullptr;
    for (MHWRender::MShaderInstance** shader :
         {&m_defaultMaterialShader, &m_hairShader, &m_solidShader, &m_pointShader, &m_feedbackShader})
    {
        if (shaders && *shader)
            shaders->releaseShader(*shader);
        *shader = nullptr;
    }
}

MGeometry::DrawAPI zkQuorMayaSubSceneOverride::supportedDrawAPIs() const
{
    return MGeometry::kAllDevices;
}

bool zkQuorMayaSubSceneOverride::requiresUpdate(MHWRender::MSubSceneContainer const& container,
                                                MFrameContext const& frameContext) const
{
    // An empty container asks for an update without the cost of computing the hash.
    if (container.count() == 0)
        return true;
    return m_getCurrentHash(frameContext) != m_currentHash;
}

// Folds the node's graph, display status, overrides, placement, colours, shading values and shader
// assignment into one 64-bit key. Order matters: the same values appended in another order give
// another key.
std::uint64_t zkQuorMayaSubSceneOverride::m_getCurrentHash(MFrameContext const& frameContext) const
{
    ZK::MurmurHash hash;
    if (!m_node)
        return hash.key64();
    DisplayState const state = displayState(m_object);
    // The graph is hashed only while the node shows, so edits to a hidden node's graph cause no
    // rebuild. Showing it again brings the graph hash back and changes the key.
    if (state.visible)
        m_node->getGraphHash(hash, true);
    appendInt(hash, state.selected ? 1 : 0);
    appendInt(hash, state.status == MGeometryUtilities::kInvisible ? 1 : 0);
    appendInt(hash, static_cast<int>(frameContext.getDisplayStyle()));
    appendInt(hash, state.overrideInfo.fOverrideEnabled ? 1 : 0);
    appendInt(hash, state.overrideInfo.fEnableVisible ? 1 : 0);
    appendInt(hash, static_cast<int>(state.overrideInfo.fLOD));
    appendInt(hash, m_node->displayOutput() ? 1 : 0);
    appendInt(hash, m_node->drawFeedback() ? 1 : 0);
    // Result items carry the node's placement in their own matrices, so moving the node or a
    // parent has to change the key. The doubles are hashed exactly; even a tiny move counts.
    MMatrix const matrix = state.path.inclusiveMatrix();
    for (unsigned int r = 0; r < 4; ++r)
        for (unsigned int c = 0; c < 4; ++c)
        {
            double const value = matrix(r, c);
            hash.append(&value, sizeof(value), sizeof(value));
        }
    MColor const colour = m_node->displayColor();
    for (float const channel : {colour.r, colour.g, colour.b, colour.a})
        appendFloat(hash, channel);
    zkQuorMayaShaderParams shading;
    m_node->getShaderValues(shading);
    for (float const value :
         {shading.ior, shading.melanin, shading.melaninRedness, shading.roughness, shading.specularIntensity})
        appendFloat(hash, value);
    // The names stand for the assignment: connecting a shading group or surface shader of another
    // name changes the key, and the rebuild then runs meshShader() again.
    MObject const shadingGroup = ZK::QuorMayaUtils::getConnectedShadingGroup(state.path);
    if (!shadingGroup.isNull())
    {
        std::string const group = MFnDependencyNode(shadingGroup).name().str();
        hash.append(group.data(), group.size(), 1);
        MObject const shader = surfaceShaderOf(shadingGroup);
        if (!shader.isNull())
        {
            std::string const shaderName = MFnDependencyNode(shader).name().str();
            hash.append(shaderName.data(), shaderName.size(), 1);
        }
    }
    return hash.key64();
}

// Tries the surface shader assigned in the scene first. Without a shading group, a connected
// shader or a viewport version of that shader it falls back to the default material, which may
// itself be null if the constructor found no renderer.
MHWRender::MShaderInstance* zkQuorMayaSubSceneOverride::meshShader(MDagPath const& path) const
{
    MObject const shadingGroup = ZK::QuorMayaUtils::getConnectedShadingGroup(path);
    if (!shadingGroup.isNull())
    {
        MObject const shader = surfaceShaderOf(shadingGroup);
        MHWRender::MRenderer* const renderer = MHWRender::MRenderer::theRenderer();
        MShaderManager const* const shaders = renderer ? renderer->getShaderManager() : nullptr;
        if (!shader.isNull() && shaders)
            if (MHWRender::MShaderInstance* const instance = shaders->getShaderFromNode(shader, path))
                return instance;
    }
    return m_defaultMaterialShader;
}

void zkQuorMayaSubSceneOverride::update(MHWRender::MSubSceneContainer& container, MFrameContext const& frameContext)
{
    MHWRender::MRenderer* const renderer = MHWRender::MRenderer::theRenderer();
    if (!m_node || m_object.isNull() || !renderer || !renderer->getShaderManager())
        return;
    MStatus status;
    MFnDagNode const dagNode(m_object, &status);
    if (!status)
        return;
    // Computed again rather than passed on from requiresUpdate(), which is const and keeps
    // nothing. An equal hash leaves items and shaders untouched.
    std::uint64_t const hash = m_getCurrentHash(frameContext);
    if (hash == m_currentHash)
        return;
    m_currentHash = hash;

    // Shader parameters.
    DisplayState const state = displayState(m_object);
    MColor const wire = MGeometryUtilities::wireframeColor(state.path);
    float const wireColour[4] = {wire.r, wire.g, wire.b, 1.0f};
    // The solid shader draws the bounding box and the point shader the particles, so both follow
    // the host's wireframe colour, selection highlight included. Either may be null.
    for (MHWRender::MShaderInstance* shader : {m_solidShader, m_pointShader})
        if (shader)
            shader->setParameter("solidColor", wireColour);
    MColor const display = m_node->displayColor();
    if (m_defaultMaterialShader)
    {
        float const diffuse[4] = {display.r, display.g, display.b, 1.0f};
        m_defaultMaterialShader->setParameter("diffuseColor", diffuse);
    }
    if (m_hairShader)
    {
        zkQuorMayaShaderParams shading;
        m_node->getShaderValues(shading);
        m_hairShader->setParameter("ior", shading.ior);
        m_hairShader->setParameter("melanin", shading.melanin);
        m_hairShader->setParameter("melaninRedness", shading.melaninRedness);
        m_hairShader->setParameter("roughness", shading.roughness);
        m_hairShader->setParameter("intensityR", shading.specularIntensity);
    }

    unsigned int const style = frameContext.getDisplayStyle();
    MMatrix const inclusive = state.path.inclusiveMatrix();
    // Starting from nothing removes items of objects that have left the result. It also lets a
    // feather switch between lines and triangles, because an item's primitive type is fixed when
    // it is created.
    container.clear();
    bool const boxLOD = state.overrideInfo.fLOD == MDAGDrawOverrideInfo::kLODBoundingBox;

    if (state.visible)
    {
        MBoundingBox const box = m_node->boundingBox();
        // The box is drawn in place of the objects for the bounding-box level of detail, but in
        // addition to them for a selected node.
        if (boxLOD || style == MFrameContext::kBoundingBox || state.selected)
        {
            MRenderItem* const item =
                findOrCreate(container, m_boundingBoxName, MRenderItem::NonMaterialSceneItem, MGeometry::kLines);
            if (item)
            {
                item->setDrawMode(MGeometry::kAll);
                item->setShader(m_solidShader);
                zkQuorMayaViewportBufferContainer buffers;
                buildGeometryForBoundingBox(box, buffers);
                setGeometryForRenderItem(*item, buffers.vertexBufferArray(), *buffers.indexBuffer(), &box);
            }
        }
        // With the bounding-box level of detail or the output switched off the node is not asked
        // for its result, and nothing but the box can be drawn.
        std::shared_ptr<zkQuorData> const result =
            !boxLOD && m_node->displayOutput() ? m_node->getResult() : std::shared_ptr<zkQuorData>();
        // getDrawables() and the buffer builders work on this copy, not on the result the node
        // holds.
        std::shared_ptr<zkQuorData> const copy = result ? result->deepCopy(nullptr) : nullptr;
        if (copy)
        {
            // Without feedback the graph stays null and points stays empty, so no feedback item is
            // made.
            std::shared_ptr<zkQuorGraph> const graph = m_node->drawFeedback() ? m_node->getGraph(false) : nullptr;
            std::vector<Imath::V3f> points;
            if (graph)
                graph->getDrawables(copy, points);
            if (!points.empty())
            {
                MRenderItem* const item =
                    findOrCreate(container, m_pointFeedbackName, MRenderItem::MaterialSceneItem, MGeometry::kPoints);
                if (item)
                {
                    item->setDrawMode(kSceneModes);
                    item->setExcludedFromPostEffects(true);
                    item->castsShadows(false);
                    item->receivesShadows(false);
                    item->setShader(m_feedbackShader);
                    zkQuorMayaViewportBufferContainer buffers;
                    positionsStream(buffers, points);
                    // Each point is its own primitive, so the index list simply counts up through
                    // the positions.
                    setIndices(buffers, sequence(points.size()));
                    setGeometryForRenderItem(*item, buffers.vertexBufferArray(), *buffers.indexBuffer(), &box);
                    item->enable(true);
                }
            }
            for (std::shared_ptr<ZK::GeoObject> const& object : copy->objects())
                if (object)
                    drawObject(container, object, style == MFrameContext::kWireFrame, state.path, inclusive);
        }
    }
    // Lights and shadow maps have to be redone for the changed geometry. This is outside the
    // visibility test because hiding the node has to remove its shadow as well.
    MHWRender::MRenderer::setLightsAndShadowsDirty();
}

// Works in two passes over the geometry type: the first chooses primitive and shader, the second
// fills the buffers. The item is made in between, since its creation needs the primitive.
void zkQuorMayaSubSceneOverride::drawObject(MHWRender::MSubSceneContainer& container,
                                              std::shared_ptr<ZK::GeoObject> const& object, bool wireframe,
                                              MDagPath const& path, MMatrix const& inclusive)
{
    // The item by the object's geometry type; other types are not drawn.
    MGeometry::Primitive primitive = MGeometry::kInvalidPrimitive;
    MHWRender::MShaderInstance* shader = nullptr;
    switch (object->getGeometryType())
    {
    case ZK::GeometryType::Fibres:
        primitive = MGeometry::kLines;
        shader = m_hairShader;
        break;
    case ZK::GeometryType::Mesh:
        primitive = MGeometry::kTriangles;
        shader = meshShader(path);
        break;
    case ZK::GeometryType::Particles:
        primitive = MGeometry::kPoints;
        shader = m_pointShader;
        break;
    case ZK::GeometryType::Feather:
        // The index list built below has to agree with this choice: line pairs in wireframe,
        // triangles otherwise. Both sides depend on the same wireframe flag.
        primitive = wireframe ? MGeometry::kLines : MGeometry::kTriangles;
        shader = m_defaultMaterialShader;
        break;
    default:
        // Leaves before an item exists, so an undrawn type adds nothing to the container.
        return;
    }
    MRenderItem* const item = resultItem(container, MString(object->getName()), primitive);
    if (!item)
        return;
    item->setShader(shader);
    zkQuorMayaViewportBufferContainer buffers;
    // The default case is reached by feathers alone, because the first switch has returned for
    // other types. A type added up there needs its own case here, or it is built as a feather.
    switch (object->getGeometryType())
    {
    case ZK::GeometryType::Fibres:
        buildGeometryForCurves(object, buffers);
        break;
    case ZK::GeometryType::Mesh:
        buildGeometryForMesh(object, buffers);
        break;
    case ZK::GeometryType::Particles:
        buildGeometryForParticles(object, buffers);
        break;
    default:
        buildGeometryForFeather(object, buffers, !wireframe);
        break;
    }
    MBoundingBox const bounds = ZK::QuorMayaUtils::hostBox(object->boundingBox(false));
    // With row vectors the left matrix acts first: the object's own transform, then the node's
    // world matrix. An object moved by (1, 0, 0) under a node moved by (0, 2, 0) has its origin at
    // (1, 2, 0).
    MMatrix const matrix = toHost(object->xform()) * inclusive;
    item->setMatrix(&matrix);
    item->setBoundingBox(bounds);
    setGeometryForRenderItem(*item, buffers.vertexBufferArray(), *buffers.indexBuffer(), &bounds);
}

void zkQuorMayaSubSceneOverride::buildGeometryForBoundingBox(MBoundingBox const& box,
                                                             zkQuorMayaViewportBufferContainer& buffers)
{
    MPoint const lo = box.min();
    MPoint const hi = box.max();
    // Corners 0 to 3 go round the face at the lowest y and 4 to 7 round the highest y in the same
    // order, so corner i + 4 lies straight above corner i.
    std::vector<Imath::V3f> const corners = {
        {float(lo.x), float(lo.y), float(lo.z)}, {float(lo.x), float(lo.y), float(hi.z)},
        {float(hi.x), float(lo.y), float(hi.z)}, {float(hi.x), float(lo.y), float(lo.z)},
        {float(lo.x), float(hi.y), float(lo.z)}, {float(lo.x), float(hi.y), float(hi.z)},
        {float(hi.x), float(hi.y), float(hi.z)}, {float(hi.x), float(hi.y), float(lo.z)},
    };
    buffers.vertexBufferArray().clear();
    positionsStream(buffers, corners);
    // Twelve edges as index pairs: four round the lower face, four round the upper one, then the
    // uprights 0-4, 1-5, 2-6 and 3-7.
    setIndices(buffers, {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4, 0, 4, 1, 5, 2, 6, 3, 7});
}

// Gives every triangle three vertices of its own instead of sharing them, because texture
// coordinates are kept per triangle corner and neighbours may disagree at a common point. Two
// triangles therefore make six vertices with the indices 0 to 5.
void zkQuorMayaSubSceneOverride::buildGeometryForMesh(std::shared_ptr<ZK::GeoObject> const& object,
                                                      zkQuorMayaViewportBufferContainer& buffers)
{
    if (!object)
        return;
    buffers.vertexBufferArray().clear();
    ZK::GeoTriMeshFn const mesh(object, "P", "N");
    if (!mesh.isValid())
        return;
    // Sizes all three streams, and the loop below writes without a bounds check, so it has to
    // equal three times the number of entries in m_triangles.
    std::size_t const count = 3 * mesh.numTriangles();
    MHWRender::MVertexBuffer* positionBuffer = nullptr;
    MHWRender::MVertexBuffer* normalBuffer = nullptr;
    MHWRender::MVertexBuffer* uvBuffer = nullptr;
    float* const positions = acquireStream(buffers, positionBuffer, "positions", MGeometry::kPosition, 3, count);
    float* const normals = acquireStream(buffers, normalBuffer, "normals", MGeometry::kNormal, 3, count);
    float* const uvs = acquireStream(buffers, uvBuffer, "uvCoord", MGeometry::kTexture, 2, count);
    // Runs on across triangles: corner 1 of the third triangle is vertex 7.
    std::size_t v = 0;
    for (ZK::Triangle const& triangle : mesh.m_triangles)
        for (std::size_t corner = 0; corner < 3; ++corner, ++v)
        {
            ZK::TriVertex const* const vertex = triangle.getVertex(corner);
            // A corner without a vertex or position is placed at the origin instead of being
            // skipped, which keeps the three streams in step. A missing vertex also gets an upward
            // normal.
            put3(positions, v, vertex && vertex->m_position ? *vertex->m_position : Imath::V3f(0.0f));
            put3(normals, v, vertex ? vertex->m_normal : Imath::V3f(0.0f, 1.0f, 0.0f));
            // Texture coordinates have two floats per vertex, hence the step of 2 where put3()
            // uses 3.
            uvs[2 * v] = triangle.m_u[corner];
            uvs[2 * v + 1] = triangle.m_v[corner];
        }
    commitStream(buffers, positionBuffer, "positions", positions);
    commitStream(buffers, normalBuffer, "normals", normals);
    commitStream(buffers, uvBuffer, "uvCoord", uvs);
    setIndices(buffers, sequence(count));
}

void zkQuorMayaSubSceneOverride::buildGeometryForParticles(std::shared_ptr<ZK::GeoObject> const& object,
                                                           zkQuorMayaViewportBufferContainer& buffers)
{
    if (!object)
        return;
    buffers.vertexBufferArray().clear();
    // Without readable positions the vertex array stays empty and no indices are written.
    std::vector<Imath::V3f> const* const points = ZK::readableValues<Imath::V3f>(*object, "P", 0);
    if (!points)
        return;
    positionsStream(buffers, *points);
    setIndices(buffers, sequence(points->size()));
}

void zkQuorMayaSubSceneOverride::buildGeometryForFeather(std::shared_ptr<ZK::GeoObject> const& object,
                                                         zkQuorMayaViewportBufferContainer& buffers, bool shaded)
{
    if (!object)
        return;
    buffers.vertexBufferArray().clear();
    std::vector<Imath::V3f> const* const points = ZK::readableValues<Imath::V3f>(*object, "P", 0);
    if (!points)
        return;
    std::size_t const n = points->size();
    positionsStream(buffers, *points);
    if (shaded)
    {
        // Normals from "N" when it has one per point, else straight up.
        std::vector<Imath::V3f> const* const N = ZK::readableValues<Imath::V3f>(*object, "N", n);
        // The wireframe form gets no normals stream; its lines use positions only.
        MHWRender::MVertexBuffer* buffer = nullptr;
        float* const normals = acquireStream(buffers, buffer, "normals", MGeometry::kNormal, 3, n);
        for (std::size_t i = 0; i < n; ++i)
            put3(normals, i, N ? (*N)[i] : Imath::V3f(0.0f, 1.0f, 0.0f));
        commitStream(buffers, buffer, "normals", normals);
    }
    // Both helpers work out the grid from the point count alone, so the order of the points in "P"
    // decides how they are joined.
    std::vector<std::uint32_t> const indices = shaded ? ZK::featherGridTriangles(n) : ZK::featherGridLines(n);
    setIndices(buffers, indices);
}

void zkQuorMayaSubSceneOverride::buildGeometryForCurves(std::shared_ptr<ZK::GeoObject> const& object,
                                                        zkQuorMayaViewportBufferContainer& buffers)
{
    if (!object)
        return;
    buffers.vertexBufferArray().clear();
    // The fixed colour serves only when there is no node. The node's display colour is passed into
    // the curve buffers, so a new colour needs new buffers; it is part of the hash for that
    // reason.
    MColor const colour = m_node ? m_node->displayColor() : MColor(0.8f, 0.8f, 0.4f);
    ZK::buildHairCurveBuffers(*object, Imath::C3f(colour.r, colour.g, colour.b), buffers);
}

// False tells the host that no DAG path is supplied for the picked item.
bool zkQuorMayaSubSceneOverride::getSelectionPath(MRenderItem const&, MDagPath&) const
{
    return false;
}

// The same answer for instanced items: no path is supplied and the intersection is not looked at.
bool zkQuorMayaSubSceneOverride::getInstancedSelectionPath(MRenderItem const&, MIntersection const&, MDagPath&) const
{
    return false;
}

// Left empty on purpose of the override's behaviour: the selection context keeps the settings the
// host passed in.
void zkQuorMayaSubSceneOverride::updateSelectionGranularity(MDagPath const&, MSelectionContext&) {}
