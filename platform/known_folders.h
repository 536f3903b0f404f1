// The folders the system knows by role (Documents, Program Files, ...), after the XDG rules.
//
// Every answer is computed from the environment at the time of the call, so a test or a demo
// moves them all by setting HOME, the XDG variables or QUILLAR_SANDBOX (docs/environment.md).
// Not as root: the user's folders (home, XDG folders, temporary folder) of a root run come
// from root's entry in the password database, never from HOME, XDG_* or TMPDIR, which may be a
// user's kept by sudo -E. (Test builds only: QUILLAR_ROOT_FOLDERS_FROM_ENV=1 lets a test run
// as root keep its sandboxed home.) Thread-safe as long as nobody changes the environment
// concurrently.
#pragma once

#include <optional>
#include <string>

namespace platform {

enum class KnownFolder {
  kHome,            // $HOME, else the password database (as root: always the password database)
  kDocuments,       // XDG documents dir (user-dirs.dirs), default $HOME/Documents
  kDesktop,         // XDG desktop dir, default $HOME/Desktop
  kRoamingAppData,  // $XDG_CONFIG_HOME, default $HOME/.config
  kUserState,       // $XDG_STATE_HOME, default $HOME/.local/state
  kPrograms,        // $XDG_DATA_HOME/applications (the per-user Start menu)
  kCommonPrograms,  // [sandbox]/usr/share/applications (the all-users Start menu)
  kProgramFiles,    // $ProgramW6432, else [sandbox]/opt
  kMachineState,    // [sandbox]/var/lib
  kTemp,            // $TMPDIR, default /tmp
};

// The folder's path without a trailing separator, or nullopt when it cannot be known (no home
// folder at all). The folder may not exist.
std::optional<std::wstring> GetKnownFolder(KnownFolder folder);

}  // namespace platform
