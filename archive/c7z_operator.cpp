/*
 * Runs 7z extraction and compression requests through C7ZCommand, which reports back into this
 * operator through OnProgress and OnError. Failures become error text for the caller and a code
 * for the owner's callback. Each request notes errors_raised_ before the command runs, so
 * OnRequestFailed can tell whether the archiver already gave a cause. ExtractBuffer writes the
 * bytes to an archive file in a fresh temporary folder, checks that the file is there, then
 * extracts it as ExtractArchive does. It deletes that folder on failure, or on success when asked.
 */
#include "archive/c7z_operator.h"

#include <cstdio>

#include "archive/c7z_command.h"
#include "archive/folder_helpers.h"
#include "core/log.h"
#include "platform/filesystem.h"
#include "util/jfile.h"
#include "util/os_queries.h"
#include "util/trace.h"

namespace archive {
namespace {

constexpr char kFileNotFound[] = "File path not exists : ";
constexpr char kReadFailed[] = "Read 7z file error";
constexpr char kWriteFailed[] = "Write 7z file error";

bool FileExists(const std::string& path) { return platform::FileExists(util::AnsiToWide(path)); }

}  // namespace

void C7ZOperator::OnProgress(std::uint32_t percent, std::uint32_t /*high*/) {
  // The developer's trace, for a debugger: never the install log, and off in a normal run.
  util::DebugOutput("now pos is %d \n", static_cast<int>(percent));
  // The third argument is always 0 here, and the high part of the position is dropped.
  if (callback_) callback_(kNotifyProgress, static_cast<std::int32_t>(percent), 0);
}

void C7ZOperator::OnError(std::int32_t code) {
  util::DebugOutput("\n!!! Error is %d \n", static_cast<int>(code));
  last_error_ = code;
  // The count grows on every report, even a repeated code, so OnRequestFailed can tell a new error
  // from an old one when last_error_ keeps the same value.
  ++errors_raised_;
  if (callback_) callback_(kNotifyError, code, 0);
}

void C7ZOperator::OnRequestFailed(std::uint32_t errors_before) {
  // Example: with 4 reports before the request and the archiver reporting 262 during it, the count
  // is 5 and nothing is added; if it is still 4, 263 is raised.
  if (errors_raised_ == errors_before) OnError(kErrorFile);
}

bool C7ZOperator::ExtractArchive(const std::string& archive, const std::string& output_folder,
                                 const std::string& password, std::string& error) {
  if (!FileExists(archive)) {
    OnError(kErrorFile);
    error = kFileNotFound + archive;
    return false;
  }
  // Taken before the command is made, so only reports from this request count.
  const std::uint32_t errors_before = errors_raised_;
  C7ZCommand command(this);
  if (!command.Extract(archive, output_folder, password)) {
    OnRequestFailed(errors_before);
    error = kReadFailed;
    return false;
  }
  return true;
}

bool C7ZOperator::ExtractBuffer(const void* data, std::size_t size, const std::string& output_folder,
                                const std::string& password, std::string& error, bool remove) {
  // These early returns raise no notice and leave error as it was.
  if (data == nullptr || output_folder.empty()) return false;
  const std::string temp = C7ZCommand::CreateTemporaryFolder();
  if (temp.empty()) {
    OnError(kErrorFile);
    error = kWriteFailed;
    return false;
  }
  const std::string work = temp + "_7z/";
  const std::string archive = work + "7ZFile.7z";
  CreateFolder(work);

  core::LogPrintf("begin run WriteFile!");
  bool written = false;
  {
    // The scope closes the file before its existence is checked and before the archiver opens it;
    // written needs every byte written and a successful flush.
    util::JFile file;
    if (file.Open(util::AnsiToWide(archive), util::JFile::kWrite | util::JFile::kBinary)) {
      written = file.Write(data, size) == size && file.Flush();
    }
  }
  if (!written) {
    // The folder was made for this request alone: nothing of it is worth keeping.
    DeleteFolder(temp, kDeleteEverything);
    OnError(kErrorFile);
    error = kWriteFailed;
    return false;
  }
  core::LogPrintf("end run WriteFile!");
  const bool exists = FileExists(archive);
  // Goes to standard output rather than the install log.
  std::printf("Temp File : %s, Flag : %d\n", archive.c_str(), exists ? 1 : 0);
  std::fflush(stdout);
  if (!exists) {
    DeleteFolder(temp, kDeleteEverything);
    OnError(kErrorFile);
    error = kFileNotFound + archive;
    return false;
  }

  core::LogPrintf("begin run Unzip!");
  const std::uint32_t errors_before = errors_raised_;
  C7ZCommand command(this);
  if (!command.Extract(archive, output_folder, password)) {
    DeleteFolder(temp, kDeleteEverything);
    OnRequestFailed(errors_before);
    error = kReadFailed;
    return false;
  }
  core::LogPrintf("end run Unzip!");
  // Without remove, the folder and its archive copy stay on disk; a failed request removes them
  // either way.
  if (remove) DeleteFolder(temp, kDeleteEverything);
  core::LogPrintf("end remove temp dir!");
  return true;
}

bool C7ZOperator::CompressFolder(const std::string& source_folder, const std::string& archive,
                                 const std::string& password) {
  if (source_folder.empty()) return false;
  const std::uint32_t errors_before = errors_raised_;
  C7ZCommand command(this);
  if (command.Compress(source_folder, archive, password)) return true;
  OnRequestFailed(errors_before);
  return false;
}

}  // namespace archive
