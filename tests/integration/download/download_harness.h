// What the download engine's integration tests share: a served file with its descriptor,
// mirrors on loopback, a fake pinger, a recorder of the downloader's callbacks and a capture
// of the install log.
//
// DownloadTest is the fixture: its mirrors serve one deterministic file, its downloader has
// the short test timings, and its tear-down deletes the downloader, checks that every thread
// has ended and that a download reported as verified has exactly the descriptor's bytes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "download/downloader_handle.h"
#include "platform/icmp_ping.h"
#include "tests/support/log_capture.h"
#include "tests/support/sandbox.h"
#include "tools/mirror-server/mirror_server.h"

namespace integration {

using testing_support::LogCapture;

// Answers echoes from a table: a host not listed answers at once, -1 never answers.
class FakePinger : public platform::IcmpPinger {
 public:
  void Set(const std::string& host, std::int32_t round_trip_ms);
  // Called on every echo before it is answered (from the downloader's thread).
  void OnEcho(std::function<void(const std::string& host)> hook);
  std::vector<std::string> Hosts() const;  // every host asked, in order
  platform::EchoResult Echo(const std::string& host, std::uint32_t timeout_ms) override;

 private:
  mutable std::mutex lock_;
  std::map<std::string, std::int32_t> times_;
  std::vector<std::string> asked_;
  std::function<void(const std::string&)> hook_;
};

struct CallbackCall {
  std::int32_t code;
  std::int32_t a;
  std::intptr_t b;
};

// Collects the callbacks of one downloader from any thread.
class CallbackRecorder {
 public:
  download::DownloaderCallback Callback();
  // Waits at most timeout for callback 4 or 5; its code, or 0 when none came.
  std::int32_t WaitForOutcome(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Every callback 4 and 5, in order.
  std::vector<CallbackCall> Outcomes() const;
  std::size_t Count(std::int32_t code) const;
  // Every callback so far, of any code.
  std::size_t Total() const;
  // Waits at most timeout until there were at least count callbacks of the code.
  bool WaitForCount(std::int32_t code, std::size_t count, std::chrono::milliseconds timeout);
  // Forgets every callback (between two downloaders).
  void Clear();

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<CallbackCall> calls_;
};

// A deterministic file and the digests a descriptor carries for it.
struct ServedFile {
  std::string relative;  // "<dir>/<name>" below the mirrors' root
  std::string content;
  std::string digest;
  std::vector<std::string> pieces;
};

ServedFile MakeServedFile(const std::string& root, std::size_t size, unsigned seed = 1);

struct DescriptorSpec {
  std::vector<std::string> urls;
  std::int64_t size = 0;
  std::string digest;
  std::vector<std::string> pieces;
  std::string version = "1";
};

std::string DescriptorText(const DescriptorSpec& spec);

// The system's timings shortened so a download against loopback mirrors takes moments.
download::DownloaderSettings FastSettings(std::shared_ptr<platform::IcmpPinger> pinger);

class DownloadTest : public testing::Test {
 protected:
  DownloadTest();
  void TearDown() override;

  // Serves a file of this size from now on (the default is 4 MiB + 1000 bytes).
  void Serve(std::size_t size, unsigned seed = 1);
  // Stops every mirror and starts over without any.
  void ResetMirrors();
  // For one more case of a table: no downloader, no mirrors, no callbacks, no destination file.
  void StartOver();
  // Every range stays on the mirror it was cut for: no split, no endgame copy, and a slow start
  // on a loaded machine is no stall. For tests of which mirror wrote which bytes, or of how
  // many ranges there were.
  void KeepRangesOnTheirMirrors();
  // A mirror on the address (a 127.0.0.x; "127.0.0.9" is the CDN) serving the file.
  std::size_t AddMirror(const std::string& address, const tools::MirrorFaults& faults = {});
  std::string Url(std::size_t mirror) const { return server_->FileUrl(mirror, file_.relative); }
  std::vector<std::string> Urls() const;

  // A descriptor of the served file listing the given URLs (all mirrors by default).
  DescriptorSpec Spec() const;
  DescriptorSpec Spec(const std::vector<std::string>& urls) const;

  // A fresh downloader with the fixture's settings and the recorder's callback.
  download::DownloaderHandle& NewDownloader();
  download::DownloaderHandle& downloader() { return *handle_; }
  download::DownloaderCurl& engine() { return *handle_->downloader(); }

  // Starts a download of the descriptor to the destination and waits for its outcome.
  std::int32_t Run(const std::string& descriptor);
  std::int32_t Run(const DescriptorSpec& spec) { return Run(DescriptorText(spec)); }
  // Deletes the downloader and waits (bounded) until none of its threads is left.
  void DeleteDownloader();
  // Hands the downloader over (for DeleteInBackground); the fixture keeps watching its threads.
  download::IDownloader* ReleaseDownloader() { return handle_.release(); }

  std::string FileMd5(const std::string& path) const;
  download::DownloadProgress Progress();

  testing_support::TempDir mirror_root_;
  testing_support::TempDir out_;
  std::string destination_;
  std::unique_ptr<tools::MirrorServer> server_;
  std::shared_ptr<FakePinger> pinger_ = std::make_shared<FakePinger>();
  download::DownloaderSettings settings_;
  CallbackRecorder recorder_;
  LogCapture log_;
  ServedFile file_;

 private:
  std::unique_ptr<download::DownloaderHandle> handle_;
  std::shared_ptr<download::DownloaderCurl> last_engine_;
};

}  // namespace integration
