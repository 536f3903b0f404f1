// What the telemetry integration tests share: certificate authorities made once per test
// process, a maker-services server per test trusted through SSL_CERT_FILE, and captures of
// the install log and of the utility trace.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/support/sandbox.h"
#include "tools/maker-services/maker_services.h"
#include "tools/maker-services/test_pki.h"

namespace telemetry_testing {

// The authority that signed the servers' certificates, and one that signed nothing of theirs.
const maker_services::TestPki& TrustedPki();
const maker_services::TestPki& UnknownPki();

// A closed loopback port: what an unreachable service looks like.
inline constexpr char kClosedHost[] = "127.0.0.1:9";

// Starts a server (trusted through SSL_CERT_FILE) for each test and stops it afterwards.
class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Another server with the same certificate.
  std::unique_ptr<maker_services::MakerServices> StartAnotherServer();

  testing_support::ScopedEnv env_;
  std::unique_ptr<maker_services::MakerServices> services_;
};

// Collects the install log's lines while it lives.
using testing_support::LogCapture;

// Collects the utility trace while it lives.
class TraceCapture {
 public:
  TraceCapture();
  ~TraceCapture();
  std::vector<std::string> Lines() const;
};

// A printf-style log callback for managers, collecting into its own list.
void CollectManagerLog(const char* format, ...);
std::vector<std::string> ManagerLogLines();
void ClearManagerLog();

}  // namespace telemetry_testing
