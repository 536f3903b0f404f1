// English names of languages, as Windows answers LOCALE_SENGLANGUAGE ("English", "German",
// "Japanese", ...): the statistics' "system language". Derived from the compatibility
// profile's language id (system_profile.h), the locale on this platform. Any thread may call.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The English name of the language of a Windows language id; empty for a language the table
// does not know.
std::string EnglishLanguageName(std::uint16_t lang_id);

// The English name of the user's default locale language (GetSystemDefaultLangId).
std::string GetUserDefaultLanguageName();

}  // namespace platform
