// Read access to a setup package file: its length, its block and any byte range in it.
//
// Owned by one thread (the unpacker, the packaging tool). Every read checks its range against
// the file's length, so a damaged package yields an error, never a read past the end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/setup_package.h"

namespace core {

class PackageReader {
 public:
  PackageReader() = default;
  ~PackageReader();
  PackageReader(const PackageReader&) = delete;
  PackageReader& operator=(const PackageReader&) = delete;

  // 0, or the error number of the failed open.
  int Open(const std::wstring& path);

  std::uint64_t length() const { return length_; }
  std::uint64_t block_offset() const { return block_offset_; }

  // Reads the block offset at 32 and the block there. kUnpackOffsetError when the offset lies
  // beyond the file length minus 4096 (also for files shorter than a block), else 0.
  int ReadBlock(SetupInfoBlock& block);

  // True when [offset, offset + size) lies inside the file.
  bool Contains(std::uint64_t offset, std::uint64_t size) const;

  // Reads exactly size bytes at offset; false on a range outside the file or a read error.
  bool ReadAt(std::uint64_t offset, void* buffer, std::size_t size);

  // Copies [offset, offset + size) into out in chunks of chunk_size bytes. 0, or the error
  // number of the failed read or write (EIO when there was none to report).
  int CopyRange(std::uint64_t offset, std::uint64_t size, std::FILE* out, std::size_t chunk_size);

 private:
  std::FILE* file_ = nullptr;
  std::uint64_t length_ = 0;
  std::uint64_t block_offset_ = 0;
};

}  // namespace core
