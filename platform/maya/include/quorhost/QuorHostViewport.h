// The stand-in host's viewport as the driver and the tests work it: drawing
// a node once as a refresh does, what the drawing code handed over, and the
// viewport's own state (managers, highlighted nodes, fragment library).
#pragma once

#include <string>
#include <vector>

#include <maya/MFrameContext.h>
#include <maya/MObject.h>
#include <maya/MPxGeometryOverride.h>
#include <maya/MPxSubSceneOverride.h>

namespace QuorHost
{

// One refresh of a node drawn through a sub-scene override: the override
// registered for the node type's draw classification is created on the
// node's first draw (and kept until the node goes, the viewport is reset or
// its creator is deregistered); then, as the host does, requiresUpdate is
// asked and update runs when it answers true. Answers the node's container,
// or null when no sub-scene override is registered for the node.
MHWRender::MSubSceneContainer* drawSubScene(MObject const& node,
                                            unsigned int displayStyle = MHWRender::MFrameContext::kGouraudShaded);

// One refresh of a node drawn through a geometry override, created as for
// sub-scenes: updateDG; updateRenderItems when the override asks for it;
// when it asks for a geometry update, populateGeometry with the vertex
// streams the enabled items' shaders read (each named by the item's custom
// stream name) in a fresh geometry, whose streams of that name each item
// then records; last cleanUp. Answers the node's render items, or null
// when no geometry override is registered for the node.
MHWRender::MRenderItemList* drawGeometry(MObject const& node,
                                         unsigned int displayStyle = MHWRender::MFrameContext::kGouraudShaded);
// How often populateGeometry ran for the node's geometry override.
int geometryPopulations(MObject const& node);

// The override the viewport keeps for the node (null before its first draw).
MHWRender::MPxSubSceneOverride* subSceneOverride(MObject const& node);
// How often update ran for the node's override.
int subSceneUpdates(MObject const& node);

// Destroys every override and shader instance and empties the fragment
// library: a viewport as after the host started.
void resetViewport();
// Whether the renderer offers its shader and fragment managers.
void setViewportManagers(bool available);
// Nodes the host highlights for component editing.
void setHilited(MObject const& node, bool hilited);

// How often setLightsAndShadowsDirty was called.
int lightsAndShadowsDirtyCount();
// Shader instances handed out and not yet released.
int liveShaderInstances();
// The fragments and graphs the viewport knows before any plug-in adds one.
std::vector<std::string> builtinFragments();

// The geometry override the viewport keeps for the node (null before its first draw).
MHWRender::MPxGeometryOverride* geometryOverride(MObject const& node);

} // namespace QuorHost
