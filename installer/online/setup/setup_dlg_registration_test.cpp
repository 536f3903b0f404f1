// What the setup writes into the registry: the uninstall entry, the saved choices of the
// options page, the RunOnce entry; and the product information block they are made from.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/product_config_helpers.h"
#include "core/quillar_product_config.h"
#include "installer/online/setup/setup_dlg_test_support.h"
#include "tests/support/log_capture.h"

namespace setup::testing_setup {
namespace {

using testing_support::LogCapture;

// One registry value as read back; the defaulted == compares all four fields, so a text value must
// carry dword 0 and a dword value an empty text, which is what Text and Dword build and what
// ValuesOf fills in.
struct Value {
  std::string name;
  std::uint32_t type;
  std::string text;  // REG_SZ
  std::uint32_t dword;

  bool operator==(const Value&) const = default;
};

// gtest calls this to print a Value in a failure message: a dword shows as its number, anything
// else as quoted text.
void PrintTo(const Value& v, std::ostream* os) {
  *os << v.name << (v.type == util::REG_DWORD ? " (dword) " + std::to_string(v.dword) : " = \"" + v.text + "\"");
}

// A REG_SZ value as ValuesOf returns it, with dword left at 0.
Value Text(const std::string& name, const std::string& text) { return {name, util::REG_SZ, text, 0}; }
// A REG_DWORD value as ValuesOf returns it, with text left empty.
Value Dword(const std::string& name, std::uint32_t value) { return {name, util::REG_DWORD, "", value}; }

// The key's values in the order they were written.
std::vector<Value> ValuesOf(const std::string& key_path) {
  std::vector<Value> values;
  util::CMyRegKey key;
  // A key that cannot be opened gives an empty list, so a comparison with the expected values
  // fails instead of the test stopping.
  if (key.Open(util::HKEY_LOCAL_MACHINE, key_path) != platform::ERROR_SUCCESS) return values;
  // Enumerates by index until EnumValue reports an error, which ends the loop at the first index
  // past the last value.
  for (std::uint32_t i = 0;; ++i) {
    std::string name;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    if (key.EnumValue(i, name, &type, &data) != platform::ERROR_SUCCESS) break;
    Value v{name, type, "", 0};
    // Only a DWORD of exactly 4 bytes is read as a number; any other type or size is kept as text,
    // so a cfg_flag written as text compares as text.
    if (type == util::REG_DWORD && data.size() == 4) {
      // Copies the bytes in host order into the number.
      std::memcpy(&v.dword, data.data(), 4);
    } else {
      // Trailing NULs are dropped so that stored text compares equal to the plain string.
      v.text.assign(data.begin(), data.end());
      while (!v.text.empty() && v.text.back() == '\0') v.text.pop_back();
    }
    values.push_back(v);
  }
  return values;
}

class RegistrationTest : public SetupDlgTest {
 protected:
  // Fixed version, build date, install folder and saved choices make every value of the entry
  // predictable; saved_options_ 1 is what cfg_flag should carry.
  RegistrationTest() {
    // What the version text "1.2.2.6 official (24/03/2026)" puts into the block.
    dlg_.setup_info_.set_version("1.2.2.6");
    dlg_.setup_info_.set_build_date("24/03/2026");
    dlg_.install_directory_ = core::WidenAnsi(install_dir());
    dlg_.saved_options_ = 1;
  }
  std::string install_dir() const { return ProgramFiles() + "/Corvanta/Quillar"; }
};

// The expected list follows the order of the calls in RegisterUninstall; cfg_flag comes last
// because it is written only outside a silent run.
TEST_F(RegistrationTest, TheUninstallEntryHoldsEveryValueInOrder) {
  LogCapture log;
  dlg_.RegisterUninstall();
  const std::string uninstaller = "\"" + install_dir() + "/uninstall.exe\"";
  const std::vector<Value> expected = {
      Text("DisplayIcon", install_dir() + "/Quillar_x64.exe"),
      Text("Version", "1.2.2.6"),
      Text("DisplayVersion", "1.2.2.6"),
      Text("DisplayName", "Quillar (24/03/2026)"),
      Dword("EstimatedSize", 227016),
      Text("HelpLink", ""),
      Text("InstallDate", "20260324"),
      Text("InstallLocation", install_dir()),
      Dword("NoModify", 1),
      Dword("NoRepair", 1),
      Text("Publisher", "Corvanta Software Ltd."),
      Text("QuietUninstallString", uninstaller + " /SILENT"),
      Dword("sEstimatedSize2", 229986),
      Text("UninstallString", uninstaller),
      Text("URLInfoAbout", ""),
      Text("URLUpdateInfo", ""),
      Dword("cfg_flag", 1),
  };
  // The fixture's 64-bit sandbox leads to the entry name with the x64 suffix, and the log names
  // that same key.
  EXPECT_EQ(ValuesOf(kUninstall + "Quillar (x64)"), expected);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"Write Setup Cfg Flag : 1, root(Quillar (x64)), key(cfg_flag).\n"});
}

// The base SetupDlg writes its own entry and leaves an entry under the plain product name alone;
// the derived window deletes that key before writing its own.
TEST_F(RegistrationTest, QuillarRemovesTheEntryOfAnEarlierSetupFirst) {
  WriteText(kUninstall + "Quillar", "DisplayName", "Quillar");
  WriteDword(kUninstall + "Quillar", "cfg_flag", 3);
  // The plain setup window leaves it alone; Quillar's removes it.
  SetupDlg plain;
  plain.RegisterUninstall();
  EXPECT_TRUE(KeyExists(kUninstall + "Quillar"));
  dlg_.RegisterUninstall();
  EXPECT_FALSE(KeyExists(kUninstall + "Quillar"));
  EXPECT_TRUE(KeyExists(kUninstall + "Quillar (x64)"));
}

// A silent run writes the other 16 values but not cfg_flag and logs no write of it.
TEST_F(RegistrationTest, ASilentRunLeavesTheSavedOptionsAlone) {
  dlg_.run_options_.silent = true;
  LogCapture log;
  dlg_.RegisterUninstall();
  const auto values = ValuesOf(kUninstall + "Quillar (x64)");
  ASSERT_EQ(values.size(), 16u);
  EXPECT_EQ(values.back().name, "URLUpdateInfo");
  EXPECT_EQ(log.CountContaining("Write Setup Cfg Flag"), 0u);
}

// Day/month/four-digit-year becomes year, month and day run together with zero padding; wrong
// separators, a month above 12, day 0, a two-digit year, an extra field, letters or a sign give an
// empty text.
TEST_F(RegistrationTest, TheBuildDateBecomesTheInstallDate) {
  struct Case {
    const char* build_date;
    const char* install_date;
  } cases[] = {
      {"24/03/2026", "20260324"},
      {"1/2/2027", "20270201"},
      {"31/12/1999", "19991231"},
      // Not a day/month/year date: no made-up date is registered.
      {"", ""},
      {"2026-03-24", ""},
      {"24/13/2026", ""},
      {"0/03/2026", ""},
      {"24/03/26", ""},
      {"24/03/2026/1", ""},
      {"a/b/cdef", ""},
      {"-1/03/2026", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(InstallDateFromBuildDate(c.build_date), c.install_date) << c.build_date;
}

// The entry's cfg_flag is read first, the settings key name only as a fallback; with neither,
// saved_options_ keeps what FillSetupInfo left, and the log names the key actually read.
TEST_F(RegistrationTest, SavedOptionsAreFoundWhereTheyAreWrittenAndWhereEarlierSetupsPutThem) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> in_entry;     // "cfg_flag" in the uninstall entry Quillar (x64)
    std::optional<std::uint32_t> in_settings;  // "cfg_flag" under the settings key name Quillar
    bool entry_value_is_text;
    std::uint32_t expected;
    const char* logged_key;
  } cases[] = {
      {"none stored", std::nullopt, std::nullopt, false, 0xFFFFFFFFu, "Quillar (x64)"},
      {"in the entry", 1, std::nullopt, false, 1, "Quillar (x64)"},
      {"only where earlier setups put them", std::nullopt, 2, false, 2, "Quillar"},
      {"the entry wins", 0, 2, false, 0, "Quillar (x64)"},
      {"a value of another type is no value", 1, 2, true, 2, "Quillar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh sandbox and window so that values written by one case cannot answer
    // the next.
    testing_support::Sandbox sandbox;
    TestSetupDlg dlg;
    dlg.FillSetupInfo();
    if (c.in_entry) {
      if (c.entry_value_is_text) {
        WriteText(kUninstall + "Quillar (x64)", "cfg_flag", std::to_string(*c.in_entry));
      } else {
        WriteDword(kUninstall + "Quillar (x64)", "cfg_flag", *c.in_entry);
      }
    }
    if (c.in_settings) WriteDword(kUninstall + "Quillar", "cfg_flag", *c.in_settings);
    LogCapture log;
    EXPECT_EQ(dlg.ReadSavedOptions(), c.expected);
    EXPECT_EQ(dlg.saved_options_, c.expected);
    EXPECT_EQ(log.Lines(),
              std::vector<std::string>{"Read Setup Cfg Flag : " + std::to_string(static_cast<int>(c.expected)) +
                                       ", root(" + c.logged_key + "), key(cfg_flag).\n"});
  }
}

// RegisterUninstall writes cfg_flag into the entry, and ReadSavedOptions of a new window reads the
// entry first, so the value survives between runs.
TEST_F(RegistrationTest, AChoiceSavedByOneRunIsFoundByTheNext) {
  dlg_.saved_options_ = 2;  // no desktop shortcut, join the plan
  dlg_.RegisterUninstall();
  TestSetupDlg next_run;
  next_run.FillSetupInfo();
  EXPECT_EQ(next_run.ReadSavedOptions(), 2u);
}

// RunOnceValueName replaces each space of the product name with an underscore and appends "_Once".
TEST_F(RegistrationTest, TheRunOnceEntryResumesThePackage) {
  EXPECT_EQ(SetupDlg::RunOnceValueName(), "Quillar_Once");
  dlg_.package_path_ = L"/home/ann/Downloads/Quillar Setup.run";
  {
    LogCapture log;
    EXPECT_TRUE(dlg_.AddRunOnce(SetupDlg::RunOnceValueName(), core::NarrowOem(dlg_.package_path_)));
    EXPECT_EQ(log.Lines(),
              std::vector<std::string>{"Add Run Once : Rel = 1, path(/home/ann/Downloads/Quillar Setup.run)"});
  }
  EXPECT_EQ(ValuesOf("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce"),
            std::vector<Value>{Text("Quillar_Once", "/home/ann/Downloads/Quillar Setup.run")});

  // A registry that cannot be written.
  const std::string blocked = sandbox_.root() + "/not-a-folder";
  // The registry folder is pointed at an ordinary file, so SetRunOnce fails; AddRunOnce then
  // returns false and logs Rel = 0.
  testing_support::WriteFileText(blocked, "x");
  sandbox_.env().Set("QUILLAR_REGISTRY_DIR", blocked);
  LogCapture log;
  EXPECT_FALSE(dlg_.AddRunOnce("Quillar_Once", "/x"));
  EXPECT_TRUE(log.Contains("Add Run Once : Rel = 0, path(/x)"));
}

// Reads NUL-ended texts at fixed byte offsets of the filled block; the offsets are the layout a
// package reads.
TEST_F(RegistrationTest, TheProductInformationBlockHasItsFieldsWhereAPackageExpectsThem) {
  const core::SetupInfoBlock& block = dlg_.setup_info_.block();
  const auto text_at = [&block](std::size_t offset) {
    return std::string(reinterpret_cast<const char*>(&block[offset]));
  };
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data()), 8), "QXmarkRR");
  EXPECT_EQ(text_at(121), "Quillar");
  EXPECT_EQ(text_at(185), "Quillar");
  EXPECT_EQ(text_at(249), "1.2.2.6");  // the fixture's version over the default "1.0.0.0"
  EXPECT_EQ(text_at(281), "Quillar");
  EXPECT_EQ(text_at(297), "24/03/2026");
  EXPECT_EQ(text_at(313), "");
  // The notice is stored cut to its first 63 characters at this offset.
  EXPECT_EQ(text_at(441), core::ProductNotice().substr(0, 63));
  EXPECT_EQ(block[508], 1);
  EXPECT_EQ(dlg_.setup_info_.package_size(), 0u);

  // A window without the fixture's override reports the block's default version.
  TestSetupDlg fresh;
  fresh.FillSetupInfo();
  EXPECT_EQ(fresh.setup_info_.version(), "1.0.0.0");
}

}  // namespace
}  // namespace setup::testing_setup
