// ICMP echo ("ping") of an IPv4 host: the mirror check's reachability test.
//
// The Linux implementation sends one 44-byte echo request through a raw ICMP socket when the
// process may open one, else through an unprivileged ICMP datagram socket (Linux "ping
// sockets", allowed by net.ipv4.ping_group_range); when neither can be opened the echo fails
// and reports the socket error so the caller can log it. Names are resolved to their first
// IPv4 address. Echo may be called from any thread; each call uses a socket of its own.
//
// Tests replace the pinger with a fake through this interface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

struct EchoResult {
  bool ok = false;                  // a matching echo reply arrived in time
  std::uint32_t round_trip_ms = 0;  // measured with the send time the reply carried back
  int socket_error = 0;             // errno when no ICMP socket could be opened, else 0
};

class IcmpPinger {
 public:
  virtual ~IcmpPinger() = default;

  // One echo request to host (a dotted IPv4 address or a name), waiting at most timeout_ms for
  // the reply. The host must not carry a port.
  virtual EchoResult Echo(const std::string& host, std::uint32_t timeout_ms) = 0;
};

// The operating system's pinger.
std::shared_ptr<IcmpPinger> CreateIcmpPinger();

}  // namespace platform
