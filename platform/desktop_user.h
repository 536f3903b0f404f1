// The desktop user: the person sitting at the graphical session, as whom programs meant for
// that person (the installed application, the web browser) are started when we run as root.
// This is what taking the token of the desktop shell's process does on Windows.
//
// When we are not elevated, the desktop user is simply the user we run as. When we are root,
// it is, in this order: the user who asked for the elevation (PKEXEC_UID, set by pkexec; then
// SUDO_UID, set by sudo), else the owner of the graphical session: the owner of the X display
// socket of our DISPLAY when that is not root, else a user (not root) whose processes run in a
// graphical session (their environment names a DISPLAY or WAYLAND_DISPLAY), preferring our
// DISPLAY. Root is never a desktop user. Reads the environment, the password database and
// /proc on each call; any thread.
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
  std::string how_found;  // for the log: "PKEXEC_UID", "SUDO_UID", "the owner of display :0", ...
  // What a program started for this user changes in our environment: the user's HOME, USER,
  // LOGNAME and SHELL, the variables of the user's graphical session (display, session bus,
  // runtime folder), and no traces of our elevation.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment_changes;
};

// nullopt, with *why_not (optional) saying why, when no desktop user can be found.
std::optional<DesktopUser> FindDesktopUser(std::string* why_not = nullptr);

}  // namespace platform
