// What the stand-in host recorded of its views and progress window.
#pragma once

namespace QuorHost
{

// Refreshes of the 3D view, and of those the forced ones, since the program started.
int viewRefreshCount();
int forcedViewRefreshCount();
// Progress windows started since the program started.
int progressWindowsStarted();

} // namespace QuorHost
