// CMyRegKey: the system's one way into the registry. It holds an open key and the sub key
// text it was opened with, and offers the reads and writes an installer needs, each answering
// with a Win32 error code (0 = success) exactly as the narrow registry functions would.
//
// Names and values are narrow (UTF-8) text. Keys live in the registry store of the platform
// layer (platform/registry_store.h), so several threads and processes may use the registry at
// once; one CMyRegKey object belongs to one thread at a time. The first key opened points the
// store's problem reports (a damaged hive file) at the install log.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry_store.h"
#include "platform/win32_error.h"

namespace util {

// A key handle: one of the predefined roots or an open CMyRegKey (which converts to it).
using HKEY = const platform::RegistryKey*;

inline const HKEY HKEY_LOCAL_MACHINE = &platform::RegistryKey::Root(platform::RegistryHive::kLocalMachine);
inline const HKEY HKEY_CURRENT_USER = &platform::RegistryKey::Root(platform::RegistryHive::kCurrentUser);

inline constexpr std::uint32_t REG_NONE = platform::kRegNone;
inline constexpr std::uint32_t REG_SZ = platform::kRegSz;
inline constexpr std::uint32_t REG_EXPAND_SZ = platform::kRegExpandSz;
inline constexpr std::uint32_t REG_BINARY = platform::kRegBinary;
inline constexpr std::uint32_t REG_DWORD = platform::kRegDword;
inline constexpr std::uint32_t REG_MULTI_SZ = platform::kRegMultiSz;
inline constexpr std::uint32_t REG_QWORD = platform::kRegQword;

inline constexpr std::uint32_t KEY_QUERY_VALUE = platform::kKeyQueryValue;
inline constexpr std::uint32_t KEY_SET_VALUE = platform::kKeySetValue;
inline constexpr std::uint32_t KEY_CREATE_SUB_KEY = platform::kKeyCreateSubKey;
inline constexpr std::uint32_t KEY_ENUMERATE_SUB_KEYS = platform::kKeyEnumerateSubKeys;
inline constexpr std::uint32_t KEY_WOW64_64KEY = platform::kKeyWow64_64Key;
inline constexpr std::uint32_t KEY_WOW64_32KEY = platform::kKeyWow64_32Key;
inline constexpr std::uint32_t KEY_READ = platform::kKeyRead;
inline constexpr std::uint32_t KEY_WRITE = platform::kKeyWrite;
inline constexpr std::uint32_t KEY_ALL_ACCESS = platform::kKeyAllAccess;

using RegKeyInfo = platform::RegistryKeyInfo;

class CMyRegKey {
 public:
  // Buffer sizes of the system's reads: longer data is ERROR_MORE_DATA.
  static constexpr std::uint32_t kStringBufferBytes = 200;
  static constexpr std::uint32_t kWideBufferBytes = 400;  // UTF-16 code units of two bytes
  static constexpr std::uint32_t kKeyNameChars = 256;     // with the terminator
  static constexpr std::uint32_t kValueDataBytes = 1024;
  static constexpr std::uint32_t kValueNameChars = 16384;  // with the terminator

  CMyRegKey() = default;
  virtual ~CMyRegKey();
  CMyRegKey(const CMyRegKey&) = delete;
  CMyRegKey& operator=(const CMyRegKey&) = delete;

  // Remembers sub_key and opens it below root: with create, making it (and any missing key on
  // the way) with every right; otherwise an existing key with whatever rights the hive allows.
  // A key this object held before is closed; after a failure the object holds none.
  long Open(HKEY root, const std::string& sub_key, bool create = false);
  // Remembers sub_key and opens the existing key with the given rights (KEY_READ, ...).
  long OpenEx(HKEY root, const std::string& sub_key, std::uint32_t access);
  long Close();

  bool IsOpen() const { return key_ != nullptr; }
  operator HKEY() const { return key_.get(); }
  const std::string& SubKey() const { return sub_key_; }

  // Four bytes of the value, whatever its type; value is set only on success.
  long ReadDword(const std::string& name, std::uint32_t& value);
  // The value as text (up to its first zero byte) when it fits 200 bytes; text is set only on
  // success.
  long ReadString(const std::string& name, std::string& text);
  // The raw bytes into buffer (*size in: its size; out: the bytes the value has). A value that
  // was read but is not text (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) gives -1. A null buffer
  // asks for the size only.
  long ReadText(const std::string& name, char* buffer, std::uint32_t* size);
  // The raw bytes and the type, with the size rules of ReadText.
  long ReadBinary(const std::string& name, void* buffer, std::uint32_t* size, std::uint32_t* type = nullptr);
  // A REG_DWORD of exactly four bytes; anything else that was read gives -1.
  long ReadDwordChecked(const std::string& name, std::uint32_t& value);
  // The value as wide text when it fits 400 bytes of UTF-16; text is set only on success.
  long ReadWideString(const std::string& name, std::wstring& text);

  long WriteDword(const std::string& name, std::uint32_t value);
  // REG_SZ with the terminating zero: an empty text stores one byte.
  long WriteString(const std::string& name, const std::string& text);
  long WriteBinary(const std::string& name, const void* data, std::uint32_t size);
  // Any type with the bytes as given (REG_MULTI_SZ, REG_EXPAND_SZ, REG_QWORD, ...).
  long WriteValue(const std::string& name, std::uint32_t type, const void* data, std::uint32_t size);

  // The sub key at index (names of up to 255 bytes) in name order; ERROR_NO_MORE_ITEMS past
  // the end.
  long EnumSubKey(std::uint32_t index, std::string& name);
  // The value at index in the order values were written, with data of up to 1024 bytes.
  long EnumValue(std::uint32_t index, std::string& name, std::uint32_t* type, std::vector<std::uint8_t>* data);
  long QueryInfo(RegKeyInfo& info);
  // Deletes a sub key that has no sub keys of its own.
  long DeleteSubKey(const std::string& sub_key);

 private:
  long OpenKey(HKEY root, const std::string& sub_key, std::uint32_t access, bool create);

  std::unique_ptr<platform::RegistryKey> key_;
  std::string sub_key_;
};

}  // namespace util
