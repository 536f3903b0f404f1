/*
 * Provides the shared machinery for the download integration tests. FakePinger records every host
 * it is asked about and answers from a per-host table. CallbackRecorder stores each downloader
 * callback under a mutex and wakes the tests waiting on it. MakeServedFile and DescriptorText
 * build a deterministic file with its whole-file and per-piece MD5 digests, and the XML descriptor
 * that lists them. The DownloadTest fixture ties these together: NewDownloader, or Run on its own,
 * creates the downloader with the recorder's callback, and DeleteDownloader polls the kept engine
 * until its threads are gone.
 */
#include "tests/integration/download/download_harness.h"

#include <random>
#include <thread>

#include "core/log.h"
#include "download/file_digests.h"
#include "download/partial_download.h"
#include "platform/filesystem.h"
#include "util/md5.h"

namespace integration {

// ---- FakePinger ----

void FakePinger::Set(const std::string& host, std::int32_t round_trip_ms) {
  std::lock_guard<std::mutex> guard(lock_);
  times_[host] = round_trip_ms;
}

void FakePinger::OnEcho(std::function<void(const std::string& host)> hook) {
  std::lock_guard<std::mutex> guard(lock_);
  hook_ = std::move(hook);
}

std::vector<std::string> FakePinger::Hosts() const {
  std::lock_guard<std::mutex> guard(lock_);
  return asked_;
}

// The hook is copied under the lock and called after the lock is released, so a hook that calls
// Set or Hosts does not block on the non-recursive lock_. A host missing from the table keeps time
// 0 and answers at once.
platform::EchoResult FakePinger::Echo(const std::string& host, std::uint32_t) {
  std::function<void(const std::string&)> hook;
  std::int32_t time = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    asked_.push_back(host);
    hook = hook_;
    if (const auto it = times_.find(host); it != times_.end()) time = it->second;
  }
  if (hook) hook(host);
  platform::EchoResult result;
  // Set(h, 25) gives ok with 25 ms; Set(h, -1) gives not ok with a round trip of 0.
  result.ok = time >= 0;
  result.round_trip_ms = time >= 0 ? static_cast<std::uint32_t>(time) : 0;
  return result;
}

// ---- CallbackRecorder ----

download::DownloaderCallback CallbackRecorder::Callback() {
  // The lambda captures this, so the recorder must outlive every downloader given this callback.
  // It answers 1 to every call.
  return [this](std::int32_t code, std::int32_t a, std::intptr_t b) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      calls_.push_back({code, a, b});
    }
    // Notifying after the lock is released lets a waiter re-check its predicate at once.
    changed_.notify_all();
    return 1;
  };
}

std::int32_t CallbackRecorder::WaitForOutcome(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> guard(lock_);
  std::int32_t outcome = 0;
  // The scan runs in call order, so the first failed or finished call wins. If the timeout passes
  // with neither, outcome stays 0.
  changed_.wait_for(guard, timeout, [&] {
    for (const auto& call : calls_) {
      if (call.code == download::kCallbackFailed || call.code == download::kCallbackFinished) {
        outcome = call.code;
        return true;
      }
    }
    return false;
  });
  return outcome;
}

std::vector<CallbackCall> CallbackRecorder::Outcomes() const {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<CallbackCall> outcomes;
  for (const auto& call : calls_) {
    if (call.code == download::kCallbackFailed || call.code == download::kCallbackFinished) outcomes.push_back(call);
  }
  return outcomes;
}

std::size_t CallbackRecorder::Count(std::int32_t code) const {
  std::lock_guard<std::mutex> guard(lock_);
  std::size_t count = 0;
  for (const auto& call : calls_) count += call.code == code ? 1 : 0;
  return count;
}

std::size_t CallbackRecorder::Total() const {
  std::lock_guard<std::mutex> guard(lock_);
  return calls_.size();
}

bool CallbackRecorder::WaitForCount(std::int32_t code, std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> guard(lock_);
  // The result is the predicate's last value, so false means the timeout ran out before the count
  // was reached.
  return changed_.wait_for(guard, timeout, [&] {
    std::size_t seen = 0;
    for (const auto& call : calls_) seen += call.code == code ? 1 : 0;
    return seen >= count;
  });
}

void CallbackRecorder::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  calls_.clear();
}

// ---- files and descriptors ----

ServedFile MakeServedFile(const std::string& root, std::size_t size, unsigned seed) {
  ServedFile file;
  file.content.resize(size);
  // A fixed seed makes equal size and seed give the same bytes, digests and directory.
  std::mt19937 random(seed);
  for (auto& byte : file.content) byte = static_cast<char>(random());
  file.digest = util::Md5Hex(file.content);
  // There is one digest per kPieceSize slice, and substr clamps the last slice. A size of two and
  // a half pieces gives 3 digests, the last over half a piece; size 0 gives none.
  for (std::size_t at = 0; at < size; at += download::kPieceSize) {
    file.pieces.push_back(util::Md5Hex(file.content.substr(at, download::kPieceSize)));
  }
  // The directory takes the first 8 hex digits of the whole digest, so files with different
  // content land in different directories under the same root.
  file.relative = "quillar-test-" + file.digest.substr(0, 8) + "/Quillar.exe";
  testing_support::WriteFileText(root + "/" + file.relative, file.content);
  return file;
}

std::string DescriptorText(const DescriptorSpec& spec) {
  std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<download version=\"" + spec.version + "\" size=\"" +
                     std::to_string(spec.size) + "\" name=\"test/Quillar.exe\">\n";
  text += "\t<url size=\"" + std::to_string(spec.urls.size()) + "\">\n";
  for (std::size_t i = 0; i < spec.urls.size(); ++i) {
    text += "\t\t<item_" + std::to_string(i) + " value=\"" + spec.urls[i] + "\"/>\n";
  }
  // The count covers the whole-file digest at item_0 plus the pieces from item_1 on; 3 pieces give
  // size 4.
  text += "\t</url>\n\t<hash size=\"" + std::to_string(spec.pieces.size() + 1) + "\">\n";
  text += "\t\t<item_0 value=\"" + spec.digest + "\"/>\n";
  for (std::size_t i = 0; i < spec.pieces.size(); ++i) {
    text += "\t\t<item_" + std::to_string(i + 1) + " value=\"" + spec.pieces[i] + "\"/>\n";
  }
  return text + "\t</hash>\n</download>\n";
}

download::DownloaderSettings FastSettings(std::shared_ptr<platform::IcmpPinger> pinger) {
  download::DownloaderSettings settings;
  settings.dispatch_period_ms = 100;
  settings.stall_limit_ms = 1000;
  settings.new_range_delay_ms = 0;
  settings.split_threshold = 64 * 1024;
  settings.low_speed_time_s = 4;
  settings.length_query_timeout_s = 5;
  settings.text_query_timeout_s = 2;
  settings.echo_timeout_ms = 500;
  settings.thread_wait_ms = 10000;
  settings.pinger = std::move(pinger);
  return settings;
}

// ---- the fixture ----

DownloadTest::DownloadTest()
    : server_(std::make_unique<tools::MirrorServer>(mirror_root_.path())), settings_(FastSettings(pinger_)) {
  destination_ = out_.path() + "/Quillar(1.2.2.6).exe";
  Serve(4 * 1048576 + 1000);
}

void DownloadTest::Serve(std::size_t size, unsigned seed) { file_ = MakeServedFile(mirror_root_.path(), size, seed); }

// The old server is stopped before it is replaced, so its listeners are closed before the new
// server serves the same root.
void DownloadTest::ResetMirrors() {
  server_->Stop();
  server_ = std::make_unique<tools::MirrorServer>(mirror_root_.path());
}

void DownloadTest::StartOver() {
  // The downloader goes first so that no thread is still writing the destination or resume record
  // when they are deleted.
  DeleteDownloader();
  ResetMirrors();
  recorder_.Clear();
  log_.Clear();
  platform::DeleteFile(core::WidenAnsi(destination_));
  platform::DeleteFile(core::WidenAnsi(download::ResumeRecordPath(destination_)));
}

void DownloadTest::KeepRangesOnTheirMirrors() {
  // 2^40 bytes is far above any served size, so no range reaches the split threshold.
  settings_.split_threshold = 1ull << 40;
  settings_.endgame = false;
  settings_.stall_limit_ms = 10000;
}

std::size_t DownloadTest::AddMirror(const std::string& address, const tools::MirrorFaults& faults) {
  return server_->AddListener({.address = address, .faults = faults});
}

std::vector<std::string> DownloadTest::Urls() const {
  std::vector<std::string> urls;
  for (std::size_t i = 0; i < server_->ListenerCount(); ++i) urls.push_back(Url(i));
  return urls;
}

DescriptorSpec DownloadTest::Spec() const { return Spec(Urls()); }

DescriptorSpec DownloadTest::Spec(const std::vector<std::string>& urls) const {
  DescriptorSpec spec;
  spec.urls = urls;
  spec.size = static_cast<std::int64_t>(file_.content.size());
  spec.digest = file_.digest;
  spec.pieces = file_.pieces;
  return spec;
}

download::DownloaderHandle& DownloadTest::NewDownloader() {
  DeleteDownloader();
  download::IDownloader* created = nullptr;
  EXPECT_TRUE(download::CreateDownloader(&created, settings_));
  // The cast relies on CreateDownloader returning a DownloaderHandle. last_engine_ keeps the
  // engine alive, so its thread count can still be read after the handle is reset or released.
  handle_.reset(static_cast<download::DownloaderHandle*>(created));
  last_engine_ = handle_->downloader();
  EXPECT_EQ(handle_->SetCallback(recorder_.Callback()), core::S_OK);
  return *handle_;
}

std::int32_t DownloadTest::Run(const std::string& descriptor) {
  if (!handle_) NewDownloader();
  EXPECT_EQ(handle_->StartFromText(descriptor.c_str(), descriptor.size(), destination_), core::S_OK);
  // This uses the default wait of 60 s, and 0 comes back when no outcome was reported.
  return recorder_.WaitForOutcome();
}

void DownloadTest::DeleteDownloader() {
  if (!handle_) return;
  handle_.reset();
  // Deleting waits for the threads; a thread counts as ended once it let go of everything.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Polls every 10 ms for at most 30 s.
  while (last_engine_->ActiveThreadCount() != 0 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(last_engine_->ActiveThreadCount(), 0u) << "a thread of the downloader outlived it";
}

void DownloadTest::TearDown() {
  if (handle_) {
    // These checks run only while the fixture still holds the handle; a released downloader skips
    // them.
    const std::int32_t status = handle_->GetStatus();
    // Whatever a test did: a download reported as verified holds exactly the descriptor's bytes.
    if (status == download::kStatusSucceeded) {
      EXPECT_EQ(FileMd5(destination_), file_.digest);
    }
    EXPECT_LE(recorder_.Outcomes().size(), 1u) << "more than one outcome was reported";
  }
  DeleteDownloader();
  server_->Stop();
  if (HasFailure()) {
    std::string lines;
    // A newline is appended only to lines that lack one, so each log line prints on its own row.
    for (const auto& line : log_.Lines()) lines += "  " + line + (line.empty() || line.back() != '\n' ? "\n" : "");
    ADD_FAILURE() << "install log of the failed test:\n" << lines;
  }
}

std::string DownloadTest::FileMd5(const std::string& path) const {
  // "unreadable" can never equal a hex digest, so a comparison with a file that cannot be read
  // fails.
  return download::WholeFileDigest(path).value_or("unreadable");
}

download::DownloadProgress DownloadTest::Progress() {
  download::DownloadProgress progress;
  EXPECT_EQ(handle_->GetProgress(progress), core::S_OK);
  return progress;
}

}  // namespace integration
