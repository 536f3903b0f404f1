// The compatibility profile: what this machine answers when the system asks the questions it
// would ask Windows (version, bitness, system default language).
//
// Defaults describe a supported system (Windows 10.0 build 19045, 64-bit when the kernel is,
// the language of the locale). Each answer can be overridden through the environment for tests
// and demonstrations (docs/environment.md). Thread-safe; read from the environment per call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct OsVersion {
  std::uint32_t major = 10;
  std::uint32_t minor = 0;
  std::uint32_t build = 19045;
};

// QUILLAR_OS_VERSION="major.minor.build", else 10.0.19045.
OsVersion GetOsVersion();

// QUILLAR_OS_BITS=32|64, else whether the kernel's machine (uname) is a 64-bit one.
bool IsWindows64Bit();

// QUILLAR_LANGID (decimal or 0x-hex), else the language id of the locale named by LC_ALL,
// LC_MESSAGES or LANG (the first one set); 0x0409 for C, POSIX and unknown locales.
std::uint16_t GetSystemDefaultLangId();

// The Windows language id for a POSIX locale name such as "de_DE.UTF-8", "pt_BR" or "zh_HK";
// a language without its territory maps to the language's main variant. 0 when unknown.
std::uint16_t LangIdFromLocale(std::string_view locale);

// Descriptions of override variables whose values could not be used (each then falls back to
// its default); the start-up logs them.
std::vector<std::string> CompatibilityProfileProblems();

}  // namespace platform
