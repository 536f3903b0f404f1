#include "archive/c7z_operator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "archive/fixtures_test.h"
#include "core/log.h"
#include "tests/support/sandbox.h"

namespace archive {
namespace {

using testing_support::ReadFileText;
using testing_support::TempDir;
using testing_support::WriteFileText;
using test::Tree;

namespace fs = std::filesystem;

using Notice = std::tuple<std::int32_t, std::int32_t, std::intptr_t>;

class C7ZOperatorTest : public test::ArchiveSandboxTest {
 protected:
  void SetUp() override {
    ArchiveSandboxTest::SetUp();
    // Keeps all three arguments of each notice, so tests can compare whole sequences such as {101,
    // 263, 0}.
    op_.SetCallback([this](std::int32_t code, std::int32_t a, std::intptr_t b) {
      notices_.emplace_back(code, a, b);
      return 0;
    });
  }

  // The error codes the owner was told about, in order.
  std::vector<std::int32_t> Errors() const {
    std::vector<std::int32_t> codes;
    for (const auto& [code, a, b] : notices_) {
      if (code == kNotifyError) codes.push_back(a);
    }
    return codes;
  }

  std::string Compress(const std::string& name, const std::string& password = "") {
    const std::string archive = Path(name);
    EXPECT_TRUE(op_.CompressFolder(Path("product"), archive, password));
    // Notices from making the archive are dropped, so each test sees only those of its own
    // requests.
    notices_.clear();
    return archive;
  }

  C7ZOperator op_;
  std::vector<Notice> notices_;
};

TEST_F(C7ZOperatorTest, CompressedFolderExtractsToTheSameFiles) {
  const std::string archive = Compress("p.7z");
  std::string error;
  ASSERT_TRUE(op_.ExtractArchive(archive, Path("out"), "", error)) << error;
  EXPECT_EQ(Tree(Path("out")), Tree(Path("product")));
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(op_.GetLastError(), 0);

  // Extracting again over the files already there replaces them without asking.
  WriteFileText(Path("out/readme.txt"), "changed");
  ASSERT_TRUE(op_.ExtractArchive(archive, Path("out"), "", error)) << error;
  EXPECT_EQ(Tree(Path("out")), Tree(Path("product")));
}

TEST_F(C7ZOperatorTest, MissingArchiveIsTheOperatorsFileError) {
  std::string error;
  EXPECT_FALSE(op_.ExtractArchive(Path("missing.7z"), Path("out"), "", error));
  EXPECT_EQ(error, "File path not exists : " + Path("missing.7z"));
  // Exactly one notice: the operator's own 263, raised before the archiver runs, so no output
  // folder is created.
  EXPECT_EQ(notices_, (std::vector<Notice>{{101, 263, 0}}));
  EXPECT_EQ(op_.GetLastError(), 263);
  EXPECT_FALSE(fs::exists(Path("out")));
}

TEST_F(C7ZOperatorTest, DamagedArchivesFailWithTheArchiversError) {
  // Stored without compression, so a flipped byte at 32 lands in a file's data.
  ASSERT_EQ(test::Run7z({"a", "-mx=0", "--", Path("stored.7z"), "readme.txt", "Quillar.exe"}, Path("product")), 0);
  std::string flipped = ReadFileText(Path("stored.7z"));
  // XOR with 0x55 changes the byte whatever its value was.
  flipped[32] = static_cast<char>(flipped[32] ^ 0x55);
  const std::string whole = ReadFileText(Compress("p.7z"));

  struct Case {
    const char* name;
    std::string bytes;
    std::int32_t code;
  } cases[] = {
      {"flipped data byte", flipped, kErrorData},
      {"not an archive", std::string(500, 'g'), kErrorArchive},
      {"truncated", whole.substr(0, whole.size() - 30), kErrorArchive},
  };
  // Each case expects exactly one error, from the archiver; because it reported one,
  // OnRequestFailed adds no 263.
  for (const auto& c : cases) {
    WriteFileText(Path("bad.7z"), c.bytes);
    notices_.clear();
    std::string error;
    EXPECT_FALSE(op_.ExtractArchive(Path("bad.7z"), Path("out"), "", error)) << c.name;
    EXPECT_EQ(error, "Read 7z file error") << c.name;
    EXPECT_EQ(Errors(), std::vector<std::int32_t>{c.code}) << c.name;
    EXPECT_EQ(op_.GetLastError(), c.code) << c.name;
  }
}

TEST_F(C7ZOperatorTest, PasswordsReachTheArchiverButNeverTheLog) {
  const std::string password = "s3cret pass";
  const std::string archive = Compress("secret.7z", password);
  // The archive really is encrypted with it.
  EXPECT_NE(test::Run7z({"t", "-pwrong", "--", archive}), 0);
  EXPECT_EQ(test::Run7z({"t", "-p" + password, "--", archive}), 0);

  std::string error;
  // With no password the archiver reports that one is needed; with a wrong one it reports a data
  // error instead.
  EXPECT_FALSE(op_.ExtractArchive(archive, Path("none"), "", error));
  EXPECT_EQ(Errors(), std::vector<std::int32_t>{kErrorPasswordNeeded});
  EXPECT_EQ(op_.GetLastError(), kErrorPasswordNeeded);
  EXPECT_EQ(error, "Read 7z file error");

  notices_.clear();
  EXPECT_FALSE(op_.ExtractArchive(archive, Path("wrong"), "not it", error));
  EXPECT_EQ(Errors(), std::vector<std::int32_t>{kErrorData});

  notices_.clear();
  ASSERT_TRUE(op_.ExtractArchive(archive, Path("out"), password, error)) << error;
  EXPECT_EQ(Tree(Path("out")), Tree(Path("product")));
  EXPECT_TRUE(Errors().empty());
  // The log is searched for part of the password after it has been passed on every request above.
  EXPECT_EQ(LogText().find("s3cret"), std::string::npos);
}

TEST_F(C7ZOperatorTest, EncryptedNamesNeedThePasswordToBeListed) {
  const std::string archive = Path("hidden.7z");
  // -mhe=on encrypts the header too, so even listing the entries needs the password.
  ASSERT_EQ(test::Run7z({"a", "-mhe=on", "-phidden", "--", archive, "readme.txt"}, Path("product")), 0);
  std::string error;
  EXPECT_FALSE(op_.ExtractArchive(archive, Path("none"), "", error));
  EXPECT_EQ(Errors(), std::vector<std::int32_t>{kErrorPasswordNeeded});
  ASSERT_TRUE(op_.ExtractArchive(archive, Path("out"), "hidden", error)) << error;
  EXPECT_EQ(ReadFileText(Path("out/readme.txt")), "Quillar\n");
}

TEST_F(C7ZOperatorTest, ExtractBufferLeavesNothingInTheTemporaryFolderWhenAskedTo) {
  const std::string bytes = ReadFileText(Compress("p.7z"));
  std::string error;
  ASSERT_TRUE(op_.ExtractBuffer(bytes.data(), bytes.size(), Path("out"), "", error, true)) << error;
  EXPECT_EQ(Tree(Path("out")), Tree(Path("product")));
  // TMPDIR points at temp_, so an empty folder shows that both the copy and its folder are gone.
  EXPECT_TRUE(fs::is_empty(temp_.path()));
}

TEST_F(C7ZOperatorTest, ExtractBufferWithoutRemoveKeepsTheArchiveCopy) {
  const std::string bytes = ReadFileText(Compress("p.7z"));
  std::string error;
  ASSERT_TRUE(op_.ExtractBuffer(bytes.data(), bytes.size(), Path("one"), "", error, false)) << error;
  ASSERT_TRUE(op_.ExtractBuffer(bytes.data(), bytes.size(), Path("two"), "", error, false)) << error;
  const auto kept = Tree(temp_.path());
  std::vector<std::string> copies;
  for (const auto& [path, content] : kept) {
    // Only archive copies are counted, and each must hold the buffer byte for byte.
    if (path.ends_with("/_7z/7ZFile.7z")) {
      EXPECT_EQ(content, bytes);
      copies.push_back(path);
    }
  }
  EXPECT_EQ(copies.size(), 2u);  // each call had a temporary folder of its own
  EXPECT_EQ(Tree(Path("two")), Tree(Path("product")));
}

TEST_F(C7ZOperatorTest, ExtractBufferFailures) {
  std::string error;
  // Null data and an empty output folder are rejected before anything is written, so the owner
  // hears nothing.
  EXPECT_FALSE(op_.ExtractBuffer(nullptr, 10, Path("out"), "", error, true));
  EXPECT_FALSE(op_.ExtractBuffer("x", 1, "", "", error, true));
  EXPECT_TRUE(notices_.empty());

  const std::string garbage(300, 'g');
  EXPECT_FALSE(op_.ExtractBuffer(garbage.data(), garbage.size(), Path("out"), "", error, false));
  EXPECT_EQ(error, "Read 7z file error");
  EXPECT_EQ(Errors(), std::vector<std::int32_t>{kErrorArchive});
  EXPECT_TRUE(fs::is_empty(temp_.path()));  // a failed request keeps no temporary copy
}

TEST_F(C7ZOperatorTest, EntriesThatWouldEscapeTheOutputFolderAreRefused) {
  // Links in a 7z archive made from a real symbolic link.
  fs::create_directories(Path("linked"));
  WriteFileText(Path("linked/file.txt"), "f");
  fs::create_directory_symlink("/etc", Path("linked/etc"));
  // -snl stores the link itself rather than the files under /etc.
  ASSERT_EQ(test::Run7z({"a", "-snl", "--", Path("link.7z"), "file.txt", "etc"}, Path("linked")), 0);

  struct Case {
    const char* name;
    std::vector<test::ZipMember> members;
  } cases[] = {
      {"parent steps", {{"ok.txt", "ok"}, {"../escape.txt", "bad"}}},
      {"parent steps inside", {{"ok.txt", "ok"}, {"sub/../../escape.txt", "bad"}}},
      {"absolute path", {{"ok.txt", "ok"}, {Path("absolute.txt"), "bad"}}},
      {"windows parent steps", {{"ok.txt", "ok"}, {"a\\..\\..\\escape.txt", "bad"}}},
      {"symbolic link", {{"ok.txt", "ok"}, {"link", "/etc", 0120777}}},
      {"relative symbolic link", {{"ok.txt", "ok"}, {"link", "../..", 0120777}}},
  };
  std::vector<std::pair<std::string, std::string>> archives = {{"7z with a link", Path("link.7z")}};
  for (const auto& c : cases) {
    // &c - cases is the case's index, which gives each crafted archive a name of its own.
    const std::string zip = Path(std::string("crafted-") + std::to_string(&c - cases) + ".zip");
    test::WriteZip(zip, c.members);
    archives.emplace_back(c.name, zip);
  }
  const std::string out = Path("nest/out");
  for (const auto& [name, archive] : archives) {
    notices_.clear();
    std::string error;
    // Every archive, zip or 7z, must fail with 263 as the only error reported.
    EXPECT_FALSE(op_.ExtractArchive(archive, out, "", error)) << name;
    EXPECT_EQ(error, "Read 7z file error") << name;
    EXPECT_EQ(Errors(), std::vector<std::int32_t>{kErrorFile}) << name;
    // Refused before anything was written, inside or outside.
    EXPECT_TRUE(Tree(Path("nest")).empty()) << name;
    EXPECT_FALSE(fs::exists(Path("absolute.txt"))) << name;
  }
  // A refusal leaves a line in the install log.
  EXPECT_NE(LogText().find("archive refused"), std::string::npos);
}

TEST_F(C7ZOperatorTest, ALinkAlreadyInTheOutputFolderIsNotWrittenThrough) {
  const std::string archive = Compress("p.7z");  // holds res/skin/button.png
  const std::string outside = Path("outside");
  fs::create_directories(outside);
  fs::create_directories(Path("out"));
  // out/res links to outside, and the archive's res/skin/button.png would be written through it.
  fs::create_directory_symlink(outside, Path("out/res"));
  std::string error;
  EXPECT_FALSE(op_.ExtractArchive(archive, Path("out"), "", error));
  EXPECT_EQ(Errors(), std::vector<std::int32_t>{kErrorFile});
  EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(C7ZOperatorTest, WithoutThe7zProgramEveryRequestFails) {
  const std::string archive = Compress("p.7z");
  TempDir empty;
  // With PATH holding only an empty folder, the 7z program cannot be found.
  sandbox_.env().Set("PATH", empty.path());
  std::string error;
  EXPECT_FALSE(op_.ExtractArchive(archive, Path("out"), "", error));
  EXPECT_EQ(error, "Read 7z file error");
  EXPECT_FALSE(op_.CompressFolder(Path("product"), Path("again.7z"), ""));
  // One 263 per request, since the archiver never ran to report anything.
  EXPECT_EQ(Errors(), (std::vector<std::int32_t>{kErrorFile, kErrorFile}));
  // An empty source folder is rejected before the archiver runs.
  EXPECT_FALSE(op_.CompressFolder("", Path("again.7z"), ""));
}

TEST_F(C7ZOperatorTest, NotificationsReachTheOwnerWithTheirCodes) {
  op_.OnProgress(42, 0);
  op_.OnError(kErrorArchive);
  // Values pass through unchanged: 42 as the progress and 262 as the error.
  EXPECT_EQ(notices_, (std::vector<Notice>{{100, 42, 0}, {101, 262, 0}}));
  EXPECT_EQ(op_.GetLastError(), kErrorArchive);
  op_.SetCallback({});
  op_.OnError(kErrorData);  // no owner any more: only the last error changes
  EXPECT_EQ(notices_.size(), 2u);
  EXPECT_EQ(op_.GetLastError(), kErrorData);
}

// The progress and error traces are for a developer's debugger: a normal run writes none of them
// to standard error. A stand-in 7z reports two percentages and then fails, so that both traces
// come through the archiver's own notifications in every run.
TEST_F(C7ZOperatorTest, TracesReachStandardErrorOnlyWithDebugOutputOn) {
  const std::string archive = Compress("p.7z");
  std::string real;  // the 7z found on PATH, which still lists the archive's entries
  std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
  // The first executable 7z on the current PATH is the real one, found before PATH is replaced.
  for (std::string folder; real.empty() && std::getline(path, folder, ':');) {
    if (access((folder + "/7z").c_str(), X_OK) == 0) real = folder + "/7z";
  }
  ASSERT_FALSE(real.empty());
  TempDir bin;
  WriteFileText(bin.path() + "/7z",
                "#!/bin/sh\n"
                "if [ \"$1\" != x ]; then exec '" + real + "' \"$@\"; fi\n"
                "printf '  0%%\\b\\b\\b\\b    \\b\\b\\b\\b 42%%\\b\\b\\b\\b    \\b\\b\\b\\b100%%\\n'\n"
                "echo 'ERROR: stand-in failure'\n"
                "exit 2\n");
  fs::permissions(bin.path() + "/7z", fs::perms::owner_all);
  sandbox_.env().Set("PATH", bin.path());
  // The 0 percent step brings no notice, and the failure arrives as 262.
  const std::vector<Notice> expected = {{100, 42, 0}, {100, 100, 0}, {101, 262, 0}};
  std::string error;

  // With the debug variable unset, the same notices arrive and nothing reaches standard error.
  sandbox_.env().Set("QUILLAR_DEBUG_OUTPUT", std::nullopt);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(op_.ExtractArchive(archive, Path("out"), "", error));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(notices_, expected);

  notices_.clear();
  sandbox_.env().Set("QUILLAR_DEBUG_OUTPUT", "1");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(op_.ExtractArchive(archive, Path("out"), "", error));
  // These are exactly the formats of the traces in OnProgress and OnError, in the order they were
  // raised.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "now pos is 42 \nnow pos is 100 \n\n!!! Error is 262 \n");
  EXPECT_EQ(notices_, expected);
}

// Requests run the archiver as a child process each, so operators on different threads work side
// by side.
using C7ZOperatorThreads = C7ZOperatorTest;

TEST_F(C7ZOperatorThreads, OperatorsOnSeveralThreadsExtractSideBySide) {
  const std::string bytes = ReadFileText(Compress("p.7z"));
  constexpr int kThreads = 3;
  std::vector<std::thread> threads;
  // int rather than vector<bool>, whose packed bits would make the threads' writes touch shared
  // storage.
  std::vector<int> ok(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    // Each thread has its own operator and output folder, and shares only the read-only buffer.
    threads.emplace_back([&, t] {
      C7ZOperator op;
      std::string error;
      ok[t] = op.ExtractBuffer(bytes.data(), bytes.size(), Path("out" + std::to_string(t)), "", error, true);
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_TRUE(ok[t]) << t;
    EXPECT_EQ(Tree(Path("out" + std::to_string(t))), Tree(Path("product"))) << t;
  }
  // All three temporary folders were removed, so no call kept or shared one.
  EXPECT_TRUE(fs::is_empty(temp_.path()));
}

}  // namespace
}  // namespace archive
