// Brush strokes on the groom: the node's output strands, selection and
// attributes handed to the core's stroke, and the preview of the strands
// under the brush.
#include <maya/M3dView.h>
#include <maya/MFnCamera.h>
#include <maya/MGlobal.h>

#include "strands/zkQuorStrandSystem.h"
#include "zkQuorMayaGroom.h"

namespace
{

// A sculpt event's 3D view.
class ViewOfEvent : public zkQuorStrokeView
{
public:
    // Looks up the camera once and keeps its path for the direction and projection queries. The
    // view pointer is borrowed, must not be null, and has to outlive this object.
    explicit ViewOfEvent(M3dView* view) : m_view(view)
    {
        m_view->getCamera(m_camera);
    }

    void worldToView(Imath::V3f const& world, short& x, short& y) const override
    {
        m_view->worldToView(MPoint(world.x, world.y, world.z, 1.0), x, y);
    }

    // A pixel corresponds to a line through the scene, returned as its points on the near and far
    // clipping planes. Maya's doubles are narrowed to the floats the core works with.
    void viewToWorld(short x, short y, Imath::V3f& nearPoint, Imath::V3f& farPoint) const override
    {
        MPoint nearWorld;
        MPoint farWorld;
        m_view->viewToWorld(x, y, nearWorld, farWorld);
        nearPoint = Imath::V3f(static_cast<float>(nearWorld.x), static_cast<float>(nearWorld.y),
                               static_cast<float>(nearWorld.z));
        farPoint = Imath::V3f(static_cast<float>(farWorld.x), static_cast<float>(farWorld.y),
                              static_cast<float>(farWorld.z));
    }

    Imath::V3f viewDirection() const override
    {
        MVector const direction = MFnCamera(m_camera).viewDirection(MSpace::kWorld);
        return Imath::V3f(static_cast<float>(direction.x), static_cast<float>(direction.y),
                          static_cast<float>(direction.z));
    }

    bool orthographic() const override { return MFnCamera(m_camera).isOrtho(); }

private:
    M3dView* m_view;
    MDagPath m_camera;
};

class EventViews : public zkQuorStrokeProjection
{
public:
    std::unique_ptr<zkQuorStrokeView> viewOf(zkQuorBrushEvent const& event) const override
    {
        // Events without a view yield null, so a caller has to test the result before using it.
        // The cast below relies on the event's view pointer having been set from an M3dView.
        if (!event.view)
            return nullptr;
        return std::make_unique<ViewOfEvent>(static_cast<M3dView*>(event.view));
    }
};

// Stateless and alive as long as the plug-in is loaded, so settings can hold its address without
// owning it.
EventViews const kEventViews;

} // namespace

// Gathers what a stroke and its preview have in common, so that both see the same selection,
// corrective state and populate options.
zkQuorStrokeSettings zkQuorMayaGroom::strokeSettings(std::string const& paintName)
{
    zkQuorStrokeSettings settings;
    std::set<unsigned long> selected;
    getSelected(selected);
    settings.selection.insert(selected.begin(), selected.end());
    settings.paintAttribute = paintName;
    settings.corrective = correctiveGroom();
    // The attributes are read when the core calls this, not when the settings are built. It
    // captures the node, which must therefore outlive the settings.
    settings.populate = [this] {
        zkQuorPopulateSettings populate;
        populate.conformNewStrands = getMayaBoolAttribute("conformNewStrands");
        populate.populateAtMeshPoints = getMayaBoolAttribute("populateAtMeshPoints");
        populate.initialStrandLength = getMayaFloatAttribute("initialStrandLength");
        populate.strandSegmentLength = getMayaFloatAttribute("strandSegmentLength");
        // In this mode the segment length follows from the count: an initial length of 6 with 4
        // segments gives 1.5, replacing the value read above.
        if (getMayaBoolAttribute("strandCreationType"))
            populate.strandSegmentLength = populate.initialStrandLength /
                                           static_cast<float>(getMayaIntAttribute("strandSegmentCount"));
        return populate;
    };
    settings.projection = &kEventViews;
    return settings;
}

void zkQuorMayaGroom::stroke(std::vector<zkQuorBrushEvent>& events)
{
    std::string const paintName = getPaintAttributeName();
    std::shared_ptr<zkQuorStrandSystem> const system = getOutputStrandSystem();
    if (!system)
        return;
    zkQuorStrokeSettings settings = strokeSettings(paintName);
    // These two callbacks are set here and not in strokeSettings, so the preview neither warns nor
    // updates the paint value.
    settings.paintWithoutAttribute = [] { MGlobal::displayWarning("Attribute not selected"); };
    settings.sampled = [](float sampled) {
        MString value;
        value.set(static_cast<double>(sampled));
        // Passes the sampled value to a MEL procedure, without echoing the command and without
        // putting it on the undo queue.
        MGlobal::executeCommand("zkQuorGroomUpdatePaintValue(" + value + ");", false, false);
    };
    zkQuorApplyStroke(system, events, settings);
}

// Collects the strands under the brush without applying the stroke. With no output system it
// returns early and leaves the caller's set as it was.
void zkQuorMayaGroom::getActive(std::vector<zkQuorBrushEvent>& events, std::set<size_t>& active)
{
    std::string const paintName = paintAttribute();
    std::shared_ptr<zkQuorStrandSystem> const system = getOutputStrandSystem();
    if (!system)
        return;
    zkQuorStrokePreview(system, events, strokeSettings(paintName), active);
}
