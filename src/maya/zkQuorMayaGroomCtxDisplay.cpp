// The groom tool's brush display: a status line with the brush settings and,
// per pending brush event, the brush outline, drawn over the view the artist
// works in. Holds no state of its own between draws.
#include <cmath>

#include <maya/M3dView.h>
#include <maya/MColor.h>
#include <maya/MFrameContext.h>
#include <maya/MHWGeometry.h>
#include <maya/MPointArray.h>
#include <maya/MUIDrawManager.h>

#include "geometry/zkGeoTriMeshFn.h"
#include "strands/zkQuorStrandSystem.h"
#include "zkQuorMayaGroom.h"
#include "zkQuorMayaGroomCtx.h"

using Imath::V3f;
using MHWRender::MRenderItem;
using MHWRender::MUIDrawManager;

namespace
{

// The count is tied to the pi/16 step in ring(): 32 steps of pi/16 make one full turn. Changing
// only one of the two leaves the ring open or makes it overlap itself.
int const kSegments = 32;

// The ring of 32 segments as a line list: 64 points, segment k from angle
// k pi/16 to (k + 1) pi/16; the angle's sine and cosine in single precision.
template <typename PointAt> MPointArray ring(PointAt&& at)
{
    MPointArray points;
    for (int k = 0; k < kSegments; ++k)
        for (int end = 0; end < 2; ++end)
        {
            // Each corner is appended twice, as the end of one segment and the start of the next,
            // because kLines reads the points in pairs. The last segment ends at k + end = 32, a
            // full turn, which closes the ring.
            float const angle = static_cast<float>(k + end) * 3.14159265358979f / 16.0f;
            points.append(at(std::cos(angle), std::sin(angle)));
        }
    return points;
}

// Unit vector of v. A vector no longer than 1e-10 comes back unchanged, so a zero vector stays
// zero instead of causing a division by zero.
MVector normalised(MVector const& v)
{
    double const squared = v.x * v.x + v.y * v.y + v.z * v.z;
    return squared > 1e-20 ? v * (1.0 / std::sqrt(squared)) : v;
}

} // namespace

// Does nothing without a groom. The brush mode of each pending event decides how its position is
// read: as a screen point for Sculpt, and as a point in the scene with a normal for the other
// modes.
void zkQuorMayaGroomCtx::drawUI(MUIDrawManager& drawManager, MHWRender::MFrameContext const& context)
{
    if (!groom)
        return;
    MDagPath viewCamera;
    M3dView::active3dView().getCamera(viewCamera);
    // Maya calls this for each viewport that draws the tool. Only a view looking through the
    // active view's camera passes, so the brush does not appear in the other panels.
    if (!(context.getCurrentCameraPath() == viewCamera))
        return;

    MString text("Radius: ");
    text += static_cast<double>(brushRadius);
    text += ", Strength: ";
    text += static_cast<double>(brushStrength);
    if (brushMode == zkQuorBrushEvent::BrushMode::Paint)
    {
        text += ", Value: ";
        text += static_cast<double>(paintValue);
        text += ", Attribute: ";
        text += groom->getPaintAttributeName().c_str();
    }
    // One pinned event is enough. The break keeps the suffix from being repeated when several
    // events, such as mirrored ones, are pending.
    for (zkQuorBrushEvent const& event : events)
        if (event.pinTip)
        {
            text += " (End Points Locked)";
            break;
        }
    drawManager.beginDrawable(MUIDrawManager::kAutomatic);
    drawManager.text2d(MPoint(5.0, 5.0, 0.0), text, MUIDrawManager::kLeft);
    drawManager.endDrawable();

    for (zkQuorBrushEvent const& event : events)
    {
        MPoint const centre(event.position.x, event.position.y, event.position.z);
        // Only the screen outline skips mirrored events. In the other modes a mirrored event has
        // its own position and normal, so its outline is drawn as well.
        if (event.brushMode == zkQuorBrushEvent::BrushMode::Sculpt)
        {
            // A world-style mirror copy has no place on the screen of its own.
            if (!event.mirrored)
                drawBrushUIScreen(centre, event.radius, drawManager, context);
        }
        else
            drawBrushUISurface(centre, MVector(event.normal.x, event.normal.y, event.normal.z), event.radius,
                               drawManager, context);
    }
}

// Centre and radius are in pixels, and the centre's z is dropped. With centre (200, 100) and
// radius 50 the ring starts at (250, 100) and passes through (200, 150) a quarter turn later.
void zkQuorMayaGroomCtx::drawBrushUIScreen(MPoint const& centre, float radius, MUIDrawManager& drawManager,
                                           MHWRender::MFrameContext const&)
{
    MPointArray const outline = ring([&](float c, float s) {
        return MPoint(centre.x + static_cast<double>(radius * c), centre.y + static_cast<double>(radius * s), 0.0);
    });
    drawManager.beginDrawable(MUIDrawManager::kAutomatic);
    drawManager.setDepthPriority(MRenderItem::sDormantFilledDepthPriority);
    // Colour and line width apply to the primitives that come after them, so they are set anew
    // between the faint filled disc and the stronger ring.
    drawManager.setColor(MColor(0.1f, 0.2f, 0.1f, 0.2f));
    drawManager.setLineWidth(1.0f);
    drawManager.circle2d(centre, radius, true);
    drawManager.setLineWidth(3.0f);
    drawManager.setColor(MColor(0.8f, 0.8f, 0.9f, 0.75f));
    drawManager.mesh2d(MUIDrawManager::kLines, outline);
    drawManager.endDrawable();
}

// Draws four layers: the ring pulled onto the groomed surface, a filled disc, the flat ring, and a
// line along the normal. The normal is expected to have unit length, since the axis choice and the
// line's length both depend on it.
void zkQuorMayaGroomCtx::drawBrushUISurface(MPoint const& centre, MVector const& normal, float radius,
                                            MUIDrawManager& drawManager, MHWRender::MFrameContext const&)
{
    // The cross product with Y vanishes as the normal approaches the Y axis, so Z takes over once
    // |y| exceeds 0.9, about 26 degrees from that axis. For normal (0, 1, 0) this gives tangent
    // (1, 0, 0) and bitangent (0, 0, -1).
    bool const fromZ = std::fabs(static_cast<float>(normal.y)) > 0.9f;
    MVector const tangent = normalised(normal ^ (fromZ ? MVector(0.0, 0.0, 1.0) : MVector(0.0, 1.0, 0.0)));
    MVector const bitangent = normalised(normal ^ tangent);
    MPointArray const outline = ring([&](float c, float s) {
        return centre + (tangent * static_cast<double>(c) + bitangent * static_cast<double>(s)) * radius;
    });

    // The outline moved onto the groomed surface, showing through it.
    std::shared_ptr<zkQuorStrandSystem> const system = groom ? groom->getOutputStrandSystem() : nullptr;
    std::shared_ptr<ZK::GeoTriMeshFn> const surface = system ? system->getDeformedObject() : nullptr;
    if (system)
    {
        MPointArray onSurface;
        for (unsigned int i = 0; i < outline.length(); ++i)
        {
            V3f const p(static_cast<float>(outline[i].x), static_cast<float>(outline[i].y),
                        static_cast<float>(outline[i].z));
            // Starting from p itself means that, when the system has no deformed surface, the
            // point stays on the flat ring.
            V3f closest = p;
            V3f surfaceNormal;
            V3f bary;
            int triangle = -1;
            if (surface)
                surface->closestPoint(p, closest, surfaceNormal, bary, triangle, nullptr);
            onSurface.append(MPoint(closest.x, closest.y, closest.z));
        }
        drawManager.beginDrawable(MUIDrawManager::kAutomatic);
        drawManager.beginDrawInXray();
        drawManager.setLineWidth(3.0f);
        drawManager.setColor(MColor(0.1f, 0.2f, 0.1f, 0.5f));
        drawManager.setDepthPriority(MRenderItem::sActiveLineDepthPriority);
        drawManager.mesh(MUIDrawManager::kLines, onSurface);
        drawManager.endDrawInXray();
        drawManager.endDrawable();
    }

    drawManager.beginDrawable(MUIDrawManager::kAutomatic);
    drawManager.setLineWidth(1.0f);
    drawManager.setColor(MColor(0.1f, 0.2f, 0.1f, 0.2f));
    drawManager.setDepthPriority(MRenderItem::sActiveLineDepthPriority);
    drawManager.circle(centre, normal, radius, true);
    drawManager.endDrawable();

    drawManager.beginDrawable(MUIDrawManager::kAutomatic);
    drawManager.setLineWidth(3.0f);
    drawManager.setColor(MColor(0.8f, 0.8f, 0.9f, 0.5f));
    drawManager.setDepthPriority(MRenderItem::sActiveLineDepthPriority);
    drawManager.mesh(MUIDrawManager::kLines, outline);
    drawManager.endDrawable();

    drawManager.beginDrawable(MUIDrawManager::kAutomatic);
    drawManager.setLineWidth(2.0f);
    drawManager.setColor(MColor(0.8f, 0.8f, 0.9f, 0.5f));
    drawManager.setDepthPriority(MRenderItem::sActiveLineDepthPriority);
    // The line is as long as the normal, one scene unit for a unit normal, whatever the brush
    // radius.
    drawManager.line(centre, centre + normal);
    drawManager.endDrawable();
}
