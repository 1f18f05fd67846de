// What the driver program and the tests ask of the stand-in host beyond the
// plug-in interface: loading plug-ins, clearing the scene, the script path and
// what the host displayed.
#pragma once

#include <string>
#include <vector>

#include <maya/MGlobal.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>

namespace QuorHost
{

// Opens a plug-in library and runs its initializePlugin. The plug-in is known
// by its file name without folder and extension.
MStatus loadPlugin(std::string const& path, std::string* name = nullptr);
// Runs the plug-in's uninitializePlugin and closes the library. Fails, and
// keeps the plug-in, when uninitializePlugin fails.
MStatus unloadPlugin(std::string const& name);
std::vector<std::string> loadedPlugins();

// Deletes every node and makes a new, empty scene (with its "time1" node).
void newScene();
// Folders searched by the "source" command, before those of MAYA_SCRIPT_PATH.
void addScriptPath(std::string const& folder);
void setMayaState(MGlobal::MMayaState state);

// Lines shown through the host's error, warning and information display.
std::vector<std::string> const& displayedErrors();
std::vector<std::string> const& displayedWarnings();
std::vector<std::string> const& displayedInfo();
void clearDisplay();
// Whether displayed lines are also written to the standard streams (on by default).
void setEcho(bool echo);
// The last result of MGlobal::executeCommand as text (array items joined by blanks).
std::string lastResult();

// The scene file the host reports as open (empty: an unsaved scene).
void setCurrentFile(std::string const& path);

// How often the renderer was told that the node's drawing is dirty.
int geometryDrawDirtyCount(MObject const& node);

} // namespace QuorHost
