// A small file class over a buffered standard file stream, the system's way to read and write
// whole files. Opening for writing creates missing parent folders. One owner thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace util {

class JFile {
 public:
  enum Flags : std::uint32_t {
    kRead = 0x1,
    kWrite = 0x2,
    kText = 0x100,     // text mode (identical to binary on this platform)
    kBinary = 0x200,   // untranslated mode
  };

  JFile() = default;
  ~JFile() { Close(); }
  JFile(const JFile&) = delete;
  JFile& operator=(const JFile&) = delete;

  // kRead opens an existing file; kWrite creates or truncates; both together open an existing
  // file for update, creating it when missing.
  bool Open(const std::wstring& path, std::uint32_t flags);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }

  std::size_t Read(void* buffer, std::size_t size);
  std::size_t Write(const void* data, std::size_t size);
  bool Seek(std::int64_t offset, int origin);  // SEEK_SET, SEEK_CUR, SEEK_END
  std::int64_t Tell();
  std::int64_t Size();  // -1 when not open
  bool Flush();

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace util
