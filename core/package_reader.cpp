/*
 * Opens a package file, records its length, and serves reads from it that are checked against that
 * length. Reads fail until Open has succeeded. Each read tests its range with Contains against the
 * length taken at open. ReadBlock also keeps the block offset it decoded, which the unpacker logs
 * on failure.
 */
#include "core/package_reader.h"

#include <cerrno>
#include <algorithm>
#include <vector>

#include "core/unpack_result.h"
#include "platform/filesystem.h"

namespace core {

PackageReader::~PackageReader() {
  if (file_ != nullptr) std::fclose(file_);
}

int PackageReader::Open(const std::wstring& path) {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  // errno is cleared so that a nonzero value after a failed call belongs to that call; EIO is
  // returned when the library set none.
  errno = 0;
  file_ = std::fopen(platform::NativePath(path).c_str(), "rb");
  if (file_ == nullptr) return errno != 0 ? errno : EIO;
  if (std::fseek(file_, 0, SEEK_END) != 0) return errno != 0 ? errno : EIO;
  const long end = std::ftell(file_);
  if (end < 0) return errno != 0 ? errno : EIO;
  length_ = static_cast<std::uint64_t>(end);
  return 0;
}

int PackageReader::ReadBlock(SetupInfoBlock& block) {
  std::uint8_t field[8] = {};
  // A file too short to hold a block has no valid offset at all.
  if (length_ < kSetupInfoSize || !ReadAt(kBlockOffsetPosition, field, sizeof(field))) return kUnpackOffsetError;
  block_offset_ = 0;
  // The eight bytes are little-endian: a field of {0xB8, 0x0B, 0, ...} gives 0x0BB8 = 3000.
  for (int i = 7; i >= 0; --i) block_offset_ = (block_offset_ << 8) | field[i];
  // The subtraction cannot wrap, because files shorter than a block already returned above.
  if (block_offset_ > length_ - kSetupInfoSize) return kUnpackOffsetError;
  if (!ReadAt(block_offset_, block.data(), block.size())) return kUnpackOffsetError;
  return 0;
}

bool PackageReader::Contains(std::uint64_t offset, std::uint64_t size) const {
  // Written as a subtraction rather than offset + size so that huge values cannot wrap. With
  // length 100, offset 90 and size 20, the test is 20 > 10, so the result is false. An offset of
  // 2^64 - 3 fails the first test.
  return offset <= length_ && size <= length_ - offset;
}

bool PackageReader::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) {
  if (file_ == nullptr || !Contains(offset, size)) return false;
  if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) return false;
  return std::fread(buffer, 1, size, file_) == size;
}

int PackageReader::CopyRange(std::uint64_t offset, std::uint64_t size, std::FILE* out, std::size_t chunk_size) {
  if (file_ == nullptr || !Contains(offset, size)) return EIO;
  if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) return errno != 0 ? errno : EIO;
  // The buffer is never larger than the range, so a small copy allocates only what it needs.
  std::vector<std::uint8_t> chunk(std::min<std::uint64_t>(chunk_size, size));
  for (std::uint64_t left = size; left > 0;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), left));
    errno = 0;
    if (std::fread(chunk.data(), 1, n, file_) != n) return errno != 0 ? errno : EIO;
    errno = 0;
    if (std::fwrite(chunk.data(), 1, n, out) != n) return errno != 0 ? errno : EIO;
    left -= n;
  }
  return 0;
}

}  // namespace core
