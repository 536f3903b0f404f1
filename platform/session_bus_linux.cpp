/*
 * Finds whose a D-Bus session bus is by connecting to each unix socket in the address and asking
 * the kernel for the listener's credentials, then uses that owner to decide on the accessibility
 * bridge. SessionBusOwner splits the list on ';' and hands each entry to ListenerOf, which parses
 * its key=value pairs, undoes escapes through Unescape and HexValue, builds a sockaddr_un and
 * connects. Every entry must name the same uid. AccessibilityBridgeAllowed admits a non-root
 * process with any non-empty address, and root only when that common uid is 0.
 */
#include "platform/session_bus.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string_view>

namespace platform {
namespace {

// Returns -1 for a character that is not a hex digit, which makes Unescape refuse the whole value.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A value of a D-Bus address with its %xx escapes undone; nullopt when an escape is broken.
std::optional<std::string> Unescape(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      out += value[i];
      continue;
    }
    // Two characters must follow the '%': in "ab%2" (size 4) i is 2, and i + 2 = 4 reaches the
    // end.
    if (i + 2 >= value.size()) return std::nullopt;
    const int high = HexValue(value[i + 1]);
    const int low = HexValue(value[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    // "%2d" gives 2 * 16 + 13 = 45.
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// The user id of whoever listens at one "unix:path=" or "unix:abstract=" address.
std::optional<unsigned> ListenerOf(std::string_view entry) {
  if (!entry.starts_with("unix:")) return std::nullopt;
  entry.remove_prefix(5);
  std::optional<std::string> path;
  bool abstract = false;
  while (!entry.empty()) {
    const std::size_t comma = entry.find(',');
    const std::string_view pair = entry.substr(0, comma);
    // The last pair has no comma after it, so entry becomes empty and the loop ends.
    entry = comma == std::string_view::npos ? std::string_view() : entry.substr(comma + 1);
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = pair.substr(0, equals);
    // Other keys, such as guid, are skipped; only the socket's name matters.
    if (key == "path" || key == "abstract") {
      // A second path or abstract key makes the entry ambiguous, so it is refused.
      if (path) return std::nullopt;
      path = Unescape(pair.substr(equals + 1));
      if (!path) return std::nullopt;
      abstract = key == "abstract";
    }
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // An abstract name keeps sun_path[0] as the zero byte left by the {} initialisation, so it needs
  // one byte more. A path needs room for its terminator, hence >= rather than >.
  const std::size_t offset = abstract ? 1 : 0;
  if (!path || path->empty() || path->size() + offset >= sizeof(address.sun_path)) return std::nullopt;
  std::memcpy(address.sun_path + offset, path->data(), path->size());
  // An abstract name is exactly its bytes after the leading zero; a path ends at its terminator.
  const auto length =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path->size() + (abstract ? 0 : 1));
  // With a nonblocking socket, a connect that cannot finish at once fails instead of waiting, and
  // owner stays empty.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return std::nullopt;
  std::optional<unsigned> owner;
  ucred credentials{};
  socklen_t size = sizeof(credentials);
  // The kernel's record of who made the listening socket: nothing the listener can claim.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
      ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0) {
    owner = static_cast<unsigned>(credentials.uid);
  }
  ::close(fd);
  // The socket is closed on every path and is only used to read the peer credentials.
  return owner;
}

}  // namespace

std::optional<unsigned> SessionBusOwner(const std::string& address) {
  std::optional<unsigned> owner;
  std::string_view rest(address);
  while (!rest.empty()) {
    const std::size_t semicolon = rest.find(';');
    const std::string_view entry = rest.substr(0, semicolon);
    rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
    // Empty entries, such as the one after a trailing ';', are skipped. An address made only of
    // them leaves owner empty.
    if (entry.empty()) continue;
    const auto listener = ListenerOf(entry);
    // Any unreachable entry, or two listeners with different uids, gives no owner at all.
    if (!listener || (owner && *owner != *listener)) return std::nullopt;
    owner = listener;
  }
  return owner;
}

bool AccessibilityBridgeAllowed(const char* address, unsigned euid) {
  if (address == nullptr || *address == '\0') return false;
  // Outside root, any session bus is allowed; only root's case depends on the listener.
  if (euid != 0) return true;
  // nullopt never equals 0u, so an owner that cannot be found refuses the bridge.
  return SessionBusOwner(address) == 0u;
}

}  // namespace platform
