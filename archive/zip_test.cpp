/*
 * Tests JZip and JUnzip against each other and against outside readers. ListMembers reads the
 * central directory with minizip directly, so checks on method, flag bits and extra fields do not
 * rely on JUnzip. Further tests cover creating and closing archives, refusing unsafe sources,
 * applying and checking passwords, case-insensitive lookup, extracting from memory, and containing
 * ExtractAll. Interoperation is checked by running the external 7z program in both directions.
 * Each test works in its own TempDir, and files are written or compared as narrow strings through
 * testing_support.
 */
#include <gtest/gtest.h>
#include <minizip/unzip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "archive/junzip.h"
#include "archive/jzip.h"
#include "platform/child_process.h"
#include "platform/codepage.h"
#include "tests/support/sandbox.h"

namespace archive {
namespace {

using testing_support::ReadFileText;
using testing_support::TempDir;
using testing_support::WriteFileText;

// Converts a narrow test path or name to the wide form JZip and JUnzip take, using the ANSI code
// page.
std::wstring W(const std::string& s) { return platform::NarrowToWide(s, platform::CodePage::kAnsi); }

// What the archive's own headers say about one member, read with minizip directly.
struct MemberInfo {
  std::string name;
  int method = -1;
  unsigned long flag = 0;
  // Holds the central-directory extra field, where the timestamp block is expected.
  std::vector<unsigned char> central_extra;
};

std::vector<MemberInfo> ListMembers(const std::string& zip_path) {
  std::vector<MemberInfo> members;
  unzFile unz = unzOpen64(zip_path.c_str());
  if (unz == nullptr) return members;
  for (int rc = unzGoToFirstFile(unz); rc == UNZ_OK; rc = unzGoToNextFile(unz)) {
    unz_file_info64 info{};
    // Names longer than this buffer come back cut short by minizip.
    char name[512];
    unsigned char extra[256];
    unzGetCurrentFileInfo64(unz, &info, name, sizeof(name), extra, sizeof(extra), nullptr, 0);
    // Only the extra-field length minizip reports is copied, not the whole buffer.
    members.push_back({name, static_cast<int>(info.compression_method), info.flag,
                       std::vector<unsigned char>(extra, extra + info.size_file_extra)});
  }
  unzClose(unz);
  return members;
}

// Builds repetitive text that deflate shrinks well, so that compressed members really differ from
// stored ones.
std::string Repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(JZip, AddFileWithoutAnOpenArchiveFails) {
  TempDir dir;
  WriteFileText(dir.path() + "/install.log", "log");
  JZip zip;
  // Without a successful Create there is no archive to add to, so AddFile must fail.
  EXPECT_FALSE(zip.AddFile(W(dir.path() + "/install.log"), L"install.log"));
}

TEST(JZip, CreateInAMissingFolderFailsAndLeavesNothingOpen) {
  TempDir dir;
  WriteFileText(dir.path() + "/install.log", "log");
  JZip zip;
  EXPECT_FALSE(zip.Create(W(dir.path() + "/missing/logs.zip"), ""));
  EXPECT_FALSE(zip.IsOpen());
  // A failed Create leaves the object closed, so a later AddFile fails as well.
  EXPECT_FALSE(zip.AddFile(W(dir.path() + "/install.log"), L"install.log"));
}

TEST(JZip, MembersKeepTheirNamesAndPrecompressedKindsAreStored) {
  TempDir dir;
  const std::string log = Repeated("2024-03-05 14:07:09 : a line of the install log\n", 200);
  WriteFileText(dir.path() + "/install.log", log);
  WriteFileText(dir.path() + "/old.gz", "not really gzip");
  WriteFileText(dir.path() + "/Bundle.ZIP", "not really zip");
  const std::string zip_path = dir.path() + "/logs.zip";
  {
    JZip zip;
    ASSERT_TRUE(zip.Create(W(zip_path), ""));
    EXPECT_TRUE(zip.AddFile(W(dir.path() + "/install.log"), L"install.log"));
    EXPECT_TRUE(zip.AddFile(W(dir.path() + "/old.gz"), L"old.gz"));
    EXPECT_TRUE(zip.AddFile(W(dir.path() + "/Bundle.ZIP"), L"Bundle.ZIP"));
    // The same source file is added under a non-ASCII member name to check that such a name
    // survives intact and carries the UTF-8 flag.
    EXPECT_TRUE(zip.AddFile(W(dir.path() + "/install.log"), L"Protokoll-ü.log"));
    EXPECT_EQ(zip.Close(), 1);
  }
  const auto members = ListMembers(zip_path);
  ASSERT_EQ(members.size(), 4u);
  struct Expected {
    const char* name;
    int method;
  } expected[] = {{"install.log", Z_DEFLATED}, {"old.gz", 0}, {"Bundle.ZIP", 0}, {"Protokoll-ü.log", Z_DEFLATED}};
  for (std::size_t i = 0; i < members.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(members[i].name, expected[i].name);
    EXPECT_EQ(members[i].method, expected[i].method);
    // General-purpose flag bit 0 marks an encrypted member.
    EXPECT_EQ(members[i].flag & 0x1, 0u) << "no password, so no encryption";
    // Flag bit 11 (0x800) marks the name as UTF-8.
    EXPECT_EQ(members[i].flag & 0x800, 0x800u) << "names are flagged as UTF-8";
    // The timestamp block needs at least 9 bytes: a 4-byte block header, one flags byte and a
    // 4-byte modification time.
    ASSERT_GE(members[i].central_extra.size(), 9u);
    EXPECT_EQ(members[i].central_extra[0], 0x55);  // "UT"
    EXPECT_EQ(members[i].central_extra[1], 0x54);
  }

  JUnzip unzip;
  ASSERT_TRUE(unzip.Open(W(zip_path), nullptr));
  ASSERT_TRUE(unzip.ExtractItem(L"install.log", W(dir.path() + "/out/install.log"), 0));
  EXPECT_EQ(ReadFileText(dir.path() + "/out/install.log"), log);
}

TEST(JZip, AMissingSourceIsRefusedWithoutTouchingTheArchive) {
  TempDir dir;
  WriteFileText(dir.path() + "/install.log", "log");
  const std::string zip_path = dir.path() + "/logs.zip";
  JZip zip;
  // A null password is accepted as no password, just as an empty string is.
  ASSERT_TRUE(zip.Create(W(zip_path), nullptr));
  // The failed add of a missing file must not leave a partial member; the count of 1 below checks
  // this.
  EXPECT_FALSE(zip.AddFile(W(dir.path() + "/devcon.log"), L"devcon.log"));
  EXPECT_TRUE(zip.AddFile(W(dir.path() + "/install.log"), L"install.log"));
  zip.Close();
  const auto members = ListMembers(zip_path);
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].name, "install.log");
}

// What a report uploads: only regular files of our own, never what a link, a FIFO or another
// user's file in the shared temporary folder would hand in.
TEST(JZip, OnlyOurOwnRegularFilesAreAddedAndTheArchiveIsPrivate) {
  TempDir dir;
  const std::string secret = dir.path() + "/id_rsa";
  WriteFileText(secret, "PRIVATE KEY");
  WriteFileText(dir.path() + "/install.log", "log");
  ASSERT_EQ(::symlink(secret.c_str(), (dir.path() + "/devcon.log").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir.path() + "/fifo.log").c_str(), 0666), 0);
  WriteFileText(dir.path() + "/others.log", "another user's");
  // Only root can hand a file to another owner (65534 here), so the foreign-owner case runs only
  // as root.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown((dir.path() + "/others.log").c_str(), 65534, 65534), 0);
  }

  const std::string zip_path = dir.path() + "/logs.zip";
  JZip zip;
  ASSERT_TRUE(zip.Create(W(zip_path), nullptr));
  EXPECT_FALSE(zip.AddFile(W(dir.path() + "/devcon.log"), L"devcon.log"));
  // Opening a FIFO for reading waits for a writer: bound the wait, then give it one.
  auto fifo = std::async(std::launch::async, [&] { return zip.AddFile(W(dir.path() + "/fifo.log"), L"fifo.log"); });
  if (fifo.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "adding a FIFO blocks";
    // Opening the write end releases a reader stuck in open, so fifo.get() returns instead of
    // hanging.
    const int unblock = ::open((dir.path() + "/fifo.log").c_str(), O_WRONLY);
    ::close(unblock);
  }
  EXPECT_FALSE(fifo.get());
  if (root) {
    EXPECT_FALSE(zip.AddFile(W(dir.path() + "/others.log"), L"others.log"));
  }
  EXPECT_TRUE(zip.AddFile(W(dir.path() + "/install.log"), L"install.log"));
  zip.Close();
  const auto members = ListMembers(zip_path);
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].name, "install.log");
  struct stat st;
  ASSERT_EQ(::stat(zip_path.c_str(), &st), 0);
  // The archive must be readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A link planted where the archive goes is not written through.
  const std::string planted = dir.path() + "/planted.zip";
  ASSERT_EQ(::symlink(secret.c_str(), planted.c_str()), 0);
  // Create must refuse a symlink at the target path, and the file the link points to must keep its
  // content.
  EXPECT_FALSE(zip.Create(W(planted), nullptr));
  EXPECT_EQ(ReadFileText(secret), "PRIVATE KEY");
}

TEST(JZip, CreatingAgainCompletesTheFirstArchive) {
  TempDir dir;
  WriteFileText(dir.path() + "/a.log", "first");
  WriteFileText(dir.path() + "/b.log", "second");
  JZip zip;
  ASSERT_TRUE(zip.Create(W(dir.path() + "/one.zip"), ""));
  ASSERT_TRUE(zip.AddFile(W(dir.path() + "/a.log"), L"a.log"));
  // Creating a second archive must first finish the first, so one.zip is complete with its member.
  ASSERT_TRUE(zip.Create(W(dir.path() + "/two.zip"), ""));
  ASSERT_TRUE(zip.AddFile(W(dir.path() + "/b.log"), L"b.log"));
  zip.Close();

  JUnzip unzip;
  ASSERT_TRUE(unzip.Open(W(dir.path() + "/one.zip"), ""));
  ASSERT_TRUE(unzip.ExtractItem(L"a.log", W(dir.path() + "/a.out"), 0));
  EXPECT_EQ(ReadFileText(dir.path() + "/a.out"), "first");
  ASSERT_TRUE(unzip.Open(W(dir.path() + "/two.zip"), ""));
  ASSERT_TRUE(unzip.ExtractItem(L"b.log", W(dir.path() + "/b.out"), 0));
  EXPECT_EQ(ReadFileText(dir.path() + "/b.out"), "second");
  // JUnzip now has two.zip open, which holds only b.log.
  EXPECT_FALSE(unzip.ExtractItem(L"a.log", W(dir.path() + "/a2.out"), 0));
}

TEST(JZip, TheDestructorCompletesAnOpenArchive) {
  TempDir dir;
  WriteFileText(dir.path() + "/a.log", "kept");
  {
    JZip zip;
    ASSERT_TRUE(zip.Create(W(dir.path() + "/left-open.zip"), ""));
    ASSERT_TRUE(zip.AddFile(W(dir.path() + "/a.log"), L"a.log"));
  }
  // The destructor alone must write the central directory, otherwise minizip would list nothing.
  ASSERT_EQ(ListMembers(dir.path() + "/left-open.zip").size(), 1u);
}

TEST(JZip, APasswordEncryptsAndOnlyTheRightPasswordExtracts) {
  TempDir dir;
  WriteFileText(dir.path() + "/secret.log", Repeated("secret ", 100));
  const std::string zip_path = dir.path() + "/locked.zip";
  {
    JZip zip;
    ASSERT_TRUE(zip.Create(W(zip_path), "p4ss"));
    ASSERT_TRUE(zip.AddFile(W(dir.path() + "/secret.log"), L"secret.log"));
  }
  const auto members = ListMembers(zip_path);
  ASSERT_EQ(members.size(), 1u);
  // A password sets the encryption flag.
  EXPECT_EQ(members[0].flag & 0x1, 0x1u);

  WriteFileText(dir.path() + "/existing.log", "keep me");
  JUnzip wrong;
  ASSERT_TRUE(wrong.Open(W(zip_path), "guess"));
  // The target already exists, so a failure must neither overwrite it nor leave a .part file
  // beside it.
  EXPECT_FALSE(wrong.ExtractItem(L"secret.log", W(dir.path() + "/existing.log"), 0));
  EXPECT_EQ(ReadFileText(dir.path() + "/existing.log"), "keep me") << "a failed extraction clobbers nothing";
  EXPECT_FALSE(std::ifstream(dir.path() + "/existing.log.part").good());

  JUnzip right;
  ASSERT_TRUE(right.Open(W(zip_path), "p4ss"));
  ASSERT_TRUE(right.ExtractItem(L"secret.log", W(dir.path() + "/secret.out"), 0));
  EXPECT_EQ(ReadFileText(dir.path() + "/secret.out"), Repeated("secret ", 100));
}

// The 7z program (p7zip) is an independent implementation of the zip format: what it writes
// JUnzip reads, and what JZip writes it accepts, including traditional encryption.
std::optional<int> Run7z(const std::vector<std::string>& args, std::string* output) {
  platform::ChildProcessOptions options;
  options.argv = {"7z"};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.capture_output = true;
  int error = 0;
  // The result is empty when 7z could not be run; otherwise it holds the program's exit status,
  // with its output captured in output.
  return platform::RunAndCapture(options, output, &error);
}

TEST(JZip, EncryptedArchivesAreReadableByAnotherImplementation) {
  TempDir dir;
  const std::string text = Repeated("a line that compresses well\n", 300);
  WriteFileText(dir.path() + "/install.log", text);
  // An empty file still becomes an encrypted member with its 12-byte header, which an outside
  // reader must accept.
  WriteFileText(dir.path() + "/empty.log", "");
  WriteFileText(dir.path() + "/stored.gz", "stored bytes");
  const std::string zip_path = dir.path() + "/ours.zip";
  {
    JZip zip;
    ASSERT_TRUE(zip.Create(W(zip_path), "p4ss"));
    ASSERT_TRUE(zip.AddFile(W(dir.path() + "/install.log"), L"install.log"));
    ASSERT_TRUE(zip.AddFile(W(dir.path() + "/empty.log"), L"empty.log"));
    ASSERT_TRUE(zip.AddFile(W(dir.path() + "/stored.gz"), L"stored.gz"));
  }
  std::string output;
  auto rc = Run7z({"t", "-pp4ss", zip_path}, &output);
  ASSERT_TRUE(rc.has_value()) << "the 7z program is part of the build dependencies";
  EXPECT_EQ(*rc, 0) << output;
  rc = Run7z({"t", "-pwrong", zip_path}, &output);
  // value_or(0) counts a 7z that did not run as a test failure, not as a pass.
  EXPECT_NE(rc.value_or(0), 0) << output;

  // And the other way round: 7z's ZipCrypto members through JUnzip.
  const std::string theirs = dir.path() + "/theirs.zip";
  // Forces 7z to use traditional encryption, not AES, so that JUnzip's decryption is the path
  // under test.
  rc = Run7z({"a", "-tzip", "-pp4ss", "-mem=ZipCrypto", theirs, dir.path() + "/install.log"}, &output);
  ASSERT_EQ(rc.value_or(-1), 0) << output;
  JUnzip unzip;
  ASSERT_TRUE(unzip.Open(W(theirs), "p4ss"));
  ASSERT_TRUE(unzip.ExtractItem(L"install.log", W(dir.path() + "/out.log"), 0));
  EXPECT_EQ(ReadFileText(dir.path() + "/out.log"), text);
  JUnzip no_password;
  ASSERT_TRUE(no_password.Open(W(theirs), nullptr));
  // An encrypted member cannot be extracted without a password.
  EXPECT_FALSE(no_password.ExtractItem(L"install.log", W(dir.path() + "/none.log"), 0));
}

TEST(JUnzip, FindsMembersIgnoringCaseInFilesAndInMemory) {
  TempDir dir;
  WriteFileText(dir.path() + "/install.log", "the log");
  const std::string zip_path = dir.path() + "/logs.zip";
  {
    JZip zip;
    ASSERT_TRUE(zip.Create(W(zip_path), ""));
    // The member is stored with mixed case and looked up below in lower case.
    ASSERT_TRUE(zip.AddFile(W(dir.path() + "/install.log"), L"Install.LOG"));
  }
  const std::string bytes = ReadFileText(zip_path);

  JUnzip from_memory;
  ASSERT_TRUE(from_memory.OpenBuffer(bytes.data(), bytes.size(), nullptr));
  EXPECT_TRUE(from_memory.IsOpen());
  // The missing folders deep/er are created for the output file.
  ASSERT_TRUE(from_memory.ExtractItem(L"install.log", W(dir.path() + "/deep/er/x.log"), 0));
  EXPECT_EQ(ReadFileText(dir.path() + "/deep/er/x.log"), "the log");
  EXPECT_FALSE(from_memory.ExtractItem(L"devcon.log", W(dir.path() + "/y.log"), 0));

  JUnzip nothing_open;
  EXPECT_FALSE(nothing_open.ExtractItem(L"install.log", W(dir.path() + "/z.log"), 0));
  // Opening bytes that are not a zip fails and leaves the object closed.
  EXPECT_FALSE(nothing_open.OpenBuffer("not a zip", 9, nullptr));
  EXPECT_FALSE(nothing_open.IsOpen());
  // Opening a file that is not a zip also fails.
  EXPECT_FALSE(nothing_open.Open(W(dir.path() + "/install.log"), nullptr));
}

TEST(JUnzip, ExtractAllKeepsEveryMemberInsideTheTargetFolder) {
  TempDir dir;
  WriteFileText(dir.path() + "/payload.txt", "payload");
  struct Case {
    const wchar_t* member;
    bool extracted;
  } cases[] = {
      {L"docs/readme.txt", true},    {L"../escaped.txt", false},  {L"docs/../../escaped.txt", false},
      {L"/tmp/absolute.txt", false}, {L"..\\escaped.txt", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::WideToNarrow(c.member, platform::CodePage::kAnsi));
    TempDir work;
    const std::string zip_path = work.path() + "/a.zip";
    {
      JZip zip;
      ASSERT_TRUE(zip.Create(W(zip_path), ""));
      ASSERT_TRUE(zip.AddFile(W(dir.path() + "/payload.txt"), c.member));
    }
    JUnzip unzip;
    ASSERT_TRUE(unzip.Open(W(zip_path), nullptr));
    const std::string target = work.path() + "/target";
    // ExtractAll fails when any member would land outside the target, whether through a .. step,
    // an absolute path or a backslash separator.
    EXPECT_EQ(unzip.ExtractAll(W(target)), c.extracted);
    if (c.extracted) {
      EXPECT_EQ(ReadFileText(target + "/docs/readme.txt"), "payload");
    }
    // escaped.txt would sit one level above target, so its absence shows nothing escaped.
    EXPECT_FALSE(std::ifstream(work.path() + "/escaped.txt").good());
  }
}

}  // namespace
}  // namespace archive
