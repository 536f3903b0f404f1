// The registry chores of an installer, all under HKEY_LOCAL_MACHINE: the product's uninstall
// entry and the RunOnce list. Narrow (UTF-8) names and values.
//
// Free functions without state; each opens its key through CMyRegKey and closes it before
// returning. Failures are reported by the result only. Any thread.
#pragma once

#include <cstdint>
#include <string>

namespace util {

inline constexpr const char* kUninstallRoot = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
inline constexpr const char* kUninstallRoot32 =
    "Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
inline constexpr const char* kRunOnceKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce\\";

// Writes command as the REG_SZ value_name of the RunOnce key (created when missing); true
// when it was written.
bool SetRunOnce(const std::string& value_name, const std::string& command);

// Write into the uninstall key key_name (created when missing); true when written.
bool SetUninstallText(const std::string& key_name, const std::string& value_name, const std::string& text);
bool SetUninstallDword(const std::string& key_name, const std::string& value_name, std::uint32_t value);

// Reads a DWORD of an existing uninstall key; nothing is created. True when the key could be
// opened; value keeps what it held when the value is missing.
bool GetUninstallDword(const std::string& key_name, const std::string& value_name, std::uint32_t& value);

// Deletes the uninstall key key_name (a key without sub keys). The outcome is not reported:
// the result is always true.
bool DeleteUninstallKey(const std::string& key_name);

// "InstallLocation" of the uninstall key key_name, looked up under the uninstall root and then
// under its 32-bit node; nothing is created. True when a location that is not empty was found;
// location is emptied otherwise.
bool GetInstallLocation(const std::string& key_name, std::string& location);

}  // namespace util
