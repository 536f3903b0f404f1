#include <gtest/gtest.h>

#include <cwchar>
#include <cwctype>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "i18n/language_catalog.h"
#include "i18n/language_table.h"
#include "i18n/string_ids.h"

namespace i18n {
namespace {

// The ids some window, box, status line or shortcut of this product shows. The rest are only
// reached through flows or layouts this product never takes. 93 to 95, 97 and 98 are never drawn
// but announced by screen readers; 99 is the window's title.
const std::set<int> kShownIds = {0,  1,  2,  3,  4,  7,  8,  9,  11, 12, 14, 17, 19, 20, 22, 24, 26,
                                 27, 28, 29, 30, 33, 35, 36, 39, 40, 42, 43, 44, 45, 46, 48, 49, 50,
                                 51, 53, 54, 55, 56, 58, 59, 75, 76, 79, 80, 89, 90, 91, 92, 93, 94, 95,
                                 96, 97, 98, 99};

// Texts that are the same word in English and in many translations: "OK" and the "Online" of
// the online shortcut's name.
const std::set<int> kMayEqualEnglish = {kStrOk, kStrOnlineShortcutName};

// Words that one language spells as English does.
const std::set<std::pair<std::string, int>> kSpelledAsInEnglish = {
    {"ESP", kStrNo}, {"ITA", kStrNo}, {"NOR", kStrStartProduct}};

const std::set<int> kNorwegianGaps = {29, 30, 54, 57, 58, 59, 75, 76, 80};

const wchar_t* const kPlaceholders[] = {kProductNamePlaceholder, kWebSitePlaceholder, kSecondsPlaceholder};

// What a table shows once loaded: the later of two pairs with the same id wins.
std::map<int, std::wstring> Effective(LanguageTable table) {
  std::map<int, std::wstring> texts;
  for (const LanguageString& entry : table) texts[entry.id] = entry.text;
  return texts;
}

bool Contains(const std::wstring& text, const wchar_t* part) { return text.find(part) != std::wstring::npos; }

TEST(StringTables, EnglishHasOneNonEmptyTextForEveryId) {
  const LanguageTable english = EnglishStrings();
  ASSERT_EQ(english.size(), static_cast<std::size_t>(kStringIdCount));
  for (int i = 0; i < kStringIdCount; ++i) {
    EXPECT_EQ(english[i].id, i);
    ASSERT_NE(english[i].text, nullptr);
    EXPECT_NE(std::wstring(english[i].text), L"") << "id " << i;
  }
}

TEST(StringTables, EveryPairHasAKnownIdAndAText) {
  for (const LanguageInfo& language : AllLanguages()) {
    std::set<int> seen;
    for (const LanguageString& entry : language.strings()) {
      EXPECT_GE(entry.id, 0) << language.code;
      EXPECT_LT(entry.id, kStringIdCount) << language.code;
      ASSERT_NE(entry.text, nullptr) << language.code << " id " << entry.id;
      EXPECT_NE(std::wstring(entry.text), L"") << language.code << " id " << entry.id;
      // Only the Portuguese restart notice carries an older English pair before its translation;
      // anywhere else a repeated id is a pasted line silently replacing a translation.
      const bool allowed_twice = std::string(language.code) == "BRA" && (entry.id == 43 || entry.id == 44);
      EXPECT_TRUE(seen.insert(entry.id).second || allowed_twice)
          << language.code << " lists id " << entry.id << " twice";
    }
  }
}

TEST(StringTables, OnlyNorwegianLacksIdsAndExactlyTheKnownOnes) {
  for (const LanguageInfo& language : AllLanguages()) {
    const auto texts = Effective(language.strings());
    std::set<int> missing;
    for (int id = 0; id < kStringIdCount; ++id) {
      if (!texts.contains(id)) missing.insert(id);
    }
    const bool norwegian = std::string(language.code) == "NOR";
    EXPECT_EQ(missing, norwegian ? kNorwegianGaps : std::set<int>{}) << language.code;
  }
}

TEST(StringTables, TranslationsKeepEveryPlaceholderOfTheEnglishText) {
  const auto english = Effective(EnglishStrings());
  for (const LanguageInfo& language : AllLanguages()) {
    for (const auto& [id, text] : Effective(language.strings())) {
      const std::wstring& reference = english.at(id);
      for (const wchar_t* placeholder : kPlaceholders) {
        if (Contains(reference, placeholder)) {
          EXPECT_TRUE(Contains(text, placeholder)) << language.code << " id " << id << " lost a placeholder";
        }
      }
      // Callers fill in seconds and the web site only where English has them.
      for (const wchar_t* placeholder : {kSecondsPlaceholder, kWebSitePlaceholder}) {
        if (!Contains(reference, placeholder)) {
          EXPECT_FALSE(Contains(text, placeholder)) << language.code << " id " << id << " gained a placeholder";
        }
      }
      // A misspelt placeholder would reach the user as it stands.
      std::wstring rest = text;
      for (const wchar_t* placeholder : {kProductNamePlaceholder, kWebSitePlaceholder}) {
        for (std::size_t at; (at = rest.find(placeholder)) != std::wstring::npos;)
          rest.erase(at, std::wcslen(placeholder));
      }
      EXPECT_FALSE(Contains(rest, L"__")) << language.code << " id " << id << " has an unknown placeholder";
    }
  }
}

TEST(StringTables, ShownTextsAreTranslated) {
  const auto english = Effective(EnglishStrings());
  for (const LanguageInfo& language : AllLanguages()) {
    if (std::string(language.code) == "ENU") continue;
    const auto texts = Effective(language.strings());
    for (int id : kShownIds) {
      const auto found = texts.find(id);
      if (found == texts.end()) continue;  // gaps are checked above
      if (kMayEqualEnglish.contains(id) || kSpelledAsInEnglish.contains({language.code, id})) continue;
      EXPECT_NE(found->second, english.at(id)) << language.code << " shows English for id " << id;
    }
  }
}

TEST(StringTables, OfficialIsOneWordInEveryLanguage) {
  // It replaces "official" inside the version text, which is then split at spaces.
  for (const LanguageInfo& language : AllLanguages()) {
    const std::wstring word = Effective(language.strings()).at(kStrOfficial);
    for (wchar_t c : word) EXPECT_FALSE(std::iswspace(c)) << language.code;
  }
}

}  // namespace
}  // namespace i18n
