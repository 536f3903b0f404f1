/*
 * Implements CMyRegKey over platform::RegistryKey and turns every call into a Win32-style status
 * code. OpenKey is the single opening path behind Open and OpenEx. It records the sub key text,
 * hooks the store's problem reports to the log once per process, and replaces key_ only after the
 * new key has been opened. Every read except ReadWideString goes through ReadBinary, whose
 * size-and-buffer rules the typed reads build on; writes go through WriteValue. Each
 * status-returning operation other than opening and Close gives ERROR_INVALID_HANDLE while no key
 * is held.
 */
#include "util/reg_key.h"

#include <cstring>
#include <mutex>

#include "core/log.h"
#include "platform/codepage.h"

namespace util {
namespace {

using platform::ERROR_INVALID_HANDLE;
using platform::ERROR_INVALID_PARAMETER;
using platform::ERROR_MORE_DATA;
using platform::ERROR_SUCCESS;

void LogRegistryProblem(const char* message) { core::LogPrintf("%s\n", message); }

// A damaged hive is worth a line in the install log, the run's one diagnostic.
void ReportProblemsToTheLog() {
  // call_once hooks the sink exactly once, even when several threads open their first key at the
  // same moment.
  static std::once_flag once;
  std::call_once(once, [] { platform::SetRegistryProblemSink(LogRegistryProblem); });
}

bool IsTextType(std::uint32_t type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// The text of a value: its bytes up to the first zero byte.
std::string TextOf(const std::uint8_t* bytes, std::size_t size) {
  // strnlen is bounded by size, so a value with no zero byte gives all of its bytes. For example,
  // "ab\0cd" with size 5 gives "ab".
  const auto* text = reinterpret_cast<const char*>(bytes);
  return std::string(text, ::strnlen(text, size));
}

// Counts UTF-16 code units. A character above 0xFFFF needs a surrogate pair and counts as 2, so
// "a" followed by one such character gives 3.
std::size_t Utf16Units(const std::wstring& text) {
  std::size_t units = 0;
  for (wchar_t c : text) units += static_cast<std::uint32_t>(c) > 0xFFFF ? 2 : 1;
  return units;
}

}  // namespace

CMyRegKey::~CMyRegKey() { Close(); }

// The sub key text is recorded even when the open fails. A null root clears the held key and
// returns ERROR_INVALID_HANDLE.
long CMyRegKey::OpenKey(HKEY root, const std::string& sub_key, std::uint32_t access, bool create) {
  ReportProblemsToTheLog();
  sub_key_ = sub_key;
  if (root == nullptr) {
    key_.reset();
    return ERROR_INVALID_HANDLE;
  }
  // root may be this very object's key: open first, replace afterwards.
  std::unique_ptr<platform::RegistryKey> opened;
  const long rc = create ? root->CreateSubKey(sub_key, access, &opened) : root->OpenSubKey(sub_key, access, &opened);
  // On failure, opened is null, so the object then holds no key.
  key_ = std::move(opened);
  return rc;
}

long CMyRegKey::Open(HKEY root, const std::string& sub_key, bool create) {
  return OpenKey(root, sub_key, create ? KEY_ALL_ACCESS : platform::kMaximumAllowed, create);
}

long CMyRegKey::OpenEx(HKEY root, const std::string& sub_key, std::uint32_t access) {
  return OpenKey(root, sub_key, access, false);
}

long CMyRegKey::Close() {
  key_.reset();
  return ERROR_SUCCESS;
}

long CMyRegKey::ReadBinary(const std::string& name, void* buffer, std::uint32_t* size, std::uint32_t* type) {
  if (!key_) return ERROR_INVALID_HANDLE;
  // A buffer without a size is rejected. A size without a buffer is a size-only query.
  if (buffer != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
  std::uint32_t value_type = REG_NONE;
  std::vector<std::uint8_t> data;
  if (long rc = key_->QueryValue(name, &value_type, &data); rc != ERROR_SUCCESS) return rc;
  if (type != nullptr) *type = value_type;
  // With no size pointer, the call only reports that the value exists, plus its type if asked.
  if (size == nullptr) return ERROR_SUCCESS;
  const std::uint32_t room = *size;
  *size = static_cast<std::uint32_t>(data.size());
  if (buffer == nullptr) return ERROR_SUCCESS;
  if (data.size() > room) return ERROR_MORE_DATA;
  if (!data.empty()) std::memcpy(buffer, data.data(), data.size());
  return ERROR_SUCCESS;
}

long CMyRegKey::ReadDword(const std::string& name, std::uint32_t& value) {
  std::uint32_t number = 0;
  std::uint32_t size = sizeof(number);
  // A value longer than four bytes gives ERROR_MORE_DATA. A shorter one fills only its own bytes
  // of number, and the rest stay zero.
  const long rc = ReadBinary(name, &number, &size);
  if (rc == ERROR_SUCCESS) value = number;
  return rc;
}

long CMyRegKey::ReadString(const std::string& name, std::string& text) {
  std::uint8_t buffer[kStringBufferBytes];
  std::uint32_t size = sizeof(buffer);
  const long rc = ReadBinary(name, buffer, &size);
  // size now holds the value's real length. TextOf then stops at the first zero byte within it.
  if (rc == ERROR_SUCCESS) text = TextOf(buffer, size);
  return rc;
}

long CMyRegKey::ReadText(const std::string& name, char* buffer, std::uint32_t* size) {
  std::uint32_t type = REG_NONE;
  const long rc = ReadBinary(name, buffer, size, &type);
  // The type is checked only after a successful read, and that includes a size-only query with a
  // null buffer.
  if (rc == ERROR_SUCCESS && !IsTextType(type)) return -1;
  return rc;
}

long CMyRegKey::ReadDwordChecked(const std::string& name, std::uint32_t& value) {
  std::uint32_t number = 0;
  std::uint32_t size = sizeof(number);
  std::uint32_t type = REG_NONE;
  const long rc = ReadBinary(name, &number, &size, &type);
  if (rc != ERROR_SUCCESS) return rc;
  // Both the type and the exact length must match. A two-byte REG_DWORD gives -1.
  if (type != REG_DWORD || size != sizeof(number)) return -1;
  value = number;
  return ERROR_SUCCESS;
}

long CMyRegKey::ReadWideString(const std::string& name, std::wstring& text) {
  if (!key_) return ERROR_INVALID_HANDLE;
  std::vector<std::uint8_t> data;
  if (long rc = key_->QueryValue(name, nullptr, &data); rc != ERROR_SUCCESS) return rc;
  // The bytes are taken as ANSI text up to the first zero, whatever the value's type.
  std::wstring wide = platform::NarrowToWide(TextOf(data.data(), data.size()), platform::CodePage::kAnsi);
  // The terminator is counted. 199 units give (199+1)*2 = 400 bytes and fit; 200 units give 402
  // and return ERROR_MORE_DATA.
  if ((Utf16Units(wide) + 1) * 2 > kWideBufferBytes) return ERROR_MORE_DATA;
  text = std::move(wide);
  return ERROR_SUCCESS;
}

long CMyRegKey::WriteValue(const std::string& name, std::uint32_t type, const void* data, std::uint32_t size) {
  if (!key_) return ERROR_INVALID_HANDLE;
  // Null data with size 0 is allowed and stores an empty value.
  if (data == nullptr && size != 0) return ERROR_INVALID_PARAMETER;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  return key_->SetValue(name, type, std::span<const std::uint8_t>(bytes, bytes == nullptr ? 0 : size));
}

long CMyRegKey::WriteDword(const std::string& name, std::uint32_t value) {
  return WriteValue(name, REG_DWORD, &value, sizeof(value));
}

long CMyRegKey::WriteString(const std::string& name, const std::string& text) {
  // As the narrow registry functions take it: a C string, stored with its terminating zero.
  return WriteValue(name, REG_SZ, text.c_str(), static_cast<std::uint32_t>(std::strlen(text.c_str()) + 1));
}

long CMyRegKey::WriteBinary(const std::string& name, const void* data, std::uint32_t size) {
  return WriteValue(name, REG_BINARY, data, size);
}

long CMyRegKey::EnumSubKey(std::uint32_t index, std::string& name) {
  if (!key_) return ERROR_INVALID_HANDLE;
  std::string found;
  if (long rc = key_->EnumSubKey(index, &found); rc != ERROR_SUCCESS) return rc;
  // The terminator is counted, so a 255-byte name fits and a 256-byte name returns
  // ERROR_MORE_DATA.
  if (found.size() + 1 > kKeyNameChars) return ERROR_MORE_DATA;
  name = std::move(found);
  return ERROR_SUCCESS;
}

long CMyRegKey::EnumValue(std::uint32_t index, std::string& name, std::uint32_t* type,
                          std::vector<std::uint8_t>* data) {
  if (!key_) return ERROR_INVALID_HANDLE;
  std::string found;
  std::uint32_t found_type = REG_NONE;
  std::vector<std::uint8_t> bytes;
  if (long rc = key_->EnumValue(index, &found, &found_type, &bytes); rc != ERROR_SUCCESS) return rc;
  // When a limit is exceeded, none of the outputs are touched.
  if (found.size() + 1 > kValueNameChars || bytes.size() > kValueDataBytes) return ERROR_MORE_DATA;
  name = std::move(found);
  if (type != nullptr) *type = found_type;
  if (data != nullptr) *data = std::move(bytes);
  return ERROR_SUCCESS;
}

long CMyRegKey::QueryInfo(RegKeyInfo& info) {
  if (!key_) return ERROR_INVALID_HANDLE;
  // The store's status code is passed through unchanged.
  return key_->QueryInfo(&info);
}

long CMyRegKey::DeleteSubKey(const std::string& sub_key) {
  if (!key_) return ERROR_INVALID_HANDLE;
  // The store's status code is passed through unchanged.
  return key_->DeleteSubKey(sub_key);
}

}  // namespace util
