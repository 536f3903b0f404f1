/*
 * Tests PackageUnpacker end to end on packages built by WritePackage in a sandbox. FakeExtractor
 * takes the place of a real 7z extractor, so each test can see which extraction path was taken,
 * what bytes reached it and what it wrote. The fixture points the log and TMPDIR into temporary
 * folders and records every callback as (code, a) pairs. It also resets the process-wide unpack
 * result around each test. The tests cover both extraction modes, the default directory, refused
 * registry names, damaged packages, a failed extraction and an unwritable uninstall program.
 */
#include "core/package_unpacker.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/log.h"
#include "core/package_writer.h"
#include "core/product_config_helpers.h"
#include "core/unpack_result.h"
#include "tests/support/sandbox.h"

namespace core {
namespace {

using testing_support::ReadFileText;
using testing_support::Sandbox;
using testing_support::TempDir;
using testing_support::WriteFileText;

using Calls = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Stands in for the 7z operator: records what it was given and "extracts" the payload bytes
// into payload.bin of the output folder.
class FakeExtractor : public IPackageExtractor {
 public:
  // Reads the temporary archive while it still exists, since Unpack deletes its folder right after
  // this call returns.
  bool ExtractFile(const std::wstring& archive, const std::wstring& output_folder, const Progress& progress,
                   std::string* error) override {
    from_file = true;
    archive_path = NarrowOem(archive);
    received = ReadFileText(archive_path);
    return Finish(output_folder, progress, error);
  }
  bool ExtractBuffer(const std::uint8_t* data, std::size_t size, const std::wstring& output_folder,
                     bool remove_temporary, const Progress& progress, std::string* error) override {
    from_file = false;
    remove = remove_temporary;
    received.assign(reinterpret_cast<const char*>(data), size);
    return Finish(output_folder, progress, error);
  }

  std::string failure;  // when set, the extraction fails with this message
  int calls = 0;
  bool from_file = false;
  bool remove = false;
  std::string archive_path;
  std::string received;

 private:
  // Both extraction paths end here. It counts the call and reports 40 percent once, which is why
  // successful runs expect the pair {100, 40}. When failure is set, it fails before writing
  // anything.
  bool Finish(const std::wstring& output_folder, const Progress& progress, std::string* error) {
    ++calls;
    if (progress) progress(40);
    if (!failure.empty()) {
      *error = failure;
      return false;
    }
    // Writes the received bytes so tests can compare payload.bin with the original payload.
    WriteFileText(NarrowOem(output_folder) + "/payload.bin", received);
    return true;
  }
};

// Writes value little-endian starting at byte at, the byte order PackageReader decodes; the string
// must already be long enough.
void PutU64(std::string& bytes, std::size_t at, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

class PackageUnpackerTest : public ::testing::Test {
 protected:
  // TMPDIR is pointed at temp_ so the unpacker's temporary folder lands there and TempIsEmpty can
  // prove it was removed. The unpack result is reset because it is process-wide and would
  // otherwise carry over between tests.
  void SetUp() override {
    log_path_ = sandbox_.documents() + "/install.log";
    ILog::Instance().Init(WidenAnsi(log_path_));
    sandbox_.env().Set("TMPDIR", temp_.path());
    SetUnpackResult(0);
  }
  void TearDown() override {
    ILog::Instance().Init(L"");
    SetUnpackResult(0);
  }

  std::string Path(const std::string& name) const { return sandbox_.root() + "/" + name; }
  std::wstring WPath(const std::string& name) const { return WidenAnsi(Path(name)); }

  // A package whose block carries registry_name; returns its path.
  std::wstring MakePackage(const std::string& payload, const std::string& registry_name = "Quillar") {
    // A 3000-byte setup part puts the block at offset 3000, which the failure test relies on.
    WriteFileText(Path("setup.bin"), std::string(3000, 'S'));
    WriteFileText(Path("payload.7z"), payload);
    WriteFileText(Path("uninstall.bin"), uninstall_);
    PackageParts parts{WPath("setup.bin"), WPath("payload.7z"), WPath("uninstall.bin")};
    // Only the registry name is set here; WritePackage fills in the sizes and offsets and hands
    // the final block back in block_.
    PutBlockText(parts.block, kRegistryNameField, kRegistryNameCapacity, registry_name);
    std::string error;
    EXPECT_TRUE(WritePackage(parts, WPath("p.pkg"), &error, &block_)) << error;
    return WPath("p.pkg");
  }

  HRESULT Unpack(const std::wstring& package, const std::wstring& dir, std::uint64_t file_mode_from = kFileModeThreshold,
                 bool buffer_mode = true) {
    calls_.clear();
    // Unpack passes 0 as b with every notice, so the callback checks that and keeps only (code,
    // a).
    OwnerCallback callback = [this](std::int32_t code, std::int32_t a, std::intptr_t b) {
      EXPECT_EQ(b, 0);
      calls_.emplace_back(code, a);
      return 1;
    };
    // write_uninstall is always true, so every successful run also writes uninstall.exe and its
    // .bin copy.
    return PackageUnpacker(extractor_, file_mode_from).Unpack(package, callback, dir, buffer_mode, true);
  }

  std::string Log() const { return ReadFileText(log_path_); }
  bool TempIsEmpty() const { return std::filesystem::is_empty(temp_.path()); }

  TempDir temp_;  // made before the sandbox changes TMPDIR
  Sandbox sandbox_;
  std::string log_path_;
  std::string uninstall_ = "the uninstall program";
  SetupInfoBlock block_{};
  FakeExtractor extractor_;
  Calls calls_;
};

TEST_F(PackageUnpackerTest, SmallPayloadIsExtractedFromMemoryAndTheUninstallProgramWritten) {
  const std::string payload = "7z bytes of the product";
  const std::wstring package = MakePackage(payload);
  const std::string dir = Path("install/Quillar");
  ASSERT_EQ(Unpack(package, WidenAnsi(dir)), S_OK);

  EXPECT_FALSE(extractor_.from_file);
  EXPECT_TRUE(extractor_.remove);  // the buffer-mode flag is passed on
  EXPECT_EQ(extractor_.received, payload);
  EXPECT_EQ(ReadFileText(dir + "/payload.bin"), payload);
  EXPECT_EQ(ReadFileText(dir + "/uninstall.exe"), uninstall_);
  EXPECT_EQ(ReadFileText(dir + "/uninstall.exe.bin"), std::string(block_.begin(), block_.end()));
  // The expected notices are the start, one progress step from the fake, and success.
  EXPECT_EQ(calls_, (Calls{{0, 0}, {100, 40}, {1, 0}}));
  EXPECT_EQ(NarrowOem(GetUnpackDirectory()), dir);
  const std::string log = Log();
  for (const char* line : {"StrCpyW lpszProgram. ", "Unpack file use buffer.", "Begin unpack file.",
                           "Finish unpack file.", "Write uninstall file.", "Write uninstall bin."}) {
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
  EXPECT_NE(log.find("lpszProgram path :" + dir + " "), std::string::npos);
}

TEST_F(PackageUnpackerTest, LargePayloadGoesThroughATemporaryArchiveThatIsRemovedAfterwards) {
  // The threshold below equals this payload's size, so payload_size >= file_mode_from_ selects the
  // file path.
  const std::string payload(3000, 'z');
  const std::wstring package = MakePackage(payload);
  // The threshold is lowered so a small payload takes the file path of a > 500 MiB one.
  ASSERT_EQ(Unpack(package, WPath("install"), payload.size()), S_OK);
  EXPECT_TRUE(extractor_.from_file);
  EXPECT_EQ(extractor_.received, payload);
  EXPECT_TRUE(extractor_.archive_path.starts_with(temp_.path() + "/"));
  EXPECT_TRUE(extractor_.archive_path.ends_with("/_7z/7ZFile.7z")) << extractor_.archive_path;
  // After a successful extraction, the temporary folder and its _7z work folder are gone.
  EXPECT_TRUE(TempIsEmpty());
  EXPECT_NE(Log().find("Unpack file use File."), std::string::npos);
}

TEST_F(PackageUnpackerTest, WithoutInstallDirectoryTheProgramFilesFolderAndTheBlocksNameAreUsed) {
  const std::wstring package = MakePackage("payload", "Quillar Test");
  ASSERT_EQ(Unpack(package, L""), S_OK);
  // In the sandbox, the Program Files folder resolves to opt under the machine root. The brand
  // folder is part of the path only when the brand name is not empty.
  std::string expected = sandbox_.machine() + "/opt/";
  if (!GetBrandName().empty()) expected += GetBrandName() + "/";
  expected += "Quillar Test";
  EXPECT_EQ(NarrowOem(GetUnpackDirectory()), expected);
  EXPECT_EQ(ReadFileText(expected + "/payload.bin"), "payload");
  EXPECT_NE(Log().find("GetProgramPath lpszProgram. "), std::string::npos);
}

TEST_F(PackageUnpackerTest, ARegistryNameThatIsNoPlainFolderNameIsRefused) {
  // Each name is rejected before any directory is made or any extraction starts. The failure
  // notice carries the directory error code 10002 rather than the usual 10001.
  for (const char* name : {"../../etc", "..", "", "a/b"}) {
    const std::wstring package = MakePackage("payload", name);
    EXPECT_EQ(Unpack(package, L""), E_FAIL) << name;
    EXPECT_EQ(GetUnpackResult(), kUnpackDirWriteError) << name;
    EXPECT_EQ(calls_, (Calls{{0, 0}, {2, 10002}})) << name;
  }
  EXPECT_EQ(extractor_.calls, 0);
}

TEST_F(PackageUnpackerTest, FailuresGiveTheirResultCodeAndLeaveTheInstallDirectoryUntouched) {
  const std::string good = ReadFileText(NarrowOem(MakePackage("payload")));
  // The setup part is 3000 bytes, so the block and then the payload follow at these offsets.
  const std::uint64_t block_offset = 3000;
  const std::uint64_t payload_offset = block_offset + kSetupInfoSize;

  std::string offset_beyond = good;
  // One past the last start at which a whole block still fits in the file.
  PutU64(offset_beyond, 32, offset_beyond.size() - kSetupInfoSize + 1);
  std::string payload_beyond = good;
  // A payload size one byte larger than what follows the payload offset.
  PutU64(payload_beyond, block_offset + kPayloadSizeField, good.size() - payload_offset + 1);
  std::string payload_wraps = good;
  // An offset near 2^64 that would make offset + size wrap around; Contains rejects it because it
  // exceeds the file length.
  PutU64(payload_wraps, block_offset + kPayloadOffsetField, ~0ull - 2);
  std::string uninstall_beyond = good;
  // The uninstall program is the last part, so good.size() - uninstall_.size() is its real offset;
  // one more makes it end a byte past the file.
  PutU64(uninstall_beyond, block_offset + kUninstallOffsetField, good.size() - uninstall_.size() + 1);

  struct Case {
    const char* name;
    std::string bytes;
    std::int32_t result;
    const char* log;
  } cases[] = {
      {"offset beyond the end", offset_beyond, kUnpackOffsetError, "Offset error 10006  Offset - "},
      {"payload beyond the end", payload_beyond, kUnpackReadFileError, "Read file error"},
      {"payload offset wrapping around", payload_wraps, kUnpackReadFileError, "Read file error"},
      {"uninstall program beyond the end", uninstall_beyond, kUnpackReadFileError, "Read file error"},
  };
  for (const auto& c : cases) {
    WriteFileText(Path("bad.pkg"), c.bytes);
    // Each case gets its own directory, numbered by its index in cases, so a leftover from one
    // case cannot hide a failure in another.
    const std::string dir = Path(std::string("install-") + std::to_string(&c - cases));
    EXPECT_EQ(Unpack(WPath("bad.pkg"), WidenAnsi(dir)), E_FAIL) << c.name;
    EXPECT_EQ(GetUnpackResult(), c.result) << c.name;
    EXPECT_EQ(calls_, (Calls{{0, 0}, {2, 10001}})) << c.name;
    EXPECT_NE(Log().find(c.log), std::string::npos) << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir + "/uninstall.exe")) << c.name;
  }
  // All four range errors stop the unpack before the extractor is called.
  EXPECT_EQ(extractor_.calls, 0);
}

TEST_F(PackageUnpackerTest, MissingPackage) {
  // An empty path fails before the start notice, so no callback arrives.
  EXPECT_EQ(Unpack(L"", WPath("install")), E_POINTER);
  EXPECT_EQ(GetUnpackResult(), kUnpackPointNull);
  EXPECT_TRUE(calls_.empty());

  EXPECT_EQ(Unpack(WPath("no-such.pkg"), WPath("install")), E_FAIL);
  // The errno from opening a missing file becomes the unpack result itself.
  EXPECT_EQ(GetUnpackResult(), ENOENT);
  EXPECT_EQ(GetUnpackResultName(), std::to_string(ENOENT));
  EXPECT_EQ(calls_, (Calls{{0, 0}, {2, 10001}}));
  EXPECT_NE(Log().find("Open file error " + std::to_string(ENOENT) + "."), std::string::npos);
}

TEST_F(PackageUnpackerTest, AFailedExtractionIsAFailureWithTheExtractorsMessage) {
  const std::wstring package = MakePackage("payload");
  extractor_.failure = "Read 7z file error";
  // The default threshold takes the memory path and a threshold of 1 forces the file path. Both
  // branches are therefore checked for their failure handling and for temporary cleanup.
  for (std::uint64_t file_mode_from : {kFileModeThreshold, std::uint64_t{1}}) {
    const std::string dir = Path("install");
    EXPECT_EQ(Unpack(package, WidenAnsi(dir), file_mode_from), E_FAIL);
    EXPECT_EQ(GetUnpackResult(), kUnpackUnzipFileError);
    EXPECT_EQ(GetUnpackResultName(), "UnzipFileError");
    EXPECT_EQ(calls_, (Calls{{0, 0}, {100, 40}, {2, 10001}}));
    const std::string log = Log();
    EXPECT_NE(log.find("Failed unpack file."), std::string::npos);
    EXPECT_NE(log.find("Install path " + dir + "."), std::string::npos);
    EXPECT_NE(log.find("UnZip error :Read 7z file error."), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir + "/uninstall.exe"));
    EXPECT_TRUE(TempIsEmpty());
  }
}

TEST_F(PackageUnpackerTest, AnUninstallProgramThatCannotBeWrittenFailsTheInstallation) {
  const std::wstring package = MakePackage("payload");
  const std::string dir = Path("install");
  // A folder named uninstall.exe makes opening that path for writing fail, after the payload has
  // already been extracted.
  std::filesystem::create_directories(dir + "/uninstall.exe");  // a folder where the file must go
  EXPECT_EQ(Unpack(package, WidenAnsi(dir)), E_FAIL);
  EXPECT_EQ(GetUnpackResult(), kUnpackInstallFileError);
  // Only the last notice is checked, because the run has already sent the start and progress
  // notices.
  EXPECT_EQ(calls_.back(), (std::pair<std::int32_t, std::int32_t>{2, 10001}));
}

}  // namespace
}  // namespace core
