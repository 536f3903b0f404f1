/*
 * Tests the resume helpers. CutMissingRanges is run over tables of kept and missing pieces, and a
 * checker rebuilds the missing byte spans and requires the cuts to tile them exactly once.
 * Markings that do not fit the file must fall back to CutRanges, and ResumeRecordText must change
 * when the size, the whole-file digest or any piece digest changes. Run as root only, one test
 * plants names as another user and checks that the output ends up as a fresh file of root's while
 * the planted target stays untouched.
 */
#include "download/partial_download.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>

#include "download/file_digests.h"
#include "tests/support/sandbox.h"

namespace download {
namespace {

// Every cut lies within the pieces still unmarked, together they cover those pieces' bytes
// exactly once, there are no more of them than a fresh download would start, and the mirrors
// are taken in turn.
void ExpectCoversTheMissingBytes(const std::vector<RangeCut>& cuts, const std::vector<bool>& present,
                                 std::uint64_t file_size, std::size_t target, std::size_t url_count) {
  using Span = std::pair<std::int64_t, std::int64_t>;  // first, last byte
  // Missing bytes as maximal spans of adjacent unmarked pieces, the last piece clipped to
  // file_size: with a 1000-byte tail, the last piece spans only 1000 bytes.
  std::vector<Span> missing;
  for (std::size_t k = 0; k < present.size(); ++k) {
    if (present[k]) continue;
    const auto first = static_cast<std::int64_t>(k) * kPieceSize;
    const auto last = std::min<std::int64_t>(first + kPieceSize, static_cast<std::int64_t>(file_size)) - 1;
    if (!missing.empty() && missing.back().second + 1 == first) {
      missing.back().second = last;
    } else {
      missing.push_back({first, last});
    }
  }
  std::vector<Span> covered;
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    ASSERT_LE(cuts[i].start, cuts[i].end) << i;
    // Mirrors are taken in turn, so cut i must go to mirror i % url_count.
    EXPECT_EQ(cuts[i].url_index, i % url_count) << i;
    covered.push_back({cuts[i].start, cuts[i].end});
  }
  // Once the spans are sorted by start, comparing each span with the one before it finds any
  // overlap: a start not past the previous end means two cuts share a byte.
  std::sort(covered.begin(), covered.end());
  std::vector<Span> joined;
  for (const Span& span : covered) {
    if (!joined.empty()) {
      ASSERT_GT(span.first, joined.back().second) << "two cuts overlap";
    }
    // Cuts that abut are merged, so a run split into several cuts compares equal to its single
    // missing span.
    if (!joined.empty() && joined.back().second + 1 == span.first) {
      joined.back().second = span.second;
    } else {
      joined.push_back(span);
    }
  }
  // Equality proves that no missing byte is left out and that no kept byte is fetched.
  EXPECT_EQ(joined, missing);
  EXPECT_LE(cuts.size(), target);
}

std::vector<bool> Pieces(const std::string& pattern) {
  std::vector<bool> present;
  // '#' marks a kept piece; any other character marks a missing one.
  for (const char c : pattern) present.push_back(c == '#');
  return present;
}

TEST(PartialDownload, CutsOnlyTheMissingPieces) {
  struct Case {
    const char* what;
    std::string pattern;  // '#' a kept piece, '.' a missing one
    std::uint64_t tail;   // bytes of the last piece (0: a whole one)
    std::size_t url_count;
    std::int32_t threads;
    std::size_t expected_cuts;
    std::string kept_after;  // the pattern once runs were joined
  };
  // Worked case three: the missing runs are pieces 1, 3, 5 and 8, and the target is 2. The gaps
  // are 2, 2 and 3, so the first pair is joined (ties go to the earlier pair) and then 1–3 with 5,
  // unmarking pieces 2 and 4. Case five: one missing run of 1000 bytes is split into two 500-byte
  // cuts. Case six: with no run, no cut.
  const Case cases[] = {
      {"the first half kept", "####....", 0, 2, 2, 4, "####...."},
      {"each range stopped a little way in", "#..#..#..#..", 0, 2, 2, 4, "#..#..#..#.."},
      {"more runs than ranges: the runs closest together are joined", "#.#.#.##.", 0, 1, 2, 2, "#.....##."},
      {"one missing piece gets every range it can fill", "###.###", 0, 2, 2, 4, "###.###"},
      {"a short last piece missing", "###.", 1000, 1, 2, 2, "###."},
      {"everything kept", "####", 0, 2, 2, 0, "####"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<bool> present = Pieces(c.pattern);
    // With a tail, the last piece is short: "###." with tail 1000 gives 3 × kPieceSize + 1000
    // bytes.
    const std::uint64_t size = (present.size() - (c.tail != 0 ? 1 : 0)) * kPieceSize + c.tail;
    const auto cuts = CutMissingRanges(size, c.url_count, c.threads, present);
    EXPECT_EQ(cuts.size(), c.expected_cuts);
    EXPECT_EQ(present, Pieces(c.kept_after));
    ExpectCoversTheMissingBytes(cuts, present, size, c.url_count * static_cast<std::size_t>(c.threads),
                                c.url_count);
  }
}

TEST(PartialDownload, NothingKeptCutsAsAFreshDownload) {
  // Six pieces, the last of 77 bytes.
  const std::uint64_t size = 5 * kPieceSize + 77;
  // The markings are all missing, empty (wrong size) and three kept pieces for a six-piece file
  // (wrong size). Each is a copy, so every pass starts from its own marking.
  for (std::vector<bool> present : {std::vector<bool>(6, false), std::vector<bool>{}, std::vector<bool>(3, true)}) {
    const auto cuts = CutMissingRanges(size, 3, 2, present);
    const auto fresh = CutRanges(size, 3, 2);
    ASSERT_EQ(cuts.size(), fresh.size());
    for (std::size_t i = 0; i < cuts.size(); ++i) {
      EXPECT_EQ(cuts[i].start, fresh[i].start);
      EXPECT_EQ(cuts[i].end, fresh[i].end);
      EXPECT_EQ(cuts[i].url_index, fresh[i].url_index);
    }
    // A marking that does not fit the file keeps nothing.
    for (const bool kept : present) EXPECT_FALSE(kept);
  }
}

TEST(PartialDownload, TheRecordNamesTheWholeDescriptor) {
  DownloadInfo info;
  info.size = static_cast<std::int32_t>(3 * kPieceSize);
  info.file_hash = "0123456789abcdef0123456789abcdef";
  info.piece_hashes = {"a", "b", "c"};
  const std::string record = ResumeRecordText(info);
  DownloadInfo other_pieces = info;
  other_pieces.piece_hashes[2] = "d";
  DownloadInfo other_size = info;
  other_size.size += 1;
  DownloadInfo other_digest = info;
  // Changes one hex character, so the check rests on the whole digest string being written out.
  other_digest.file_hash[0] = '1';
  for (const DownloadInfo& other : {other_pieces, other_size, other_digest}) {
    EXPECT_NE(ResumeRecordText(other), record);
  }
  EXPECT_EQ(ResumeRecordText(info), record);
  // The record's name is the output's full path with ".resume" appended.
  EXPECT_EQ(ResumeRecordPath("/tmp/x/Quillar.exe"), "/tmp/x/Quillar.exe.resume");
}

// A root run whose Downloads folder is another user's (sudo -E kept that user's HOME): what the
// user planted there under the names the download uses must never lead root's writes to a
// file of root's, and a file of the user's is never taken as a partial download of ours.
TEST(PartialDownload, WhatAnotherUserPlantsInTheFolderIsNeverWrittenThrough) {
  // Handing files and folders to another uid with chown and lchown needs root.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant as another user";
  constexpr uid_t kOther = 65534;
  const std::string bytes(3000, 'q');
  struct Case {
    const char* what;
    const char* planted;  // the name below the folder: "<output>" or a suffix of it
    enum { kLink, kHardLink, kOthersPartial } kind;
  } cases[] = {
      {"a link as the record's temporary file", ".resume.tmp", Case::kLink},
      {"a link as the record", ".resume", Case::kLink},
      {"a link as the output", "", Case::kLink},
      {"a hard link to root's file as the output", "", Case::kHardLink},
      {"a partial file of the other user's with a record that fits it", "", Case::kOthersPartial},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempDir temp;
    const std::string secret = temp.path() + "/root-only";
    testing_support::WriteFileText(secret, "root's own file");
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    const std::string folder = temp.path() + "/Downloads";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    // The Downloads folder belongs to the other user, as in the scenario above.
    ASSERT_EQ(::chown(folder.c_str(), kOther, kOther), 0);
    const std::string output = folder + "/Quillar(1.2.2.6).exe";

    DownloadInfo info;
    std::strcpy(info.path, output.c_str());
    info.size = static_cast<std::int32_t>(bytes.size());
    // file_hash enters only through ResumeRecordText, so any value works as long as the planted
    // record uses the same one.
    info.file_hash = "0123456789ABCDEF0123456789ABCDEF";
    testing_support::WriteFileText(temp.path() + "/pieces", bytes);
    // The piece digests come from the same bytes as the planted partial file. If that file were
    // accepted, every piece would match, so present_bytes of 0 shows that ownership refused it.
    const auto pieces = PieceDigests(temp.path() + "/pieces");
    ASSERT_TRUE(pieces.has_value());
    info.piece_hashes = *pieces;

    // The record's real temporary file gets a random suffix after ".tmp" and is opened
    // O_EXCL|O_NOFOLLOW, so a link at the plain ".resume.tmp" name is never opened.
    const std::string planted = output + c.planted;
    switch (c.kind) {
      case Case::kLink:
        ASSERT_EQ(::symlink(secret.c_str(), planted.c_str()), 0);
        // lchown changes the link itself, not its target, so the link belongs to the other user
        // while the target stays root's.
        ASSERT_EQ(::lchown(planted.c_str(), kOther, kOther), 0);
        break;
      case Case::kHardLink:
        // The output name now shares root's file, with two names; the nlink check refuses it, and
        // unlinking removes only this name.
        ASSERT_EQ(::link(secret.c_str(), planted.c_str()), 0);
        break;
      case Case::kOthersPartial:
        testing_support::WriteFileText(output, bytes);
        testing_support::WriteFileText(ResumeRecordPath(output), ResumeRecordText(info));
        for (const std::string& path : {output, ResumeRecordPath(output)}) {
          ASSERT_EQ(::chown(path.c_str(), kOther, kOther), 0);
        }
        break;
    }

    std::atomic<bool> cancelled{false};
    // No early rehash is passed, so any hashing would happen inside this call.
    OpenedOutput opened = OpenOutputForResume(info, cancelled);
    // Every case must still yield an output: the planted entry is removed and the file is created
    // anew.
    ASSERT_NE(opened.file, nullptr) << std::strerror(opened.error);
    EXPECT_EQ(opened.present_bytes, 0u) << "another user's file was taken for ours";
    struct stat status {};
    ASSERT_EQ(::fstat(::fileno(opened.file), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    // A new file of root's with one name shows that nothing planted was opened for writing.
    EXPECT_EQ(status.st_uid, 0u);
    EXPECT_EQ(status.st_nlink, 1u);
    std::fputs("downloaded bytes", opened.file);
    std::fclose(opened.file);

    // Content and mode (0600) of the target are both unchanged, so neither the write nor the 0644
    // creation reached it through a link.
    EXPECT_EQ(testing_support::ReadFileText(secret), "root's own file");
    ASSERT_EQ(::stat(secret.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    // The record is in place in every case, even where a link stood at its name, since the rename
    // replaces the name itself.
    EXPECT_EQ(testing_support::ReadFileText(ResumeRecordPath(output)), ResumeRecordText(info));
  }
}

}  // namespace
}  // namespace download
