// Extracts and creates 7z archives for the rest of the system through the 7z program, and turns
// the archiver's progress and errors into calls of the owner's callback:
//   (100, percent, 0)  the archiver's percentage changed to a new, non-zero value
//   (101, code, 0)     an error: 260..262 from the archiver, 263 the operator's own
//
// Requests run on the caller's thread and block until the archiver ends; the callback runs on
// that thread. One request at a time per operator (its last error is plain state); separate
// operators may work in parallel. The package unpacker uses it through
// SevenZipPackageExtractor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/i7z_file_info_callback.h"
#include "core/owner_callback.h"

namespace archive {

// Codes of the owner's callback.
inline constexpr std::int32_t kNotifyProgress = 100;
inline constexpr std::int32_t kNotifyError = 101;

class C7ZOperator : public I7zFileInfoCallback {
 public:
  C7ZOperator() = default;

  // Stores a copy; an empty function object stops the notifications.
  void SetCallback(core::OwnerCallback callback) { callback_ = std::move(callback); }

  // Extracts archive into output_folder. False with *error set when the archive does not exist
  // ("File path not exists : " and its path) or the extraction failed ("Read 7z file error").
  bool ExtractArchive(const std::string& archive, const std::string& output_folder, const std::string& password,
                      std::string& error);

  // Extracts the archive held in data: writes it to "<temp>/<tick>/_7z/7ZFile.7z" and extracts
  // that. With remove set the temporary folder goes afterwards; otherwise the copy stays. False
  // for null data or an empty output folder, and on every failure (with *error set).
  bool ExtractBuffer(const void* data, std::size_t size, const std::string& output_folder, const std::string& password,
                     std::string& error, bool remove);

  // Adds every file below source_folder to archive (created, or updated when it exists); false
  // for an empty source folder or when the archiver failed (263 is raised when the archiver
  // itself reported nothing).
  bool CompressFolder(const std::string& source_folder, const std::string& archive, const std::string& password);

  void OnProgress(std::uint32_t percent, std::uint32_t high) override;
  void OnError(std::int32_t code) override;

  // The code of the latest OnError, 0 before any.
  std::int32_t GetLastError() const { return last_error_; }

 private:
  // Raises 263 for a failed request unless the archiver already said what went wrong, so the
  // last error keeps the most precise cause.
  void OnRequestFailed(std::uint32_t errors_before);

  std::int32_t last_error_ = 0;
  std::uint32_t errors_raised_ = 0;
  core::OwnerCallback callback_;
};

}  // namespace archive
