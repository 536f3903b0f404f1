// The user-interface language of the setup: chosen once at start-up from the system's default
// language (or the debug setting "setup_test_language"), then every visible text is fetched by
// its string id (i18n/string_ids.h) in that language, with "__PRODUCT_NAME__" replaced by the
// product's display name.
//
// SelectLanguage runs on the setup window's thread while the window initialises, before any
// worker starts. The other functions may be called from any thread at any time. The texts and
// the product name are owned here; a returned text pointer stays valid until the process ends.
#pragma once

#include <cstdint>
#include <string>

namespace i18n {

// Chooses the language for language_id (a Windows LANGID; 0 = the system's default language),
// writes the choice to the install log and makes its texts current. product_name, when not
// null, replaces "__PRODUCT_NAME__" in every text; the first name given is kept for the life of
// the process. A language without a table gives English. Returns 1.
int SelectLanguage(const wchar_t* product_name, std::uint16_t language_id);

// The text of id in the chosen language (English where that language has none), with the
// product name and the maker's web-site address put in; "UnKnow" for an id no table holds or
// before a language was chosen.
const wchar_t* GetText(int id);

// The same text in English, whatever the chosen language (the uninstall feedback reports in it).
const wchar_t* GetEnglishText(int id);

// The chosen language's width (96-DPI pixels) of a layout slot whose caption length differs
// between languages: 0 licence check box, 1 licence link, 2 user-experience check box,
// 3 user-experience link, 4 install button, 5 unused. 0 for another index or before a choice.
int GetLayoutWidth(int index);

// The chosen language's English name ("German") and three-letter code ("GER", sent in the
// statistics); empty before a choice.
std::string GetLanguageName();
std::string GetLanguageCode();

// True when the system's default language is Japanese, whatever the chosen language.
bool IsJapaneseSystem();

}  // namespace i18n
