// The setup program's start-up sequence: opens the install log, logs the setup's version and
// the system mode, prepares the process-wide services, creates the one setup window object and
// runs the setup window; when it ends, the process ends. Runs on the main thread before any
// other thread exists.
#pragma once

#include "platform/gui_types.h"

namespace setup {

// The version of the setup program itself (not of the product it installs).
inline constexpr char kSetupVersion[] = "1.0.7.2";

// The entry sequence; returns the process exit code (always 0). The command line is not read.
int RunSetup();

class SetupDlg;
class SetupDlgHolder;

// The holder of the one setup window object (empty until the entry sequence creates it).
SetupDlgHolder& SetupWindowHolder();

// The setup window's dialog procedure: keeps the window shadow in step with the window (shown
// with it, or the window hidden when the launch options say so), then hands the message to
// the setup window object; 0 while there is none.
platform::LRESULT SetupDialogProc(platform::HWND window, platform::UINT message, platform::WPARAM wparam,
                                  platform::LPARAM lparam);

// The setup window object once the window has ended (null before): it lives until the process
// exits, for the threads that still use it.
SetupDlg* SetupWindowObject();

// True when the debug settings file sets "setup_test_mode" to 1; a true answer is remembered,
// a false one is asked again next time.
bool IsTestMode();

// Opens the download diagnostics window when the debug settings ask for it; always 1.
int ShowInfoViewIfAsked();
// Closes the diagnostics window when it is open; always 1.
int CloseInfoView();

}  // namespace setup
