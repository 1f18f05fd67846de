// The stand-in host's user interface, for the driver program and the tests:
// a Qt application with the host's main window, and the window, layout and
// menu commands of the host's command language ("window", "columnLayout",
// "rowLayout", "menu", "menuItem", "setParent", "showWindow", "deleteUI",
// "scriptJob"). Part of the library OpenMayaUI.
#pragma once

#include <string>

namespace QuorHost
{

// Creates the Qt application (unless the process has one already) and the
// host's main window, and adds the interface commands. The platform is
// Qt's choice (QT_QPA_PLATFORM): "offscreen" runs without a display.
// Returns false when Qt cannot start.
bool startInterface(int& argc, char** argv);
// Deletes every window the host made (and so whatever plug-ins placed in
// them), removes the interface commands and their script jobs. The Qt
// application stays when the process made it; one made by startInterface
// is deleted.
void stopInterface();
bool interfaceRunning();

// Lets Qt handle what is pending (layouts, painting, deferred deletions).
void processInterfaceEvents();
// Writes an image of the most recently shown host window that is still
// visible to a file (its format from the extension). False when no host
// window is visible or the file cannot be written.
bool grabWindow(std::string const& path);
// Runs the Qt event loop while a host window is visible; returns at once
// when none is.
int runInterface();

} // namespace QuorHost
