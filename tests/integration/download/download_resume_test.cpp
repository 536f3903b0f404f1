// Resuming a download: a download stopped half-way and started again fetches only what the
// output file does not hold verified yet; what an earlier run left behind (a killed run, bytes
// changed since, the record of another file, no record, a file too long, a complete file) is
// kept only where it matches the descriptor's digests; nothing is left beside a verified file.
#include <sys/stat.h>

#include <thread>

#include "core/log.h"
#include "download/file_digests.h"
#include "download/partial_download.h"
#include "platform/filesystem.h"
#include "tests/integration/download/download_harness.h"
#include "util/md5.h"

namespace integration {
namespace {

using namespace download;

class DownloadResumeTest : public DownloadTest {
 protected:
  static constexpr std::size_t kSize = 24 * kPieceSize + 1000;

  DownloadResumeTest() { Serve(kSize); }

  std::uint64_t SentByMirrors() const {
    std::uint64_t sent = 0;
    for (std::size_t i = 0; i < server_->ListenerCount(); ++i) sent += server_->BytesSent(i);
    return sent;
  }

  // The bytes of the pieces the destination holds with their right digest.
  std::uint64_t VerifiedBytesOnDisk() const {
    const auto digests = PieceDigests(destination_);
    std::uint64_t bytes = 0;
    for (std::size_t k = 0; digests && k < digests->size() && k < file_.pieces.size(); ++k) {
      if ((*digests)[k] == file_.pieces[k]) bytes += std::min<std::uint64_t>(kPieceSize, kSize - k * kPieceSize);
    }
    return bytes;
  }

  DownloadInfo Info() const {
    DownloadInfo info;
    std::snprintf(info.path, sizeof(info.path), "%s", destination_.c_str());
    info.size = static_cast<std::int32_t>(kSize);
    info.file_hash = file_.digest;
    info.piece_hashes = file_.pieces;
    return info;
  }

  std::string Record() const { return ResumeRecordPath(destination_); }
  bool RecordExists() const { return platform::FileExists(core::WidenAnsi(Record())); }
};

TEST_F(DownloadResumeTest, ADownloadStoppedHalfWayFetchesOnlyTheRestWhenStartedAgain) {
  AddMirror("127.0.0.21", {.total_rate = 6000000});
  AddMirror("127.0.0.22", {.total_rate = 6000000});
  NewDownloader();
  const std::string text = DescriptorText(Spec());
  ASSERT_EQ(downloader().StartFromText(text.c_str(), text.size(), destination_), core::S_OK);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (Progress().bytes_written < kSize / 2 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(Progress().bytes_written, kSize / 2);
  downloader().Stop();
  DeleteDownloader();
  ASSERT_TRUE(RecordExists()) << "a stopped download keeps what it needs to go on";
  const std::uint64_t kept = VerifiedBytesOnDisk();
  // Each of the four ranges loses at most the pieces at its two ends (the first one it shares
  // with the range before, the one it was writing).
  ASSERT_GT(kept, kSize / 2 - 8 * kPieceSize);

  const std::uint64_t sent_before = SentByMirrors();
  // What the mirrors send is what the ranges asked for: a split range's transfer would run on
  // past its new end by what the sockets hold (on a loaded machine, several splits' worth).
  KeepRangesOnTheirMirrors();
  NewDownloader();
  recorder_.Clear();
  ASSERT_EQ(Run(Spec()), kCallbackFinished);
  EXPECT_EQ(FileMd5(destination_), file_.digest);
  const std::uint64_t fetched = SentByMirrors() - sent_before;
  // The kept pieces are not fetched again (a range cut short may overshoot by a block or two).
  EXPECT_LE(fetched, kSize - kept + kPieceSize) << "kept " << kept;
  EXPECT_TRUE(log_.Contains("Download_Resume : "));
  EXPECT_FALSE(RecordExists()) << "a verified file has nothing beside it";
  // The owner sees the kept bytes from the start.
  const auto outcome = recorder_.Outcomes();
  ASSERT_EQ(outcome.size(), 1u);
  EXPECT_EQ(static_cast<std::uint64_t>(outcome[0].a), kSize);
}

TEST_F(DownloadResumeTest, WhatAnEarlierRunLeftIsKeptOnlyWhereItMatchesTheDescriptor) {
  const std::string half = file_.content.substr(0, 12 * kPieceSize);
  struct Case {
    const char* what;
    std::string file;    // the destination's bytes before the run
    std::string record;  // the record's text ("" for none)
    std::uint64_t most_fetched;
    std::uint64_t least_fetched;
  };
  DownloadInfo other = Info();
  other.file_hash = std::string(32, '0');
  std::string changed = half + std::string(kSize - half.size(), '\0');
  changed[3 * kPieceSize + 17] ^= 0x5a;
  const std::string record = ResumeRecordText(Info());
  const Case cases[] = {
      {"a killed run: the first half written, the rest never reached the disk",
       half + std::string(kSize - half.size(), '\0'), record, kSize - half.size() + kPieceSize, kSize - half.size()},
      {"the file ends where the killed run stopped writing", half, record, kSize - half.size() + kPieceSize,
       kSize - half.size()},
      {"a kept piece changed on disk since", changed, record, kSize - half.size() + 2 * kPieceSize,
       kSize - half.size() + kPieceSize},
      {"the record of another file", half, ResumeRecordText(other), 2 * kSize, kSize},
      {"a torn record", half, record.substr(0, record.size() / 2), 2 * kSize, kSize},
      {"no record", half, "", 2 * kSize, kSize},
      {"more bytes than the descriptor's size", file_.content + "tail", record, 2 * kSize, kSize},
      {"the complete file with a record left over", file_.content, record, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartOver();
    AddMirror("127.0.0.21");
    AddMirror("127.0.0.22");
    KeepRangesOnTheirMirrors();  // the mirrors send exactly what the ranges ask for
    testing_support::WriteFileText(destination_, c.file);
    if (!c.record.empty()) testing_support::WriteFileText(Record(), c.record);
    NewDownloader();
    ASSERT_EQ(Run(Spec()), kCallbackFinished);
    EXPECT_EQ(FileMd5(destination_), file_.digest);
    const std::uint64_t fetched = SentByMirrors();
    EXPECT_LE(fetched, c.most_fetched);
    EXPECT_GE(fetched, c.least_fetched);
    EXPECT_FALSE(RecordExists());
    struct stat status {};
    ASSERT_EQ(::stat(destination_.c_str(), &status), 0);
    EXPECT_EQ(static_cast<std::uint64_t>(status.st_size), kSize);
  }
}

TEST_F(DownloadResumeTest, AFailedDownloadKeepsItsRecordForTheNextAttempt) {
  // A mirror that refuses every range: the download fails, the output and its record stay.
  AddMirror("127.0.0.21", {.status = 500, .status_spares_head = true});
  NewDownloader();
  ASSERT_EQ(Run(Spec()), kCallbackFailed);
  DeleteDownloader();
  EXPECT_TRUE(RecordExists());
  EXPECT_EQ(testing_support::ReadFileText(Record()), ResumeRecordText(Info()));
}

}  // namespace
}  // namespace integration
