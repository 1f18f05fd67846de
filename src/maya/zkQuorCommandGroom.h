// Rules the main command's groom actions share: which target is a groom,
// finding nodes by name, and the groom's plain attributes.
#pragma once

#include <functional>
#include <string>

#include <maya/MFn.h>
#include <maya/MObject.h>

class MDagPath;
class MSelectionList;
class zkQuorMayaGroom;

namespace zkQuorCommandGroom
{

// The groom node of the first target, or null when the first target is no
// groom shape with its plug-in object. extendToShape takes a transform's
// shape first.
zkQuorMayaGroom* firstGroom(MSelectionList const& targets, bool extendToShape);

// The groom shape of the first target, extended to its shape; shows the
// host error "Please select the groom shape first." when it is no groom.
zkQuorMayaGroom* selectedGroomShape(MSelectionList const& targets);

// Calls process with the shape path of every NURBS curve among the targets,
// in order: selected directly (or through their transform) or as members of
// a selected set.
void forEachCurve(MSelectionList const& targets, std::function<void(MDagPath const&)> const& process);

// The first node of the scene of the given kind whose name is exactly name;
// null when there is none.
MObject nodeNamed(std::string const& name, MFn::Type kind);

// The groom's float attribute; 0 when it has none.
float floatAttribute(zkQuorMayaGroom const& groom, char const* name);

} // namespace zkQuorCommandGroom
