/*
 * Checks the block helpers and the package layout. Covered are the file-mode threshold, the result
 * names and bounded text fields, then a package written by WritePackage and read back with
 * ReadPackageInfo. The PackageFiles fixture writes the three inputs into its own TempDir and fills
 * the registry-name field, so the written block has known content. U64At decodes little-endian
 * values from raw file bytes, as GetBlockU64 does from a block.
 */
#include "core/setup_package.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/log.h"
#include "core/package_writer.h"
#include "core/unpack_result.h"
#include "tests/support/sandbox.h"

namespace core {
namespace {

using testing_support::ReadFileText;
using testing_support::TempDir;
using testing_support::WriteFileText;

// Each char is cast to uint8_t before the shift so that a negative char does not carry sign bits
// into the result.
std::uint64_t U64At(const std::string& bytes, std::size_t offset) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes[offset + i]);
  return value;
}

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The cases sit on both sides of kFileModeThreshold and of the 32-bit boundary; 0xFFFFFFFF and
// 0x100000000 both choose the file.
TEST(SetupPackage, PayloadsAbove500MiBGoThroughAFile) {
  struct Case {
    std::uint64_t size;
    bool file_mode;
  } cases[] = {
      {0, false},
      {524288000, false},  // exactly 500 MiB: still from memory
      {524288001, true},
      {0xFFFFFFFFull, true},
      {0x100000000ull, true},
  };
  for (const auto& c : cases) EXPECT_EQ(UsesFileMode(c.size), c.file_mode) << c.size;
}

TEST(SetupPackage, UnpackResultNames) {
  struct Case {
    std::int32_t code;
    const char* name;
  } cases[] = {
      {0, "NoError"},           {10000, "PointNull"},    {10001, "SetupFileError"}, {10002, "DirWriteError"},
      {10003, "MallocBrror"},   {10004, "InstallFileError"}, {10005, "OpenFileError"}, {10006, "OffsetError"},
      {10007, "ReadFileError"}, {10008, "UnzipFileError"}, {2, "2"},                  {13, "13"},
  };
  // Codes outside the enum, such as errno values 2 and 13, fall to their decimal form.
  for (const auto& c : cases) EXPECT_EQ(UnpackResultName(c.code), c.name) << c.code;
}

TEST(SetupPackage, TextFieldsKeepTheirTerminatorWithinTheirCapacity) {
  SetupInfoBlock block{};
  // Filling with 0xAA marks untouched bytes, so any write outside a field becomes visible.
  block.fill(0xAA);
  PutBlockText(block, kVersionField, kVersionCapacity, "1.2.3.4");
  EXPECT_EQ(GetBlockText(block, kVersionField, kVersionCapacity), "1.2.3.4");
  EXPECT_EQ(block[kVersionField + kVersionCapacity - 1], 0);  // the rest of the field is zeroed
  EXPECT_EQ(block[kVersionField + kVersionCapacity], 0xAA);   // and nothing beyond it is touched

  PutBlockText(block, kShortNameField, kShortNameCapacity, std::string(40, 'n'));
  // A 40-byte text in a 16-byte field keeps 15 characters plus the terminator.
  EXPECT_EQ(GetBlockText(block, kShortNameField, kShortNameCapacity), std::string(15, 'n'));
  // A field without terminator (a foreign block) is read to its end, never beyond.
  std::memset(block.data() + kRegistryNameField, 'r', kRegistryNameCapacity);
  EXPECT_EQ(GetBlockText(block, kRegistryNameField, kRegistryNameCapacity), std::string(64, 'r'));
}

class PackageFiles : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) { return dir_.path() + "/" + name; }
  std::wstring WPath(const std::string& name) { return WidenAnsi(Path(name)); }

  // Writes the three inputs as files in the fixture folder and points a PackageParts at them; the
  // block gets a registry name so its content can be compared later.
  PackageParts Parts(const std::string& setup, const std::string& payload, const std::string& uninstall) {
    WriteFileText(Path("setup.bin"), setup);
    WriteFileText(Path("payload.7z"), payload);
    WriteFileText(Path("uninstall.bin"), uninstall);
    PackageParts parts;
    parts.setup_program = WPath("setup.bin");
    parts.payload = WPath("payload.7z");
    parts.uninstall_program = WPath("uninstall.bin");
    PutBlockText(parts.block, kRegistryNameField, kRegistryNameCapacity, "Quillar");
    return parts;
  }

  TempDir dir_;
};

TEST_F(PackageFiles, WrittenPackageHasTheSetupTheBlockThePayloadAndTheUninstallProgram) {
  const std::string setup = Repeat("S", 5000);
  const std::string payload = Repeat("7z-payload ", 300);
  const std::string uninstall = "uninstall program";
  std::string error;
  SetupInfoBlock written{};
  ASSERT_TRUE(WritePackage(Parts(setup, payload, uninstall), WPath("p.pkg"), &error, &written)) << error;

  const std::string bytes = ReadFileText(Path("p.pkg"));
  // The parts follow each other without gaps: 5000 + 4096 + 3300 (11 bytes × 300) + 17 = 12413
  // bytes.
  ASSERT_EQ(bytes.size(), setup.size() + kSetupInfoSize + payload.size() + uninstall.size());
  // The offset at 32 names where the block starts, right after the setup program. The two
  // comparisons that follow show that only bytes 32 to 39 of the setup copy were replaced.
  EXPECT_EQ(U64At(bytes, 32), setup.size());
  EXPECT_EQ(bytes.substr(0, 32), setup.substr(0, 32));
  EXPECT_EQ(bytes.substr(40, setup.size() - 40), setup.substr(40));
  const std::string block = bytes.substr(setup.size(), kSetupInfoSize);
  EXPECT_EQ(block.substr(0, 8), "QXmarkRR");
  // The payload starts at 5000 + 4096 = 9096, and the uninstall program starts after it at 9096 +
  // 3300 = 12396.
  EXPECT_EQ(U64At(block, kPayloadOffsetField), setup.size() + kSetupInfoSize);
  EXPECT_EQ(U64At(block, kPayloadSizeField), payload.size());
  EXPECT_EQ(U64At(block, kUninstallOffsetField), setup.size() + kSetupInfoSize + payload.size());
  // The uninstall size field is 32-bit; the 64-bit read also takes bytes 20 to 23, so only its low
  // half is compared.
  EXPECT_EQ(static_cast<std::uint32_t>(U64At(block, kUninstallSizeField)), uninstall.size());
  EXPECT_EQ(block.substr(kRegistryNameField, 8), std::string("Quillar\0", 8));
  EXPECT_EQ(bytes.substr(setup.size() + kSetupInfoSize, payload.size()), payload);
  EXPECT_EQ(bytes.substr(bytes.size() - uninstall.size()), uninstall);
  // The block handed back by WritePackage must equal the bytes in the file, and reading the file
  // back must give the same block.
  EXPECT_EQ(std::memcmp(written.data(), block.data(), kSetupInfoSize), 0);

  SetupInfoBlock read{};
  ASSERT_EQ(ReadPackageInfo(WPath("p.pkg").c_str(), &read), S_OK);
  EXPECT_EQ(read, written);
}

// A 4-byte setup program has no room for the 8-byte offset at 32, so the file is padded to 40
// bytes and the block begins there.
TEST_F(PackageFiles, ASetupProgramShorterThanTheOffsetFieldIsPadded) {
  ASSERT_TRUE(WritePackage(Parts("tiny", "payload", "u"), WPath("p.pkg"), nullptr));
  const std::string bytes = ReadFileText(Path("p.pkg"));
  EXPECT_EQ(bytes.substr(0, 4), "tiny");
  EXPECT_EQ(U64At(bytes, 32), 40u);
  EXPECT_EQ(bytes.substr(40, 8), "QXmarkRR");
}

// After a failed write, neither the package nor its ".part" file is left, and the error text names
// the missing input.
TEST_F(PackageFiles, AFailedWriteLeavesNoPackageBehind) {
  PackageParts parts = Parts("setup", "payload", "u");
  parts.payload = WPath("missing.7z");
  std::string error;
  EXPECT_FALSE(WritePackage(parts, WPath("p.pkg"), &error));
  EXPECT_NE(error.find("missing.7z"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(Path("p.pkg")));
  EXPECT_FALSE(std::filesystem::exists(Path("p.pkg.part")));
}

TEST_F(PackageFiles, ReadPackageInfoOfAPlainSetupProgramReadsItsFirstBlock) {
  // Offset field 0, no marker: the unpacker takes the file's own first 4096 bytes.
  std::string program(6000, '\0');
  // i * 7 + 1 fills the program with varying bytes, so a shifted or partial read would not match.
  // Zeroing bytes 32 to 39 then makes the offset 0.
  for (std::size_t i = 0; i < program.size(); ++i) program[i] = static_cast<char>(i * 7 + 1);
  std::memset(program.data() + 32, 0, 8);
  WriteFileText(Path("plain.exe"), program);
  SetupInfoBlock block{};
  ASSERT_EQ(ReadPackageInfo(WPath("plain.exe").c_str(), &block), S_OK);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data()), block.size()), program.substr(0, 4096));
}

TEST_F(PackageFiles, ReadPackageInfoFailures) {
  std::string beyond(8192, 'x');
  // 8192 - 4096 + 1 = 4097; a block starting there would end at 8193, one byte past the end of the
  // file.
  const std::uint64_t offset = 8192 - 4096 + 1;  // one byte too far for a whole block
  for (int i = 0; i < 8; ++i) beyond[32 + i] = static_cast<char>(offset >> (8 * i));
  WriteFileText(Path("beyond.pkg"), beyond);
  WriteFileText(Path("short.pkg"), std::string(100, '\0'));  // offset 0, but no room for a block

  struct Case {
    const char* name;
    std::int32_t result;
  } cases[] = {
      {"beyond.pkg", kUnpackOffsetError},
      {"short.pkg", kUnpackOffsetError},
      {"missing.pkg", ENOENT},
  };
  for (const auto& c : cases) {
    // The result is reset before each case, so a value left by an earlier case cannot make the
    // check pass.
    SetUnpackResult(0);
    SetupInfoBlock block{};
    EXPECT_EQ(ReadPackageInfo(WPath(c.name).c_str(), &block), E_FAIL) << c.name;
    EXPECT_EQ(GetUnpackResult(), c.result) << c.name;
  }
  SetupInfoBlock block{};
  // A null argument returns E_POINTER before any file is opened. The reset afterwards leaves the
  // global result at 0 for later tests.
  EXPECT_EQ(ReadPackageInfo(nullptr, &block), E_POINTER);
  EXPECT_EQ(ReadPackageInfo(WPath("beyond.pkg").c_str(), nullptr), E_POINTER);
  SetUnpackResult(0);
}

}  // namespace
}  // namespace core
