/*
 * Answers the compatibility profile's questions from override variables, else from the kernel
 * (uname) and the locale variables. The Parse helpers decide whether an override can be used; the
 * getters fall back to defaults when it cannot, and CompatibilityProfileProblems runs the same
 * parsers to report the values that were dropped. Locale names are reduced to language and
 * territory and looked up by binary search in a sorted table, first with their territory and then
 * without.
 */
#include "platform/system_profile.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

#include "platform/environment.h"

namespace platform {
namespace {

// The answer whenever no locale is set, the locale is C or POSIX, or its language is not in the
// table.
constexpr std::uint16_t kEnglishUs = 0x0409;

// One entry of the table that Lookup searches by exact name.
struct LocaleId {
  const char* name;  // "ll" for the language's main variant, "ll_TT" for a territory
  std::uint16_t id;
};

// Windows language ids of the locales people actually run; a territory missing here falls
// back to its language's main variant, so the primary language (the part that chooses the
// user-interface language) is right for every listed language.
constexpr LocaleId kLocaleIds[] = {
    {"af", 0x0436},    {"am", 0x045E},    {"ar", 0x0401},    {"ar_AE", 0x3801}, {"ar_BH", 0x3C01},
    {"ar_DZ", 0x1401}, {"ar_EG", 0x0C01}, {"ar_IQ", 0x0801}, {"ar_JO", 0x2C01}, {"ar_KW", 0x3401},
    {"ar_LB", 0x3001}, {"ar_LY", 0x1001}, {"ar_MA", 0x1801}, {"ar_OM", 0x2001}, {"ar_QA", 0x4001},
    {"ar_SA", 0x0401}, {"ar_SY", 0x2801}, {"ar_TN", 0x1C01}, {"ar_YE", 0x2401}, {"az", 0x042C},
    {"be", 0x0423},    {"bg", 0x0402},    {"bn", 0x0445},    {"bn_BD", 0x0845}, {"bs", 0x141A},
    {"ca", 0x0403},    {"cs", 0x0405},    {"cy", 0x0452},    {"da", 0x0406},    {"de", 0x0407},
    {"de_AT", 0x0C07}, {"de_CH", 0x0807}, {"de_DE", 0x0407}, {"de_LI", 0x1407}, {"de_LU", 0x1007},
    {"el", 0x0408},    {"en", 0x0409},    {"en_AU", 0x0C09}, {"en_BZ", 0x2809}, {"en_CA", 0x1009},
    {"en_GB", 0x0809}, {"en_IE", 0x1809}, {"en_IN", 0x4009}, {"en_JM", 0x2009}, {"en_MY", 0x4409},
    {"en_NZ", 0x1409}, {"en_PH", 0x3409}, {"en_SG", 0x4809}, {"en_TT", 0x2C09}, {"en_US", 0x0409},
    {"en_ZA", 0x1C09}, {"en_ZW", 0x3009}, {"es", 0x0C0A},    {"es_AR", 0x2C0A}, {"es_BO", 0x400A},
    {"es_CL", 0x340A}, {"es_CO", 0x240A}, {"es_CR", 0x140A}, {"es_CU", 0x5C0A},
    {"es_DO", 0x1C0A}, {"es_EC", 0x300A},
    {"es_ES", 0x0C0A}, {"es_GT", 0x100A}, {"es_HN", 0x480A}, {"es_MX", 0x080A}, {"es_NI", 0x4C0A},
    {"es_PA", 0x180A}, {"es_PE", 0x280A}, {"es_PR", 0x500A}, {"es_PY", 0x3C0A}, {"es_SV", 0x440A},
    {"es_US", 0x540A}, {"es_UY", 0x380A}, {"es_VE", 0x200A}, {"et", 0x0425},    {"eu", 0x042D},
    {"fa", 0x0429},    {"fi", 0x040B},    {"fil", 0x0464},   {"fo", 0x0438},    {"fr", 0x040C},
    {"fr_BE", 0x080C}, {"fr_CA", 0x0C0C}, {"fr_CD", 0x240C}, {"fr_CH", 0x100C}, {"fr_CI", 0x300C},
    {"fr_CM", 0x2C0C}, {"fr_FR", 0x040C}, {"fr_HT", 0x3C0C}, {"fr_LU", 0x140C}, {"fr_MA", 0x380C},
    {"fr_MC", 0x180C}, {"fr_ML", 0x340C}, {"fr_RE", 0x200C}, {"fr_SN", 0x280C},
    {"ga", 0x083C},    {"gl", 0x0456},    {"gu", 0x0447},    {"he", 0x040D},
    {"hi", 0x0439},    {"hr", 0x041A},    {"hr_BA", 0x101A}, {"hu", 0x040E},    {"hy", 0x042B},
    {"id", 0x0421},    {"is", 0x040F},    {"it", 0x0410},    {"it_CH", 0x0810}, {"it_IT", 0x0410},
    {"ja", 0x0411},    {"ka", 0x0437},    {"kk", 0x043F},    {"km", 0x0453},    {"kn", 0x044B},
    {"ko", 0x0412},    {"lt", 0x0427},    {"lv", 0x0426},    {"mk", 0x042F},    {"ml", 0x044C},
    {"mn", 0x0450},    {"mr", 0x044E},    {"ms", 0x043E},    {"ms_BN", 0x083E}, {"mt", 0x043A},
    {"nb", 0x0414},    {"ne", 0x0461},    {"nl", 0x0413},    {"nl_BE", 0x0813}, {"nl_NL", 0x0413},
    {"nn", 0x0814},    {"no", 0x0414},    {"pa", 0x0446},    {"pl", 0x0415},    {"pt", 0x0416},
    {"pt_BR", 0x0416}, {"pt_PT", 0x0816}, {"ro", 0x0418},    {"ro_MD", 0x0818}, {"ru", 0x0419},
    {"ru_MD", 0x0819}, {"si", 0x045B},    {"sk", 0x041B},    {"sl", 0x0424},    {"sq", 0x041C},
    {"sr", 0x281A},    {"sr_ME", 0x301A}, {"sv", 0x041D},    {"sv_FI", 0x081D}, {"sv_SE", 0x041D},
    {"sw", 0x0441},    {"ta", 0x0449},    {"te", 0x044A},    {"th", 0x041E},    {"tr", 0x041F},
    {"uk", 0x0422},    {"ur", 0x0420},    {"uz", 0x0443},    {"vi", 0x042A},    {"zh", 0x0804},
    {"zh_CN", 0x0804}, {"zh_HK", 0x0C04}, {"zh_MO", 0x1404}, {"zh_SG", 0x1004}, {"zh_TW", 0x0404},
};

// Binary search, so kLocaleIds must stay ordered by strcmp of the names ("ar" < "ar_AE" < "az");
// an entry out of order may no longer be found.
std::uint16_t Lookup(const std::string& key) {
  const auto* end = std::end(kLocaleIds);
  const auto* it = std::lower_bound(std::begin(kLocaleIds), end, key,
                                    [](const LocaleId& e, const std::string& k) { return std::strcmp(e.name, k.c_str()) < 0; });
  // lower_bound gives only the first name not below the key; the equality test turns a near miss,
  // such as "de_BE" landing on "de_CH", into 0.
  return it != end && key == it->name ? it->id : 0;
}

// Accepts only a whole, non-empty run of digits in the base that fits 32 bits; "12x" fails because
// ptr stops before last, and an overflowing value fails through ec.
bool ParseUnsigned(std::string_view text, int base, std::uint32_t& out) {
  if (text.empty()) return false;
  const auto* first = text.data();
  const auto* last = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(first, last, out, base);
  return ec == std::errc() && ptr == last;
}

std::optional<OsVersion> ParseOsVersion(std::string_view text) {
  OsVersion v;
  std::uint32_t* parts[] = {&v.major, &v.minor, &v.build};
  for (int i = 0; i < 3; ++i) {
    const auto dot = text.find('.');
    const bool last = i == 2;
    if (last != (dot == std::string_view::npos)) return std::nullopt;
    // With dot npos, substr takes the rest of the text; an empty part, as in "10..1", fails here.
    if (!ParseUnsigned(text.substr(0, dot), 10, *parts[i])) return std::nullopt;
    if (!last) text.remove_prefix(dot + 1);
  }
  return v;
}

std::optional<std::uint16_t> ParseLangId(std::string_view text) {
  std::uint32_t value = 0;
  // from_chars does not accept the 0x prefix itself, so it is stripped before parsing in base 16;
  // a bare "0x" leaves nothing and fails.
  const bool hex = text.starts_with("0x") || text.starts_with("0X");
  // Language ids are 16 bits: "0x1FFFF" parses but exceeds 0xFFFF and is refused, while "1041"
  // gives 0x0411.
  if (!ParseUnsigned(hex ? text.substr(2) : text, hex ? 16 : 10, value) || value > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// The first of LC_ALL, LC_MESSAGES and LANG that GetNonEmptyEnv returns a value for wins, as POSIX
// ranks them for message language.
std::optional<std::string> LocaleFromEnvironment() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (auto v = GetNonEmptyEnv(var)) return v;
  }
  return std::nullopt;
}

}  // namespace

OsVersion GetOsVersion() {
  if (auto text = GetNonEmptyEnv("QUILLAR_OS_VERSION")) {
    // An override that cannot be parsed falls through to the default rather than to a part of it.
    if (auto v = ParseOsVersion(*text)) return *v;
  }
  return OsVersion{};
}

bool IsWindows64Bit() {
  if (auto bits = GetNonEmptyEnv("QUILLAR_OS_BITS")) {
    if (*bits == "32") return false;
    if (*bits == "64") return true;
  }
  utsname u{};
  // When uname fails, the answer is 64-bit.
  if (uname(&u) != 0) return true;
  // Any "64" in the machine name counts: "x86_64" is 64-bit, while "i686" and "armv7l" are not.
  return std::strstr(u.machine, "64") != nullptr;  // x86_64, aarch64, ppc64le, riscv64, ...
}

std::uint16_t LangIdFromLocale(std::string_view locale) {
  // The codeset and modifier do not choose the language: "ca_ES.UTF-8@valencia" becomes "ca_ES".
  const auto stop = locale.find_first_of(".@");
  if (stop != std::string_view::npos) locale = locale.substr(0, stop);
  const auto underscore = locale.find('_');
  std::string language(locale.substr(0, underscore));
  // Lowercasing the language and uppercasing the territory matches the table's spelling, so
  // "DE_de" looks up "de_DE".
  std::string territory = underscore == std::string_view::npos ? "" : std::string(locale.substr(underscore + 1));
  for (auto& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (auto& c : territory) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // An empty name, or one such as "_US", has no language and maps to 0.
  if (language.empty()) return 0;
  if (!territory.empty()) {
    // A territory missing from the table does not end the search: "de_BE" is not listed and falls
    // back to "de", 0x0407.
    if (auto id = Lookup(language + "_" + territory)) return id;
  }
  return Lookup(language);
}

std::uint16_t GetSystemDefaultLangId() {
  if (auto text = GetNonEmptyEnv("QUILLAR_LANGID")) {
    if (auto id = ParseLangId(*text)) return *id;
  }
  auto locale = LocaleFromEnvironment();
  // No locale variable at all means English (United States).
  if (!locale) return kEnglishUs;
  const std::uint16_t id = LangIdFromLocale(*locale);
  // Lookup returns 0 for names it lacks, such as "C" or "POSIX" (lowercased to "c" and "posix"),
  // so both become 0x0409 here.
  return id != 0 ? id : kEnglishUs;
}

std::vector<std::string> CompatibilityProfileProblems() {
  std::vector<std::string> problems;
  // Each check repeats the parse that the matching getter performs, so a value is reported exactly
  // when its getter falls back.
  if (auto text = GetNonEmptyEnv("QUILLAR_OS_VERSION"); text && !ParseOsVersion(*text)) {
    problems.push_back("QUILLAR_OS_VERSION=\"" + *text + "\" is not major.minor.build; using 10.0.19045");
  }
  if (auto bits = GetNonEmptyEnv("QUILLAR_OS_BITS"); bits && *bits != "32" && *bits != "64") {
    problems.push_back("QUILLAR_OS_BITS=\"" + *bits + "\" is neither 32 nor 64; using the kernel's");
  }
  if (auto text = GetNonEmptyEnv("QUILLAR_LANGID"); text && !ParseLangId(*text)) {
    problems.push_back("QUILLAR_LANGID=\"" + *text + "\" is not a language id; using the locale's");
  }
  // C, POSIX and C.<codeset> also map to 0, but English is the intended answer for them, so only
  // other unknown names, such as "klingon", are reported.
  if (auto locale = LocaleFromEnvironment();
      locale && *locale != "C" && *locale != "POSIX" && !locale->starts_with("C.") && LangIdFromLocale(*locale) == 0) {
    problems.push_back("locale \"" + *locale + "\" names no known language; using English (0x0409)");
  }
  return problems;
}

}  // namespace platform
