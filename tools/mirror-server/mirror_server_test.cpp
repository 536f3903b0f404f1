/*
 * Checks MirrorServer from the outside with libcurl against real loopback listeners. The fixture
 * writes a 300000-byte file to pkg/file.bin under a temporary root and serves it. Each test adds
 * listeners, switches faults with SetFaults or ListenerOptions, and compares status codes, bodies,
 * Content-Length, recorded requests and byte counts with the known content. Fetch uses a fresh
 * curl handle per request. The two tests that need control over a single connection (the stall and
 * the round trips) drive a handle themselves.
 */
#include "tools/mirror-server/mirror_server.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>

#include "tests/support/sandbox.h"
#include "tools/maker-services/test_pki.h"

namespace tools {
namespace {

struct Answer {
  CURLcode result = CURLE_OK;
  long status = 0;
  std::string body;
  // CURLINFO_CONTENT_LENGTH_DOWNLOAD_T gives -1 when the answer had no Content-Length; the
  // reported_length = -1 fault is checked through this.
  curl_off_t length = -1;  // Content-Length, -1 when absent
};

// Returning the full size tells curl every byte was taken; returning less would make curl abort
// the transfer.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Each call creates and frees its own handle, so every Fetch opens a new connection and pays any
// handshake delay. With a ca, only that file is trusted, because CAPATH is cleared. A range like
// "1000-1999" goes out as the header "bytes=1000-1999", and head turns the request into a HEAD.
Answer Fetch(const std::string& url, const std::string& range = "", bool head = false, const std::string& ca = "") {
  Answer answer;
  CURL* handle = curl_easy_init();
  if (!ca.empty()) {
    curl_easy_setopt(handle, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer.body);
  // Keeps curl from using signals for its timeouts, which matters when Fetch runs on several
  // threads, as in the shared-rate test.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, 10L);
  if (!range.empty()) curl_easy_setopt(handle, CURLOPT_RANGE, range.c_str());
  if (head) curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
  answer.result = curl_easy_perform(handle);
  // Read even after a failed transfer: status stays 0 when no answer arrived at all.
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
  curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &answer.length);
  curl_easy_cleanup(handle);
  return answer;
}

class MirrorServerTest : public testing::Test {
 protected:
  void SetUp() override {
    content_.resize(300000);
    // A pattern whose neighbouring bytes differ, so a shifted, repeated or missing byte shows up
    // in any comparison of a slice.
    for (std::size_t i = 0; i < content_.size(); ++i) content_[i] = static_cast<char>((i * 7919) >> 3);
    testing_support::WriteFileText(dir_.path() + "/pkg/file.bin", content_);
  }

  std::string Url(std::size_t listener) const { return server_.FileUrl(listener, "pkg/file.bin"); }

  testing_support::TempDir dir_;
  std::string content_;
  // Declared after dir_, so it is built with the folder's path and destroyed first, ending the
  // listeners before the temporary folder goes away.
  MirrorServer server_{dir_.path()};
};

TEST_F(MirrorServerTest, ServesRangesWholeFilesLengthsAndTheCapacityAnswer) {
  const std::size_t mirror = server_.AddListener({.address = "127.0.0.7"});
  EXPECT_NE(server_.Port(mirror), 0);
  EXPECT_EQ(server_.Origin(mirror).rfind("http://127.0.0.7:", 0), 0u);

  // Range ends are inclusive: "1000-1999" is 1000 bytes starting at offset 1000.
  const Answer range = Fetch(Url(mirror), "1000-1999");
  EXPECT_EQ(range.status, 206);
  EXPECT_EQ(range.body, content_.substr(1000, 1000));

  // The last byte of the 300000-byte file, the edge of a range at the file's end.
  const Answer one_byte = Fetch(Url(mirror), "299999-299999");
  EXPECT_EQ(one_byte.status, 206);
  EXPECT_EQ(one_byte.body, content_.substr(299999));

  const Answer whole = Fetch(Url(mirror));
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, content_);

  const Answer head = Fetch(Url(mirror), "", true);
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.length, 300000);
  EXPECT_TRUE(head.body.empty());

  EXPECT_EQ(Fetch(server_.Origin(mirror) + "/flag.php").body, "1\n");
  server_.SetFlagAnswer(mirror, "0 full");
  EXPECT_EQ(Fetch(server_.Origin(mirror) + "/flag.php").body, "0 full");

  // Each of these must come back 404, whether it reaches ServeFile's name checks or matches no
  // route at all.
  for (const char* path : {"/download/pkg/missing.bin", "/download/../pkg/file.bin", "/download/pkg/..", "/other"}) {
    EXPECT_EQ(Fetch(server_.Origin(mirror) + path).status, 404) << path;
  }

  const auto requests = server_.Requests(mirror);
  // The first four records, in order, are the range, the one-byte range, the whole file and the
  // HEAD; /flag.php and the 404 paths are recorded after them.
  ASSERT_GE(requests.size(), 4u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/download/pkg/file.bin");
  EXPECT_EQ(requests[0].range, "bytes=1000-1999");
  EXPECT_EQ(requests[3].method, "HEAD");
}

TEST_F(MirrorServerTest, ListenersWithACertificateServeHttpsForEachOfTheirAddresses) {
  testing_support::TempDir pki_dir;
  testing_support::TempDir other_dir;
  // One certificate names both addresses, so both listeners can share it.
  const auto pki = maker_services::MakeTestPki(pki_dir.path(), "Mirror test CA", {"127.0.0.7", "127.0.0.8"});
  const auto other = maker_services::MakeTestPki(other_dir.path(), "Someone else's CA");
  ASSERT_TRUE(pki && other);
  std::vector<std::size_t> mirrors;
  for (const char* address : {"127.0.0.7", "127.0.0.8"}) {
    mirrors.push_back(server_.AddListener(
        {.address = address, .tls_cert_file = pki->server_cert_file, .tls_key_file = pki->server_key_file}));
  }
  for (const std::size_t mirror : mirrors) {
    EXPECT_EQ(server_.Origin(mirror).rfind("https://127.0.0.", 0), 0u) << server_.Origin(mirror);
    const Answer range = Fetch(Url(mirror), "1000-1999", false, pki->ca_cert_file);
    EXPECT_EQ(range.result, CURLE_OK) << curl_easy_strerror(range.result);
    EXPECT_EQ(range.status, 206);
    EXPECT_EQ(range.body, content_.substr(1000, 1000));
    const Answer head = Fetch(Url(mirror), "", true, pki->ca_cert_file);
    EXPECT_EQ(head.length, 300000);
    EXPECT_EQ(Fetch(server_.Origin(mirror) + "/flag.php", "", false, pki->ca_cert_file).body, "1\n");
    // Signed by an authority the client does not trust: refused.
    EXPECT_EQ(Fetch(Url(mirror), "", false, other->ca_cert_file).result, CURLE_PEER_FAILED_VERIFICATION);
  }
  // The certificate names the addresses it was made for, not any other.
  const std::size_t unnamed = server_.AddListener(
      {.address = "127.0.0.9", .tls_cert_file = pki->server_cert_file, .tls_key_file = pki->server_key_file});
  EXPECT_EQ(Fetch(Url(unnamed), "", false, pki->ca_cert_file).result, CURLE_PEER_FAILED_VERIFICATION);
  // A plain listener beside them stays plain.
  EXPECT_EQ(server_.Origin(server_.AddListener({.address = "127.0.0.7"})).rfind("http://", 0), 0u);
  // A key that does not belong to the certificate is refused when the listener starts.
  EXPECT_THROW(server_.AddListener({.address = "127.0.0.7", .tls_cert_file = pki->server_cert_file,
                                    .tls_key_file = other->server_key_file}),
               std::runtime_error);
}

TEST(TestPki, OnlyPlainAddressesAreNamed) {
  testing_support::TempDir dir;
  // Per these cases, plain IPv4 loopback addresses are accepted, while an empty name, a list with
  // an extra name, a host name and an IPv6 address are each refused.
  EXPECT_TRUE(maker_services::MakeTestPki(dir.path(), "CA", {"127.0.0.21", "127.0.0.9"}));
  for (const char* address : {"", "127.0.0.1,DNS:example.org", "localhost", "::1"}) {
    EXPECT_FALSE(maker_services::MakeTestPki(dir.path(), "CA", {address})) << address;
  }
}

TEST_F(MirrorServerTest, FaultsChangeTheAnswers) {
  const std::size_t mirror = server_.AddListener();

  // Offsets 1500 to 1509 lie inside the range 1000-1999, so body indices 500 to 509 must arrive
  // inverted and every other byte unchanged.
  server_.SetFaults(mirror, {.corrupt = std::make_pair(1500ull, 1509ull)});
  const Answer corrupted = Fetch(Url(mirror), "1000-1999");
  ASSERT_EQ(corrupted.body.size(), 1000u);
  for (std::size_t i = 0; i < 1000; ++i) {
    const char expected = i >= 500 && i < 510 ? static_cast<char>(~content_[1000 + i]) : content_[1000 + i];
    ASSERT_EQ(corrupted.body[i], expected) << i;
  }

  server_.SetFaults(mirror, {.ignore_range = true});
  const Answer ignored = Fetch(Url(mirror), "1000-1999");
  EXPECT_EQ(ignored.status, 200);
  EXPECT_EQ(ignored.body, content_);

  server_.SetFaults(mirror, {.drop_after = 4096});
  // The answer promises 100000 bytes, but the connection closes after 4096 of them, which curl
  // reports as a partial file.
  const Answer dropped = Fetch(Url(mirror), "0-99999");
  EXPECT_EQ(dropped.result, CURLE_PARTIAL_FILE);
  EXPECT_EQ(dropped.body, content_.substr(0, 4096));

  server_.SetFaults(mirror, {.reported_length = 12345});
  EXPECT_EQ(Fetch(Url(mirror), "", true).length, 12345);
  server_.SetFaults(mirror, {.reported_length = -1});
  EXPECT_EQ(Fetch(Url(mirror), "", true).length, -1);

  for (int status : {404, 500}) {
    server_.SetFaults(mirror, {.status = status});
    EXPECT_EQ(Fetch(Url(mirror), "0-99").status, status);
    EXPECT_EQ(Fetch(Url(mirror), "", true).status, status);
    // With status_spares_head, GET still fails while HEAD reports the file's real 300000 bytes.
    server_.SetFaults(mirror, {.status = status, .status_spares_head = true});
    EXPECT_EQ(Fetch(Url(mirror), "0-99").status, status);
    EXPECT_EQ(Fetch(Url(mirror), "", true).length, 300000);
  }

  server_.SetFaults(mirror, {.refuse_connections = true});
  EXPECT_EQ(Fetch(Url(mirror)).result, CURLE_COULDNT_CONNECT);
  // Clearing the faults restarts the listener, so a range request succeeds again right away.
  server_.SetFaults(mirror, {});
  EXPECT_EQ(Fetch(Url(mirror), "0-9").body, content_.substr(0, 10));
}

TEST_F(MirrorServerTest, ARefusingListenerStillHasAPortAndComesBackOnIt) {
  const std::size_t mirror = server_.AddListener({.faults = {.refuse_connections = true}});
  const int port = server_.Port(mirror);
  EXPECT_NE(port, 0);
  EXPECT_EQ(Fetch(Url(mirror)).result, CURLE_COULDNT_CONNECT);
  server_.SetFaults(mirror, {});
  // StopListening keeps the port number, and StartListening binds that same number again.
  EXPECT_EQ(server_.Port(mirror), port);
  EXPECT_EQ(Fetch(Url(mirror), "0-9").status, 206);
}

TEST_F(MirrorServerTest, AStallingAnswerHoldsItsBytesUntilTheServerStops) {
  const std::size_t mirror = server_.AddListener({.faults = {.stall_after = 2048}});
  CURL* handle = curl_easy_init();
  std::string body;
  curl_easy_setopt(handle, CURLOPT_URL, Url(mirror).c_str());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  // The client gives up on the silent server; the server's handler keeps waiting until Stop.
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, 1000L);
  EXPECT_EQ(curl_easy_perform(handle), CURLE_OPERATION_TIMEDOUT);
  curl_easy_cleanup(handle);
  // Exactly the 2048 bytes before the stall arrive: the chunk size is cut to end at that offset.
  EXPECT_EQ(body, content_.substr(0, 2048));
  server_.Stop();  // must not hang on the stalled answer
}

TEST_F(MirrorServerTest, ThrottledAnswersArriveWhole) {
  const std::size_t mirror = server_.AddListener({.faults = {.rate = 2000000}});
  // 200000 bytes at 2000000 bytes per second take about 0.1 s, paced in chunks of at most 100000
  // bytes (rate / 20).
  EXPECT_EQ(Fetch(Url(mirror), "0-199999").body, content_.substr(0, 200000));
  EXPECT_EQ(server_.BytesSent(mirror), 200000u);
}

TEST_F(MirrorServerTest, AListenerSharingOneRateAmongItsAnswersSendsEveryByteOnce) {
  // A paced listener still answers each concurrent range with exactly its bytes.
  const std::size_t mirror = server_.AddListener({.address = "127.0.0.7", .faults = {.total_rate = 3000000}});
  auto first = std::async(std::launch::async, [&] { return Fetch(Url(mirror), "0-149999"); });
  auto second = std::async(std::launch::async, [&] { return Fetch(Url(mirror), "150000-299999"); });
  const Answer a = first.get();
  const Answer b = second.get();
  EXPECT_EQ(a.status, 206);
  EXPECT_EQ(b.status, 206);
  EXPECT_EQ(a.body + b.body, content_);
  // Two concurrent ranges share 3000000 bytes per second. Their bodies must join into the whole
  // file, and BytesSent must equal its size, so no chunk is counted or sent twice.
  EXPECT_EQ(server_.BytesSent(mirror), content_.size());
}

// A mirror far away: each answer waits a round trip, the first on a connection the handshakes'
// round trips as well; the request log names each answer. (Only lower bounds on the waits: the
// machine may add any delay of its own.)
TEST_F(MirrorServerTest, AMirrorFarAwayAnswersAfterItsRoundTrips) {
  const std::string log_path = dir_.path() + "/requests.log";
  // Set before AddListener, because the listener takes the log when it is created.
  server_.LogRequestsTo(log_path);
  const std::size_t mirror =
      server_.AddListener({.faults = {.round_trip_ms = 60, .handshake_round_trips = 2}});
  CURL* handle = curl_easy_init();
  std::string body;
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, 10L);
  const std::string flag = server_.Origin(mirror) + "/flag.php";
  curl_easy_setopt(handle, CURLOPT_URL, flag.c_str());
  double waited[2] = {};
  for (double& seconds : waited) {
    // The same handle: the second request goes over the first one's connection.
    ASSERT_EQ(curl_easy_perform(handle), CURLE_OK);
    // Time to the first byte of the answer, in seconds, which includes the server's round-trip
    // waits.
    curl_easy_getinfo(handle, CURLINFO_STARTTRANSFER_TIME, &seconds);
  }
  long connections = 0;
  curl_easy_getinfo(handle, CURLINFO_NUM_CONNECTS, &connections);
  curl_easy_cleanup(handle);
  EXPECT_EQ(body, "1\n1\n");
  // NUM_CONNECTS counts only the connections the last transfer opened, so 0 shows the second
  // request reused the first one's connection.
  EXPECT_EQ(connections, 0);  // the second request made no new connection
  // A new connection waits 1 + 2 round trips of 60 ms each, so at least 0.18 s.
  EXPECT_GE(waited[0], 0.18);  // 1 + 2 round trips
  EXPECT_GE(waited[1], 0.06);
  // A new Fetch handle opens a new connection, so this request also waits for its handshakes.
  EXPECT_EQ(Fetch(Url(mirror), "0-9").body, content_.substr(0, 10));

  std::string log = testing_support::ReadFileText(log_path);
  EXPECT_NE(log.find(" 0 GET /flag.php\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" 0 GET /download/pkg/file.bin\n"), std::string::npos) << log;
  // Three lines: two for /flag.php and one for the download.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
}

}  // namespace
}  // namespace tools
