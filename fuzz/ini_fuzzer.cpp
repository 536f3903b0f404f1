// Fuzzes the INI readers (core/ini_file.h) over the two files they read: the developer's debug
// settings file, written where the setup looks for it and read through ReadDebugInt as the
// setup reads each key, and a deployment overlay, read by the strict parser.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "core/debug_settings.h"
#include "core/ini_file.h"
#include "fuzz/fuzz_environment.h"
#include "platform/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  static const std::string debug_path =
      platform::WideToNarrow(core::DebugSettingsPath(true), platform::CodePage::kAnsi);
  {
    std::ofstream out(debug_path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  for (const char* key : {core::kDebugSetupTestMode, core::kDebugShowInfoView, core::kDebugSetupTestLanguage,
                          core::kDebugTestTokenFromCookies}) {
    if (core::ReadDebugInt(key, 7) < 0) std::abort();  // GetPrivateProfileInt never gives a negative value
    (void)core::ReadDebugFlag(key);
  }

  const core::IniFile profile = core::IniFile::ParseProfile(text);
  for (const auto& entry : profile.Entries()) {
    // The first entry of a key is the one a lookup finds.
    const auto value = profile.Get(entry.section, entry.key);
    if (!value) std::abort();
    (void)profile.GetInt(entry.section, entry.key, 0);
  }

  std::string error;
  if (const auto strict = core::IniFile::Parse(text, &error)) {
    for (const auto& entry : strict->Entries()) {
      const auto value = strict->Get(entry.section, entry.key);
      if (!value || *value != entry.value) std::abort();  // no repeated keys in a strict file
    }
  }
  return 0;
}
