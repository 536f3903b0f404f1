/*
 * Builds packages with the make-package tool, then unpacks them through core::PackageUnpacker with
 * a real SevenZipPackageExtractor. Each test checks the installed tree, the owner callbacks, the
 * process-wide unpack result and that no temporary files remain. Every test works in a sandbox
 * from ArchiveSandboxTest, where SetUp writes the small setup and uninstall programs each package
 * is built from.
 */
#include "archive/seven_zip_package_extractor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "archive/fixtures_test.h"
#include "core/log.h"
#include "core/package_unpacker.h"
#include "core/unpack_result.h"
#include "platform/child_process.h"
#include "tests/support/sandbox.h"

namespace archive {
namespace {

using testing_support::ReadFileText;
using testing_support::WriteFileText;
using test::Tree;

namespace fs = std::filesystem;

// Packages made by the packaging tool, unpacked by the unpacker with the real 7z operator.
class PackageUnpackTest : public test::ArchiveSandboxTest {
 protected:
  void SetUp() override {
    ArchiveSandboxTest::SetUp();
    // The unpack result is process-wide state, so it is reset before and after each test to keep
    // tests independent.
    core::SetUnpackResult(0);
    WriteFileText(Path("setup.exe"), "MZ the setup program, any bytes will do");
    WriteFileText(Path("uninstall.exe"), "MZ the uninstall program");
  }
  void TearDown() override {
    core::SetUnpackResult(0);
    ArchiveSandboxTest::TearDown();
  }

  // Runs build/bin/make-package; true when it succeeded.
  bool MakePackage(const std::string& output, const std::vector<std::string>& payload_options) {
    platform::ChildProcessOptions options;
    // The tool is found through QUILLAR_BIN_DIR, and the payload options are appended after the
    // fixed setup, uninstall and output arguments.
    options.argv = {std::string(std::getenv("QUILLAR_BIN_DIR")) + "/make-package", "--setup", Path("setup.exe"),
                    "--uninstall", Path("uninstall.exe"), "--output", output};
    options.argv.insert(options.argv.end(), payload_options.begin(), payload_options.end());
    std::string text;
    int error = 0;
    const auto code = platform::RunAndCapture(options, &text, &error);
    EXPECT_TRUE(code.has_value()) << "make-package could not start: " << error;
    // Both a failure to start and a non-zero exit fail the test, with the tool's output shown.
    EXPECT_EQ(code.value_or(-1), 0) << text;
    return code.value_or(-1) == 0;
  }

  core::HRESULT Unpack(const std::string& package, const std::string& dir, std::uint64_t file_mode_from) {
    // Each unpack starts a fresh record of (code, first argument) pairs from the owner callback,
    // which answers 1 every time.
    calls_.clear();
    core::OwnerCallback callback = [this](std::int32_t code, std::int32_t a, std::intptr_t) {
      calls_.emplace_back(code, a);
      return 1;
    };
    return core::PackageUnpacker(extractor_, file_mode_from)
        .Unpack(core::WidenAnsi(package), callback, core::WidenAnsi(dir), true, true);
  }

  SevenZipPackageExtractor extractor_;
  std::vector<std::pair<std::int32_t, std::int32_t>> calls_;
};

TEST_F(PackageUnpackTest, APackageUnpacksIntoExactlyTheProductsFiles) {
  ASSERT_TRUE(MakePackage(Path("quillar.pkg"), {"--folder", Path("product")}));
  auto expected = Tree(Path("product"));
  expected["uninstall.exe"] = ReadFileText(Path("uninstall.exe"));

  // Both ways through the unpacker: from memory, and through a temporary archive file.
  for (std::uint64_t file_mode_from : {core::kFileModeThreshold, std::uint64_t{1}}) {
    // Each mode installs into its own folder, so the two runs cannot see each other's files.
    const std::string dir = Path("install-" + std::to_string(file_mode_from));
    ASSERT_EQ(Unpack(Path("quillar.pkg"), dir, file_mode_from), core::S_OK) << LogText();
    auto installed = Tree(dir);
    // The unpacker adds uninstall.exe.bin, a file of kSetupInfoSize bytes that starts with the
    // marker. It is not in the product tree, so it is checked and then dropped before the
    // comparison.
    ASSERT_EQ(installed.count("uninstall.exe.bin"), 1u);
    EXPECT_EQ(installed["uninstall.exe.bin"].size(), core::kSetupInfoSize);
    EXPECT_EQ(installed["uninstall.exe.bin"].substr(0, 8), "QXmarkRR");
    installed.erase("uninstall.exe.bin");
    EXPECT_EQ(installed, expected);
    // On success the first callback is (0, 0) and the last is (1, 0).
    EXPECT_EQ(calls_.front(), (std::pair<std::int32_t, std::int32_t>{0, 0}));
    EXPECT_EQ(calls_.back(), (std::pair<std::int32_t, std::int32_t>{1, 0}));
    EXPECT_EQ(core::GetUnpackResult(), 0);
    // No temporary archive or extracted file may remain in the sandbox's temporary folder.
    EXPECT_TRUE(fs::is_empty(temp_.path()));
  }
}

TEST_F(PackageUnpackTest, ACorruptPayloadFailsTheInstallationWithTheOperatorsMessage) {
  // 2000 bytes of 'c' are not a 7z archive, so the operator fails to read the payload.
  WriteFileText(Path("corrupt.7z"), std::string(2000, 'c'));
  ASSERT_TRUE(MakePackage(Path("corrupt.pkg"), {"--payload", Path("corrupt.7z")}));
  EXPECT_EQ(Unpack(Path("corrupt.pkg"), Path("install"), core::kFileModeThreshold), core::E_FAIL);
  EXPECT_EQ(core::GetUnpackResult(), core::kUnpackUnzipFileError);
  // On this failure the last callback is (2, 10001), and the operator's message reaches the log.
  EXPECT_EQ(calls_.back(), (std::pair<std::int32_t, std::int32_t>{2, 10001}));
  EXPECT_NE(LogText().find("UnZip error :Read 7z file error."), std::string::npos);
  EXPECT_FALSE(fs::exists(Path("install/uninstall.exe")));
  EXPECT_TRUE(fs::is_empty(temp_.path()));
}

TEST_F(PackageUnpackTest, APayloadWithAnEscapingEntryIsRefused) {
  test::WriteZip(Path("evil.zip"), {{"ok.txt", "ok"}, {"../escape.txt", "bad"}});
  ASSERT_TRUE(MakePackage(Path("evil.pkg"), {"--payload", Path("evil.zip")}));
  // Installing into nest/install means an escaping entry would land in nest/, which is checked
  // below. The refusal also leaves the harmless ok.txt unextracted.
  EXPECT_EQ(Unpack(Path("evil.pkg"), Path("nest/install"), core::kFileModeThreshold), core::E_FAIL);
  EXPECT_EQ(core::GetUnpackResult(), core::kUnpackUnzipFileError);
  EXPECT_TRUE(Tree(Path("nest/install")).empty());
  EXPECT_FALSE(fs::exists(Path("nest/escape.txt")));
}

TEST_F(PackageUnpackTest, TheToolShowsWhatAPackageHolds) {
  ASSERT_TRUE(MakePackage(Path("quillar.pkg"), {"--folder", Path("product"), "--registry-name", "Quillar Test",
                                                "--version", "1.2.2.6"}));
  platform::ChildProcessOptions options;
  options.argv = {std::string(std::getenv("QUILLAR_BIN_DIR")) + "/make-package", "--show", Path("quillar.pkg")};
  std::string text;
  int error = 0;
  ASSERT_EQ(platform::RunAndCapture(options, &text, &error).value_or(-1), 0) << text;
  for (const char* line : {"marker:          QXmarkRR", "registry name:   Quillar Test", "version:         1.2.2.6",
                           "(buffer mode)", "uninstall:       offset "}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  options.argv = {std::string(std::getenv("QUILLAR_BIN_DIR")) + "/make-package", "--setup", Path("setup.exe")};
  // The same text buffer is reused, and only the exit status is checked here.
  EXPECT_EQ(platform::RunAndCapture(options, &text, &error).value_or(-1), 2);  // incomplete: usage
}

}  // namespace
}  // namespace archive
