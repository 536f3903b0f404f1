// The registry: a store of our own with the semantics of the Windows registry, kept in one
// SQLite database per hive.
//
// HKEY_LOCAL_MACHINE is machine-wide ([QUILLAR_SANDBOX]/var/lib/quillar-registry/machine.db),
// HKEY_CURRENT_USER belongs to the user ($XDG_STATE_HOME/quillar-registry/user.db);
// QUILLAR_REGISTRY_DIR puts both files into one folder. Key paths are backslash-separated,
// case-preserving and compared ignoring case; values are typed byte strings. The 32-bit view
// ("WOW6432Node") is an ordinary key: there is no redirection.
//
// A RegistryKey is a small value (hive file, key id, access rights). Every operation opens the
// hive file, works in one transaction and closes it again, so keys may be used from any thread
// and several processes (the setup and the full installer) may write at once: writers queue on
// the database lock with a busy timeout, and no write is ever lost. A hive file that does not
// exist reads as empty and is only created by a write; a hive that may not be written fails a
// write with ERROR_ACCESS_DENIED; a damaged or foreign file reads as empty, refuses writes with
// ERROR_BADDB and is reported once through the problem sink.
//
// Results are Win32 error codes (platform/win32_error.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class RegistryHive { kLocalMachine, kCurrentUser };

// Value types, numbered as Windows numbers them.
inline constexpr std::uint32_t kRegNone = 0;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegMultiSz = 7;
inline constexpr std::uint32_t kRegQword = 11;

// Access rights of a key handle, numbered as Windows numbers them.
inline constexpr std::uint32_t kKeyQueryValue = 0x0001;
inline constexpr std::uint32_t kKeySetValue = 0x0002;
inline constexpr std::uint32_t kKeyCreateSubKey = 0x0004;
inline constexpr std::uint32_t kKeyEnumerateSubKeys = 0x0008;
inline constexpr std::uint32_t kKeyWow64_64Key = 0x0100;  // accepted; there is one view
inline constexpr std::uint32_t kKeyWow64_32Key = 0x0200;  // accepted; there is one view
inline constexpr std::uint32_t kKeyRead = 0x20019;
inline constexpr std::uint32_t kKeyWrite = 0x20006;
inline constexpr std::uint32_t kKeyAllAccess = 0xF003F;
// Whatever the hive allows: everything when it may be written, reading otherwise.
inline constexpr std::uint32_t kMaximumAllowed = 0x02000000;

struct RegistryKeyInfo {
  std::uint32_t sub_keys = 0;
  std::uint32_t max_sub_key_length = 0;  // bytes, without a terminator
  std::uint32_t values = 0;
  std::uint32_t max_value_name_length = 0;  // bytes, without a terminator
  std::uint32_t max_value_length = 0;       // bytes of data
};

class RegistryKey {
 public:
  // The root of a hive: always open, every right. Its file is looked up at each operation, so
  // a test that moves QUILLAR_REGISTRY_DIR sees the new place at once.
  static const RegistryKey& Root(RegistryHive hive);

  // Opens an existing key below this one ("SOFTWARE\Maker\Product"; an empty path opens this
  // key again). ERROR_FILE_NOT_FOUND when it does not exist; ERROR_ACCESS_DENIED when write
  // rights are asked for a hive that may not be written.
  long OpenSubKey(std::string_view path, std::uint32_t access, std::unique_ptr<RegistryKey>* out) const;

  // Opens the key, creating it and any missing key on the way. *created (optional) tells
  // whether the key itself is new.
  long CreateSubKey(std::string_view path, std::uint32_t access, std::unique_ptr<RegistryKey>* out,
                    bool* created = nullptr) const;

  // Deletes a key below this one that has no sub keys (ERROR_ACCESS_DENIED when it has some);
  // its values go with it. An empty path deletes this key itself.
  long DeleteSubKey(std::string_view path) const;

  // The value's type and bytes; an empty name is the key's default value.
  long QueryValue(std::string_view name, std::uint32_t* type, std::vector<std::uint8_t>* data) const;
  long SetValue(std::string_view name, std::uint32_t type, std::span<const std::uint8_t> data) const;
  long DeleteValue(std::string_view name) const;

  // Sub keys in name order, values in the order they were first written; ERROR_NO_MORE_ITEMS
  // past the end.
  long EnumSubKey(std::uint32_t index, std::string* name) const;
  long EnumValue(std::uint32_t index, std::string* name, std::uint32_t* type, std::vector<std::uint8_t>* data) const;
  long QueryInfo(RegistryKeyInfo* info) const;

  RegistryHive hive() const { return hive_; }
  std::uint32_t access() const { return access_; }

 private:
  RegistryKey(RegistryHive hive, std::string file, std::int64_t id, std::uint32_t access)
      : hive_(hive), file_(std::move(file)), id_(id), access_(access) {}

  std::optional<std::string> File() const;
  long Check(std::uint32_t right) const;
  long Open(std::string_view path, std::uint32_t access, bool create, std::unique_ptr<RegistryKey>* out,
            bool* created) const;

  RegistryHive hive_;
  std::string file_;  // empty for a hive root: resolved per operation
  std::int64_t id_;
  std::uint32_t access_;
};

// The database file of a hive, or nullopt when its folder cannot be known (no home folder).
std::optional<std::string> RegistryHiveFile(RegistryHive hive);

// Receives a line for each hive file that cannot be used (damaged, not a registry hive),
// once per file. Unset, the line goes to standard error. The system points it at its log.
using RegistryProblemSink = void (*)(const char* message);
void SetRegistryProblemSink(RegistryProblemSink sink);

}  // namespace platform
