/*
 * Implements the archive test fixtures. SetUp points the install log into the sandbox's Documents
 * folder and TMPDIR at temp_, then builds the product tree; TearDown re-initializes the log with
 * an empty path. Tree flattens a folder into a sorted map for whole-tree comparisons. Run7z runs
 * the 7z program as a child process, and WriteZip uses minizip to write zip archives whose entry
 * names and modes are kept as given.
 */
#include "archive/fixtures_test.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <filesystem>

#include "core/log.h"
#include "platform/child_process.h"
#include "tests/support/sandbox.h"

namespace archive::test {

namespace fs = std::filesystem;

void ArchiveSandboxTest::SetUp() {
  log_path_ = sandbox_.documents() + "/install.log";
  core::ILog::Instance().Init(core::WidenAnsi(log_path_));
  // Set before any test makes an operator, so its temporary folders land in temp_, where tests can
  // check them.
  sandbox_.env().Set("TMPDIR", temp_.path());
  MakeProductTree(Path("product"));
}

void ArchiveSandboxTest::TearDown() { core::ILog::Instance().Init(L""); }

std::string ArchiveSandboxTest::LogText() const { return testing_support::ReadFileText(log_path_); }

std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> tree;
  if (!fs::exists(root)) return tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(entry.path(), root).string();
    // Links are checked first and recorded by their target, so their contents are never read, and
    // the iterator does not descend into linked folders by default.
    if (entry.is_symlink()) {
      tree[relative] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      // The trailing / sets a folder apart from a file of the same name and makes empty folders
      // show up.
      tree[relative + "/"] = "";
    } else {
      tree[relative] = testing_support::ReadFileText(entry.path().string());
    }
  }
  return tree;
}

void MakeProductTree(const std::string& root) {
  using testing_support::WriteFileText;
  WriteFileText(root + "/Quillar.exe", std::string("MZ\0\0binary\xff\x01", 12));
  WriteFileText(root + "/readme.txt", "Quillar\n");
  WriteFileText(root + "/res/skin/button.png", std::string(3000, '\x7f'));
  WriteFileText(root + "/res/lang/de de.ini", "[strings]\n");
  WriteFileText(root + "/res/lang/\xc3\xbc.txt", "umlaut");
  WriteFileText(root + "/.hidden", "dot");
  fs::create_directories(root + "/empty/folder");
}

int Run7z(const std::vector<std::string>& arguments, const std::string& folder) {
  platform::ChildProcessOptions options;
  options.argv = {"7z"};
  options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
  options.working_directory = folder;
  // A fixed UTF-8 locale lets 7z handle the non-ASCII names of the product tree the same way in
  // every environment.
  options.environment_changes = {{"LC_ALL", "C.UTF-8"}};
  std::string output;
  int error = 0;
  const auto code = platform::RunAndCapture(options, &output, &error);
  EXPECT_TRUE(code.has_value()) << "7z could not start: " << error;
  // -1 when 7z could not be started at all; the expectation above also records that failure.
  return code.value_or(-1);
}

void WriteZip(const std::string& path, const std::vector<ZipMember>& members) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zip, nullptr) << path;
  for (const auto& m : members) {
    zip_fileinfo info{};
    // The Unix mode goes in the upper 16 bits of the external attributes; for example 0120777
    // becomes 0120777 << 16.
    info.external_fa = static_cast<uLong>(m.unix_mode) << 16;
    // Host 3 (Unix) in the high byte and version 20 in the low byte, so readers honour the mode
    // set above.
    const uLong made_by_unix = (3u << 8) | 20u;
    // A negative window size gives raw deflate without a zlib header, as zip entries hold it.
    ASSERT_EQ(zipOpenNewFileInZip4(zip, m.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0, -MAX_WBITS,
                                   DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, made_by_unix, 0),
              ZIP_OK)
        << m.name;
    ASSERT_EQ(zipWriteInFileInZip(zip, m.content.data(), static_cast<unsigned>(m.content.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
  }
  ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

}  // namespace archive::test
