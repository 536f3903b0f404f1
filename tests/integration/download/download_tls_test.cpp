// The engine's requests over HTTPS: the authorities it trusts come from SSL_CERT_FILE and
// SSL_CERT_DIR (or the system's trust store), loaded once and shared by every connection, and a
// server signed by anyone else is refused.
#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>

#include <chrono>
#include <thread>

#include "download/curl_requests.h"
#include "tests/integration/download/download_harness.h"
#include "tests/support/log_capture.h"
#include "tools/maker-services/test_pki.h"

namespace integration {
namespace {

using namespace download;

// Runs an HTTPS server on loopback whose certificate is signed by one freshly made test authority,
// makes a second, unrelated authority beside it, and points the engine's trust settings at one or
// the other through environment variables. SetUp builds both authorities, copies the trusted one
// into a hashed folder, starts the server on a background thread and waits up to ten seconds for
// it to run. TearDown stops the server before joining that thread. Flag fetches the server's one
// page, so each case changes the environment and compares the answer with the page text or with
// "error".
class DownloadTlsTest : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::WriteFileText(trusted_dir_.path() + "/.keep", "");
    testing_support::WriteFileText(other_dir_.path() + "/.keep", "");
    // Two independent authorities: the server's certificate comes only from the trusted one, so
    // trusting only the other must make the connection fail.
    const auto trusted = maker_services::MakeTestPki(trusted_dir_.path(), "Mirror test CA");
    const auto other = maker_services::MakeTestPki(other_dir_.path(), "Someone else's CA");
    ASSERT_TRUE(trusted && other);
    trusted_ca_ = trusted->ca_cert_file;
    other_ca_ = other->ca_cert_file;
    // The hashed folder lies apart from the bundle file, so the SSL_CERT_DIR cases can succeed
    // only through the renamed copy written below.
    trusted_folder_ = trusted_dir_.path() + "/hashed";
    ASSERT_TRUE(WriteHashedFolder(trusted_ca_, trusted_folder_));
    server_ = std::make_unique<httplib::SSLServer>(trusted->server_cert_file.c_str(), trusted->server_key_file.c_str());
    ASSERT_TRUE(server_->is_valid());
    server_->Get("/flag.php", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("1 over TLS\n", "text/plain");
    });
    // Binding to a free port on loopback keeps runs apart; a port of zero or less means the bind
    // failed.
    port_ = server_->bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    // listen_after_bind blocks until stop is called, so it needs a thread of its own.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Polls every millisecond for at most ten seconds; if the server never reports running, the
    // loop still ends and the cases fail rather than hang.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_->is_running() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  void TearDown() override {
    // stop must come first: it is what makes listen_after_bind return, and without it the join
    // below would wait forever.
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
  }

  // The authority as OpenSSL's hashed folder holds it: named by its subject's hash.
  static bool WriteHashedFolder(const std::string& ca_file, const std::string& folder) {
    // Only the first PEM certificate of the file is read; an unreadable file or one without a
    // certificate gives false.
    std::FILE* in = std::fopen(ca_file.c_str(), "r");
    if (in == nullptr) return false;
    X509* ca = PEM_read_X509(in, nullptr, nullptr, nullptr);
    std::fclose(in);
    if (ca == nullptr) return false;
    char name[32];
    // The subject hash as eight lowercase hex digits plus ".0", e.g. a hash of 0x1a2b3c4d gives
    // "1a2b3c4d.0"; 32 bytes hold that with room to spare.
    std::snprintf(name, sizeof(name), "%08lx.0", X509_subject_name_hash(ca));
    X509_free(ca);
    // The folder gets the whole text of the bundle file, not a re-encoded certificate.
    testing_support::WriteFileText(folder + "/" + name, testing_support::ReadFileText(ca_file));
    return true;
  }

  // The URL is built from port_, so this is meaningful only after SetUp has bound the server.
  std::string Flag() { return QueryUrlText("https://127.0.0.1:" + std::to_string(port_) + "/flag.php", 5, nullptr); }

  testing_support::TempDir trusted_dir_;
  testing_support::TempDir other_dir_;
  std::string trusted_ca_;
  std::string other_ca_;
  std::string trusted_folder_;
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
  // The cases run in order in one process: the second reuses the store the first loaded, and the
  // last returns to the trusted bundle after failures, so a store loaded earlier must never
  // outlive a change of SSL_CERT_FILE.
  for (const auto& c : cases) {
    env.Set("SSL_CERT_FILE", c.bundle);
    EXPECT_EQ(Flag(), c.answer) << c.what;
  }
}

TEST_F(DownloadTlsTest, AFolderOfAuthoritiesIsTrustedAndANamedPlaceThatIsMissingIsNeverPassedOver) {
  testing_support::ScopedEnv env;
  const std::string missing = trusted_dir_.path() + "/missing";
  struct Case {
    const char* what;
    std::optional<std::string> file;
    std::optional<std::string> dir;
    std::string answer;
    std::string logged;  // the install log's line about the store
  } cases[] = {
      {"the server's authority in a hashed folder", std::nullopt, trusted_folder_, "1 over TLS\n",
       "HTTPS trust store: SSL_CERT_DIR " + trusted_folder_},
      {"another authority's bundle beside that folder", other_ca_, trusted_folder_, "1 over TLS\n",
       "HTTPS trust store: SSL_CERT_FILE " + other_ca_ + ", SSL_CERT_DIR " + trusted_folder_},
      {"a missing folder beside the right bundle", trusted_ca_, missing, "error",
       "HTTPS trust store: none: SSL_CERT_DIR names " + missing},
      {"a missing bundle beside the right folder", missing, trusted_folder_, "error",
       "HTTPS trust store: none: SSL_CERT_FILE names " + missing},
  };
  for (const auto& c : cases) {
    // A capture per case, so the counts below see only the lines logged during that case.
    testing_support::LogCapture log;
    env.Set("SSL_CERT_FILE", c.file);
    // Both variables are set in every case, so no value carries over from the case before.
    env.Set("SSL_CERT_DIR", c.dir);
    EXPECT_EQ(Flag(), c.answer) << c.what;
    // Exactly one line describes the store: both sources when both exist, and "none" naming the
    // missing path when either is missing, even if the other would have trusted the server.
    EXPECT_EQ(log.CountContaining(c.logged), 1u) << c.what;
    // Said once, not for every connection.
    EXPECT_EQ(Flag(), c.answer) << c.what;
    // After a second request the count is still one, so the store was built once for this setting
    // and shared by both connections.
    EXPECT_EQ(log.CountContaining("HTTPS trust store:"), 1u) << c.what;
  }
}

}  // namespace
}  // namespace integration
