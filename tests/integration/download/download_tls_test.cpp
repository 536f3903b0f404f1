// The engine's requests over HTTPS: the authorities it trusts come from SSL_CERT_FILE (or the
// system bundle), loaded once and shared by every connection, and a server signed by anyone
// else is refused.
#include <httplib.h>

#include <chrono>
#include <thread>

#include "download/curl_requests.h"
#include "tests/integration/download/download_harness.h"
#include "tools/maker-services/test_pki.h"

namespace integration {
namespace {

using namespace download;

class DownloadTlsTest : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::WriteFileText(trusted_dir_.path() + "/.keep", "");
    testing_support::WriteFileText(other_dir_.path() + "/.keep", "");
    const auto trusted = maker_services::MakeTestPki(trusted_dir_.path(), "Mirror test CA");
    const auto other = maker_services::MakeTestPki(other_dir_.path(), "Someone else's CA");
    ASSERT_TRUE(trusted && other);
    trusted_ca_ = trusted->ca_cert_file;
    other_ca_ = other->ca_cert_file;
    server_ = std::make_unique<httplib::SSLServer>(trusted->server_cert_file.c_str(), trusted->server_key_file.c_str());
    ASSERT_TRUE(server_->is_valid());
    server_->Get("/flag.php", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("1 over TLS\n", "text/plain");
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_->is_running() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  void TearDown() override {
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
  }

  std::string Flag() { return QueryUrlText("https://127.0.0.1:" + std::to_string(port_) + "/flag.php", 5, nullptr); }

  testing_support::TempDir trusted_dir_;
  testing_support::TempDir other_dir_;
  std::string trusted_ca_;
  std::string other_ca_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
};

TEST_F(DownloadTlsTest, OnlyTheNamedAuthoritiesAreTrustedWhicheverWasLoadedBefore) {
  testing_support::ScopedEnv env;
  struct Case {
    const char* what;
    std::optional<std::string> bundle;
    std::string answer;
  } cases[] = {
      {"the server's authority", trusted_ca_, "1 over TLS\n"},
      {"again, from the shared store", trusted_ca_, "1 over TLS\n"},
      {"another authority", other_ca_, "error"},
      {"a bundle that does not exist", trusted_dir_.path() + "/missing.pem", "error"},
      {"the system bundle", std::nullopt, "error"},
      {"the server's authority once more", trusted_ca_, "1 over TLS\n"},
  };
  for (const auto& c : cases) {
    env.Set("SSL_CERT_FILE", c.bundle);
    EXPECT_EQ(Flag(), c.answer) << c.what;
  }
}

}  // namespace
}  // namespace integration
