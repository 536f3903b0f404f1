/*
 * Each UTF-8 character is decoded, mapped through Upper and encoded again, while a byte that does
 * not decode is copied alone and decoding resumes at the next byte. EqualsIgnoringCase folds both
 * sides and compares the results.
 */
#include "platform/case_fold.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

#include "platform/utf8.h"

namespace platform {
namespace {

// The locale is created once and never freed: towupper_l only reads it.
locale_t Utf8Locale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

char32_t Upper(char32_t cp) {
  // ASCII is mapped directly, so plain names still compare ignoring case when newlocale failed and
  // Utf8Locale is null.
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - ('a' - 'A') : cp;
  const locale_t locale = Utf8Locale();
  if (locale == static_cast<locale_t>(nullptr)) return cp;
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), locale));
}

}  // namespace

std::string FoldCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (const auto cp = DecodeUtf8(text, i)) {
      AppendUtf8(out, Upper(*cp));
    } else {
      out.push_back(text[i]);
      ++i;
    }
  }
  return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) { return FoldCase(a) == FoldCase(b); }

}  // namespace platform
