#include "archive/c7z_command.h"

#include <unordered_set>

#include "archive/archiver_process.h"
#include "core/log.h"
#include "core/temporary_folder.h"
#include "platform/filesystem.h"
#include "platform/move_tree.h"
#include "util/os_queries.h"

namespace archive {
namespace {

// A longer argument would have been cut short in the archiver's buffers and named another
// file or folder: refuse it instead.
bool Fits(const std::vector<std::string>& arguments) {
  for (const auto& a : arguments) {
    if (a.size() >= C7ZCommand::kArgumentCapacity) {
      core::LogPrintf("C7ZCommand: argument of %zu characters is too long.\n", a.size());
      return false;
    }
  }
  return true;
}

// 7z expands wildcards in archive names and puts the archive's name in place of "*" in the
// output folder; a name holding them would select other files or another folder.
bool NamesAreLiteral(const std::string& archive, const std::string& output_folder) {
  if (archive.find_first_of("*?") != std::string::npos || output_folder.find('*') != std::string::npos) {
    core::LogPrintf("C7ZCommand: wildcard characters in \"%s\" or \"%s\" are refused.\n", archive.c_str(),
                    output_folder.c_str());
    return false;
  }
  return true;
}

// The password travels as one line on standard input.
bool PasswordFitsOneLine(const std::string& password) {
  if (password.find_first_of("\r\n") == std::string::npos) return true;
  core::LogPrintf("C7ZCommand: a password with a line break cannot be given to the archiver.\n");
  return false;
}

std::string WithoutTrailingSeparator(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

std::vector<std::string> C7ZCommand::ListArguments(const std::string& archive) { return {"l", "-slt", "--", archive}; }

std::vector<std::string> C7ZCommand::ExtractArguments(const std::string& archive, const std::string& output_folder) {
  // -y answers the overwrite questions, which would otherwise read standard input (where the
  // password waits); "--" keeps an archive name beginning with "-" from reading as a switch.
  return {"x", "-o" + output_folder, "-y", "-bsp1", "--", archive};
}

std::vector<std::string> C7ZCommand::CompressArguments(const std::string& source_folder, const std::string& archive,
                                                       bool with_password) {
  const std::string files = WithoutTrailingSeparator(source_folder) + "/*";
  if (with_password) return {"a", "-bsp1", "-p", "--", archive, files};
  return {"-mmt4", "a", "-bsp1", "--", archive, files};
}

std::string C7ZCommand::CreateTemporaryFolder() { return util::WideToAnsi(core::CreateTemporaryFolder()); }

bool C7ZCommand::CheckedRun(const std::vector<std::string>& arguments, const std::string& password, bool progress,
                            const char* what, std::string* output) {
  std::function<void(std::uint32_t)> hook;
  if (progress && target_ != nullptr) hook = [this](std::uint32_t percent) { target_->OnProgress(percent, 0); };
  ArchiverRun run = RunArchiver(arguments, password, hook, output != nullptr);
  if (!run.started) {
    core::LogPrintf("C7ZCommand: cannot start %s (error %d).\n", kArchiverProgram, run.start_error);
    return false;
  }
  if (run.error_code != 0 && target_ != nullptr) target_->OnError(run.error_code);
  if (!run.ok()) {
    core::LogPrintf("C7ZCommand: %s failed, exit code %d, error %d.\n", what, run.exit_code, run.error_code);
    for (const auto& line : run.error_lines) core::LogPrintf("C7ZCommand: %s\n", line.c_str());
    return false;
  }
  if (output != nullptr) *output = std::move(run.output);
  return true;
}

bool C7ZCommand::EntriesStayInside(const std::string& output_folder, const std::vector<ArchiveEntry>& entries,
                                   const char* when) {
  const std::wstring root = util::AnsiToWide(output_folder);
  std::unordered_set<std::wstring> checked;
  for (const auto& entry : entries) {
    std::wstring path = root;
    for (const auto& piece : EntryPathComponents(entry.path)) {
      path = platform::PathAppend(path, util::AnsiToWide(piece));
      if (!checked.insert(path).second) continue;
      if (platform::IsSymbolicLink(path)) {
        core::LogPrintf("C7ZCommand: %s extraction, \"%s\" of the output folder is a link; refused.\n", when,
                        util::WideToAnsi(path).c_str());
        return false;
      }
    }
  }
  return true;
}

bool C7ZCommand::Extract(const std::string& archive, const std::string& output_folder, const std::string& password) {
  if (!NamesAreLiteral(archive, output_folder) || !PasswordFitsOneLine(password)) return false;
  std::string listing;
  if (!CheckedRun(ListArguments(archive), password, false, "list", &listing)) return false;
  std::vector<ArchiveEntry> entries;
  std::string problem;
  if (!ParseArchiveListing(listing, &entries, &problem)) {
    core::LogPrintf("C7ZCommand: archive refused, %s.\n", problem.c_str());
    return false;
  }
  for (const auto& entry : entries) {
    if (const std::string reason = UnsafeEntryReason(entry); !reason.empty()) {
      core::LogPrintf("C7ZCommand: archive refused, entry \"%s\": %s.\n", entry.path.c_str(), reason.c_str());
      return false;
    }
  }
  if (!EntriesStayInside(output_folder, entries, "before")) return false;
  // The archiver writes into a fresh folder of ours (0700, where nobody else can put a link),
  // the result is checked there, and only then moved into place without following links: a
  // link swapped into the output folder while the archiver runs can no longer redirect it.
  const std::string staging = WithoutTrailingSeparator(CreateTemporaryFolder());
  if (staging.empty()) {
    core::LogPrintf("C7ZCommand: no private folder to extract into.\n");
    return false;
  }
  bool ok = Fits(ExtractArguments(archive, staging)) &&
            CheckedRun(ExtractArguments(archive, staging), password, true, "extract") &&
            EntriesStayInside(staging, entries, "after");
  if (ok) {
    std::string why;
    ok = platform::MoveFolderContents(staging, output_folder, &why);
    if (!ok) core::LogPrintf("C7ZCommand: the extracted files are not moved into place: %s.\n", why.c_str());
  }
  core::DeleteFolderTree(util::AnsiToWide(staging));
  return ok;
}

bool C7ZCommand::Compress(const std::string& source_folder, const std::string& archive, const std::string& password) {
  if (!Fits(CompressArguments(source_folder, archive, !password.empty())) || !PasswordFitsOneLine(password)) {
    return false;
  }
  core::LogPrintf("begin run alonemain!");
  const bool ok = CheckedRun(CompressArguments(source_folder, archive, !password.empty()), password, true, "compress");
  core::LogPrintf("end run alonemain!");
  return ok;
}

}  // namespace archive
