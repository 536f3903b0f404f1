#include "download/resume_rehash.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "download/partial_download.h"
#include "tests/support/sandbox.h"
#include "util/md5.h"

namespace download {
namespace {

struct Output {
  testing_support::TempDir dir;
  DownloadInfo info;
  std::string complete;

  // A descriptor of 4 pieces; the output holds pieces 0 and 2 (the others are holes), with the
  // descriptor's record beside it unless told otherwise.
  explicit Output(bool with_record = true) {
    complete.resize(4 * kPieceSize);
    for (std::size_t i = 0; i < complete.size(); ++i) complete[i] = static_cast<char>((i * 2654435761u) >> 24 | 1);
    const std::string path = dir.path() + "/Quillar.exe";
    std::snprintf(info.path, sizeof(info.path), "%s", path.c_str());
    info.size = static_cast<std::int64_t>(complete.size());
    for (std::size_t k = 0; k < 4; ++k) info.piece_hashes.push_back(util::Md5Hex(complete.substr(k * kPieceSize, kPieceSize)));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_EQ(::ftruncate(fd, info.size), 0);
    for (std::size_t k : {0u, 2u}) {
      EXPECT_EQ(::pwrite(fd, complete.data() + k * kPieceSize, kPieceSize, static_cast<off_t>(k * kPieceSize)),
                static_cast<ssize_t>(kPieceSize));
    }
    ::close(fd);
    if (with_record) testing_support::WriteFileText(ResumeRecordPath(path), ResumeRecordText(info));
  }
};

TEST(ResumeRehash, TheAnswerOfAnUnchangedFileIsTaken) {
  Output output;
  const std::atomic<bool> cancelled{false};
  ResumeRehash early;
  early.Start(output.info, cancelled);
  ASSERT_TRUE(early.Started());
  EXPECT_EQ(early.Take(), (std::vector<bool>{true, false, true, false}));
  // Taken once.
  EXPECT_EQ(early.Take(), std::nullopt);
}

// Another run wrote into the output after the hashing began: its answer may describe bytes that
// are no longer there, so it is not used (the output is hashed again where it is opened).
TEST(ResumeRehash, AFileWrittenMeanwhileIsNotTakenOnTrust) {
  Output output;
  const std::atomic<bool> cancelled{false};
  ResumeRehash early;
  early.Start(output.info, cancelled);
  ASSERT_TRUE(early.Started());
  // Coarse file times tick every few milliseconds; the write comes after the next tick.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const int fd = ::open(output.info.path, O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, "x", 1, 10), 1);  // piece 0 is wrong now, the size unchanged
  ::close(fd);
  EXPECT_EQ(early.Take(), std::nullopt);

  // OpenOutputForResume then hashes the file as it is now: piece 0 is no longer kept.
  ResumeRehash second;
  second.Start(output.info, cancelled);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const int again = ::open(output.info.path, O_WRONLY | O_CLOEXEC);
  ASSERT_EQ(::pwrite(again, "y", 1, 2 * kPieceSize + 10), 1);  // and now piece 2 is wrong too
  ::close(again);
  OpenedOutput opened = OpenOutputForResume(output.info, cancelled, &second);
  ASSERT_NE(opened.file, nullptr);
  std::fclose(opened.file);
  EXPECT_TRUE(opened.present.empty());
  EXPECT_EQ(opened.present_bytes, 0u);
}

TEST(ResumeRehash, NothingStartsForAnOutputThatIsNotResumable) {
  const std::atomic<bool> cancelled{false};
  {
    Output output(false);  // no record beside it
    ResumeRehash early;
    early.Start(output.info, cancelled);
    EXPECT_FALSE(early.Started());
    EXPECT_EQ(early.Take(), std::nullopt);
  }
  {
    Output output;
    output.info.size = 3 * kPieceSize;  // the file on disk is longer than the descriptor's
    output.info.piece_hashes.pop_back();
    ResumeRehash early;
    early.Start(output.info, cancelled);
    EXPECT_FALSE(early.Started());
  }
  {
    Output output;
    output.info.piece_hashes.pop_back();  // the piece count does not fit the size
    ResumeRehash early;
    early.Start(output.info, cancelled);
    EXPECT_FALSE(early.Started());
  }
}

// A stop while the hashing runs ends it: no answer, and the object can go at once.
TEST(ResumeRehash, ACancelStopsTheHashing) {
  Output output;
  std::atomic<bool> cancelled{false};
  ResumeRehash early;
  early.Start(output.info, cancelled);
  ASSERT_TRUE(early.Started());
  cancelled = true;
  const auto answer = early.Take();
  // Cancelled before or after the last piece: either no answer, or the right one.
  if (answer) {
    EXPECT_EQ(*answer, (std::vector<bool>{true, false, true, false}));
  }
  ResumeRehash abandoned;
  std::atomic<bool> running{false};
  abandoned.Start(output.info, running);
}

}  // namespace
}  // namespace download
