// The desktop user: the person sitting at the graphical session, as whom programs meant for
// that person (the installed application, the web browser) are started when we run as root.
// This is what taking the token of the desktop shell's process does on Windows.
//
// When we are not elevated, the desktop user is simply the user we run as. When we are root,
// it comes only from what no third user can forge, in this order: the user who asked for the
// elevation (PKEXEC_UID, set by pkexec; then SUDO_UID, set by sudo), then the user of the
// active graphical session as the login manager (logind, through loginctl) reports it,
// preferring the session of our DISPLAY. Root itself is the desktop user only in root's own
// graphical session: logind says root's session is the active one, or the X socket of our
// DISPLAY belongs to root inside the root-owned, sticky socket folder (where no other user can
// create or replace a root-owned socket). Socket files of other users and processes that merely
// name a display never count: any local user can make those.
//
// QUILLAR_X11_SOCKET_DIR (test builds only) moves the socket folder from /tmp/.X11-unix; loginctl
// is found as platform/system_programs.h says. Reads the environment, the password database,
// logind and /proc on each call; any thread.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/child_process.h"

namespace platform {

struct DesktopUser {
  UserIdentity identity;
  std::string home;
  std::string how_found;  // for the log: "PKEXEC_UID", "SUDO_UID", "the active session 2 (logind)", ...
  // As root: the whole environment of a program started for this user (ChildProcess with
  // run_as gives the child exactly these): HOME, USER, LOGNAME and SHELL from the password
  // database, a standard PATH, LANG, and the variables of the user's graphical session
  // (DISPLAY, WAYLAND_DISPLAY, XAUTHORITY, XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS, ...).
  // Nothing else of ours. Empty when we are not elevated (the program simply inherits ours).
  std::vector<std::pair<std::string, std::optional<std::string>>> environment_changes;
};

// nullopt, with *why_not (optional) saying why, when no desktop user can be found.
std::optional<DesktopUser> FindDesktopUser(std::string* why_not = nullptr);

}  // namespace platform
