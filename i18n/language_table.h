// The string tables compiled into the program: one constant table of (string id, text) pairs
// per language, each in its own source file (strings_<language>.cpp). English holds every id
// exactly once and is the base every other table is loaded over: a language may omit an id (its
// users see the English text) or list one twice (the later pair wins).
//
// Only the language selection (language.cpp) and the tests read the tables. Texts are UTF-8 in
// the source and wide at run time; they may carry the placeholders below.
#pragma once

#include <span>

namespace i18n {

struct LanguageString {
  int id;
  const wchar_t* text;
};

using LanguageTable = std::span<const LanguageString>;

// Put in by GetText: the product's display name and the maker's web-site address (a deployment
// value, so that a staging build names its own site).
inline constexpr wchar_t kProductNamePlaceholder[] = L"__PRODUCT_NAME__";
inline constexpr wchar_t kWebSitePlaceholder[] = L"__WEB_SITE__";

LanguageTable EnglishStrings();
LanguageTable SimplifiedChineseStrings();
LanguageTable TraditionalChineseStrings();
LanguageTable CzechStrings();
LanguageTable GermanStrings();
LanguageTable SpanishStrings();
LanguageTable FrenchStrings();
LanguageTable HungarianStrings();
LanguageTable ItalianStrings();
LanguageTable JapaneseStrings();
LanguageTable DutchStrings();
LanguageTable NorwegianStrings();
LanguageTable PolishStrings();
LanguageTable PortugueseStrings();
LanguageTable RussianStrings();
LanguageTable SwedishStrings();

}  // namespace i18n
