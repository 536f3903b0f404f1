/*
 * Each helper opens one CMyRegKey on the stack under HKEY_LOCAL_MACHINE, makes one write, read or
 * delete, and turns the result codes into a bool. Opens for writing create the key; opens for
 * reading create nothing.
 */
#include "util/registry_helpers.h"

#include "util/reg_key.h"

namespace util {

bool SetRunOnce(const std::string& value_name, const std::string& command) {
  CMyRegKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, kRunOnceKey, true) != platform::ERROR_SUCCESS) return false;
  return key.WriteString(value_name, command) == platform::ERROR_SUCCESS;
}

bool SetUninstallText(const std::string& key_name, const std::string& value_name, const std::string& text) {
  CMyRegKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, kUninstallRoot + key_name, true) != platform::ERROR_SUCCESS) return false;
  return key.WriteString(value_name, text) == platform::ERROR_SUCCESS;
}

bool SetUninstallDword(const std::string& key_name, const std::string& value_name, std::uint32_t value) {
  CMyRegKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, kUninstallRoot + key_name, true) != platform::ERROR_SUCCESS) return false;
  return key.WriteDword(value_name, value) == platform::ERROR_SUCCESS;
}

bool GetUninstallDword(const std::string& key_name, const std::string& value_name, std::uint32_t& value) {
  CMyRegKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, kUninstallRoot + key_name, false) != platform::ERROR_SUCCESS) return false;
  // The read result is discarded. A missing or unreadable value leaves value as it was and still
  // answers true.
  key.ReadDword(value_name, value);
  return true;
}

bool DeleteUninstallKey(const std::string& key_name) {
  CMyRegKey root;
  // kUninstallRoot + key_name is deleted as a path relative to the root opened with an empty sub
  // key. The outcome of DeleteSubKey is dropped, so a key that is missing or still has sub keys
  // gives true as well.
  if (root.Open(HKEY_LOCAL_MACHINE, "", false) == platform::ERROR_SUCCESS) root.DeleteSubKey(kUninstallRoot + key_name);
  return true;
}

bool GetInstallLocation(const std::string& key_name, std::string& location) {
  // A location left over from an earlier call must not pass for this product's.
  location.clear();
  CMyRegKey key;
  // The 32-bit node is tried only when the first open fails. Both opens pass false, so neither key
  // is created.
  if (key.Open(HKEY_LOCAL_MACHINE, kUninstallRoot + key_name, false) != platform::ERROR_SUCCESS &&
      key.Open(HKEY_LOCAL_MACHINE, kUninstallRoot32 + key_name, false) != platform::ERROR_SUCCESS) {
    return false;
  }
  // A failed read leaves location as it was cleared above, so the empty check covers both a
  // missing value and an empty one.
  key.ReadString("InstallLocation", location);
  return !location.empty();
}

}  // namespace util
