/*
 * Builds the test scene with commands, then drives the groom node in it through its C++ pointer.
 * Density painting and the kept base work on the node's output strands, so a test populates the
 * groom before using either. Each reset builds a fresh strand system from the kept base, and state
 * snapshots copy values out so that two moments can be compared.
 */
#include "groom_test_support.h"

#include "geometry/zkGeoObject.h"

#include <maya/MFnDependencyNode.h>
#include <maya/MSelectionList.h>

void GroomScene::SetUp()
{
    PluginInProcess::SetUp();
    run("polyPlane -w 10 -h 10 -sx 8 -sy 8 -n scalpTransform");
    // The -n flag names the transform, so the shape is renamed here; the worldMesh connection
    // below finds it as "scalp".
    run("rename scalpTransformShape scalp");
    run("createNode zkQuorGroom -n groom");
    run("connectAttr time1.outTime groom.currentTime");
    run("connectAttr scalp.worldMesh[0] groom.inputGeometry");
    groom = groomNamed("groom");
    ASSERT_NE(groom, nullptr);
}

zkQuorMayaGroom* GroomScene::groomNamed(std::string const& name)
{
    MSelectionList list;
    list.add(MString(name.c_str()));
    MObject node;
    if (list.getDependNode(0, node) != MStatus::kSuccess)
        return nullptr;
    // A node of another type gives null here, as a missing name does above.
    return dynamic_cast<zkQuorMayaGroom*>(MFnDependencyNode(node).userNode());
}

void GroomScene::populate()
{
    std::vector<zkQuorBrushEvent> events{event(zkQuorBrushEvent::BrushMode::Populate, 0, Imath::V3f(0.0f), 1.0f)};
    events[0].fill = true;
    groom->saveUndo();
    groom->stroke(events);
    groom->force_update();
}

std::vector<Imath::V3f> GroomScene::vertices()
{
    std::vector<Imath::V3f> points;
    if (auto const system = output())
        for (zkQuorStrand const& strand : system->strands)
            for (unsigned long v = 0; v < strand.positions.size(); ++v)
                points.push_back(strand.getDeformedPosition(v));
    return points;
}

zkQuorBrushEvent GroomScene::event(zkQuorBrushEvent::BrushMode mode, int type, Imath::V3f const& position,
                                   float radius)
{
    zkQuorBrushEvent e;
    e.valid = true;
    e.brushMode = mode;
    e.toolMode = type;
    e.position = position;
    e.normal = Imath::V3f(0.0f, 1.0f, 0.0f);
    e.motion = Imath::V3f(0.3f, 0.0f, 0.0f);
    e.radius = radius;
    e.strength = 1.0f;
    e.softness = 0.5f;
    return e;
}

void GroomScene::paintDensity()
{
    auto density = output()->addAttribute("density");
    auto& values = density->writable(density->time());
    // The values repeat after seven strands: strand 6 gets 1.5, strand 7 gets 0 again and strand 8
    // gets 0.25.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = 0.25f * static_cast<float>(i % 7);
    run("setAttr groom.paintAttribute -type \"string\" density");
}

void GroomScene::keepBase()
{
    m_base = output()->object(nullptr);
}

void GroomScene::reset()
{
    // Handing over a deep copy keeps later strokes out of m_base, so one kept base serves repeated
    // resets.
    groom->setStrandSystem(std::make_shared<zkQuorStrandSystem>(m_base->deepCopy()));
    ASSERT_TRUE(output());
}

StrandState stateOf(zkQuorStrandSystem const& system)
{
    StrandState state;
    state.strands = system.strands.size();
    for (zkQuorStrand const& strand : system.strands)
        state.points.insert(state.points.end(), strand.positions.begin(), strand.positions.end());
    // Without a "density" attribute the vector stays empty, so a state taken before painting
    // differs from one taken after.
    if (auto const density = system.strandAttributes.getAttributeAs<float>("density"))
        state.density = density->readable(density->time());
    return state;
}
