/*
 * Maps a Windows language id to its English language name: the low ten bits pick the primary
 * language, found by binary search in a table sorted by that id, except the one primary id shared
 * by Croatian, Serbian and Bosnian, which the full id decides. The user's default comes from the
 * profile's language id.
 */
#include "platform/language_names.h"

#include <algorithm>
#include <iterator>

#include "platform/system_profile.h"

namespace platform {
namespace {

struct PrimaryName {
  std::uint16_t primary;  // the low ten bits of a language id
  const char* name;
};

// Sorted by primary language id.
constexpr PrimaryName kNames[] = {
    {0x01, "Arabic"},    {0x02, "Bulgarian"},   {0x03, "Catalan"},    {0x04, "Chinese"},    {0x05, "Czech"},
    {0x06, "Danish"},    {0x07, "German"},      {0x08, "Greek"},      {0x09, "English"},    {0x0A, "Spanish"},
    {0x0B, "Finnish"},   {0x0C, "French"},      {0x0D, "Hebrew"},     {0x0E, "Hungarian"},  {0x0F, "Icelandic"},
    {0x10, "Italian"},   {0x11, "Japanese"},    {0x12, "Korean"},     {0x13, "Dutch"},      {0x14, "Norwegian"},
    {0x15, "Polish"},    {0x16, "Portuguese"},  {0x18, "Romanian"},   {0x19, "Russian"},    {0x1A, "Croatian"},
    {0x1B, "Slovak"},    {0x1C, "Albanian"},    {0x1D, "Swedish"},    {0x1E, "Thai"},       {0x1F, "Turkish"},
    {0x20, "Urdu"},      {0x21, "Indonesian"},  {0x22, "Ukrainian"},  {0x23, "Belarusian"}, {0x24, "Slovenian"},
    {0x25, "Estonian"},  {0x26, "Latvian"},     {0x27, "Lithuanian"}, {0x29, "Persian"},    {0x2A, "Vietnamese"},
    {0x2B, "Armenian"},  {0x2C, "Azerbaijani"}, {0x2D, "Basque"},     {0x2F, "Macedonian"}, {0x36, "Afrikaans"},
    {0x37, "Georgian"},  {0x38, "Faroese"},     {0x39, "Hindi"},      {0x3A, "Maltese"},    {0x3C, "Irish"},
    {0x3E, "Malay"},     {0x3F, "Kazakh"},      {0x41, "Kiswahili"},  {0x43, "Uzbek"},      {0x45, "Bangla"},
    {0x46, "Punjabi"},   {0x47, "Gujarati"},    {0x49, "Tamil"},      {0x4A, "Telugu"},     {0x4B, "Kannada"},
    {0x4C, "Malayalam"}, {0x4E, "Marathi"},     {0x50, "Mongolian"},  {0x52, "Welsh"},      {0x53, "Khmer"},
    {0x56, "Galician"},  {0x5B, "Sinhala"},     {0x5E, "Amharic"},    {0x61, "Nepali"},     {0x64, "Filipino"},
};

}  // namespace

std::string EnglishLanguageName(std::uint16_t lang_id) {
  // For example 0x0C07 & 0x3FF is 0x07, German, whatever the sub-language.
  const std::uint16_t primary = lang_id & 0x3FF;
  // Croatian, Serbian and Bosnian share one primary id; the sub-language tells them apart.
  if (primary == 0x1A) {
    // Only 0x041A and 0x101A count as Croatian and 0x141A and 0x201A as Bosnian; every other id
    // with this primary, such as 0x081A, is Serbian.
    switch (lang_id) {
      case 0x041A:
      case 0x101A:
        return "Croatian";
      case 0x141A:
      case 0x201A:
        return "Bosnian";
      default:
        return "Serbian";
    }
  }
  const auto* end = std::end(kNames);
  // lower_bound needs kNames kept in ascending order of primary; an entry added out of order can
  // make lookups miss.
  const auto* it = std::lower_bound(std::begin(kNames), end, primary,
                                    [](const PrimaryName& e, std::uint16_t p) { return e.primary < p; });
  // An id absent from the table, such as 0x000 or 0x3FF, lands on a different entry or the end and
  // gives "".
  return it != end && it->primary == primary ? it->name : "";
}

std::string GetUserDefaultLanguageName() { return EnglishLanguageName(GetSystemDefaultLangId()); }

}  // namespace platform
