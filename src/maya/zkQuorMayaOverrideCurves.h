// Generated curves (feather barbs, braid fibres) drawn by a geometry
// override with the hair shader: the hair-curve streams the host asks for
// under the item's custom stream name, and the item's segment indices.
#pragma once

#include <maya/MColor.h>
#include <maya/MDagPath.h>
#include <maya/MHWGeometry.h>
#include <maya/MSelectionMask.h>
#include <maya/MString.h>

class MSelectionContext;

namespace MHWRender
{
class MShaderInstance;
class MShaderManager;
}

namespace ZK
{

class GeoObject;

// The viewport's shader manager; null without a renderer or one.
MHWRender::MShaderManager const* viewportShaderManager();
// Registers the hair shader's fragments the viewport lacks and answers a
// shader of the hair graph shading its "outSurfaceFinal"; null without a
// shader manager or when the graph could not be registered.
MHWRender::MShaderInstance* acquireHairShader();
// Gives the shader back to the viewport (when there is one) and clears it.
void releaseViewportShader(MHWRender::MShaderInstance*& shader);

// For each role (position, normal, tangent, and the texture coordinates
// "TEXCOORD0" width, "TEXCOORD1" model-space position, "TEXCOORD2" colour)
// the first requirement named streamName gets a new buffer of the geometry,
// filled from the fibres object in one upload; the colour is white. Answers
// a new index buffer of the segments, or null, building nothing, when the
// object is missing, has no "P" and "numVertices", or has more points or
// indices than 32-bit indices reach.
MHWRender::MIndexBuffer* populateOverrideCurves(GeoObject const* fibres, MString const& streamName,
                                                MHWRender::MGeometryRequirements const& requirements,
                                                MHWRender::MGeometry& geometry);

// The item of the curves, named name in the list (appended when missing:
// shaded line segments that cast and receive no shadows), enabled and
// shaded by the hair shader, when there is one, in the wireframe colour on
// the stream streamName.
MHWRender::MRenderItem* updateOverrideCurvesItem(MHWRender::MRenderItemList& list, MString const& name,
                                                 MString const& streamName, MHWRender::MShaderInstance* hairShader,
                                                 MColor const& wire);

// Component editing of overrides that draw pickable points: the mask of
// the point type and of points for snapping; whether selected components
// show (the path highlighted or showing active components, and not
// templated); and component-level picking while the path is highlighted
// (the stand-in host's selection masks always take points, and it has no
// point snapping).
MSelectionMask pointComponentMask(MSelectionMask::SelectionType points);
bool showsActiveComponents(MDagPath const& path);
void selectComponentsWhenHilited(MDagPath const& path, MSelectionContext& selectionContext);

} // namespace ZK
