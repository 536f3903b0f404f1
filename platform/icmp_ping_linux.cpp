/*
 * Sends one ICMP echo request to an IPv4 host and waits, in slices, for the matching reply. It
 * tries a raw socket first and falls back to an ICMP datagram socket. The request carries an
 * identifier, a process-wide sequence number and the send tick, and the reply echoes all three
 * back. Replies are matched by type and sequence; the identifier is also checked, but only on the
 * raw socket, because there the kernel leaves it alone. The round trip is the current tick minus
 * the tick the reply carried back.
 */
#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

#include "platform/clock.h"
#include "platform/icmp_ping.h"

namespace platform {
namespace {

// An 8-byte ICMP header followed by 36 payload bytes, the first 4 of which hold the send tick.
constexpr std::size_t kMessageSize = 44;
constexpr std::uint8_t kEchoRequest = 8;
constexpr std::uint8_t kEchoReply = 0;
// Poll waits at most this long at a time, so the deadline is checked again at least every 100 ms.
constexpr int kSliceMs = 100;

// Sequence numbers are process-wide so concurrent echoes never answer for each other.
std::atomic<std::uint16_t> g_sequence{0};

// RFC 1071 Internet checksum.
std::uint16_t Checksum(const std::uint8_t* data, std::size_t size) {
  // Sums big-endian 16-bit words, padding an odd last byte with a zero low byte, then folds the
  // carries back in. For example, 0x1FFFE folds to 0xFFFF, whose complement is 0.
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < size; i += 2) sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
  if (size % 2 != 0) sum += static_cast<std::uint32_t>(data[size - 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

// A dotted address is taken as it stands. Otherwise the first IPv4 result of a name lookup is
// used, and a failed lookup makes Echo return not ok with no socket error.
bool ResolveIpv4(const std::string& host, in_addr& out) {
  if (inet_pton(AF_INET, host.c_str(), &out) == 1) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  out = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

// Owns one descriptor and closes it when Echo returns on any path.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

class LinuxIcmpPinger : public IcmpPinger {
 public:
  EchoResult Echo(const std::string& host, std::uint32_t timeout_ms) override {
    EchoResult result;
    in_addr address{};
    if (host.empty() || !ResolveIpv4(host, address)) return result;

    // A raw socket sees whole IP packets, including every other process's ICMP traffic; a
    // datagram socket sees only the ICMP messages of its own echo identifier, without the IP
    // header, and the kernel chooses that identifier.
    bool raw = true;
    int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
      raw = false;
      fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    }
    if (fd < 0) {
      result.socket_error = errno;
      return result;
    }
    Socket sock(fd);

    // Only compared on the raw socket; a datagram socket's kernel puts its own identifier in the
    // request.
    const std::uint16_t identifier = static_cast<std::uint16_t>(getpid() & 0xFFFF);
    // Wraps from 65535 to 0; an echo still matches because the reply's sequence is compared
    // exactly.
    const std::uint16_t sequence = ++g_sequence;
    std::array<std::uint8_t, kMessageSize> message{};
    message[0] = kEchoRequest;
    message[4] = static_cast<std::uint8_t>(identifier >> 8);
    message[5] = static_cast<std::uint8_t>(identifier);
    message[6] = static_cast<std::uint8_t>(sequence >> 8);
    message[7] = static_cast<std::uint8_t>(sequence);
    const std::uint32_t sent_at = GetTickCount();
    std::memcpy(&message[8], &sent_at, sizeof(sent_at));
    // Computed while bytes 2 and 3 are still zero, then stored big-endian in that field.
    const std::uint16_t checksum = Checksum(message.data(), message.size());
    message[2] = static_cast<std::uint8_t>(checksum >> 8);
    message[3] = static_cast<std::uint8_t>(checksum);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = address;
    if (sendto(sock.fd(), message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)) < 0) {
      return result;
    }

    std::array<std::uint8_t, 1500> buffer{};
    // Unsigned tick differences stay correct across a tick-counter wrap. With timeout_ms 0 the
    // loop never runs and the result is not ok.
    while (GetTickCount() - sent_at < timeout_ms) {
      pollfd waiting{sock.fd(), POLLIN, 0};
      const std::uint32_t left = timeout_ms - (GetTickCount() - sent_at);
      // A timeout or an error on poll only repeats the loop until the deadline passes.
      if (poll(&waiting, 1, static_cast<int>(left < kSliceMs ? left : kSliceMs)) <= 0) continue;
      const ssize_t received = recv(sock.fd(), buffer.data(), buffer.size(), 0);
      if (received <= 0) continue;
      std::size_t offset = 0;
      // The raw socket delivers the IP header first; its length is the low nibble times 4, so 0x45
      // gives 20 bytes.
      if (raw) offset = static_cast<std::size_t>(buffer[0] & 0x0F) * 4;
      // The reply must hold at least the 8-byte header plus the 4-byte echoed tick.
      if (static_cast<std::size_t>(received) < offset + 12) continue;
      const std::uint8_t* reply = buffer.data() + offset;
      const std::uint16_t reply_identifier = static_cast<std::uint16_t>(reply[4] << 8 | reply[5]);
      const std::uint16_t reply_sequence = static_cast<std::uint16_t>(reply[6] << 8 | reply[7]);
      // On a raw socket this also rejects other ICMP traffic, including echo requests such as the
      // loopback copy of this one, whose type is 8.
      if (reply[0] != kEchoReply || reply_sequence != sequence) continue;
      if (raw && reply_identifier != identifier) continue;
      std::uint32_t echoed_time = 0;
      std::memcpy(&echoed_time, reply + 8, sizeof(echoed_time));
      result.ok = true;
      result.round_trip_ms = GetTickCount() - echoed_time;
      return result;
    }
    return result;
  }
};

}  // namespace

std::shared_ptr<IcmpPinger> CreateIcmpPinger() { return std::make_shared<LinuxIcmpPinger>(); }

}  // namespace platform
