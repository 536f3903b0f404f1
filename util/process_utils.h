// Processes, elevation and privileges: finding and stopping the product's running programs,
// whether we are an administrator, starting the installed application as the desktop user,
// and restarting the machine.
//
// Free functions without state; any thread (they block while they work). Only
// KillProcessByName, RunAsShellUser (when it refuses) and RestartWindows write to the log.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/desktop_user.h"

namespace util {

// Whether a process runs whose program is named exe_name (ignoring case). With a path filter,
// a process whose program path (as much of it as fits 259 characters) does not contain the
// filter does not count; a process whose path cannot be read does.
bool FindProcessByName(const std::wstring& exe_name, const wchar_t* path_filter = nullptr);

// Stops the first such process. True when there was none or it was stopped; false when the
// process list cannot be read or the process could not be stopped (logged). Callers that must
// stop every instance call again.
bool KillProcessByName(const std::wstring& exe_name, const wchar_t* path_filter = nullptr);

// Administrator = running as root.
bool IsUserAdmin();

// Windows 6.0 or later in the compatibility profile.
bool IsVistaOrLater();

// The desktop user whose identity programs for the user get; nullopt when none can be found.
std::optional<platform::DesktopUser> GetShellUserToken();

// Starts the program for the desktop user and does not wait for it. Not an administrator (or
// before Vista): the shell's "open" with the parameters, true when its result is above 32.
// Administrator: the program runs as the desktop user (root is dropped before it starts),
// with the parameters as its arguments and folder as its working folder; false (logged) when
// no desktop user can be found or it cannot start. The show command is carried, not honoured.
bool RunAsShellUser(const std::wstring& file, const std::vector<std::wstring>& parameters, const std::wstring& folder,
                    int show_command);

// Whether this process may restart the machine (root may).
bool EnableShutdownPrivilege();

// Logs "Do Restart ...", then asks for a restart, whether or not the privilege was there.
void RestartWindows();

}  // namespace util
