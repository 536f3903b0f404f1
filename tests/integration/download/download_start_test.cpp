// Starting a download: the descriptor's rejections, a file already in place, the output file,
// stopping and deleting before any transfer, the mirror check's single requests.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <thread>

#include "download/url_parts.h"
#include "platform/filesystem.h"
#include "tests/integration/download/download_harness.h"
#include "util/os_queries.h"

namespace integration {
namespace {

using namespace download;

class DownloadStartTest : public DownloadTest {};

// Each case edits one attribute of a single valid descriptor, or replaces the text outright, so
// only that change can cause the rejection; the status and error codes differ between a version
// problem and a malformed document.
TEST_F(DownloadStartTest, RejectedDescriptorsEndWithTheirCodesAndNoRequest) {
  AddMirror("127.0.0.21");
  const std::string good = DescriptorText(Spec());
  // Replaces only the first occurrence of from. from must occur in the valid text: otherwise find
  // returns npos and std::string::replace throws std::out_of_range.
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // what labels the case in failure messages; status and error are the values GetStatus and
  // GetError must report after the rejection.
  struct Case {
    const char* what;
    std::string text;
    std::int32_t status;
    std::int32_t error;
  } cases[] = {
      {"version 2", replace("version=\"1\"", "version=\"2\""), kStatusNeedUpdate, NeedUpdateDownload},
      {"no version", replace("version=\"1\"", ""), kStatusNeedUpdate, ConfigLoadVersionError},
      {"not XML", "this is not a descriptor <", kStatusFailed, ConfigLoadError},
      {"truncated XML", good.substr(0, good.size() / 2), kStatusFailed, ConfigLoadError},
      // Text without a root element is an empty document: it has no version.
      {"empty text", "", kStatusNeedUpdate, ConfigLoadVersionError},
      {"white space only", " \n\t\n", kStatusNeedUpdate, ConfigLoadVersionError},
      {"a declaration only", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n", kStatusNeedUpdate, ConfigLoadVersionError},
      {"a comment only", "<!-- download -->", kStatusNeedUpdate, ConfigLoadVersionError},
      {"a missing URL item", replace("<url size=\"1\">", "<url size=\"2\">"), kStatusFailed, ConfigLoadUrlError},
      {"negative size", replace("size=\"4195304\"", "size=\"-4195304\""), kStatusFailed, ConfigLoadFileSizeError},
      {"a missing digest", replace("<hash size=\"6\">", "<hash size=\"7\">"), kStatusFailed, ConfigLoadHashError},
  };
  // Each case gets its own downloader and recorder, so one case's outcome cannot be counted in the
  // next.
  for (const auto& c : cases) {
    CallbackRecorder recorder;
    IDownloader* created = nullptr;
    ASSERT_TRUE(CreateDownloader(&created, settings_));
    std::unique_ptr<IDownloader> downloader(created);
    downloader->SetCallback(recorder.Callback());
    // The start itself returns S_OK even for text that will be rejected; the rejection arrives
    // afterwards as one failed outcome through the callback.
    EXPECT_EQ(downloader->StartFromText(c.text.c_str(), c.text.size(), destination_), core::S_OK) << c.what;
    ASSERT_EQ(recorder.WaitForOutcome(), kCallbackFailed) << c.what;
    const auto outcomes = recorder.Outcomes();
    ASSERT_EQ(outcomes.size(), 1u) << c.what;
    // A rejection carries zero in both outcome values.
    EXPECT_EQ(outcomes[0].a, 0) << c.what;
    EXPECT_EQ(outcomes[0].b, 0) << c.what;
    EXPECT_EQ(downloader->GetStatus(), c.status) << c.what;
    EXPECT_EQ(downloader->GetError(), c.error) << c.what;
    EXPECT_EQ(downloader->GetErrorName(), DownloadErrorName(c.error)) << c.what;
    EXPECT_FALSE(downloader->IsRunning()) << c.what;
  }
  // Checked after every case has run: no descriptor got as far as a request, and none created the
  // destination.
  EXPECT_EQ(server_->TotalRequests(), 0u);
  EXPECT_FALSE(platform::FileExists(util::AnsiToWide(destination_)));
}

TEST_F(DownloadStartTest, AFileAlreadyInPlaceFinishesAtOnceWithoutTheNetwork) {
  AddMirror("127.0.0.21");
  // The exact content is written, so the file already matches the descriptor's size and digest.
  testing_support::WriteFileText(destination_, file_.content);
  // Kept to show afterwards that the finished run did not rewrite the file.
  const auto written_before = platform::FileSize(util::AnsiToWide(destination_));
  ASSERT_EQ(Run(Spec()), kCallbackFinished);
  const auto outcomes = recorder_.Outcomes();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].a, 0);
  // b is 1 when nothing was transferred; a real transfer reports its byte count in b, as the next
  // test checks.
  EXPECT_EQ(outcomes[0].b, 1);
  EXPECT_EQ(downloader().GetStatus(), kStatusSucceeded);
  EXPECT_EQ(downloader().GetError(), NoNeedDownload);
  EXPECT_EQ(downloader().GetErrorName(), "NoNeedDownload");
  EXPECT_FALSE(downloader().IsRunning());
  EXPECT_EQ(server_->TotalRequests(), 0u);
  // The mirror check never ran either: no host was pinged.
  EXPECT_TRUE(pinger_->Hosts().empty());
  EXPECT_FALSE(engine().IsOutputFileOpen());
  EXPECT_FALSE(log_.Contains("Download_BeginDownload : OpenFile"));
  EXPECT_EQ(platform::FileSize(util::AnsiToWide(destination_)), written_before);
}

TEST_F(DownloadStartTest, AWrongFileInPlaceIsDownloadedAgain) {
  AddMirror("127.0.0.21");
  AddMirror("127.0.0.22");
  // The first 1000 right bytes plus "stale": the file is both too short and has the wrong digest,
  // so it must be fetched again.
  testing_support::WriteFileText(destination_, file_.content.substr(0, 1000) + "stale");
  ASSERT_EQ(Run(Spec()), kCallbackFinished);
  EXPECT_EQ(downloader().GetError(), NoError);
  EXPECT_EQ(FileMd5(destination_), file_.digest);
  EXPECT_EQ(recorder_.Outcomes()[0].b, static_cast<std::intptr_t>(file_.content.size()));
  // The opened output is logged with both handles as "0x" and hex digits (one prefix, not two).
  const std::regex opened("Download_BeginDownload : OpenFile\\(0x[0-9a-fA-F]+\\), FileSize\\(" +
                          std::to_string(file_.content.size()) + "\\), Mutex\\(0x[0-9a-fA-F]+\\), File\\(" +
                          std::regex_replace(destination_, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                          "\\)\\.");
  // The destination is escaped before it enters the pattern: each regex metacharacter in it, the
  // dots for instance, gets a backslash ($& is the matched character), so the path matches only
  // literally.
  const auto lines = log_.Lines();
  // Exactly one matching line: the output file is opened once for the whole download.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
              return std::regex_search(line, opened);
            }),
            1);
}

// Both cases fail at opening the output. The expected names are plain numbers, the form
// DownloadErrorName also gives for 24 in CallbackAndNameQueries.
TEST_F(DownloadStartTest, AnOutputFileThatCannotBeOpenedEndsWithItsErrno) {
  AddMirror("127.0.0.21");
  struct Case {
    std::string destination;
    std::int32_t error;
    const char* name;
  } cases[] = {
      {out_.path() + "/missing-folder/Quillar.exe", kOpenFileNotFound, "22"},
      {out_.path(), kOpenFileOtherError, "25"},  // a folder in place of the file
  };
  for (const auto& c : cases) {
    // The fixture's state is reused: destination_ is overwritten, the recorder cleared and a fresh
    // downloader made, so the previous case's outcome does not count here.
    destination_ = c.destination;
    recorder_.Clear();
    NewDownloader();
    ASSERT_EQ(Run(Spec()), kCallbackFailed) << c.destination;
    EXPECT_EQ(downloader().GetStatus(), kStatusFailed);
    EXPECT_EQ(downloader().GetError(), c.error);
    EXPECT_EQ(downloader().GetErrorName(), c.name);
    EXPECT_EQ(recorder_.Outcomes()[0].a, 0);
    EXPECT_EQ(recorder_.Outcomes()[0].b, 0);
    EXPECT_TRUE(log_.Contains("Download_BeginDownload : Failed to open file"));
  }
  // The failed open in a missing folder did not create that folder.
  EXPECT_FALSE(platform::DirectoryExists(util::AnsiToWide(out_.path() + "/missing-folder")));
}

TEST_F(DownloadStartTest, TheOutputFileIsCloseOnExecAndReadableByAll) {
  // With no umask at all, what the engine asks for is what the file gets.
  struct UmaskScope {
    // umask returns the previous mask; the destructor puts it back when the test ends, also after
    // a failed ASSERT.
    mode_t old = ::umask(0);
    ~UmaskScope() { ::umask(old); }
  } umask_scope;
  // Rate-limited mirrors keep the transfer running while its descriptors are inspected.
  AddMirror("127.0.0.21", {.rate = 1000000});
  AddMirror("127.0.0.22", {.rate = 1000000});
  NewDownloader();
  const std::string text = DescriptorText(Spec());
  ASSERT_EQ(downloader().StartFromText(text.c_str(), text.size(), destination_), core::S_OK);
  // Five progress callbacks mean the download is under way and the output file is open.
  ASSERT_TRUE(recorder_.WaitForCount(kCallbackProgress, 5, std::chrono::seconds(30)));
  // Every descriptor of ours open on the file (the output stream, the piece reads) is closed
  // when a program is started.
  std::size_t open_on_file = 0;
  // Each entry is a descriptor of this process; its symlink names the file it refers to.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const auto target = std::filesystem::read_symlink(entry.path(), error);
    // A read error means the descriptor has gone since it was listed; descriptors on other files
    // are skipped.
    if (error || target != std::filesystem::path(destination_)) continue;
    // fdinfo lists "key: value" pairs; the loop reads pairs until the "flags:" key or the end of
    // the file.
    std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
    std::string key;
    std::string flags;
    while (info >> key >> flags && key != "flags:") {
    }
    if (key != "flags:") continue;  // closed meanwhile
    ++open_on_file;
    // The flags value is printed in octal, hence base 8 before testing the O_CLOEXEC bit.
    EXPECT_NE(std::stoul(flags, nullptr, 8) & O_CLOEXEC, 0u) << "descriptor " << entry.path();
  }
  struct stat status {};
  ASSERT_EQ(::stat(destination_.c_str(), &status), 0);
  EXPECT_GE(open_on_file, 1u);
  // With the umask cleared, these permission bits are exactly what the engine requested when
  // creating the file.
  EXPECT_EQ(status.st_mode & 0777, 0644u);
  EXPECT_EQ(recorder_.WaitForOutcome(), kCallbackFinished);
}

TEST_F(DownloadStartTest, ADestinationTooLongForTheRecordIsRefused) {
  AddMirror("127.0.0.21");
  // A 300-character file name; it is refused as ConfigLoadError, before any request reaches the
  // server.
  destination_ = out_.path() + "/" + std::string(300, 'q') + ".exe";
  ASSERT_EQ(Run(Spec()), kCallbackFailed);
  EXPECT_EQ(downloader().GetError(), ConfigLoadError);
  EXPECT_EQ(server_->TotalRequests(), 0u);
}

TEST_F(DownloadStartTest, NoUsableMirrorFailsTheCheck) {
  // Three mirrors unusable in three ways: connections refused, a reported length of 12 instead of
  // the file's, and a ping answer of -1.
  AddMirror("127.0.0.21", {.refuse_connections = true});
  AddMirror("127.0.0.22", {.reported_length = 12});
  AddMirror("127.0.0.23");
  pinger_->Set("127.0.0.23", -1);
  ASSERT_EQ(Run(Spec()), kCallbackFailed);
  EXPECT_EQ(downloader().GetStatus(), kStatusFailed);
  EXPECT_EQ(downloader().GetError(), DownloadCheckUrlError);
  EXPECT_TRUE(log_.Contains("Error : BeginDownload (CheckDownload(siItem) != S_OK)."));
  EXPECT_TRUE(downloader().GetUsedUrls().empty());
  const auto all = downloader().GetAllUrlInfos();
  ASSERT_EQ(all.size(), 3u);
  // The refused mirror's reported size is all bits set, the unsigned form of -1.
  EXPECT_EQ(all[0].reported_size, static_cast<std::uint64_t>(-1));
  EXPECT_EQ(all[1].reported_size, 12u);
  EXPECT_EQ(all[2].ping_ok, 0);
  EXPECT_FALSE(platform::FileExists(util::AnsiToWide(destination_)));
}

TEST_F(DownloadStartTest, StopDuringTheMirrorCheckEndsWithoutAnErrorCode) {
  AddMirror("127.0.0.21");
  AddMirror("127.0.0.22");
  NewDownloader();
  std::promise<void> pinged;
  std::promise<void> stopped;
  auto stopped_future = stopped.get_future().share();
  // Only the first echo blocks; any later one returns at once.
  bool first = true;
  // Blocks the thread doing the check inside its first ping until the test has stopped the
  // download. The shared future is captured by copy, so the callback holds its own handle.
  pinger_->OnEcho([&, stopped_future](const std::string&) {
    if (!first) return;
    first = false;
    pinged.set_value();
    stopped_future.wait();
  });
  const std::string text = DescriptorText(Spec());
  ASSERT_EQ(downloader().StartFromText(text.c_str(), text.size(), destination_), core::S_OK);
  // From here on the check is known to be in progress.
  pinged.get_future().wait();
  EXPECT_EQ(downloader().Stop(), core::S_OK);
  // The outcome of a start that was stopped arrives before Stop returns: nothing comes later.
  const std::size_t seen = recorder_.Total();
  ASSERT_EQ(recorder_.Outcomes().size(), 1u);
  EXPECT_EQ(recorder_.Outcomes()[0].code, kCallbackFailed);
  EXPECT_EQ(recorder_.Outcomes()[0].a, 0);
  EXPECT_EQ(recorder_.Outcomes()[0].b, 0);
  EXPECT_EQ(downloader().GetStatus(), kStatusFailed);
  // Releases the blocked ping so the check thread can see the cancellation and end.
  stopped.set_value();
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Polls for up to 30 s until the engine's threads have all ended, so any late callback would
  // have been recorded.
  while (engine().ActiveThreadCount() != 0 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(recorder_.Total(), seen);
  EXPECT_EQ(downloader().GetStatus(), kStatusFailed);
  // A user stop ends failed but with NoError, unlike the rejections above.
  EXPECT_EQ(downloader().GetError(), NoError);
  EXPECT_TRUE(log_.Contains("Download_CheckDownload: user cancel."));
  EXPECT_TRUE(log_.Contains("Download_BeginDownload: CheckDownload user canceled."));
  // The check gave up after the first host and pinged no other.
  EXPECT_EQ(pinger_->Hosts().size(), 1u);
  EXPECT_FALSE(platform::FileExists(util::AnsiToWide(destination_)));
}

TEST_F(DownloadStartTest, AStopRacingTheFirstRangesLeavesTheDownloadNotRunning) {
  AddMirror("127.0.0.21");
  // The Stop comes after the start found the download not stopped, before it marks it running.
  std::thread stopper;
  std::atomic<bool> stop_called{false};
  std::atomic<bool> stop_returned{false};
  settings_.before_first_ranges = [&] {
    // Stop is made on its own thread while the hook holds the starting thread, so the two calls
    // overlap at the moment the comment above describes.
    stopper = std::thread([&] {
      stop_called = true;
      downloader().Stop();
      stop_returned = true;
    });
    while (!stop_called) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Long enough for Stop to have set its flags and to wait for the download lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  };
  NewDownloader();
  const std::string text = DescriptorText(Spec());
  ASSERT_EQ(downloader().StartFromText(text.c_str(), text.size(), destination_), core::S_OK);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Polls for up to 30 s; Stop must return even though it raced the start.
  while (!stop_returned && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(stop_returned);
  EXPECT_FALSE(downloader().IsRunning());
  // Joined before the test ends: the thread refers to the test's locals and the fixture.
  stopper.join();
  // A start stopped this way reports no outcome at all.
  EXPECT_EQ(recorder_.Outcomes().size(), 0u);
}

TEST_F(DownloadStartTest, ASecondRunOnTheSameOutputEndsAtOnceAndLeavesItToTheFirst) {
  // A rate of 200000 keeps the first run writing while the second one starts.
  AddMirror("127.0.0.21", {.rate = 200000});
  AddMirror("127.0.0.22", {.rate = 200000});
  NewDownloader();
  const std::string text = DescriptorText(Spec());
  ASSERT_EQ(downloader().StartFromText(text.c_str(), text.size(), destination_), core::S_OK);
  ASSERT_TRUE(recorder_.WaitForCount(kCallbackProgress, 1, std::chrono::seconds(30)));

  // A second setup (or setup-download) on the same output while the first writes it.
  IDownloader* created = nullptr;
  ASSERT_TRUE(CreateDownloader(&created, settings_));
  std::unique_ptr<IDownloader> second(created);
  CallbackRecorder second_calls;
  second->SetCallback(second_calls.Callback());
  ASSERT_EQ(second->StartFromText(text.c_str(), text.size(), destination_), core::S_OK);
  // The second run fails on its own and sends no progress; the first run's file is left alone.
  EXPECT_EQ(second_calls.WaitForOutcome(std::chrono::seconds(30)), kCallbackFailed);
  EXPECT_EQ(second->GetStatus(), kStatusFailed);
  EXPECT_EQ(second->GetError(), kOpenFileOtherError);
  EXPECT_EQ(second_calls.Count(kCallbackProgress), 0u);
  EXPECT_TRUE(log_.Contains("is being downloaded by another run; leaving it alone."));
  EXPECT_FALSE(log_.Contains("pieces of the earlier download kept"));
  // The first run's recorder has no outcome yet: it is still downloading.
  EXPECT_TRUE(recorder_.Outcomes().empty());

  // The first run is not disturbed: its file is verified and right.
  ASSERT_EQ(recorder_.WaitForOutcome(), kCallbackFinished);
  EXPECT_EQ(FileMd5(destination_), file_.digest);
  second.reset();

  // Once the first has its outcome the output is free, though the first downloader lives on.
  std::filesystem::resize_file(destination_, 1000);
  ASSERT_TRUE(CreateDownloader(&created, settings_));
  std::unique_ptr<IDownloader> third(created);
  CallbackRecorder third_calls;
  third->SetCallback(third_calls.Callback());
  ASSERT_EQ(third->StartFromText(text.c_str(), text.size(), destination_), core::S_OK);
  EXPECT_EQ(third_calls.WaitForOutcome(), kCallbackFinished);
  EXPECT_EQ(FileMd5(destination_), file_.digest);
  third.reset();
}

TEST_F(DownloadStartTest, DeletingADownloaderThatNeverStartedReturnsAtOnce) {
  IDownloader* created = nullptr;
  ASSERT_TRUE(CreateDownloader(&created));
  // The future from std::async waits in its destructor, so a delete that hangs still holds the
  // test at its end; the 5 s check makes the delay show as a failure first.
  auto deleted = std::async(std::launch::async, [created] { delete created; });
  EXPECT_EQ(deleted.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  // A null out-pointer makes creation fail.
  EXPECT_FALSE(CreateDownloader(nullptr));
}

TEST_F(DownloadStartTest, CallbackAndNameQueries) {
  auto& downloader = NewDownloader();
  // An empty callback is refused with E_POINTER.
  EXPECT_EQ(downloader.SetCallback(DownloaderCallback()), core::E_POINTER);
  EXPECT_EQ(downloader.GetStatus(), kStatusNotFinished);
  EXPECT_EQ(downloader.GetErrorName(), "NoError");
  EXPECT_EQ(DownloadErrorName(DownloadMallocError), "DownloadMallocError");
  EXPECT_EQ(DownloadErrorName(RepairFailError), "RepairFailError");
  EXPECT_EQ(DownloadErrorName(CheckHashError), "CheckHashError");
  // A code with no name comes back as its digits.
  EXPECT_EQ(DownloadErrorName(24), "24");
  EXPECT_STREQ(RangeStateName(E_Status_StopByFail), "E_Status_StopByFail");

  // Without a callback the download still runs; nobody is told.
  AddMirror("127.0.0.21");
  const std::string text = DescriptorText(Spec());
  // Its return value is not checked here; the status poll below decides the result.
  downloader.StartFromText(text.c_str(), text.size(), destination_);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // With no callback to wait on, the status is polled every 20 ms for up to 30 s.
  while (downloader.GetStatus() == kStatusNotFinished && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(downloader.GetStatus(), kStatusSucceeded);
  EXPECT_EQ(recorder_.Count(kCallbackProgress), 0u);
}

TEST_F(DownloadStartTest, LengthAndTextQueries) {
  const std::size_t plain = AddMirror("127.0.0.21");
  // A reported length of -1 gives no usable length for the query below.
  const std::size_t chunked = AddMirror("127.0.0.22", {.reported_length = -1});
  const std::size_t closed = AddMirror("127.0.0.23", {.refuse_connections = true});
  server_->SetFlagAnswer(plain, "1 spare");
  auto& downloader = NewDownloader();
  auto& engine = *downloader.downloader();
  // The length query gives the file's size for a mirror that reports it, and -1 both when no
  // length is reported and when the connection is refused.
  EXPECT_EQ(engine.GetDownloadFileLenth(Url(plain)), static_cast<std::int64_t>(file_.content.size()));
  EXPECT_EQ(engine.GetDownloadFileLenth(Url(chunked)), -1);
  EXPECT_EQ(engine.GetDownloadFileLenth(Url(closed)), -1);
  // The refused request is logged with its result and error code.
  EXPECT_TRUE(log_.Contains("Download_GetDownloadFileLenth : result(-1), url_err(7)."));
  EXPECT_EQ(engine.GetUrlText(server_->Origin(plain) + "/flag.php"), "1 spare");
  // A failed text request returns the string "error" instead of a body.
  EXPECT_EQ(engine.GetUrlText(server_->Origin(closed) + "/flag.php"), "error");
}

TEST_F(DownloadStartTest, ADescriptorFetchedFromAUrl) {
  AddMirror("127.0.0.21");
  AddMirror("127.0.0.22");
  // The descriptor is served by the mirror like any other file.
  testing_support::WriteFileText(mirror_root_.path() + "/cfg/descriptor.xml", DescriptorText(Spec()));
  auto& downloader = NewDownloader();
  EXPECT_EQ(downloader.StartFromUrl(server_->FileUrl(0, "cfg/descriptor.xml"), destination_), core::S_OK);
  ASSERT_EQ(recorder_.WaitForOutcome(), kCallbackFinished);
  EXPECT_EQ(FileMd5(destination_), file_.digest);
  EXPECT_TRUE(log_.Contains("Download_Thread_Download_Cfg : succeed."));
  // The fetched descriptor is kept beside the output, under the output's name plus ".cfg".
  EXPECT_TRUE(platform::FileExists(util::AnsiToWide(destination_ + ".cfg")));
}

TEST_F(DownloadStartTest, ADescriptorThatCannotBeFetchedEndsAfterThreeAttempts) {
  // Every request to this mirror answers 404, so the descriptor can never be fetched.
  const std::size_t mirror = AddMirror("127.0.0.21", {.status = 404});
  NewDownloader();
  EXPECT_EQ(downloader().StartFromUrl(server_->FileUrl(mirror, "cfg/descriptor.xml"), destination_), core::S_OK);
  ASSERT_EQ(recorder_.WaitForOutcome(), kCallbackFailed);
  EXPECT_EQ(downloader().GetError(), ConfigDownloadError);
  EXPECT_EQ(downloader().GetStatus(), kStatusFailed);
  // Three failed attempts, then one final error line.
  EXPECT_EQ(log_.CountContaining("Download_Thread_Download_Cfg : failed."), 3u);
  EXPECT_TRUE(log_.Contains("Download_Thread_Download_Cfg : error."));
  // One length query and three attempts.
  EXPECT_EQ(server_->Requests(mirror).size(), 4u);

  // The ".cfg" file cannot be created in a folder that does not exist.
  NewDownloader();
  // This refusal comes straight from StartFromUrl as E_INVALIDARG, not as an outcome through the
  // callback.
  EXPECT_EQ(downloader().StartFromUrl(server_->FileUrl(mirror, "cfg/descriptor.xml"), out_.path() + "/no/such/x"),
            core::E_INVALIDARG);
}

}  // namespace
}  // namespace integration
