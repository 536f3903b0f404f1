#include "tests/integration/telemetry/services_fixture.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "util/trace.h"

namespace telemetry_testing {
namespace {

struct Pkis {
  testing_support::TempDir folder;
  std::optional<maker_services::TestPki> trusted;
  std::optional<maker_services::TestPki> unknown;
  Pkis() {
    std::filesystem::create_directories(folder.path() + "/trusted");
    std::filesystem::create_directories(folder.path() + "/unknown");
    trusted = maker_services::MakeTestPki(folder.path() + "/trusted", "Trusted test CA");
    unknown = maker_services::MakeTestPki(folder.path() + "/unknown", "Unknown test CA");
  }
};

const Pkis& AllPkis() {
  static Pkis pkis;
  return pkis;
}

struct Lines {
  std::mutex lock;
  std::vector<std::string> lines;
  void Add(const char* text) {
    std::lock_guard<std::mutex> guard(lock);
    lines.emplace_back(text);
  }
  std::vector<std::string> Get() {
    std::lock_guard<std::mutex> guard(lock);
    return lines;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(lock);
    lines.clear();
  }
};

Lines g_trace;
Lines g_manager;

void OnTrace(const char* text) { g_trace.Add(text); }

}  // namespace

const maker_services::TestPki& TrustedPki() {
  const auto& pki = AllPkis().trusted;
  if (!pki) throw std::runtime_error("no test certificate authority");
  return *pki;
}

const maker_services::TestPki& UnknownPki() {
  const auto& pki = AllPkis().unknown;
  if (!pki) throw std::runtime_error("no second test certificate authority");
  return *pki;
}

void ServicesTest::SetUp() {
  env_.Set("SSL_CERT_FILE", TrustedPki().ca_cert_file);
  services_ = StartAnotherServer();
  ASSERT_TRUE(services_) << "the maker-services server did not start";
}

void ServicesTest::TearDown() {
  if (services_) services_->Stop();
}

std::unique_ptr<maker_services::MakerServices> ServicesTest::StartAnotherServer() {
  maker_services::MakerServicesOptions options;
  options.cert_file = TrustedPki().server_cert_file;
  options.key_file = TrustedPki().server_key_file;
  auto server = std::make_unique<maker_services::MakerServices>(options);
  if (!server->Start()) return nullptr;
  return server;
}

TraceCapture::TraceCapture() {
  g_trace.Clear();
  util::SetTraceSink(OnTrace);
}

TraceCapture::~TraceCapture() { util::SetTraceSink(nullptr); }

std::vector<std::string> TraceCapture::Lines() const { return g_trace.Get(); }

void CollectManagerLog(const char* format, ...) {
  char buffer[16384];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  g_manager.Add(buffer);
}

std::vector<std::string> ManagerLogLines() { return g_manager.Get(); }
void ClearManagerLog() { g_manager.Clear(); }

}  // namespace telemetry_testing
