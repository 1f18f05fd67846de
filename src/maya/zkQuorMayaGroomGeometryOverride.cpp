/*
 * Draws a groom's strands in Maya's viewport and maps picked points back to vertices. On a refresh
 * updateDG reads the node into m_status, m_strandSystem and m_selectedVertices; the later steps
 * draw from that snapshot, so it has to run before them. updateRenderItems then creates or reuses
 * the named render items and switches them on or off, and populateGeometry fills one vertex stream
 * shared by four of them, with a separate index list for each. The paint discs have their own
 * stream, and the length labels go through the draw manager. The vertex item's index list is also
 * handed to the component converter, which uses it to turn a pick's place in the list into a
 * global vertex index.
 */
#include "zkQuorMayaGroomGeometryOverride.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <Imath/ImathColorAlgo.h>
#include <Imath/ImathVec.h>

#include <maya/MDrawRegistry.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MHWGeometryUtilities.h>
#include <maya/MIntArray.h>
#include <maya/MPoint.h>
#include <maya/MUIDrawManager.h>

#include "strands/zkQuorStrandSystem.h"
#include "zkQuorMayaComponentElements.h"
#include "zkQuorMayaGroom.h"
#include "zkQuorMayaOverrideCurves.h"

using Imath::V3d;
using Imath::V3f;
using MHWRender::MGeometry;
using MHWRender::MGeometryUtilities;
using MHWRender::MRenderItem;
using MHWRender::MShaderManager;

MString const zkQuorMayaGroomGeometryOverride::sStrandsName("zkQuorMayaGroomStrands");
MString const zkQuorMayaGroomGeometryOverride::sVertexItemName("zkQuorMayaGroomVertexItem");
MString const zkQuorMayaGroomGeometryOverride::sActiveVertexItemName("zkQuorMayaGroomActiveVertexItem");
MString const zkQuorMayaGroomGeometryOverride::sStrandSegmentsName("zkQuorMayaGroomStrandSegmentsItem");
MString const zkQuorMayaGroomGeometryOverride::sAttributePaintItemName("zkQuorMayaGroomAttributePaintItem");
// The stream name ties an item's shader to the buffers filled for it: updateRenderItems passes it
// to setShader, and StreamDescriptors later picks the requirements that carry the same name.
// Strands, vertices, active vertices and segment points share this one, so their indices all refer
// to the same vertices.
MString const zkQuorMayaGroomGeometryOverride::sStrandsStreamName("zkQuorMayaGroomStrandsStream");
MString const zkQuorMayaGroomGeometryOverride::sAttributePaintStreamName("zkQuorMayaGroomAttributePaintStream");

namespace
{

// Vertices of a strand's paint disc: a fan of 30 triangles from vertex 3 on.
constexpr std::size_t kDiscBlock = 96;
// Steps around a full circle, at kPi / 16 each. The fan reuses rim point 0, so 32 rim points give
// 30 triangles, and kDiscBlock must stay at least three times this number.
constexpr std::size_t kDiscSteps = 32;
constexpr float kPi = 3.14159265358979323846f;

MSelectionMask vertexMask()
{
    return ZK::pointComponentMask(MSelectionMask::kSelectCVs);
}

// The stock shaders take their width and size parameters as two floats, one for x and one for y,
// so the value is given twice.
void setPair(MHWRender::MShaderInstance* shader, char const* name, float value)
{
    float const pair[2] = {value, value};
    if (shader)
        shader->setParameter(name, pair);
}

void upload(MGeometry& data, MHWRender::MVertexBufferDescriptor const& descriptor, std::vector<float> const& values)
{
    // The buffer counts vertices, not floats: 12 floats under a descriptor of dimension 3 are 4
    // vertices. The final true lets the buffer shrink when fewer vertices arrive than it held.
    if (MHWRender::MVertexBuffer* const buffer = data.createVertexBuffer(descriptor))
        buffer->update(values.data(), 0,
                       static_cast<unsigned int>(values.size() / std::size_t(descriptor.dimension())), true);
}

// The streams the requirements ask for under a name: the first float
// descriptor for each of position, normal and colour.
struct StreamDescriptors
{
    MHWRender::MVertexBufferDescriptor position, normal, colour;
    bool hasPosition = false, hasNormal = false, hasColour = false;

    // Collects descriptors by stream name, so requirements belonging to another item's stream are
    // passed over. The has flags make the first match win, and a later duplicate of the same
    // semantic is ignored.
    StreamDescriptors(MHWRender::MGeometryRequirements const& requirements, MString const& name)
    {
        MHWRender::MVertexBufferDescriptorList const& list = requirements.vertexRequirements();
        for (int i = 0; i < list.length(); ++i)
        {
            MHWRender::MVertexBufferDescriptor descriptor;
            list.getDescriptor(i, descriptor);
            if (descriptor.name() != name || descriptor.dataType() != MGeometry::kFloat)
                continue;
            if (descriptor.semantic() == MGeometry::kPosition && descriptor.dimension() == 3 && !hasPosition)
                position = descriptor, hasPosition = true;
            else if (descriptor.semantic() == MGeometry::kNormal && descriptor.dimension() == 3 && !hasNormal)
                normal = descriptor, hasNormal = true;
            else if (descriptor.semantic() == MGeometry::kColor && descriptor.dimension() == 4 && !hasColour)
                colour = descriptor, hasColour = true;
        }
    }

    void upload(MGeometry& data, std::vector<float> const& positions, std::vector<float> const& normals,
                std::vector<float> const& colours) const
    {
        // The leading :: is needed because this member's name hides the free function. A stream
        // that was not asked for is skipped.
        if (hasPosition)
            ::upload(data, position, positions);
        if (hasColour)
            ::upload(data, colour, colours);
        if (hasNormal)
            ::upload(data, normal, normals);
    }
};

// Gives an item its own list of indices into the shared vertices. The index buffer is created
// through the geometry data, which owns it, so nothing is released here.
void associate(MGeometry& data, MRenderItem& item, std::vector<std::uint32_t> const& indices)
{
    MHWRender::MIndexBuffer* const buffer = data.createIndexBuffer(MGeometry::kUnsignedInt32);
    buffer->update(indices.data(), 0, static_cast<unsigned int>(indices.size()), true);
    item.associateWithIndexBuffer(buffer);
}

V3d hsvShift(V3d const& rgb, double hue, double saturation)
{
    V3d hsv = Imath::rgb2hsv_d(rgb);
    hsv.x += hue;
    hsv.y += saturation;
    return Imath::hsv2rgb_d(hsv);
}

// The colour of one strand vertex before soft selection.
V3d strandColour(V3d const& base, bool shade, std::size_t vertex, std::size_t count)
{
    if (!shade)
        return base;
    // Runs from 0 at the root to 1 at the tip. A strand of one vertex takes 0, which avoids
    // dividing by zero.
    double const t = count > 1 ? double(vertex) / double(count - 1) : 0.0;
    V3d hsv = Imath::rgb2hsv_d(base);
    // The brightness is reduced twice, here and by the factor on the returned colour. The root
    // keeps 0.1 * 0.3 = 0.03 of the base, the middle 0.55 * 0.65 = 0.3575, and the tip the full
    // colour.
    hsv.z *= 0.9 * t + 0.1;
    return Imath::hsv2rgb_d(hsv) * (0.7 * t + 0.3);
}

} // namespace

MHWRender::MPxGeometryOverride* zkQuorMayaGroomGeometryOverride::Creator(MObject const& object)
{
    return new zkQuorMayaGroomGeometryOverride(object);
}

zkQuorMayaGroomGeometryOverride::zkQuorMayaGroomGeometryOverride(MObject const& object)
    : zkQuorMayaShapeOverride(object)
{
    // Without a shader manager the five shader members stay null, which the later code tests for
    // before it uses them.
    MShaderManager const* const shaders = ZK::viewportShaderManager();
    if (!shaders)
        return;
    m_strandShader = shaders->getStockShader(MShaderManager::k3dThickLineShader);
    m_vertexShader = shaders->getStockShader(MShaderManager::k3dFatPointShader);
    setPair(m_vertexShader, "pointSize", 3.0f);
    m_activeVertexShader = shaders->getStockShader(MShaderManager::k3dFatPointShader);
    setPair(m_activeVertexShader, "pointSize", 5.0f);
    float const activePointColor[4] = {1.0f, 1.0f, 0.0f, 1.0f};
    if (m_activeVertexShader)
        m_activeVertexShader->setParameter("solidColor", activePointColor);
    m_segmentShader = shaders->getStockShader(MShaderManager::k3dCPVFatPointShader);
    setPair(m_segmentShader, "pointSize", 3.0f);
    m_paintShader = shaders->getStockShader(MShaderManager::k3dCPVSolidShader);
}

zkQuorMayaGroomGeometryOverride::~zkQuorMayaGroomGeometryOverride()
{
    // Loops over the addresses of the members, so the release call is given the member itself and
    // not a copy of the pointer. A shader added to the class has to be added to this list too.
    for (MHWRender::MShaderInstance** shader :
         {&m_strandShader, &m_vertexShader, &m_activeVertexShader, &m_segmentShader, &m_paintShader})
        ZK::releaseViewportShader(*shader);
}

bool zkQuorMayaGroomGeometryOverride::hasUIDrawables() const
{
    return true;
}

bool zkQuorMayaGroomGeometryOverride::isIndexingDirty(MRenderItem const&)
{
    // Index lists depend on isolation, display style and selection, which can change while the
    // point count stays the same, so they are rebuilt on each refresh. The streams are treated
    // alike because colours change with selection and soft weights.
    return true;
}

bool zkQuorMayaGroomGeometryOverride::isStreamDirty(MHWRender::MVertexBufferDescriptor const&)
{
    return true;
}

// Takes the snapshot of the node that the drawing steps use. Maya allows dependency graph
// evaluation in this step but not in the ones after it, so a new attribute needed for drawing
// should be read here and kept in m_status.
void zkQuorMayaGroomGeometryOverride::updateDG()
{
    if (!m_node)
        return;
    // The shared pointer keeps these strands alive for the later steps, even if the node produces
    // a new system in the meantime.
    m_strandSystem = m_node->getOutputStrandSystem();
    std::size_t const strands = m_strandSystem ? m_strandSystem->strands.size() : 0;
    std::size_t const points = m_strandSystem ? m_strandSystem->totalPointCount() : 0;

    DisplayStatus& s = m_status;
    s.strandsShown = m_node->displayStrands() && strands > 0;
    s.segmentsShown = m_node->displayStrandSegments() && s.strandsShown;
    s.lengthsShown = m_node->displayStrandLength() && s.strandsShown;
    s.isolate = m_node->isolateSelectedStrands();
    s.paintValuesShown = m_node->displayPaintValue() && strands > 0;
    s.paintRadius = m_node->getPaintValueDisplaySize();
    s.highestPaintValue = m_node->getMaxVisiblePaintValue();
    // Keeps the lower bound from passing the upper one. With a minimum of 5 and a maximum of 2
    // both become 2, so the range in populatePaint is never negative.
    s.lowestPaintValue = std::min(m_node->getMinVisiblePaintValue(), s.highestPaintValue);
    s.heatMap = m_node->displayPaintValueAsHeatMap();
    s.paintAttribute = m_node->paintAttribute();
    s.paintValues = m_strandSystem ? m_strandSystem->strandAttributes.getAttributeAs<float>(s.paintAttribute) : nullptr;
    s.componentDisplayStyle = m_node->getMayaEnumAttribute("ceDisplayStyle");

    MDagPath path;
    MDagPath::getAPathTo(m_node->thisMObject(), path);
    MGeometryUtilities::DisplayStatus const status = MGeometryUtilities::displayStatus(path);
    s.currentColor = m_node->displayColor();
    s.transparency = m_node->displayTransparency();
    s.width = m_node->displayWidth();
    s.active = false;
    // In these states Maya's wireframe colour replaces the node's own display colour. The active
    // flag also widens lines and points and turns on the root-to-tip shading.
    if (status == MGeometryUtilities::kActive || status == MGeometryUtilities::kHilite ||
        status == MGeometryUtilities::kActiveComponent || status == MGeometryUtilities::kLead)
    {
        s.currentColor = MGeometryUtilities::wireframeColor(path);
        s.active = true;
    }
    s.activeStrands = m_node->activeStrands;

    // The selected curve-CV components, per strand; indices of no vertex are dropped.
    m_selectedVertices.assign(strands, std::set<int>());
    if (m_strandSystem && m_node->hasActiveComponents())
    {
        // Reads the first active component object alone; the test on its type below leaves the
        // sets empty for any other kind of component.
        MObject const component = m_node->activeComponents()[0];
        MFnSingleIndexedComponent const fn(component);
        if (component.apiType() == MFn::kCurveCVComponent && fn.elementCount() > 0)
        {
            MIntArray elements;
            fn.getElements(elements);
            for (unsigned int i = 0; i < elements.length(); ++i)
            {
                if (elements[i] < 0 || static_cast<std::size_t>(elements[i]) >= points)
                    continue;
                int strand = 0;
                int vertex = 0;
                // Splits a global point index into a strand and a vertex within it. With strands
                // of 3 and 2 points, index 4 is vertex 1 of strand 1.
                m_strandSystem->pointToStrandIndex(elements[i], strand, vertex);
                m_selectedVertices[static_cast<std::size_t>(strand)].insert(vertex);
            }
        }
    }
    s.softWeights = softSelectionWeights(m_node->thisMObject(), points);
}

// Keeps the item list in step with the snapshot. Items persist between refreshes and are found by
// name, so what can change, such as enabling and sizes, is set on each call, outside the creation
// path.
void zkQuorMayaGroomGeometryOverride::updateRenderItems(MDagPath const& path, MHWRender::MRenderItemList& list)
{
    DisplayStatus const& s = m_status;
    float const w = s.width;
    bool const a = s.active;
    if (m_segmentShader)
    {
        float const colour[4] = {s.currentColor.r, s.currentColor.g, s.currentColor.b, 1.0f};
        m_segmentShader->setParameter("solidColor", colour);
    }
    if (m_strandShader && m_vertexShader && m_activeVertexShader && m_segmentShader)
    {
        // The node's width scales the base sizes, which are larger while the groom is active. At
        // width 2 the lines are 3.5 when dormant and 5 when active.
        setPair(m_strandShader, "lineWidth", (a ? 2.5f : 1.75f) * w);
        setPair(m_segmentShader, "pointSize", (a ? 4.0f : 2.5f) * w);
        setPair(m_vertexShader, "pointSize", (a ? 5.0f : 3.0f) * w);
    }

    auto const sceneModes =
        static_cast<MGeometry::DrawMode>(MGeometry::kWireframe | MGeometry::kShaded | MGeometry::kTextured);
    // Finds an item by name or creates it. Mode, depth, mask and shader are applied at creation
    // alone, so passing other arguments for an existing item has no effect. Strands and paint pass
    // a null shader because theirs is set after the lookup on each call.
    auto item = [&](MString const& name, MRenderItem::RenderItemType type, MGeometry::Primitive primitive,
                    MGeometry::DrawMode modes, unsigned int depth, MHWRender::MShaderInstance* shaderAtCreation,
                    MString const& stream) {
        int const index = list.indexOf(name);
        if (index >= 0)
            return list.itemAt(index);
        MRenderItem* const created = MRenderItem::Create(name, type, primitive);
        created->setDrawMode(modes);
        created->depthPriority(depth);
        if (shaderAtCreation)
            created->setShader(shaderAtCreation, &stream);
        if (name == sVertexItemName)
        {
            // The mask makes this item answer to CV selection, and the custom data carries the
            // groom to the converter. populateGeometry fills in the list of vertices later.
            created->setSelectionMask(vertexMask());
            created->setCustomData(new zkQuorMayaGroomVertexSelectionUserData(m_node));
        }
        list.append(created);
        return created;
    };

    MRenderItem* const strands = item(sStrandsName, MRenderItem::NonMaterialSceneItem, MGeometry::kLines, sceneModes,
                                      MRenderItem::sDormantFilledDepthPriority, nullptr, sStrandsStreamName);
    if (m_strandShader)
        strands->setShader(m_strandShader, &sStrandsStreamName);
    strands->enable(s.strandsShown);

    bool const templated = path.isTemplated();
    // The stand-in host has no point snapping: highlighting alone shows the points.
    bool const hilite = MGeometryUtilities::displayStatus(path) == MGeometryUtilities::kHilite;
    item(sVertexItemName, MRenderItem::DecorationItem, MGeometry::kPoints, MGeometry::kAll,
         MRenderItem::sDormantPointDepthPriority, m_vertexShader, sStrandsStreamName)
        ->enable(hilite && !templated);

    std::size_t const strandCount = m_strandSystem ? m_strandSystem->strands.size() : 0;
    item(sActiveVertexItemName, MRenderItem::DecorationItem, MGeometry::kPoints, MGeometry::kAll,
         MRenderItem::sActivePointDepthPriority, m_activeVertexShader, sStrandsStreamName)
        ->enable(enableActiveComponentDisplay(path) && strandCount > 0);

    // Enabled whenever strands are shown, not by segmentsShown, because the list holds the roots
    // in either case. That flag decides in populateGeometry whether the points between are listed
    // as well.
    item(sStrandSegmentsName, MRenderItem::NonMaterialSceneItem, MGeometry::kPoints, sceneModes,
         MRenderItem::sDormantPointDepthPriority, m_segmentShader, sStrandsStreamName)
        ->enable(s.strandsShown && !templated);

    MRenderItem* const paint = item(sAttributePaintItemName, MRenderItem::NonMaterialSceneItem, MGeometry::kTriangles,
                                    sceneModes, MRenderItem::sDormantFilledDepthPriority, nullptr,
                                    sAttributePaintStreamName);
    if (m_paintShader)
        paint->setShader(m_paintShader, &sAttributePaintStreamName);
    paint->enable(s.paintValuesShown);
}

// Writes positions and colours for the whole groom once, then describes each item by indices into
// them. Hiding a strand or vertex means leaving it out of the index lists, never out of the
// streams.
void zkQuorMayaGroomGeometryOverride::populateGeometry(MHWRender::MGeometryRequirements const& requirements,
                                                       MHWRender::MRenderItemList const& renderItems,
                                                       MGeometry& data)
{
    if (!m_strandSystem)
        return;
    zkQuorStrandSystem const& system = *m_strandSystem;
    DisplayStatus const& s = m_status;
    std::size_t const total = system.totalPointCount();
    // Indices are 32-bit: a groom beyond them is not drawn.
    if (total > std::numeric_limits<std::uint32_t>::max() ||
        system.strands.size() * kDiscBlock > std::numeric_limits<std::uint32_t>::max())
        return;

    V3d const current(s.currentColor.r, s.currentColor.g, s.currentColor.b);
    V3d const highlight = hsvShift(current, 0.15, 0.1);
    V3d const selectedColour(0.005, 0.1, 0.9);

    std::vector<float> positions;
    std::vector<float> colours;
    positions.reserve(3 * total);
    colours.reserve(4 * total);
    std::vector<std::uint32_t> lines, rootsAndSegments, vertices, selected;
    // Global vertex index, running on through the strands in order: with strands of 3 and 2 points
    // the second root is 3. Soft weights and component indices use the same numbering.
    std::uint32_t g = 0;
    for (std::size_t strandIndex = 0; strandIndex < system.strands.size(); ++strandIndex)
    {
        zkQuorStrand const& strand = system.strands[strandIndex];
        std::size_t const n = strand.positions.size();
        // Selection wins over the brush preview, and the preview over the plain colour.
        V3d const base = strand.selected                                                      ? selectedColour
                         : !s.activeStrands.empty() && s.activeStrands.count(strandIndex) > 0 ? highlight
                                                                                              : current;
        // Selected strands keep one flat colour from root to tip, even while the groom is active.
        bool const shade = s.active && !strand.selected;
        bool const listed = !s.isolate || strand.selected;
        // The sets are gathered by updateDG; strands added since have none.
        static std::set<int> const none;
        std::set<int> const& chosen = strandIndex < m_selectedVertices.size() ? m_selectedVertices[strandIndex] : none;
        // g advances in the loop header, so the continue for an unlisted strand still moves it on.
        // Moving it into the body would shift the indices of the strands that follow.
        for (std::size_t j = 0; j < n; ++j, ++g)
        {
            V3f const p = strand.getDeformedPosition(j);
            positions.insert(positions.end(), {p.x, p.y, p.z});
            V3d const c = strandColour(base, shade, j, n);
            // The soft selection weight blends the colour towards red, and vertices beyond the
            // weights count as 0. A grey of 0.4 at weight 0.25 becomes (0.55, 0.3, 0.3).
            double const u = g < s.softWeights.size() ? s.softWeights[g] : 0.0;
            colours.insert(colours.end(), {float(c.x * (1.0 - u) + u), float(c.y * (1.0 - u)),
                                           float(c.z * (1.0 - u)), s.transparency});
            if (!listed)
                continue;
            if (j == 0 || s.segmentsShown)
                rootsAndSegments.push_back(g);
            // Line primitives take index pairs, so inner vertices appear twice: four vertices
            // starting at 10 give 10-11, 11-12 and 12-13. A strand of one vertex gives no line.
            if (j + 1 < n)
                lines.insert(lines.end(), {g, g + 1});
            // In style 1 the tip alone is listed, and a selected vertex that is not listed is not
            // highlighted either. A place in this list is therefore not always a global vertex
            // index, which is why the list is kept for picking.
            if (s.componentDisplayStyle != 1 || j + 1 == n)
            {
                vertices.push_back(g);
                if (chosen.count(static_cast<int>(j)))
                    selected.push_back(g);
            }
        }
    }

    // The normals stream, where one is asked for, carries the positions too.
    StreamDescriptors(requirements, sStrandsStreamName).upload(data, positions, positions, colours);

    for (int i = 0; i < renderItems.length(); ++i)
    {
        MRenderItem& item = *renderItems.itemAt(i);
        if (item.name() == sStrandsName)
            associate(data, item, lines);
        else if (item.name() == sVertexItemName)
        {
            associate(data, item, vertices);
            // The converter gets a shared, constant copy of exactly the indices drawn. A later
            // refresh installs a new list and leaves one already held by a converter unchanged.
            if (auto* const user = dynamic_cast<zkQuorMayaGroomVertexSelectionUserData*>(item.customData()))
                user->listedVertices = std::make_shared<std::vector<std::uint32_t> const>(vertices);
        }
        else if (item.name() == sActiveVertexItemName)
            associate(data, item, selected);
        else if (item.name() == sStrandSegmentsName)
            associate(data, item, rootsAndSegments);
        else if (item.name() == sAttributePaintItemName)
            populatePaint(requirements, item, data);
    }
}

// Builds a flat disc at the root of each strand, coloured by its value. Called from
// populateGeometry, which has already checked that the strand system exists and that the indices
// fit 32 bits.
void zkQuorMayaGroomGeometryOverride::populatePaint(MHWRender::MGeometryRequirements const& requirements,
                                                      MRenderItem& item, MGeometry& data) const
{
    zkQuorStrandSystem const& system = *m_strandSystem;
    DisplayStatus const& s = m_status;
    std::size_t const strands = system.strands.size();
    // Each strand owns a fixed block of vertices, so its offset is simply its index times
    // kDiscBlock. Skipped strands leave their block at zero, and no index refers to it.
    std::vector<float> positions(3 * kDiscBlock * strands, 0.0f);
    std::vector<float> normals(3 * kDiscBlock * strands, 0.0f);
    std::vector<float> colours(4 * kDiscBlock * strands, 0.0f);
    std::vector<std::uint32_t> indices;

    std::vector<float> const* values = nullptr;
    if (s.paintValues)
        values = &s.paintValues->readable(s.paintValues->time());
    float cosines[kDiscSteps];
    float sines[kDiscSteps];
    for (std::size_t k = 0; k < kDiscSteps; ++k)
    {
        cosines[k] = std::cos(float(k) * kPi / 16.0f);
        sines[k] = std::sin(float(k) * kPi / 16.0f);
    }

    for (std::size_t index = 0; index < strands; ++index)
    {
        zkQuorStrand const& strand = system.strands[index];
        if (strand.positions.empty() || (s.isolate && !strand.selected))
            continue;
        // Values past a short attribute count as 1, as a missing attribute does.
        float value = 1.0f;
        // The name "length" shows the strand's own length and takes precedence over an attribute
        // stored under that name.
        if (s.paintAttribute == "length")
            value = strand.length;
        else if (values && index < values->size())
            value = (*values)[index];
        // Maps the visible range to about 0 to 1: a value of 3 between 1 and 5 gives roughly 0.5.
        // The small addend keeps the divisor above zero when both bounds are equal. Values below
        // the range become 0, while those above it may exceed 1.
        float const level =
            std::max(0.0f, (value - s.lowestPaintValue) / (s.highestPaintValue - s.lowestPaintValue + 0.0001f));
        V3d rgb(level, level, level);
        // The hue falls from 0.71 at level 0 through 0.395 at 0.5 to 0.08 at 1, and stays at 0.08
        // for higher levels.
        if (s.heatMap)
            rgb = Imath::hsv2rgb_d(V3d(level < 1.0f ? 0.08 + 0.63 * (1.0 - level) : 0.08, 1.0, 1.0));

        V3f normal = strand.surfaceNormal * strand.placementRotation;
        normal.normalize();
        // Lifts the disc slightly along the normal, so it does not lie in the same plane as the
        // surface at the root.
        V3f const centre = strand.getDeformedPosition(0) + 0.0005f * normal;
        // The cross product needs an axis that is not nearly parallel to the normal, or its length
        // would approach zero. For the normal (0, 1, 0) the Z axis is used and a1 becomes (1, 0,
        // 0).
        V3f a1 = std::abs(normal.dot(V3f(0.0f, 1.0f, 0.0f))) > 0.9f ? normal.cross(V3f(0.0f, 0.0f, 1.0f))
                                                                    : normal.cross(V3f(0.0f, 1.0f, 0.0f));
        a1.normalize();
        V3f a2 = normal.cross(a1);
        a2.normalize();
        // A point on the rim: a1 and a2 are perpendicular unit vectors in the disc's plane, so the
        // cosine and sine place it at the paint radius from the centre.
        auto rim = [&](std::size_t k) { return centre + s.paintRadius * (cosines[k] * a1 + sines[k] * a2); };

        std::size_t const block = index * kDiscBlock;
        // k runs from 1 to 30, and each triangle joins rim point 0 to two neighbouring rim points,
        // so no centre vertex is needed.
        for (std::size_t k = 1; k + 1 < kDiscSteps; ++k)
        {
            V3f const corners[3] = {rim(0), rim(k), rim(k + 1)};
            for (std::size_t c = 0; c < 3; ++c)
            {
                // k starts at 1, so a block uses its vertices 3 to 92. The first and last three
                // stay zero and are not indexed.
                std::size_t const v = block + 3 * k + c;
                std::copy(&corners[c].x, &corners[c].x + 3, positions.begin() + std::ptrdiff_t(3 * v));
                std::copy(&normal.x, &normal.x + 3, normals.begin() + std::ptrdiff_t(3 * v));
                float const colour[4] = {float(rgb.x), float(rgb.y), float(rgb.z), 1.0f};
                std::copy(colour, colour + 4, colours.begin() + std::ptrdiff_t(4 * v));
                indices.push_back(static_cast<std::uint32_t>(v));
            }
        }
    }

    StreamDescriptors(requirements, sAttributePaintStreamName).upload(data, positions, normals, colours);
    associate(data, item, indices);
}

// Draws each strand's length as text at its deformed tip. Strands hidden by isolation get no
// label, in line with the index lists, and empty ones are skipped because they have no tip.
void zkQuorMayaGroomGeometryOverride::addUIDrawables(MDagPath const& path, MHWRender::MUIDrawManager& drawManager,
                                                     MHWRender::MFrameContext const&)
{
    DisplayStatus const& s = m_status;
    if (!m_strandSystem || !s.strandsShown || !s.lengthsShown || path.isTemplated())
        return;
    drawManager.beginDrawable(MHWRender::MUIDrawManager::kAutomatic, 0);
    drawManager.setColor(s.currentColor);
    drawManager.setDepthPriority(MRenderItem::sDormantWireDepthPriority);
    for (zkQuorStrand const& strand : m_strandSystem->strands)
    {
        if (strand.positions.empty() || (s.isolate && !strand.selected))
            continue;
        V3f const tip = strand.getDeformedPosition(strand.positions.size() - 1);
        char text[64];
        // The longest finite float takes 44 characters in this format, sign included, so it fits
        // the 64 with its terminator.
        std::snprintf(text, sizeof text, "%.3f", double(strand.length));
        drawManager.text(MPoint(tip.x, tip.y, tip.z), MString(text), MHWRender::MUIDrawManager::kCenter);
    }
    drawManager.endDrawable();
}

void zkQuorMayaGroomGeometryOverride::cleanUp()
{
    // The sets serve a single refresh. The strand system and status stay, and updateDG fills the
    // sets again before they are next needed.
    m_selectedVertices.clear();
}

void zkQuorMayaGroomGeometryOverride::updateSelectionGranularity(MDagPath const& path,
                                                                 MSelectionContext& selectionContext)
{
    ZK::selectComponentsWhenHilited(path, selectionContext);
}

bool zkQuorMayaGroomGeometryOverride::enableActiveComponentDisplay(MDagPath const& path) const
{
    return ZK::showsActiveComponents(path);
}

MStatus zkQuorMayaGroomGeometryOverride::registerComponentConverters()
{
    // Registration is by render item name, so it must be the same name under which
    // updateRenderItems creates the vertex item.
    return MHWRender::MDrawRegistry::registerComponentConverter(
        sVertexItemName, zkQuorMayaGroomVertexComponentConverter::creatorVertexSelection);
}

MStatus zkQuorMayaGroomGeometryOverride::deregisterComponentConverters()
{
    return MHWRender::MDrawRegistry::deregisterComponentConverter(sVertexItemName);
}

zkQuorMayaGroomVertexSelectionUserData::~zkQuorMayaGroomVertexSelectionUserData() = default;

MHWRender::MPxComponentConverter* zkQuorMayaGroomVertexComponentConverter::creatorVertexSelection()
{
    return new zkQuorMayaGroomVertexComponentConverter();
}

zkQuorMayaGroomVertexComponentConverter::zkQuorMayaGroomVertexComponentConverter()
    : zkQuorMayaPointComponentConverter(MFn::kCurveCVComponent, MSelectionMask::kSelectCVs)
{
}

// Takes over the groom and the drawn list from the item's custom data. Where there is none, both
// members keep their null defaults and pickedElement passes valid indices through.
void zkQuorMayaGroomVertexComponentConverter::initializeFrom(MRenderItem const& renderItem)
{
    if (auto const* user = dynamic_cast<zkQuorMayaGroomVertexSelectionUserData const*>(renderItem.customData()))
    {
        m_groom = user->groom;
        m_listedVertices = user->listedVertices;
    }
}

// Replaces a place in the drawn list by a global vertex index, in the same argument. In "End
// Points" style, strands of 3 and 2 vertices list 2 and 4, so a pick at place 1 becomes vertex 4.
// False means the pick names no vertex.
bool zkQuorMayaGroomVertexComponentConverter::pickedElement(int& index) const
{
    if (index < 0)
        return false;
    // The picked point's place in the item's list names the vertex it
    // draws; that also holds while isolation hides strands.
    if (m_listedVertices)
    {
        if (static_cast<std::size_t>(index) >= m_listedVertices->size())
            return false;
        index = static_cast<int>((*m_listedVertices)[static_cast<std::size_t>(index)]);
        return true;
    }
    // Without the drawn list: with "End Points" the place is a strand's, whose tip is meant.
    if (m_groom && m_groom->getMayaEnumAttribute("ceDisplayStyle") == 1)
        if (std::shared_ptr<zkQuorStrandSystem> const system = m_groom->getOutputStrandSystem())
            if (static_cast<std::size_t>(index) < system->strands.size() &&
                !system->strands[static_cast<std::size_t>(index)].positions.empty())
            {
                int const tip =
                    static_cast<int>(system->strands[static_cast<std::size_t>(index)].positions.size()) - 1;
                // The strand number is copied first because index is also the argument that
                // receives the result.
                int const strand = index;
                system->strandToPointIndex(strand, tip, index);
            }
    return true;
}
