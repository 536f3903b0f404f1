/*
 * Tests the Md5 text form against the RFC 1321 vectors and checks that streaming matches the
 * one-shot digest. It also covers JFile writing, reading and in-place update, and AutoMutex
 * holding a named mutex for its scope.
 */
#include "util/md5.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "util/auto_mutex.h"
#include "util/jfile.h"
#include "util/os_queries.h"
#include "tests/support/sandbox.h"

namespace util {
namespace {

TEST(Md5, Rfc1321TestSuiteInTheSystemsTextForm) {
  struct Case {
    const char* input;
    const char* digest;
  } cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  for (const auto& c : cases) EXPECT_EQ(Md5Hex(std::string(c.input)), c.digest) << c.input;
}

TEST(Md5, StreamingEqualsOneShot) {
  // 3 MiB plus 17 bytes, fed in 64 KiB pieces, so the last Update gets only 17 bytes.
  std::string data(3 * 1048576 + 17, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + 7);
  Md5 md5;
  for (size_t pos = 0; pos < data.size(); pos += 65536) md5.Update(data.data() + pos, std::min<size_t>(65536, data.size() - pos));
  EXPECT_EQ(DigestToHex(md5.Final()), Md5Hex(data));
}

TEST(JFile, WritingCreatesFoldersAndReadsBack) {
  testing_support::TempDir dir;
  const std::wstring path = AnsiToWide(dir.path() + "/a/b/c.bin");
  JFile out;
  ASSERT_TRUE(out.Open(path, JFile::kWrite | JFile::kBinary));
  EXPECT_EQ(out.Write("hello world", 11), 11u);
  // The size is read while the file is still open for writing. Size seeks to the end, so the 11
  // buffered bytes count.
  EXPECT_EQ(out.Size(), 11);
  out.Close();

  JFile in;
  ASSERT_TRUE(in.Open(path, JFile::kRead | JFile::kBinary));
  EXPECT_EQ(in.Size(), 11);
  // Reading from offset 6 gives "world"; afterwards Tell is 6 + 5 = 11.
  ASSERT_TRUE(in.Seek(6, SEEK_SET));
  char buf[8] = {};
  EXPECT_EQ(in.Read(buf, 5), 5u);
  EXPECT_STREQ(buf, "world");
  EXPECT_EQ(in.Tell(), 11);

  JFile missing;
  // After a failed open the object behaves as not open: Size is −1 and Read returns 0.
  EXPECT_FALSE(missing.Open(path + L".missing", JFile::kRead));
  EXPECT_EQ(missing.Size(), -1);
  EXPECT_EQ(missing.Read(buf, 1), 0u);
}

TEST(JFile, ReadWriteUpdatesInPlace) {
  testing_support::TempDir dir;
  const std::wstring path = AnsiToWide(dir.path() + "/u.bin");
  JFile f;
  // The first open finds no file and creates it through the "w+" fallback. The second open uses
  // "r+", which keeps the contents, so only bytes 3 and 4 change.
  ASSERT_TRUE(f.Open(path, JFile::kRead | JFile::kWrite));  // created when missing
  f.Write("0123456789", 10);
  f.Close();
  ASSERT_TRUE(f.Open(path, JFile::kRead | JFile::kWrite));
  f.Seek(3, SEEK_SET);
  f.Write("xy", 2);
  f.Close();
  EXPECT_EQ(testing_support::ReadFileText(dir.path() + "/u.bin"), "012xy56789");
}

TEST(AutoMutex, HoldsTheNamedMutexForItsScope) {
  auto handle = platform::OpenNamedMutex("Download_File");
  auto other_thread_can_lock = [&] {
    return std::async(std::launch::async, [&] {
      // The probe runs on a separate thread, so the holder's own thread is not the one trying the
      // lock.
      if (!handle->try_lock()) return false;
      handle->unlock();
      return true;
    }).get();
  };
  {
    AutoMutex held(handle);
    EXPECT_FALSE(other_thread_can_lock());
  }
  EXPECT_TRUE(other_thread_can_lock());
  AutoMutex none(nullptr);  // a null handle is allowed and does nothing
}

}  // namespace
}  // namespace util
