#include "download/curl_requests.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace download {
namespace {

// A listener on loopback whose only slot in the accept queue is taken by a connection nobody
// accepts: the kernel drops every further connection attempt, as a network gone without a word
// does.
class SilentListener {
 public:
  SilentListener() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    ::inet_pton(AF_INET, "127.0.0.61", &address.sin_addr);
    ok_ = listener_ >= 0 && ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
          ::listen(listener_, 0) == 0;
    socklen_t length = sizeof(address);
    ok_ = ok_ && ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    port_ = ntohs(address.sin_port);
    filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ok_ = ok_ && filler_ >= 0 && ::connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  }
  ~SilentListener() {
    if (filler_ >= 0) ::close(filler_);
    if (listener_ >= 0) ::close(listener_);
  }
  bool ok() const { return ok_; }
  std::string Url() const { return "http://127.0.0.61:" + std::to_string(port_) + "/download/d/f.exe"; }

 private:
  int listener_ = -1;
  int filler_ = -1;
  int port_ = 0;
  bool ok_ = false;
};

TEST(CurlRequests, AConnectionThatNeverComesUpEndsAtTheLowSpeedTime) {
  SilentListener silent;
  ASSERT_TRUE(silent.ok());
  EnsureCurlReady();
  CURL* handle = curl_easy_init();
  ASSERT_NE(handle, nullptr);
  const std::string url = silent.Url();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  // libcurl's low-speed limit only watches a connection that is up; the connection gets as
  // long (1 s here), not the total limit (60 s) or libcurl's own 300 s.
  ApplyTransferLimits(handle, 1, 60, "test");
  const auto started = std::chrono::steady_clock::now();
  const CURLcode result = curl_easy_perform(handle);
  const auto waited = std::chrono::steady_clock::now() - started;
  curl_easy_cleanup(handle);
  EXPECT_EQ(result, CURLE_OPERATION_TIMEDOUT);
  // A bound on the wait (the total limit would be 60 s), not a measure of speed.
  EXPECT_LT(waited, std::chrono::seconds(30));
}

}  // namespace
}  // namespace download
