// The Qt view as a module of its own: setup loads it at start-up only when a view is wanted, so
// that a run without one never maps a Qt library. The module sits beside setup on the medium.
#pragma once

namespace pg::qtview {

inline constexpr const char* kViewModuleName = "setup_view.so";
inline constexpr const char* kViewEntryName = "PgSetupRunView";

// Runs the system's WinMain (runWinMain) on a thread of its own under the Qt view, with the
// scripted user started on the view's shot hook, and returns WinMain's result once the view is
// gone. The caller then joins the system's threads and finishes the script.
using ViewEntry = int (*)(int argc, char** argv, int (*runWinMain)());

}  // namespace pg::qtview
