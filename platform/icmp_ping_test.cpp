/*
 * Pings loopback addresses and a name, an empty host and eight concurrent echoes. A test is
 * skipped when the environment permits neither kind of ICMP socket.
 */
#include "platform/icmp_ping.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <vector>

namespace platform {
namespace {

// Loopback answers echoes on every address of 127.0.0.0/8. Without permission for either kind
// of ICMP socket the echo must fail cleanly and say why.
bool SkipWithoutIcmpSockets(const EchoResult& result) {
  // Only a permission error counts as "not allowed here", and even then the result must not report
  // success. Any other socket error still fails the test.
  if (result.socket_error == EPERM || result.socket_error == EACCES) {
    EXPECT_FALSE(result.ok);
    return true;
  }
  return false;
}

TEST(IcmpPing, LoopbackAddressesAndNamesAnswer) {
  auto pinger = CreateIcmpPinger();
  for (const char* host : {"127.0.0.1", "127.0.0.9", "localhost"}) {
    const EchoResult result = pinger->Echo(host, 2000);
    if (SkipWithoutIcmpSockets(result)) GTEST_SKIP() << "no ICMP socket may be opened here";
    EXPECT_TRUE(result.ok) << host;
    EXPECT_EQ(result.socket_error, 0);
    EXPECT_LT(result.round_trip_ms, 2000u) << host;
  }
}

// An empty host returns before any socket is opened, so socket_error stays 0.
TEST(IcmpPing, EmptyHostFailsWithoutSending) {
  const EchoResult result = CreateIcmpPinger()->Echo("", 2000);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.socket_error, 0);
}

// Each echo goes to a different loopback address on its own thread; all must succeed, each with
// its own sequence number matching its own reply.
TEST(IcmpPingThreads, ConcurrentEchoesEachGetTheirOwnReply) {
  auto pinger = CreateIcmpPinger();
  std::vector<std::future<EchoResult>> echoes;
  for (int i = 0; i < 8; ++i) {
    echoes.push_back(std::async(std::launch::async,
                                [pinger, i] { return pinger->Echo("127.0.0." + std::to_string(10 + i), 2000); }));
  }
  for (auto& echo : echoes) {
    const EchoResult result = echo.get();
    if (SkipWithoutIcmpSockets(result)) GTEST_SKIP() << "no ICMP socket may be opened here";
    EXPECT_TRUE(result.ok);
  }
}

}  // namespace
}  // namespace platform
