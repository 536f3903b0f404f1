// JUnzip reads zip archives on minizip: from a file or from bytes in memory, extracting one
// member by name or every member in turn. The installer carries it for packages; no flow of
// this setup opens one.
//
// Member names are never trusted as paths: extracting every member refuses absolute names and
// names that climb out of the target folder. An extraction lands in a temporary file beside
// the destination that replaces it only once the member's CRC has been checked, so a damaged
// archive or a wrong password never leaves a half-written or clobbered file. One owner thread
// per object; the object owns the open archive and the copy of an in-memory archive.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace archive {

struct MemoryZipSource;  // an archive held in memory; defined with the reader

class JUnzip {
 public:
  JUnzip();
  virtual ~JUnzip();
  JUnzip(const JUnzip&) = delete;
  JUnzip& operator=(const JUnzip&) = delete;

  // Opens an archive held in memory (the bytes are copied). password may be null or empty.
  virtual bool OpenBuffer(const void* data, std::size_t size, const char* password);

  // Opens an archive file.
  virtual bool Open(const std::wstring& path, const char* password);

  // Finds the member by name, ignoring case, and writes it to destination (missing parent
  // folders are created). option is reserved. False when no archive is open, the member is
  // not found or its extraction fails.
  virtual bool ExtractItem(const std::wstring& name, const std::wstring& destination, int option);

  // Extracts every member under its own name below folder (the current folder when empty).
  // False at the first member that cannot be extracted or whose name is not a safe relative
  // path; members before it stay extracted.
  bool ExtractAll(const std::wstring& folder = L"");

  bool IsOpen() const { return unz_ != nullptr; }
  void Close();

 private:
  bool ExtractCurrent(const std::wstring& destination);

  void* unz_ = nullptr;  // minizip's unzFile
  std::string password_;
  std::unique_ptr<MemoryZipSource> memory_;
};

}  // namespace archive
