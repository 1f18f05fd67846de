// The stand-in host's viewport picking: hits on a render item become a
// component through the converter registered for the item's name.
#pragma once

#include <vector>

#include <maya/MHWGeometry.h>
#include <maya/MObject.h>
#include <maya/MSelectionMask.h>

class MPxSurfaceShape;

namespace QuorHost
{

// Picks the primitives of the given numbers on the item, as a click or a
// marquee does: a new converter for the item's name is initialised with the
// item, given one intersection per hit in order, and asked for its
// component, which is answered (with its selection mask in *mask when given).
// A null object when no converter is registered for the item's name.
MObject pickComponent(MHWRender::MRenderItem const& item, std::vector<int> const& hits,
                      MSelectionMask* mask = nullptr);

// Adds a component of the shape to its selected components, as selecting
// it in the view does.
void addActiveComponent(MPxSurfaceShape& shape, MObject const& component);

// Soft selection on or off, as the host's soft-select switch does; while on,
// MGlobal::getRichSelection answers the weighted components the host's
// falloff gave, which MGlobal::setRichSelection sets.
void setSoftSelection(bool on);

} // namespace QuorHost
