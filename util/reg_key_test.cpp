/*
 * Tests CMyRegKey against a registry stored in files under a temporary directory. Each fixture
 * points the registry directory variable at that directory before any key opens. WriteFixture
 * stores one value of each type and size that the reads must tell apart. Each test then reads
 * those values through one read method and checks two things: the result code, and whether the
 * output was left as it was. Further tests cover the empty string, wide text, enumeration order
 * and limits, key information, deletion, open and close rules, and how a damaged hive file is
 * reported and left alone.
 */
#include "util/reg_key.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "tests/support/log_capture.h"
#include "tests/support/sandbox.h"

namespace util {
namespace {

using platform::ERROR_ACCESS_DENIED;
using platform::ERROR_FILE_NOT_FOUND;
using platform::ERROR_INVALID_HANDLE;
using platform::ERROR_MORE_DATA;
using platform::ERROR_NO_MORE_ITEMS;
using platform::ERROR_SUCCESS;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFileText;

constexpr const char* kKey = "SOFTWARE\\Corvanta\\Quillar";

class RegKeyTest : public ::testing::Test {
 protected:
  // Set before any key opens, so every hive file this test creates lands inside temp_.
  void SetUp() override { env_.Set("QUILLAR_REGISTRY_DIR", temp_.path() + "/registry"); }

  // A key holding one value of each kind the reads have to tell apart.
  void WriteFixture() {
    CMyRegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kKey, true), ERROR_SUCCESS);
    ASSERT_EQ(key.WriteDword("cfg_flag", 3), ERROR_SUCCESS);
    ASSERT_EQ(key.WriteString("InstallLocation", "/opt/Corvanta/Quillar"), ERROR_SUCCESS);
    ASSERT_EQ(key.WriteString("Fits", std::string(199, 'f')), ERROR_SUCCESS);     // 200 bytes with the zero
    ASSERT_EQ(key.WriteString("TooLong", std::string(200, 't')), ERROR_SUCCESS);  // 201 bytes
    ASSERT_EQ(key.WriteValue("Expand", REG_EXPAND_SZ, "%HOME%", 7), ERROR_SUCCESS);
    ASSERT_EQ(key.WriteValue("Multi", REG_MULTI_SZ, "a\0b\0", 5), ERROR_SUCCESS);
    const std::uint8_t two[] = {0xAA, 0xBB};
    ASSERT_EQ(key.WriteBinary("TwoBytes", two, 2), ERROR_SUCCESS);
    const std::uint64_t big = 0x1122334455667788ULL;
    ASSERT_EQ(key.WriteValue("Quad", REG_QWORD, &big, 8), ERROR_SUCCESS);
    const std::uint8_t four[] = {1, 0, 0, 0};
    ASSERT_EQ(key.WriteBinary("FourBinary", four, 4), ERROR_SUCCESS);
  }

  TempDir temp_;
  ScopedEnv env_;
};

TEST_F(RegKeyTest, ReadDwordTakesFourBytesOfAnyType) {
  WriteFixture();
  CMyRegKey key;
  ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kKey), ERROR_SUCCESS);
  struct Case {
    const char* name;
    long result;
    std::uint32_t value;  // 77 = left as it was
  } cases[] = {
      {"cfg_flag", ERROR_SUCCESS, 3},
      {"FourBinary", ERROR_SUCCESS, 1},
      {"TwoBytes", ERROR_SUCCESS, 0xBBAA},
      {"Expand", ERROR_MORE_DATA, 77},
      {"Quad", ERROR_MORE_DATA, 77},
      {"missing", ERROR_FILE_NOT_FOUND, 77},
  };
  // ReadDword accepts data of up to four bytes of any type. The four binary bytes 1,0,0,0 give 1,
  // and the two bytes 0xAA,0xBB fill the low end to give 0xBBAA. Data longer than four bytes gives
  // ERROR_MORE_DATA and leaves value at 77: the 7-byte expand string and the 8-byte quad both do.
  for (const auto& c : cases) {
    // 77 marks an output that was not written. Its upper bytes are zero, so the TwoBytes case
    // cannot show whether a short read clears them.
    std::uint32_t value = 77;
    EXPECT_EQ(key.ReadDword(c.name, value), c.result) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
  }
}

TEST_F(RegKeyTest, ReadDwordCheckedWantsAFourByteDword) {
  WriteFixture();
  CMyRegKey key;
  ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kKey), ERROR_SUCCESS);
  struct Case {
    const char* name;
    long result;
    std::uint32_t value;
  } cases[] = {
      {"cfg_flag", ERROR_SUCCESS, 3},
      {"FourBinary", -1, 77},
      {"TwoBytes", -1, 77},
      {"Quad", ERROR_MORE_DATA, 77},
      {"missing", ERROR_FILE_NOT_FOUND, 77},
  };
  // Only a four-byte REG_DWORD passes. Binary data of four or two bytes gives -1 with value
  // untouched. The eight-byte quad reports ERROR_MORE_DATA instead of -1, so an oversized value is
  // reported before its type is judged.
  for (const auto& c : cases) {
    std::uint32_t value = 77;
    EXPECT_EQ(key.ReadDwordChecked(c.name, value), c.result) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
  }
}

TEST_F(RegKeyTest, ReadStringFitsTwoHundredBytes) {
  WriteFixture();
  CMyRegKey key;
  ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kKey), ERROR_SUCCESS);
  struct Case {
    const char* name;
    long result;
    std::string text;
  } cases[] = {
      {"InstallLocation", ERROR_SUCCESS, "/opt/Corvanta/Quillar"},
      {"Fits", ERROR_SUCCESS, std::string(199, 'f')},
      {"TooLong", ERROR_MORE_DATA, "untouched"},
      {"Multi", ERROR_SUCCESS, "a"},  // text ends at the first zero
      {"missing", ERROR_FILE_NOT_FOUND, "untouched"},
  };
  // The narrow read has room for 200 bytes. 199 characters plus the zero fit. 200 characters need
  // 201 bytes, which gives ERROR_MORE_DATA and leaves text as it was.
  for (const auto& c : cases) {
    std::string text = "untouched";
    EXPECT_EQ(key.ReadString(c.name, text), c.result) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
  }
}

TEST_F(RegKeyTest, ReadTextReportsValuesThatAreNotText) {
  WriteFixture();
  CMyRegKey key;
  ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kKey), ERROR_SUCCESS);
  // ReadText accepts all three string types: plain, expand and multi.
  for (const char* name : {"InstallLocation", "Expand", "Multi"}) {
    char buffer[64] = {};
    std::uint32_t size = sizeof(buffer);
    EXPECT_EQ(key.ReadText(name, buffer, &size), ERROR_SUCCESS) << name;
  }
  // The read of a REG_DWORD succeeds, yet it is not text.
  char buffer[64] = {};
  std::uint32_t size = sizeof(buffer);
  EXPECT_EQ(key.ReadText("cfg_flag", buffer, &size), -1);
  // The -1 comes with the data already copied: size becomes 4 and the first byte holds 3.
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(buffer[0], 3);

  // Too small a buffer tells the size needed; no buffer asks for it.
  size = 5;
  EXPECT_EQ(key.ReadText("InstallLocation", buffer, &size), ERROR_MORE_DATA);
  // Five bytes cannot hold the 21-character location, so size is set to 22, the length plus its
  // zero.
  EXPECT_EQ(size, std::strlen("/opt/Corvanta/Quillar") + 1);
  size = 0;
  // A null buffer only asks for the size: 7 bytes, the six characters of the expand string and its
  // zero.
  EXPECT_EQ(key.ReadText("Expand", nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 7u);
}

TEST_F(RegKeyTest, WritingAnEmptyStringStoresOneByte) {
  CMyRegKey key;
  ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kKey, true), ERROR_SUCCESS);
  ASSERT_EQ(key.WriteString("HelpLink", ""), ERROR_SUCCESS);
  std::uint8_t buffer[8] = {0x55};
  std::uint32_t size = sizeof(buffer);
  std::uint32_t type = 0;
  // ReadBinary reports the stored type and byte count of any value. The empty string is stored as
  // its zero alone, one byte of type REG_SZ.
  ASSERT_EQ(key.ReadBinary("HelpLink", buffer, &size, &type), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(buffer[0], 0);
  std::string text = "x";
  EXPECT_EQ(key.ReadString("HelpLink", text), ERROR_SUCCESS);
  EXPECT_EQ(text, "");
}

TEST_F(RegKeyTest, WideStringsConvertAndFitFourHundredBytes) {
  CMyRegKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kKey, true), ERROR_SUCCESS);
  // Stored from UTF-8 and read back as wide characters, so the non-ASCII text must survive the
  // conversion both ways.
  ASSERT_EQ(key.WriteString("Greeting", "Grüße 你好"), ERROR_SUCCESS);
  ASSERT_EQ(key.WriteString("Fits", std::string(199, 'w')), ERROR_SUCCESS);
  ASSERT_EQ(key.WriteString("TooLong", std::string(200, 'w')), ERROR_SUCCESS);
  std::wstring text = L"untouched";
  EXPECT_EQ(key.ReadWideString("Greeting", text), ERROR_SUCCESS);
  EXPECT_EQ(text, L"Grüße 你好");
  EXPECT_EQ(key.ReadWideString("Fits", text), ERROR_SUCCESS);
  EXPECT_EQ(text.size(), 199u);
  // The wide read holds 200 characters counting the zero, like the narrow one. On ERROR_MORE_DATA,
  // text keeps the 199 characters of the previous read.
  EXPECT_EQ(key.ReadWideString("TooLong", text), ERROR_MORE_DATA);
  EXPECT_EQ(text.size(), 199u);
}

TEST_F(RegKeyTest, EnumerationInformationAndDeletion) {
  CMyRegKey key;
  ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Uninstall", true), ERROR_SUCCESS);
  for (const char* name : {"Zeta", "alpha", "Beta"}) {
    CMyRegKey sub;
    ASSERT_EQ(sub.Open(key, name, true), ERROR_SUCCESS);  // relative to an open key
  }
  CMyRegKey long_name;
  // A 256-character name can be created, but EnumSubKey cannot return it and reports
  // ERROR_MORE_DATA for that index.
  ASSERT_EQ(long_name.Open(key, std::string(256, 'L'), true), ERROR_SUCCESS);
  std::string name;
  std::vector<std::string> names;
  long rc;
  // The loop moves past ERROR_MORE_DATA and stops only on ERROR_NO_MORE_ITEMS. Sub keys come back
  // sorted without regard to case: alpha, Beta, the long name, Zeta.
  for (std::uint32_t i = 0; (rc = key.EnumSubKey(i, name)) != ERROR_NO_MORE_ITEMS; ++i) {
    if (rc == ERROR_MORE_DATA) {
      names.push_back("<too long>");
    } else {
      ASSERT_EQ(rc, ERROR_SUCCESS);
      names.push_back(name);
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Beta", "<too long>", "Zeta"}));

  ASSERT_EQ(key.WriteString("small", "s"), ERROR_SUCCESS);
  const std::vector<std::uint8_t> big(1025, 1);
  ASSERT_EQ(key.WriteBinary("big", big.data(), 1025), ERROR_SUCCESS);
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
  // small is index 0 even though big sorts before it, so values are not listed alphabetically.
  ASSERT_EQ(key.EnumValue(0, name, &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(name, "small");
  EXPECT_EQ(type, REG_SZ);
  // The 1025 bytes of big are more than EnumValue hands back, giving ERROR_MORE_DATA. Index 2 is
  // past the two values.
  EXPECT_EQ(key.EnumValue(1, name, &type, &data), ERROR_MORE_DATA);
  EXPECT_EQ(key.EnumValue(2, name, &type, &data), ERROR_NO_MORE_ITEMS);

  RegKeyInfo info;
  // max_value_length counts data bytes, not name characters. It is 1025, the size of big, while
  // the longest value name has five characters. max_sub_key_length is the 256-character name.
  ASSERT_EQ(key.QueryInfo(info), ERROR_SUCCESS);
  EXPECT_EQ(info.sub_keys, 4u);
  EXPECT_EQ(info.max_sub_key_length, 256u);
  EXPECT_EQ(info.values, 2u);
  EXPECT_EQ(info.max_value_length, 1025u);

  // Sub key names match without regard to case, so deleting BETA removes Beta.
  EXPECT_EQ(key.DeleteSubKey("BETA"), ERROR_SUCCESS);
  CMyRegKey gone;
  EXPECT_EQ(gone.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Uninstall\\Beta"), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(gone.IsOpen());
  // A failed open still records the path it was asked for.
  EXPECT_EQ(gone.SubKey(), "SOFTWARE\\Uninstall\\Beta");
}

TEST_F(RegKeyTest, OpeningClosingAndRights) {
  CMyRegKey key;
  std::uint32_t value = 0;
  // An object that was never opened answers reads and writes with ERROR_INVALID_HANDLE, while
  // Close on it succeeds. A null parent handle is refused in the same way.
  EXPECT_EQ(key.ReadDword("x", value), ERROR_INVALID_HANDLE);
  EXPECT_EQ(key.WriteString("x", "y"), ERROR_INVALID_HANDLE);
  EXPECT_EQ(key.Close(), ERROR_SUCCESS);
  EXPECT_EQ(key.Open(nullptr, kKey), ERROR_INVALID_HANDLE);

  ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kKey, true), ERROR_SUCCESS);
  ASSERT_EQ(key.WriteDword("cfg_flag", 1), ERROR_SUCCESS);
  // A key opened for reading refuses writes; a failed open leaves nothing open.
  ASSERT_EQ(key.OpenEx(HKEY_LOCAL_MACHINE, kKey, KEY_READ | KEY_WOW64_64KEY), ERROR_SUCCESS);
  // OpenEx on an open object replaces its key. The same path with read access only now refuses the
  // write, and the stored value stays 1.
  EXPECT_EQ(key.WriteDword("cfg_flag", 2), ERROR_ACCESS_DENIED);
  EXPECT_EQ(key.ReadDword("cfg_flag", value), ERROR_SUCCESS);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Missing"), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(key.IsOpen());
  EXPECT_EQ(static_cast<HKEY>(key), nullptr);

  // Re-opening an object relative to its own key.
  ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE", false), ERROR_SUCCESS);
  // key serves as the parent of its own reopening. The relative path resolves under SOFTWARE, so
  // the value written earlier is found.
  ASSERT_EQ(key.Open(key, "Corvanta\\Quillar", false), ERROR_SUCCESS);
  EXPECT_EQ(key.ReadDword("cfg_flag", value), ERROR_SUCCESS);
}

TEST_F(RegKeyTest, ADamagedHiveIsNamedInTheInstallLog) {
  // 4096 bytes that are not a hive sit where the machine hive file belongs.
  WriteFileText(temp_.path() + "/registry/machine.db", std::string(4096, 'Q'));
  testing_support::LogCapture log;
  CMyRegKey key;
  // An open that only reads treats the damaged hive like a missing key. An open that would create
  // reports ERROR_BADDB and writes exactly one log line naming the file.
  EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, kKey), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, kKey, true), platform::ERROR_BADDB);
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(temp_.path() + "/registry/machine.db"), std::string::npos) << lines[0];
  // The damaged file is left byte for byte as it was, not replaced by a new hive.
  EXPECT_EQ(testing_support::ReadFileText(temp_.path() + "/registry/machine.db"), std::string(4096, 'Q'));
}

}  // namespace
}  // namespace util
