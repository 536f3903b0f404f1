// Whose the session bus named by a D-Bus address is, and whether our windows may join the
// accessibility bus at start-up.
//
// The accessibility bridge puts every window on the accessibility bus that the session bus
// leads to, where any program on that bus can read the windows and press their buttons. A run
// as root that kept a user's DBUS_SESSION_BUS_ADDRESS (sudo -E) would hand its windows to that
// user's programs, so as root the bridge is only wanted on a bus of root's own. Any thread.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The user id of the program listening at every address of the list (D-Bus form:
// "unix:path=...;unix:abstract=..."), asked of the kernel by connecting (SO_PEERCRED);
// nullopt when an address is of another transport, cannot be reached, or the listeners
// differ.
std::optional<unsigned> SessionBusOwner(const std::string& address);

// Whether the accessibility bridge may start, for a process of effective user euid whose
// session bus address is address (null or empty: there is no session bus, and no accessibility
// bus either). As root: only when the session bus is root's own.
bool AccessibilityBridgeAllowed(const char* address, unsigned euid);

}  // namespace platform
