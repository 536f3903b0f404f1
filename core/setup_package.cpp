/*
 * Reads and writes little-endian integers and NUL-terminated text at fixed offsets of the
 * 4096-byte setup information block, and loads that block from a package file through
 * PackageReader. Any failure while loading is recorded as the process-wide unpack result.
 */
#include "core/setup_package.h"

#include <algorithm>
#include <cstring>

#include "core/package_reader.h"
#include "core/unpack_result.h"

namespace core {

// The comparison is inclusive at the threshold, so 524288000 bytes are still extracted from memory
// and 524288001 bytes go through a file.
bool UsesFileMode(std::uint64_t payload_size) { return payload_size >= kFileModeThreshold; }

std::uint64_t GetBlockU64(const SetupInfoBlock& block, std::size_t offset) {
  std::uint64_t value = 0;
  // Bytes are taken from the highest one down and shifted in, so the byte at offset + 0 becomes
  // the least significant: bytes 01 00 00 00 00 00 00 00 read as 1.
  for (int i = 7; i >= 0; --i) value = (value << 8) | block[offset + i];
  return value;
}

std::uint32_t GetBlockU32(const SetupInfoBlock& block, std::size_t offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | block[offset + i];
  return value;
}

std::string GetBlockText(const SetupInfoBlock& block, std::size_t offset, std::size_t capacity) {
  const char* begin = reinterpret_cast<const char*>(block.data() + offset);
  const void* nul = std::memchr(begin, 0, capacity);
  // memchr never looks past capacity bytes, so a field with no NUL yields exactly capacity
  // characters and never reads beyond the field.
  return std::string(begin, nul != nullptr ? static_cast<const char*>(nul) : begin + capacity);
}

void PutBlockU64(SetupInfoBlock& block, std::size_t offset, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) block[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutBlockU32(SetupInfoBlock& block, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) block[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutBlockText(SetupInfoBlock& block, std::size_t offset, std::size_t capacity, const std::string& text) {
  // The field is zeroed first so the terminator and the clearing of a longer earlier text are
  // guaranteed; copying at most capacity - 1 bytes keeps the last byte 0. capacity must be at
  // least 1.
  std::memset(block.data() + offset, 0, capacity);
  std::memcpy(block.data() + offset, text.data(), std::min(text.size(), capacity - 1));
}

HRESULT ReadPackageInfo(const wchar_t* package_path, SetupInfoBlock* block) {
  if (package_path == nullptr || block == nullptr) return E_POINTER;
  PackageReader reader;
  // Open and ReadBlock return 0 on success. A nonzero code, either an errno or an unpack code,
  // becomes the last unpack result, and the caller sees only E_FAIL.
  if (const int error = reader.Open(package_path); error != 0) {
    SetUnpackResult(error);
    return E_FAIL;
  }
  if (const int result = reader.ReadBlock(*block); result != 0) {
    SetUnpackResult(result);
    return E_FAIL;
  }
  return S_OK;
}

}  // namespace core
