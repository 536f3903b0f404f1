// JZip writes zip archives (deflate, CRC-32, local and central headers; PKWARE's format) on
// minizip. The reports pack the install logs into one before they upload them.
//
// Member names are stored as UTF-8 (flagged so); members are deflated except already
// compressed kinds (".zip", ".zoo", ".arc", ".lzh", ".arj", ".gz", ".tgz"), which are stored;
// each member carries an extended timestamp ("UT") with the file's modification, access and
// creation times; a non-empty password encrypts the member data with traditional PKWARE
// encryption. One owner thread per object; the object owns the open archive, and the
// destructor completes an archive left open.
#pragma once

#include <string>

namespace archive {

class JZip {
 public:
  JZip() = default;
  virtual ~JZip();
  JZip(const JZip&) = delete;
  JZip& operator=(const JZip&) = delete;

  // Closes an archive still open, then creates path (an existing file is replaced). password
  // may be null or empty for none. False when the file cannot be created; no archive is open
  // then.
  virtual bool Create(const std::wstring& path, const char* password);

  // Adds the file at file_path under name_in_archive. False when no archive is open, the file
  // does not exist or cannot be read, or the archive cannot be written.
  virtual bool AddFile(const std::wstring& file_path, const std::wstring& name_in_archive);

  // Nothing to do: members are complete when AddFile returns. Always 1.
  virtual int Flush(int reserved);

  // Writes the central directory and releases the archive; nothing when none is open. Always 1.
  virtual int Close();

  bool IsOpen() const { return zip_ != nullptr; }

 private:
  void* zip_ = nullptr;  // minizip's zipFile
  std::string password_;
};

}  // namespace archive
