/*
 * Adapts C7ZOperator to the package extractor interface. Each call builds its own operator and
 * hooks the caller's progress to it. It then converts the wide paths to ANSI, passes an empty
 * password and copies the operator's message out.
 */
#include "archive/seven_zip_package_extractor.h"

#include "archive/c7z_operator.h"
#include "util/os_queries.h"

namespace archive {
namespace {

// Only the progress goes on: the unpacker reports failures through its own result codes.
void ForwardProgress(C7ZOperator& op, const core::IPackageExtractor::Progress& progress) {
  if (!progress) return;
  // The lambda holds a reference to progress, which stays valid because the operator is local to
  // the calling Extract method. It returns 0 for every code.
  op.SetCallback([&progress](std::int32_t code, std::int32_t a, std::intptr_t) {
    if (code == kNotifyProgress) progress(a);
    return 0;
  });
}

}  // namespace

bool SevenZipPackageExtractor::ExtractFile(const std::wstring& archive, const std::wstring& output_folder,
                                           const Progress& progress, std::string* error) {
  C7ZOperator op;
  ForwardProgress(op, progress);
  std::string message;
  const bool ok = op.ExtractArchive(util::WideToAnsi(archive), util::WideToAnsi(output_folder), "", message);
  // The message is copied out whether or not extraction succeeded.
  if (error != nullptr) *error = message;
  return ok;
}

bool SevenZipPackageExtractor::ExtractBuffer(const std::uint8_t* data, std::size_t size,
                                             const std::wstring& output_folder, bool remove_temporary,
                                             const Progress& progress, std::string* error) {
  C7ZOperator op;
  ForwardProgress(op, progress);
  std::string message;
  const bool ok =
      op.ExtractBuffer(data, size, util::WideToAnsi(output_folder), "", message, remove_temporary);
  if (error != nullptr) *error = message;
  return ok;
}

}  // namespace archive
