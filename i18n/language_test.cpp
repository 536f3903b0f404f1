/*
 * Tests the language selection through its public functions inside a sandbox whose system language
 * comes from the QUILLAR_LANGID variable, or from LANG when that is unset, and whose debug
 * settings file is written by the test. Each case calls SelectLanguage, then checks the code,
 * name, install-log line, texts or layout widths it made current. Selections within one process
 * replace each other except for the product name, which keeps the first one given. A death test
 * checks a fresh process before any choice, and a thread test checks lookups racing on the same
 * ids.
 */
#include "i18n/language.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "core/deployment_settings.h"
#include "core/log.h"
#include "i18n/language_table.h"
#include "i18n/string_ids.h"
#include "tests/support/log_capture.h"
#include "tests/support/sandbox.h"

namespace i18n {
namespace {

using testing_support::LogCapture;
using testing_support::Sandbox;
using testing_support::WriteFileText;

// Product name passed to SelectLanguage; the expected texts spell it out.
constexpr wchar_t kProduct[] = L"Quillar";

// Copy at once into a std::wstring so EXPECT_EQ compares contents, not pointers.
std::wstring Text(int id) { return GetText(id); }
std::wstring EnglishText(int id) { return GetEnglishText(id); }

// Expected form of a raw table text: every product-name placeholder replaced, searching again from
// the start after each replacement.
std::wstring Substituted(std::wstring text) {
  const std::wstring placeholder = kProductNamePlaceholder;
  for (std::size_t at; (at = text.find(placeholder)) != std::wstring::npos;)
    text.replace(at, placeholder.size(), kProduct);
  return text;
}

// A private home (no debug settings file unless a test writes one) and the install log's lines.
class LanguageTest : public ::testing::Test {
 protected:
  // Starts without QUILLAR_LANGID, so only a test that sets it decides the sandbox's system
  // language.
  void SetUp() override {
    sandbox_.env().Set("QUILLAR_LANGID", std::nullopt);
  }

  // Searches from the end so the line of the latest SelectLanguage is returned; empty when none
  // was logged.
  std::string LastLanguageLine() {
    const auto lines = log_.Lines();
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      if (it->starts_with("Language is ")) return *it;
    }
    return "";
  }

  // SelectLanguage reads setup_test_language from this file in the sandbox's documents folder.
  void WriteDebugSettings(const std::string& text) {
    WriteFileText(sandbox_.documents() + "/ZyfDebugConfig.ini", text);
  }

  Sandbox sandbox_;
  LogCapture log_;
};

// 0x0804, 0x0404, 0x0C04 and 0x1004 differ only in sublanguage (2, 1, 3, 4); only 2 gives
// Simplified. 9999 has primary 783 and Korean 0x0412 has primary 18; neither has a row, and the
// log line still shows the whole id.
TEST_F(LanguageTest, LanguageIdChoosesTableCodeNameAndLogLine) {
  struct Case {
    std::uint16_t id;
    const char* code;
    const char* name;
    const char* log;
  } cases[] = {
      {0x0804, "CHS", "Chinese(Simplified)", "Language is CHS(JianTi), id = 2052"},
      {0x0404, "CHT", "Chinese(Traditional)", "Language is ZH(FanTi), id = 1028"},
      {0x0C04, "CHT", "Chinese(Traditional)", "Language is ZH(FanTi), id = 3076"},
      {0x1004, "CHT", "Chinese(Traditional)", "Language is ZH(FanTi), id = 4100"},
      {0x0403, "ESP", "Spanish", "Language is CATALA(XiBanYa), id = 1027"},
      {0x0C0A, "ESP", "Spanish", "Language is SPANISH(XiBanYa), id = 3082"},
      {0x080A, "ESP", "Spanish", "Language is SPANISH(XiBanYa), id = 2058"},
      {0x0416, "BRA", "Portuguese", "Language is PT(PuTaoYa), id = 1046"},
      {0x0816, "BRA", "Portuguese", "Language is PT(PuTaoYa), id = 2070"},
      {0x0419, "RUS", "Russian", "Language is RU(ErLuoSi), id = 1049"},
      {0x0405, "CSY", "Czech", "Language is CZ(JieKe), id = 1029"},
      {0x0407, "GER", "German", "Language is DE(DeGuo), id = 1031"},
      {0x0C07, "GER", "German", "Language is DE(DeGuo), id = 3079"},
      {0x040C, "FRA", "French", "Language is FR(FaGuo), id = 1036"},
      {0x0C0C, "FRA", "French", "Language is FR(FaGuo), id = 3084"},
      {0x040E, "HUN", "Hungarian", "Language is HU(XiongYaLi), id = 1038"},
      {0x0410, "ITA", "Italian", "Language is IT(YiDaLi), id = 1040"},
      {0x0411, "JPN", "Japanese", "Language is JP(RiBen), id = 1041"},
      {0x0413, "NLD", "Dutch", "Language is NL(HeLan), id = 1043"},
      {0x0414, "NOR", "Norwegian", "Language is NO(NuoWei), id = 1044"},
      {0x0814, "NOR", "Norwegian", "Language is NO(NuoWei), id = 2068"},
      {0x0415, "POL", "Polish", "Language is PL(BoLan), id = 1045"},
      {0x041D, "SVE", "Swedish", "Language is SVE(RuiDian), id = 1053"},
      {0x0409, "ENU", "English", "Language is EN, id = 1033"},
      {0x0809, "ENU", "English", "Language is EN, id = 2057"},
      {0x0412, "ENU", "English", "Language is EN, id = 1042"},  // Korean: no table
      {9999, "ENU", "English", "Language is EN, id = 9999"},    // primary language 783
  };
  // Every selection returns 1, and each replaces the previous one in the same process, so the
  // cases run one after another.
  for (const Case& c : cases) {
    EXPECT_EQ(SelectLanguage(kProduct, c.id), 1);
    EXPECT_EQ(GetLanguageCode(), c.code) << c.id;
    EXPECT_EQ(GetLanguageName(), c.name) << c.id;
    EXPECT_EQ(LastLanguageLine(), c.log) << c.id;
  }
}

// "Launch" is left in English by several tables; it is a text no window shows.
TEST_F(LanguageTest, EachLanguageShowsItsOwnButtons) {
  struct Case {
    std::uint16_t id;
    const wchar_t* install;
    const wchar_t* ok;
    const wchar_t* cancel;
    const wchar_t* launch;
  } cases[] = {
      {0x0409, L"Click to Install", L"OK", L"Cancel", L"Launch"},
      {0x0804, L"快速安装", L"确定", L"取消", L"Launch"},
      {0x0404, L"快速安裝", L"確定 ", L"取消", L"Launch"},
      {0x0411, L"インストール", L"OK", L"キャンセル", L"Launch"},
      {0x0407, L"Installieren", L"OK", L"Abbrechen", L"Launch"},
      {0x040C, L"Cliquez pour installer", L"OK", L"Annuler", L"Launch"},
      {0x0C0A, L"Instalación", L"Aceptar", L"Cancelar", L"Lanzar"},
      {0x0416, L"Instalação", L"OK", L"Cancelar", L"Iniciar"},
      {0x0410, L"Installa", L"OK", L"Annulla", L"Esegui"},
      {0x0413, L"Installatie", L"Ok", L"Annuleren", L"Launch"},
      {0x0405, L"Klikněte pro instalaci", L"OK", L"Storno", L"Spustit"},
      {0x0415, L"Instalacja", L"OK", L"Anuluj", L"Uruchom"},
      {0x040E, L"Telepítés", L"OK", L"Mégse", L"Launch"},
      {0x0419, L"Установка", L"OK", L"Отмена", L"Запуск"},
      {0x0414, L"Installering", L"OK", L"Avbryt", L"Launch"},
      {0x041D, L"Installering", L"OK", L"Avbryt", L"Kör"},
  };
  for (const Case& c : cases) {
    SelectLanguage(kProduct, c.id);
    EXPECT_EQ(Text(kStrClickToInstall), c.install) << c.id;
    EXPECT_EQ(Text(kStrOk), c.ok) << c.id;
    EXPECT_EQ(Text(kStrCancel), c.cancel) << c.id;
    EXPECT_EQ(Text(kStrLaunch), c.launch) << c.id;
  }
}

// 0x0411 is 1041; de_AT gives 0x0C07, which is 3079, a German id of sublanguage 3.
TEST_F(LanguageTest, ZeroMeansTheSystemLanguage) {
  sandbox_.env().Set("QUILLAR_LANGID", "0x0411");
  SelectLanguage(kProduct, 0);
  EXPECT_EQ(GetLanguageCode(), "JPN");
  EXPECT_EQ(LastLanguageLine(), "Language is JP(RiBen), id = 1041");

  sandbox_.env().Set("QUILLAR_LANGID", std::nullopt);
  sandbox_.env().Set("LANG", "de_AT.UTF-8");
  SelectLanguage(kProduct, 0);
  EXPECT_EQ(GetLanguageCode(), "GER");
  EXPECT_EQ(LastLanguageLine(), "Language is DE(DeGuo), id = 3079");
}

// A nonzero setup_test_language replaces the given id, even a nonzero one, and 9999 falls to
// English. A setting of 0, a file without that key, or a file that cannot be read (its section
// header is never closed) leaves the given id in force.
TEST_F(LanguageTest, DebugSettingOverridesTheLanguage) {
  struct Case {
    const char* settings;
    std::uint16_t given;
    const char* code;
    const char* log;
  } cases[] = {
      {"[root]\nsetup_test_language=1041\n", 0x0407, "JPN", "Language is JP(RiBen), id = 1041"},
      {"[root]\nsetup_test_language=1041\n", 0, "JPN", "Language is JP(RiBen), id = 1041"},
      {"[root]\nsetup_test_language=9999\n", 0x0411, "ENU", "Language is EN, id = 9999"},
      {"[root]\nsetup_test_language=0\n", 0x0407, "GER", "Language is DE(DeGuo), id = 1031"},
      {"[root]\nsetup_test_mode=1\n", 0x0407, "GER", "Language is DE(DeGuo), id = 1031"},
      {"[root\nsetup_test_language=1041", 0x0407, "GER", "Language is DE(DeGuo), id = 1031"},  // unreadable
  };
  for (const Case& c : cases) {
    WriteDebugSettings(c.settings);
    SelectLanguage(kProduct, c.given);
    EXPECT_EQ(GetLanguageCode(), c.code) << c.settings;
    EXPECT_EQ(LastLanguageLine(), c.log) << c.settings;
  }
}

// Ids 0 to 12 have Norwegian entries, shown with only the product name put in; the ids listed next
// are the Norwegian gaps and must give exactly the English text.
TEST_F(LanguageTest, NorwegianGapsShowEnglish) {
  SelectLanguage(kProduct, 0x0414);
  const auto norwegian = NorwegianStrings();
  for (int id = 0; id <= 12; ++id) {
    const auto entry = std::find_if(norwegian.begin(), norwegian.end(), [id](const auto& e) { return e.id == id; });
    ASSERT_NE(entry, norwegian.end()) << id;
    EXPECT_EQ(Text(id), Substituted(entry->text)) << id;
  }
  for (int id : {29, 30, 54, 57, 58, 59, 75, 76, 80}) EXPECT_EQ(Text(id), EnglishText(id)) << id;
}

// Norwegian lacks id 59, so the English fallback must replace the German text rather than leave it
// behind; width index 4 is 200 in the Norwegian row.
TEST_F(LanguageTest, ChoosingAgainForgetsThePreviousLanguage) {
  SelectLanguage(kProduct, 0x0407);
  ASSERT_EQ(Text(kStrRemove), L"Entfernen");
  SelectLanguage(kProduct, 0x0414);  // Norwegian has no text for this id
  EXPECT_EQ(Text(kStrRemove), L"Remove");
  EXPECT_EQ(GetLayoutWidth(4), 200);
}

// The Portuguese table lists ids 43 and 44 twice, English first and the translation later; the
// later pair must win.
TEST_F(LanguageTest, PortugueseTranslationsWinOverTheirEnglishDuplicates) {
  SelectLanguage(kProduct, 0x0416);
  EXPECT_EQ(Text(kStrRestartPrompt),
            L"Você precisa reiniciar o computador para instalar a nova versão. Deseja continuar?");
  EXPECT_EQ(Text(kStrRestartNow), L"Reiniciar agora");
}

TEST_F(LanguageTest, UnknownIdsGiveUnKnow) {
  SelectLanguage(kProduct, 0x0407);
  // kStringIdCount is 100, one past the highest id; both lookups give "UnKnow" for it, for
  // negatives and for far-off ids.
  for (int id : {kStringIdCount, -1, 1000}) {
    EXPECT_EQ(Text(id), L"UnKnow") << id;
    EXPECT_EQ(EnglishText(id), L"UnKnow") << id;
  }
}

TEST_F(LanguageTest, ProductNameAndWebSiteArePutIn) {
  SelectLanguage(kProduct, 0x0409);
  EXPECT_EQ(Text(kStrConfirmQuitInstall), L"Are you sure you want to quit Quillar installation?");
  EXPECT_EQ(Text(kStrStartProduct), L"Start Quillar");
  // The site is asserted non-empty because an empty one would be found in any text and make the
  // German check below meaningless.
  const std::wstring site = core::WidenAnsi(core::DeploymentValue("web_host"));
  ASSERT_FALSE(site.empty());
  EXPECT_EQ(Text(kStrDownloadFailed),
            L"Download failed, please retry or download the offline installer from " + site + L".");
  EXPECT_EQ(Text(kStrSetupOutOfDate),
            L"The Online Installer is out of date, please download the latest version at " + site + L".");

  SelectLanguage(kProduct, 0x0407);
  EXPECT_EQ(Text(kStrStartProduct), L"Quillar starten");
  EXPECT_NE(Text(kStrSetupOutOfDate).find(site), std::wstring::npos);
  // English stays available whatever the chosen language.
  EXPECT_EQ(EnglishText(kStrStartProduct), L"Start Quillar");
  EXPECT_EQ(EnglishText(kStrReasonPrice), L"The price is not appropriate.");
}

// The second name and the null are both ignored: the first product name stays for the rest of the
// process.
TEST_F(LanguageTest, TheFirstProductNameIsKept) {
  SelectLanguage(kProduct, 0x0409);
  SelectLanguage(L"Other", 0x0409);
  EXPECT_EQ(Text(kStrStartProduct), L"Start Quillar");
  SelectLanguage(nullptr, 0x0407);
  EXPECT_EQ(Text(kStrStartProduct), L"Quillar starten");
}

// Pointers handed out before later lookups and a change of language must still hold their texts.
TEST_F(LanguageTest, HandedOutTextsOutliveLaterLookupsAndChoices) {
  SelectLanguage(kProduct, 0x0407);
  const wchar_t* german = GetText(kStrStartProduct);
  const wchar_t* english = GetEnglishText(kStrStartProduct);
  GetText(kStrStartProduct);
  SelectLanguage(kProduct, 0x0411);
  GetText(kStrStartProduct);
  EXPECT_EQ(std::wstring(german), L"Quillar starten");
  EXPECT_EQ(std::wstring(english), L"Start Quillar");
  EXPECT_EQ(Text(kStrStartProduct), L"Quillar を起動");
}

// Index 5 exists and gives its width; 6 and -1 lie outside the six slots and give 0.
TEST_F(LanguageTest, LayoutWidthsOfTheChosenLanguage) {
  SelectLanguage(kProduct, 0x0407);
  const int german[] = {105, 190, 105, 450, 180, 180};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(GetLayoutWidth(i), german[i]) << i;
  EXPECT_EQ(GetLayoutWidth(6), 0);
  EXPECT_EQ(GetLayoutWidth(-1), 0);
  SelectLanguage(kProduct, 0x0411);
  EXPECT_EQ(GetLayoutWidth(4), 320);
}

// The debug setting chooses Japanese, yet IsJapaneseSystem follows only the system language, here
// 0x0409.
TEST_F(LanguageTest, JapaneseSystemIsTheSystemLanguageNotTheChosenOne) {
  sandbox_.env().Set("QUILLAR_LANGID", "0x0411");
  EXPECT_TRUE(IsJapaneseSystem());
  sandbox_.env().Set("QUILLAR_LANGID", "0x0409");
  WriteDebugSettings("[root]\nsetup_test_language=1041\n");
  SelectLanguage(kProduct, 0);
  EXPECT_EQ(GetLanguageCode(), "JPN");
  EXPECT_FALSE(IsJapaneseSystem());
}

// Exits with 0 when nothing is known before a choice and the default product name is used.
[[noreturn]] void CheckAFreshProcessAndExit() {
  // Before any SelectLanguage: no chosen text, width, code or name, yet English texts already
  // exist with the product name Demo.
  bool ok = std::wstring(GetText(kStrStartProduct)) == L"UnKnow" && GetLayoutWidth(0) == 0 &&
            GetLanguageCode().empty() && GetLanguageName().empty() &&
            std::wstring(GetEnglishText(kStrStartProduct)) == L"Start Demo";
  // A null name keeps the default, so the chosen text shows Demo too.
  SelectLanguage(nullptr, 0x0409);
  ok = ok && std::wstring(GetText(kStrStartProduct)) == L"Start Demo";
  std::exit(ok ? 0 : 1);
}

// The death-test child re-runs this binary for this test alone, so no language has been chosen
// in it yet.
TEST(LanguageDeathTest, BeforeAChoiceNothingIsKnown) {
  // The threadsafe style re-runs the binary for this test, so the child starts with no language
  // chosen even if other tests ran first.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CheckAFreshProcessAndExit(), ::testing::ExitedWithCode(0), "");
}

// The expected texts are taken on one thread before the workers start; kStringIdCount adds the
// "UnKnow" path.
TEST(LanguageThreads, ConcurrentLookupsAlwaysSeeWholeTexts) {
  Sandbox sandbox;
  SelectLanguage(kProduct, 0x0407);
  const std::vector<int> ids = {kStrStartProduct, kStrDownloadFailed, kStrAutoInstallCountdown, kStrOk, kStringIdCount};
  std::vector<std::wstring> expected, expected_english;
  for (int id : ids) {
    expected.push_back(GetText(id));
    expected_english.push_back(GetEnglishText(id));
  }
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  // Six threads, 3000 rounds each; (round + t) % 5 shifts each thread's order, so several threads
  // ask for the same id at the same time.
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3000; ++round) {
        const std::size_t i = (round + t) % ids.size();
        // Copy at once, as callers do, while other threads ask for the same id.
        if (std::wstring(GetText(ids[i])) != expected[i]) ++mismatches;
        if (std::wstring(GetEnglishText(ids[i])) != expected_english[i]) ++mismatches;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Any text torn or changed during a race counts as a mismatch; none may occur.
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace i18n
