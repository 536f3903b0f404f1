// The developer's debug settings file "ZyfDebugConfig.ini" in the user's Documents folder.
//
// Optional and never written by the setup; every key lives in section "root" and is read when
// it is needed, as GetPrivateProfileInt reads it (IniFile::ParseProfile): lines it cannot read
// are skipped and the rest counts. A missing or unreadable file leaves every key off. Skipped
// lines and an unreadable file are reported in the install log once per run, however many
// keys are read. Any thread may read a key.
#pragma once

#include <string>

namespace core {

inline constexpr char kDebugSettingsFileName[] = "ZyfDebugConfig.ini";
inline constexpr char kDebugSection[] = "root";

// Keys of section "root".
inline constexpr char kDebugSetupTestMode[] = "setup_test_mode";
inline constexpr char kDebugShowInfoView[] = "show_info_view";
inline constexpr char kDebugSetupTestLanguage[] = "setup_test_language";
inline constexpr char kDebugTestTokenFromCookies[] = "test_token_from_cookies";

// Full path of the debug settings file (the Documents folder is created when create is set).
std::wstring DebugSettingsPath(bool create);

bool DebugSettingsFileExists();

// The key's integer value as GetPrivateProfileInt reads it; default_value when the file or the
// key is missing.
int ReadDebugInt(const char* key, int default_value);

// True when the key's value is exactly 1.
bool ReadDebugFlag(const char* key);

}  // namespace core
