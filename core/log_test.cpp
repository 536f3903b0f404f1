/*
 * Tests the install log singleton against a sandboxed Documents folder. Each fixture test points
 * the log at a fresh file, writes through LogPrintf and reads the file back without its run
 * header. The cases cover the header, permissions and links, line format, empty and oversized
 * messages, the listener when the file cannot be written, a missing Documents folder, and
 * concurrent writers.
 */
#include "core/log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/sandbox.h"

namespace core {
namespace {

using testing_support::ReadFileText;
using testing_support::Sandbox;

// Mirrors what Init writes: two newlines, 40 dashes and a newline, then the fixed init line.
const std::string kHeader = "\n\n" + std::string(40, '-') + "\n00:00:00 : Init Log OK.\n";
const std::regex kPrefix(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} : )");

// std::getline drops each "\n", and a final newline yields no empty trailing entry, so each log
// message becomes one entry.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Points the singleton at a fresh file in a sandbox and detaches it again afterwards.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = sandbox_.documents() + "/Corvanta/Quillar/Log/install.log";
    // Init creates the path's missing folders and writes the header, so every test starts with
    // exactly one header.
    ILog::Instance().Init(WidenAnsi(path_));
  }
  void TearDown() override {
    ILog::Instance().SetListener(nullptr);
    // With an empty path the singleton writes nowhere, so later tests never write into a removed
    // sandbox.
    ILog::Instance().Init(L"");
  }
  // Assumes the file starts with exactly one header. A test that calls Init again on the same path
  // must read the whole file itself.
  std::string Body() { return ReadFileText(path_).substr(kHeader.size()); }

  Sandbox sandbox_;
  std::string path_;
};

TEST_F(LogTest, InitCreatesTheFoldersAndWritesTheHeader) {
  EXPECT_EQ(ReadFileText(path_), kHeader);
  ILog::Instance().Init(WidenAnsi(path_));
  EXPECT_EQ(ReadFileText(path_), kHeader + kHeader);  // a second run appends, never truncates
}

TEST_F(LogTest, TheLogIsPrivateAndNeverWrittenThroughALink) {
  struct stat st;
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A link planted where the log goes: a root run must not write (or create) its target.
  const std::string victim = sandbox_.root() + "/victim";
  testing_support::WriteFileText(victim, "untouched");
  ::unlink(path_.c_str());
  ASSERT_EQ(::symlink(victim.c_str(), path_.c_str()), 0);
  ILog::Instance().Init(WidenAnsi(path_));
  LogPrintf("through the link?");
  EXPECT_EQ(ReadFileText(victim), "untouched");

  const std::string dangling = sandbox_.root() + "/would-be-created";
  ::unlink(path_.c_str());
  ASSERT_EQ(::symlink(dangling.c_str(), path_.c_str()), 0);
  LogPrintf("through the link?");
  EXPECT_NE(::access(dangling.c_str(), F_OK), 0);
}

TEST_F(LogTest, EachMessageIsOnePrefixedLine) {
  LogPrintf("Test Mode : true\n");
  LogPrintf("Begin depack file.");
  LogPrintf("Item (%d) completed at pos (%lld)", 3, 1048576LL);
  const auto lines = Lines(Body());
  ASSERT_EQ(lines.size(), 3u);
  const char* texts[] = {"Test Mode : true", "Begin depack file.", "Item (3) completed at pos (1048576)"};
  for (int i = 0; i < 3; ++i) {
    std::smatch m;
    // match_continuous anchors the prefix at the first character. The suffix is then the message
    // text, and the first message's own trailing newline was not doubled.
    ASSERT_TRUE(std::regex_search(lines[i], m, kPrefix, std::regex_constants::match_continuous)) << lines[i];
    EXPECT_EQ(m.suffix().str(), texts[i]);
  }
}

TEST_F(LogTest, EmptyMessageLeavesThePrefixForTheNextLine) {
  LogPrintf("%s", "");
  LogPrintf("\nDownload Finish!!\n");
  const auto lines = Lines(Body());
  ASSERT_EQ(lines.size(), 2u);
  // The empty message leaves its prefix unterminated, so the second prefix follows it on the same
  // line. The second message's leading newline ends that line, and its trailing newline is not
  // doubled.
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} : \d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} : )")))
      << lines[0];
  EXPECT_EQ(lines[1], "Download Finish!!");
}

TEST_F(LogTest, LongMessagesAreCutAt12999Characters) {
  const std::string big(20000, 'x');
  LogPrintf("%s", big.c_str());
  const auto lines = Lines(Body());
  ASSERT_EQ(lines.size(), 1u);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(lines[0], m, kPrefix, std::regex_constants::match_continuous));
  // 20 000 characters go in and 12 999 come out, because the 13 000-byte buffer keeps its last
  // byte for the NUL.
  EXPECT_EQ(m.suffix().str(), std::string(12999, 'x'));
}

// A global, because the listener is a plain function pointer and cannot capture. Write ignores the
// listener's return value.
std::vector<std::string>* g_heard = nullptr;
int Remember(const char* text) {
  g_heard->push_back(text);
  // The listener runs outside the file lock: asking the log for its path must not deadlock.
  (void)ILog::Instance().Path();
  return 0;
}

TEST_F(LogTest, UnwritableLogStillReachesTheListener) {
  std::vector<std::string> heard;
  g_heard = &heard;
  ILog::Instance().SetListener(&Remember);
  // A folder where the file should be cannot be opened for appending, even by root.
  const std::string blocked = sandbox_.root() + "/blocked";
  ASSERT_EQ(::mkdir(blocked.c_str(), 0755), 0);
  EXPECT_EQ(ILog::Instance().Init(WidenAnsi(blocked)), 1);
  LogPrintf("still heard %d", 1);
  // Only the one message is heard, because the header Init writes never goes to the listener.
  EXPECT_EQ(heard, std::vector<std::string>{"still heard 1"});

  // Skipped as root, since root's writes ignore the read-only mode.
  if (::geteuid() != 0) {
    ILog::Instance().Init(WidenAnsi(path_));
    ASSERT_EQ(::chmod(path_.c_str(), 0444), 0);
    LogPrintf("read-only");
    EXPECT_EQ(heard.back(), "read-only");
    // The file still holds only its header: the refused line was dropped, yet the listener heard
    // it.
    EXPECT_EQ(ReadFileText(path_), kHeader);
  }
  g_heard = nullptr;
}

TEST_F(LogTest, NoFileBeforeInitAndWithoutADocumentsFolder) {
  ILog::Instance().Init(L"");
  LogPrintf("goes nowhere");  // must not throw or crash
  sandbox_.env().Set("HOME", std::nullopt);
  sandbox_.env().Set("XDG_DOCUMENTS_DIR", std::nullopt);
  // Without HOME the password database still names a home folder; either way no crash, and
  // the path never becomes relative to the working directory.
  const std::wstring path = DocumentsPath(L"Corvanta/Quillar/Log/", false, L"install.log");
  // Either answer is accepted, but a relative path would put the log under the working directory.
  EXPECT_TRUE(path.empty() || path.front() == L'/');
}

class LogThreads : public LogTest {};

TEST_F(LogThreads, ConcurrentWritersNeverMixLines) {
  constexpr int kThreads = 8;
  constexpr int kLinesEach = 150;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      const std::string payload(200, static_cast<char>('a' + t));
      for (int i = 0; i < kLinesEach; ++i) LogPrintf("T%d-%d-%s", t, i, payload.c_str());
    });
  }
  for (auto& th : threads) th.join();

  const auto lines = Lines(Body());
  // The exact count shows that no line was split or merged by a concurrent writer.
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLinesEach));
  // The backreference \3{199} requires the whole 200-character payload to be one letter, so any
  // interleaving of two writers fails the match.
  const std::regex whole(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} : T(\d)-(\d+)-([a-h])\3{199})");
  std::vector<int> next(kThreads, 0);
  for (const auto& line : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, whole)) << line.substr(0, 80);
    const int t = std::stoi(m[1]);
    EXPECT_EQ(m[3].str()[0], 'a' + t);
    EXPECT_EQ(std::stoi(m[2]), next[t]++);  // each writer's lines stay in its order
  }
}

}  // namespace
}  // namespace core
