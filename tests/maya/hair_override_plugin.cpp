// A plug-in with a shape "quorTestHair" drawn through a geometry override
// in the way the plug-in's generated-curve drawings work: one material item
// of line segments with the hair shader under a custom stream name, whose
// streams are filled from the hair-curve builder, only those the host asks
// for. Its curves: "strands" of "points" each, along x, one unit apart.
// Also a surface shader node "quorTestSurface" for shading groups.
#include <cstdint>
#include <memory>
#include <vector>

#include <maya/MDrawRegistry.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnPlugin.h>
#include <maya/MPxGeometryOverride.h>
#include <maya/MPxNode.h>
#include <maya/MPxSurfaceShape.h>
#include <maya/MShaderManager.h>
#include <maya/MViewport2Renderer.h>

#include "geometry/zkGeoObject.h"
#include "zkQuorMayaShaderXML.h"
#include "zkQuorMayaOverrideCurves.h"

namespace
{

using MHWRender::MGeometry;

// This string ties the shape to its override: registerShape and registerGeometryOverrideCreator
// both receive it, and Maya picks the override for a shape by matching the two. It must also be
// the same at deregistration, so change it only here.
MString const kClassification("drawdb/geometry/quorTestHair");
MString const kRegistrant("quorTestHairPlugin");
MString const kItem("quorTestHairCurves");
// The name goes both to setShader and to populateOverrideCurves. The shader then asks for its
// vertex streams under this name, and the filling code must know the same one to recognise the
// requests as its own.
MString const kStream("quorTestHairCurvesStream");
MString const kSurfaceClassification("shader/surface");

class Surface : public MPxNode
{
public:
    static void* creator() { return new Surface; }
    static MStatus initialize() { return MStatus::kSuccess; }
};

class Hair : public MPxSurfaceShape
{
public:
    static void* creator() { return new Hair; }
    static MStatus initialize()
    {
        MFnNumericAttribute numeric;
        // With the defaults of 2 strands of 3 points, updateDG builds 6 positions and two counts
        // of 3.
        MObject strands = numeric.create("strands", "sc", MFnNumericData::kInt, 2.0);
        MObject points = numeric.create("points", "pc", MFnNumericData::kInt, 3.0);
        addAttribute(strands);
        return addAttribute(points);
    }
};

class HairOverride : public MHWRender::MPxGeometryOverride
{
public:
    static MHWRender::MPxGeometryOverride* creator(MObject const& object) { return new HairOverride(object); }

    explicit HairOverride(MObject const& object) : MPxGeometryOverride(object), m_object(object)
    {
        // The fragments must be registered before the next step, which looks the shader graph up
        // by name among those the renderer knows. If no shader comes back, m_shader stays null and
        // updateRenderItems leaves the item without one.
        ZK::registerMayaShaderFragments();
        if (MHWRender::MShaderManager const* shaders = MHWRender::MRenderer::theRenderer()->getShaderManager())
            m_shader = shaders->getFragmentShader("zkQuorMayaQuorShaderGraph", "outSurfaceFinal", true);
    }

    ~HairOverride() override
    {
        // The instance came from the shader manager, so it goes back there with releaseShader and
        // is not deleted.
        if (MHWRender::MShaderManager const* shaders = MHWRender::MRenderer::theRenderer()->getShaderManager())
            if (m_shader)
                shaders->releaseShader(m_shader);
    }

    void updateDG() override
    {
        // Plug values are read here and nowhere else, because Maya allows dependency graph
        // evaluation in this phase of an override. The later phases work from m_fibres alone.
        MFnDependencyNode const node(m_object);
        int const strands = node.findPlug("strands", true).asInt();
        int const points = node.findPlug("points", true).asInt();
        auto fibres = std::make_shared<ZK::GeoObject>("hair", ZK::GeometryType::Fibres);
        std::vector<Imath::V3f> P;
        // Points of one strand must lie next to each other, since the counts in numVertices cut P
        // into strands in order. With the defaults, entries 0 to 2 run along x at y = 0 and
        // entries 3 to 5 at y = 1.
        for (int s = 0; s < strands; ++s)
            for (int j = 0; j < points; ++j)
                P.emplace_back(float(j), float(s), 0.0f);
        fibres->addAttribute<Imath::V3f>("P", ZK::AttributeTypes::Vertex, 0, ZK::AttributeTypes::Static)
            ->writable(0.0f) = P;
        fibres->addAttribute<int>("numVertices", ZK::AttributeTypes::Uniform, 0, ZK::AttributeTypes::Static)
            ->writable(0.0f) = std::vector<int>(std::size_t(strands), points);
        m_fibres = fibres;
    }

    void updateRenderItems(MDagPath const&, MHWRender::MRenderItemList& list) override
    {
        // The list outlives a single update, so the item is created only when its name is missing,
        // which indexOf reports as a negative index. Without the test each update would append
        // another item.
        if (list.indexOf(kItem) < 0)
        {
            MHWRender::MRenderItem* const item =
                MHWRender::MRenderItem::Create(kItem, MHWRender::MRenderItem::MaterialSceneItem, MGeometry::kLines);
            item->setDrawMode(static_cast<MGeometry::DrawMode>(7));
            list.append(item);
        }
        MHWRender::MRenderItem* const item = list.itemAt(list.indexOf(kItem));
        if (m_shader)
            item->setShader(m_shader, &kStream);
        item->enable(true);
    }

    void populateGeometry(MHWRender::MGeometryRequirements const& requirements,
                          MHWRender::MRenderItemList const& items, MGeometry& geometry) override
    {
        // The returned index buffer can be null, and then the item keeps the buffer it had. The
        // buffer is tied to the item by name, because the list is handed over afresh here.
        MHWRender::MIndexBuffer* const indices = ZK::populateOverrideCurves(m_fibres.get(), kStream, requirements, geometry);
        if (indices && items.indexOf(kItem) >= 0)
            items.itemAt(items.indexOf(kItem))->associateWithIndexBuffer(indices);
    }

    void cleanUp() override {}

private:
    MObject m_object;
    // Held from the constructor to the destructor, which releases it.
    MHWRender::MShaderInstance* m_shader = nullptr;
    std::shared_ptr<ZK::GeoObject> m_fibres;
};

} // namespace

PLUGIN_EXPORT MStatus initializePlugin(MObject plugin)
{
    MFnPlugin fn(plugin, "Quor tests", "1.0", "Any");
    MStatus status = fn.registerShape("quorTestHair", MTypeId(0x7F001), Hair::creator, Hair::initialize, nullptr,
                                      &kClassification);
    if (!status)
        return status;
    status = fn.registerNode("quorTestSurface", MTypeId(0x7F002), Surface::creator, Surface::initialize,
                             MPxNode::kDependNode, &kSurfaceClassification);
    if (!status)
        return status;
    return MHWRender::MDrawRegistry::registerGeometryOverrideCreator(kClassification, kRegistrant,
                                                                     HairOverride::creator);
}

PLUGIN_EXPORT MStatus uninitializePlugin(MObject plugin)
{
    MFnPlugin fn(plugin);
    // Things are undone in the reverse order of initializePlugin: the override goes first, while
    // the shape it draws is still registered, then the surface node, then the shape. The type ids
    // must be those given at registration.
    MStatus status = MHWRender::MDrawRegistry::deregisterGeometryOverrideCreator(kClassification, kRegistrant);
    if (!status)
        return status;
    status = fn.deregisterNode(MTypeId(0x7F002));
    if (!status)
        return status;
    return fn.deregisterNode(MTypeId(0x7F001));
}
