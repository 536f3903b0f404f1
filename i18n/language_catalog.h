// The sixteen user-interface languages and the rule that picks one for a Windows language id:
// the primary language (low 10 bits) chooses the row, Chinese also looks at the sublanguage
// (bits 10 to 15: 2, the mainland, is Simplified, every other region Traditional), Catalan is
// served the Spanish texts, and a language without a row gets English.
//
// Constant data; safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "i18n/language_table.h"

namespace i18n {

struct LanguageInfo {
  const char* name;  // English name, "Chinese(Simplified)"
  const char* code;  // three letters, sent in the statistics: "CHS"
  LanguageTable (*strings)();
  std::array<int, 6> layout_widths;  // see GetLayoutWidth
};

struct LanguageChoice {
  const LanguageInfo* language;
  const char* log_format;  // install-log line; its %d is the whole language id
};

inline constexpr std::uint16_t kPrimaryLanguageMask = 0x3FF;
inline constexpr int kSublanguageShift = 10;
inline constexpr std::uint16_t kPrimaryJapanese = 17;

LanguageChoice ChooseLanguage(std::uint16_t language_id);

// Every language once, English first.
std::span<const LanguageInfo> AllLanguages();

}  // namespace i18n
