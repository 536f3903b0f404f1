#include "archive/archive_listing.h"

#include <gtest/gtest.h>

#include <string>

namespace archive {
namespace {

// The head 7z prints before the entries: the archive's own properties.
const std::string kHead =
    "\n7-Zip [64] 16.02 : Copyright (c) 1999-2016 Igor Pavlov : 2016-05-21\n\nScanning the drive for archives:\n"
    "1 file, 216 bytes (1 KiB)\n\nListing archive: p.7z\n\n--\nPath = /tmp/p.7z\nType = 7z\nWARNINGS:\n"
    "There are data after the end of archive\nPhysical Size = 186\n\n----------\n";

std::string Entry(const std::string& path, const std::string& attributes, const std::string& extra = "") {
  return "Path = " + path + "\nFolder = " + (attributes[0] == 'D' ? "+" : "-") +
         "\nSize = 6\nPacked Size = 16\nModified = 2026-01-01 10:00:00\nAttributes = " + attributes +
         "\nCRC = 363A3020\nEncrypted = -\nMethod = LZMA2:12\n" + extra + "Block = 0\n\n";
}

TEST(ArchiveListing, EntriesOfAnOrdinaryArchive) {
  const std::string listing = kHead + Entry("sub", "D drwxr-xr-x") + Entry("a.txt", "A -rw-r--r--") +
                              Entry("sub/b..txt", "A -rw-r--r--") + "\nWarnings: 1\n";
  std::vector<ArchiveEntry> entries;
  std::string problem;
  ASSERT_TRUE(ParseArchiveListing(listing, &entries, &problem)) << problem;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].path, "sub");
  EXPECT_TRUE(entries[0].folder);
  EXPECT_EQ(entries[2].path, "sub/b..txt");
  for (const auto& e : entries) {
    EXPECT_FALSE(e.link) << e.path;
    EXPECT_EQ(UnsafeEntryReason(e), "") << e.path;
  }

  ASSERT_TRUE(ParseArchiveListing(kHead.substr(0, kHead.size() - 11), &entries, &problem));  // an empty archive
  EXPECT_TRUE(entries.empty());
}

TEST(ArchiveListing, EntriesThatWouldLeaveTheOutputFolderAreUnsafe) {
  struct Case {
    const char* name;
    std::string entry;
  } cases[] = {
      {"parent step", "Path = ../escape.txt\nFolder = -\nAttributes = A -rw-r--r--\n\n"},
      {"parent step in the middle", Entry("sub/../../escape.txt", "A -rw-r--r--")},
      {"windows parent step", Entry("a\\..\\..\\win.txt", "A -rw-r--r--")},
      {"absolute path", Entry("/etc/cron.d/x", "A -rw-r--r--")},
      {"windows absolute path", Entry("\\etc\\x", "A -rw-r--r--")},
      {"symbolic link (7z)", Entry("sl", "A lrwxrwxrwx")},
      {"symbolic link (zip)", Entry("link", " lrwxrwxrwx")},
      {"reparse point", Entry("rp", "AL")},
      {"symbolic link (tar)", "Path = sl\nFolder = -\nMode = lrw-r--r--\nSymbolic Link = ../../x\nHard Link = \n\n"},
      {"hard link (tar)", "Path = hl\nFolder = -\nMode = -rw-r--r--\nSymbolic Link = \nHard Link = /etc/passwd\n\n"},
  };
  for (const auto& c : cases) {
    std::vector<ArchiveEntry> entries;
    std::string problem;
    // Either the listing is refused as a whole or the entry is found unsafe: both refuse it.
    if (!ParseArchiveListing(kHead + Entry("ok.txt", "A -rw-r--r--") + c.entry, &entries, &problem)) {
      EXPECT_FALSE(problem.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(entries.size(), 2u) << c.name;
    EXPECT_EQ(UnsafeEntryReason(entries[0]), "") << c.name;
    EXPECT_NE(UnsafeEntryReason(entries[1]), "") << c.name;
  }
}

TEST(ArchiveListing, ANameWithALineBreakCannotHideWhatFollows) {
  // A name holding "\n" prints its own lines; whatever they fake, the listing is refused.
  const char* names[] = {
      "x\n/../../evil",          // the escape on a line of its own
      "x\nPath = ok",            // a second path in one entry
      "x\n\nFolder = -",         // a property outside every entry
      "x\nComment = ../../evil", // a parent step dressed as a property
  };
  for (const char* name : names) {
    std::vector<ArchiveEntry> entries;
    std::string problem;
    EXPECT_FALSE(ParseArchiveListing(kHead + Entry(name, "A -rw-r--r--"), &entries, &problem)) << name;
  }
}

}  // namespace
}  // namespace archive
