// One archive request of the 7z operator: builds the archiver's argument vectors, guards the
// output folder, runs the archiver and forwards its notifications to the target.
//
// Created on the stack by C7ZOperator for each request and used on that thread only. An
// extraction first lists the archive and refuses it when an entry would land outside the output
// folder (absolute path, ".." step, link) or be written through a link already there. The
// archiver then writes into a fresh private folder (0700) in the temporary folder; the same
// check runs there over what was written, and the result is moved into the output folder
// without following any link (platform/move_tree.h).
#pragma once

#include <string>
#include <vector>

#include "archive/archive_listing.h"
#include "archive/i7z_file_info_callback.h"

namespace archive {

class C7ZCommand {
 public:
  explicit C7ZCommand(I7zFileInfoCallback* target) : target_(target) {}

  // True when the archiver extracted every entry without an error. Its own errors reach the
  // target as OnError(260..262); a refused archive or a program that cannot start raises none.
  bool Extract(const std::string& archive, const std::string& output_folder, const std::string& password);

  // True when the archiver added every file of source_folder to archive without an error.
  bool Compress(const std::string& source_folder, const std::string& archive, const std::string& password);

  // The argument vectors after the program name. A password is never among them: with one,
  // "-p" without a value makes 7z read it from standard input.
  static std::vector<std::string> ListArguments(const std::string& archive);
  static std::vector<std::string> ExtractArguments(const std::string& archive, const std::string& output_folder);
  static std::vector<std::string> CompressArguments(const std::string& source_folder, const std::string& archive,
                                                    bool with_password);

  // A new private folder "<temp>/<tick in hex>XXXXXX/" made for this request (see core/temporary_folder.h);
  // empty when none could be made.
  static std::string CreateTemporaryFolder();

  // Arguments are kept in buffers of this many characters, terminator included.
  static constexpr std::size_t kArgumentCapacity = 1024;

 private:
  bool CheckedRun(const std::vector<std::string>& arguments, const std::string& password, bool progress,
                  const char* what, std::string* output = nullptr);
  bool EntriesStayInside(const std::string& output_folder, const std::vector<ArchiveEntry>& entries,
                         const char* when);

  I7zFileInfoCallback* target_;
};

}  // namespace archive
