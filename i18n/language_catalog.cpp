/*
 * Maps a Windows language id to one of the sixteen entries of kLanguages, each holding a
 * language's English name, three-letter code, string-table getter and layout widths.
 * ChooseLanguage splits the id into primary language and sublanguage, walks kChoiceRows in order
 * and returns the first matching row's entry with its install-log format, or English with
 * kEnglishLogFormat when no row matches. Rows name entries through LanguageIndex, so the enum and
 * kLanguages must list the languages in the same order. All of it is constant data.
 */
#include "i18n/language_catalog.h"

#include <iterator>

namespace i18n {
namespace {

// Widths of the controls whose captions differ most in length between languages; tuned per
// language so the licence and user-experience lines and the install button fit their captions.
constexpr LanguageInfo kLanguages[] = {
    {"English", "ENU", &EnglishStrings, {75, 165, 55, 320, 240, 180}},
    {"Chinese(Traditional)", "CHT", &TraditionalChineseStrings, {52, 95, 52, 170, 180, 180}},
    {"Chinese(Simplified)", "CHS", &SimplifiedChineseStrings, {52, 95, 52, 170, 180, 180}},
    {"Japanese", "JPN", &JapaneseStrings, {52, 165, 52, 295, 320, 180}},
    {"French", "FRA", &FrenchStrings, {85, 220, 90, 420, 300, 180}},
    {"German", "GER", &GermanStrings, {105, 190, 105, 450, 180, 180}},
    {"Russian", "RUS", &RussianStrings, {88, 360, 143, 400, 180, 180}},
    {"Czech", "CSY", &CzechStrings, {90, 270, 90, 360, 300, 180}},
    {"Spanish", "ESP", &SpanishStrings, {80, 280, 80, 460, 180, 180}},
    {"Hungarian", "HUN", &HungarianStrings, {100, 220, 110, 410, 180, 180}},
    {"Italian", "ITA", &ItalianStrings, {90, 270, 105, 480, 180, 180}},
    {"Dutch", "NLD", &DutchStrings, {103, 260, 103, 360, 180, 180}},
    {"Norwegian", "NOR", &NorwegianStrings, {65, 130, 75, 360, 200, 180}},
    {"Polish", "POL", &PolishStrings, {85, 260, 72, 300, 180, 180}},
    {"Portuguese", "BRA", &PortugueseStrings, {75, 230, 85, 470, 180, 180}},
    {"Swedish", "SVE", &SwedishStrings, {93, 160, 70, 320, 180, 180}},
};

// Indexes into kLanguages: each enumerator must equal its language's position there, because
// ChooseLanguage indexes kLanguages with it. Adding or moving a language in one list but not the
// other hands out the wrong table, name and widths.
enum LanguageIndex {
  kEnglish,
  kTraditionalChinese,
  kSimplifiedChinese,
  kJapanese,
  kFrench,
  kGerman,
  kRussian,
  kCzech,
  kSpanish,
  kHungarian,
  kItalian,
  kDutch,
  kNorwegian,
  kPolish,
  kPortuguese,
  kSwedish
};

// Wildcard for a row's sublanguage; it can never equal a real one, since the sublanguage is
// language_id >> 10 and so lies in 0 to 63.
constexpr int kAnySublanguage = -1;
constexpr int kChineseMainland = 2;

// One rule of the choice: a primary language, optionally narrowed to one sublanguage, the
// kLanguages entry it selects and the install-log line written for it.
struct ChoiceRow {
  std::uint16_t primary;
  int sublanguage;  // kAnySublanguage or the one sublanguage the row takes
  LanguageIndex language;
  const char* log_format;
};

// First matching row wins.
constexpr ChoiceRow kChoiceRows[] = {
    {3, kAnySublanguage, kSpanish, "Language is CATALA(XiBanYa), id = %d"},
    {4, kChineseMainland, kSimplifiedChinese, "Language is CHS(JianTi), id = %d"},
    {4, kAnySublanguage, kTraditionalChinese, "Language is ZH(FanTi), id = %d"},
    {5, kAnySublanguage, kCzech, "Language is CZ(JieKe), id = %d"},
    {7, kAnySublanguage, kGerman, "Language is DE(DeGuo), id = %d"},
    {10, kAnySublanguage, kSpanish, "Language is SPANISH(XiBanYa), id = %d"},
    {12, kAnySublanguage, kFrench, "Language is FR(FaGuo), id = %d"},
    {14, kAnySublanguage, kHungarian, "Language is HU(XiongYaLi), id = %d"},
    {16, kAnySublanguage, kItalian, "Language is IT(YiDaLi), id = %d"},
    {kPrimaryJapanese, kAnySublanguage, kJapanese, "Language is JP(RiBen), id = %d"},
    {19, kAnySublanguage, kDutch, "Language is NL(HeLan), id = %d"},
    {20, kAnySublanguage, kNorwegian, "Language is NO(NuoWei), id = %d"},
    {21, kAnySublanguage, kPolish, "Language is PL(BoLan), id = %d"},
    {22, kAnySublanguage, kPortuguese, "Language is PT(PuTaoYa), id = %d"},
    {25, kAnySublanguage, kRussian, "Language is RU(ErLuoSi), id = %d"},
    {29, kAnySublanguage, kSwedish, "Language is SVE(RuiDian), id = %d"},
};

// Log line for every id that matches no row; English ids have no row of their own, so they reach
// English through this fallback too.
constexpr char kEnglishLogFormat[] = "Language is EN, id = %d";

}  // namespace

// Example: 0x0804 gives primary 4 and sublanguage 2, meets the mainland row before the
// any-sublanguage Chinese row, and so gets Simplified; 0x0C04 has sublanguage 3 and falls to
// Traditional. 9999 (0x270F) has primary 783, matches no row and gets English.
LanguageChoice ChooseLanguage(std::uint16_t language_id) {
  const std::uint16_t primary = language_id & kPrimaryLanguageMask;
  const int sublanguage = language_id >> kSublanguageShift;
  for (const ChoiceRow& row : kChoiceRows) {
    // A specific-sublanguage row must stay above the any-sublanguage row of the same primary
    // language, or the wildcard row would catch its ids first.
    if (row.primary == primary && (row.sublanguage == kAnySublanguage || row.sublanguage == sublanguage)) {
      return {&kLanguages[row.language], row.log_format};
    }
  }
  return {&kLanguages[kEnglish], kEnglishLogFormat};
}

// Views kLanguages itself, so callers see the enum's order with English first.
std::span<const LanguageInfo> AllLanguages() { return kLanguages; }

}  // namespace i18n
