/*
 * Runs the full install. Arguments are parsed into InstallerOptions, and FullInstaller::Run opens
 * the progress channel if there is one, calls Install, and on any non-zero code calls Rollback.
 * Install works in a fixed order: open the folder and attach the log, read the payload, extract it
 * into staging, drop the old uninstall entry, move the files in and remove stale ones, write the
 * menu entry and the optional desktop shortcut, and last write the new uninstall entry. Each step
 * records what it placed in the Undo record, which is the state Rollback reads. Progress paces
 * every step against seconds_ and reports pos:N.
 */
#include "tools/sample-product/full_installer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <thread>

#include "platform/codepage.h"
#include "platform/known_folders.h"
#include "platform/local_time.h"
#include "platform/shared_memory.h"
#include "tools/sample-product/desktop_entry.h"
#include "tools/sample-product/install_folder.h"
#include "tools/sample-product/install_log.h"
#include "tools/sample-product/payload.h"
#include "tools/sample-product/product_layout.h"
#include "tools/sample-product/uninstall_entry.h"

namespace sample_product {
namespace {

// Only ASCII A-Z are folded; other bytes must match exactly. A text shorter than the prefix never
// matches.
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  return true;
}

// The unsigned cast makes bytes 0x80 and above pass, so UTF-8 paths are accepted; only C0 controls
// and DEL are rejected.
bool HasControlCharacter(const std::string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// A steady clock, so a change to the wall clock does not stretch or shorten the pacing.
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string KnownFolderPath(platform::KnownFolder folder) {
  const auto path = platform::GetKnownFolder(folder);
  // An empty string when the platform reports no such folder; callers treat empty as a failure.
  return path ? platform::WideToNarrow(*path, platform::CodePage::kAnsi) : std::string();
}

// The value of key in the payload's product.ini ("key=value" lines).
std::string ProductInfo(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // The first line with the key wins. A missing key gives an empty string, so the version can be
    // empty.
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return {};
}

int WriteFailureCode(int error) {
  // A full disk or an exhausted quota gives kNotEnoughDiskSpace; every other errno gives
  // kFolderNotWritable.
  return (error == ENOSPC || error == EDQUOT) ? kNotEnoughDiskSpace : kFolderNotWritable;
}

}  // namespace

// What this run has written, so that a failure can take it back.
struct FullInstaller::Undo {
  // The staging folder's name; it is cleared once the folder is removed, so Rollback does not
  // remove it twice.
  std::string staging;
  // Names moved into the install folder, in the order they were placed.
  std::vector<std::string> moved_in;
  // Set only after the menu entry was written, so Rollback removes only a shortcut this run wrote.
  std::unique_ptr<InstallFolder> menu_folder;
  std::unique_ptr<InstallFolder> desktop_folder;
  // Set once the earlier uninstall entry was removed.
  bool entry_removed = false;
};

std::optional<InstallerOptions> ParseInstallerArguments(const std::vector<std::string>& arguments, std::string* error) {
  InstallerOptions options;
  bool has_folder = false;
  bool has_channel = false;
  for (const auto& argument : arguments) {
    if (StartsWithNoCase(argument, "/output_progress:")) {
      // 17 is the length of "/output_progress:"; each later repeat of a switch overrides the
      // earlier one.
      options.channel = argument.substr(17);
      has_channel = true;
    } else if (StartsWithNoCase(argument, "/install_path")) {
      // The folder follows "/install_path" with no separator: "/install_path/opt/q" gives
      // "/opt/q".
      options.install_folder = argument.substr(13);
      has_folder = true;
    } else if (StartsWithNoCase(argument, "/option:")) {
      options.option = argument.substr(8);
    } else if (StartsWithNoCase(argument, "/source:")) {
      options.source = argument.substr(8);
    } else if (StartsWithNoCase(argument, "/app_from:")) {
      options.app_from = argument.substr(10);
    } else if (StartsWithNoCase(argument, "/desktop") && argument.size() == 8) {
      options.desktop = true;
    } else if (StartsWithNoCase(argument, "/start_mode_online") && argument.size() == 18) {
      options.start_mode_online = true;
    } else if (StartsWithNoCase(argument, "/very_silent") && argument.size() == 12) {
      options.very_silent = true;
    }
    // Anything else: a switch of another version of the setup; ignored.
  }
  while (options.install_folder.size() > 1 && options.install_folder.back() == '/') options.install_folder.pop_back();
  // Trailing slashes were stripped first, so "/opt/q//" becomes "/opt/q", while "/" stays "/" and
  // is rejected below.
  if (!has_folder || options.install_folder.empty()) {
    *error = "no install folder on the command line (/install_path\"FOLDER\")";
    return std::nullopt;
  }
  if (options.install_folder[0] != '/' || options.install_folder == "/" ||
      HasControlCharacter(options.install_folder)) {
    *error = "the install folder is not an absolute folder path: " + options.install_folder;
    return std::nullopt;
  }
  if (!has_channel || options.channel.empty()) {
    *error = "no progress channel on the command line (/output_progress:NAME)";
    return std::nullopt;
  }
  return options;
}

double InstallSeconds() {
  const char* text = std::getenv("QUILLAR_SAMPLE_INSTALL_SECONDS");
  // Unset or empty gives the default of 3 seconds.
  if (text == nullptr || *text == '\0') return 3;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  // Trailing text ("10s"), NaN (both comparisons fail), negatives and values above 600 all fall
  // back to 3; "2.5" gives 2.5.
  if (*end != '\0' || !(value >= 0 && value <= 600)) return 3;
  return value;
}

FullInstaller::FullInstaller(InstallerOptions options, std::string program, double seconds)
    : options_(std::move(options)),
      program_(std::move(program)),
      seconds_(seconds),
      log_(std::make_unique<InstallLog>()),
      undo_(std::make_unique<Undo>()) {}

FullInstaller::~FullInstaller() = default;

int FullInstaller::Run() {
  // Set before the channel is opened, so pacing counts from the start of the run.
  start_ms_ = NowMs();
  log_->Line("Quillar full installer: install folder (" + options_.install_folder + "), progress channel (" +
             options_.channel + "), desktop (" + (options_.desktop ? "1" : "0") + "), option (" + options_.option +
             "), source (" + options_.source + "), app from (" + options_.app_from + ").");
  int error = 0;
  channel_ = platform::SharedMemory::Open(options_.channel, &error);
  // A missing channel is only logged; the install goes on and Progress skips the writes.
  if (!channel_) {
    log_->Line("No progress channel " + options_.channel + " (" + std::strerror(error) + "): installing without it.");
  }
  Progress(0);
  const int code = Install();
  if (code != kInstallOk) {
    Rollback();
    log_->Line("Install failed (exit code " + std::to_string(code) + "); what this run wrote is removed.");
  } else {
    log_->Line("Install finished.");
  }
  return code;
}

void FullInstaller::Progress(int permille) {
  permille = std::clamp(permille, 0, 1000);
  // Only rising values are reported. last_permille_ starts at -1, so the first Progress(0) is
  // written; repeats and lower values return without sleeping.
  if (permille <= last_permille_) return;
  // Paced: permille of the run's time has passed when permille of the work is done.
  const std::int64_t due = start_ms_ + static_cast<std::int64_t>(seconds_ * permille);
  const std::int64_t now = NowMs();
  // Sleeps only when the work is ahead of schedule; slow work is never delayed further.
  if (due > now) std::this_thread::sleep_for(std::chrono::milliseconds(due - now));
  last_permille_ = permille;
  if (channel_) channel_->WriteText("pos:" + std::to_string(permille));
}

int FullInstaller::Fail(int code, const std::string& message) {
  log_->Line("ERROR: " + message);
  return code;
}

int FullInstaller::Install() {
  const std::string& target = options_.install_folder;
  int error = 0;
  folder_ = InstallFolder::Open(target, true, &error);
  if (!folder_)
    return Fail(kFolderNotWritable, "cannot create the install folder " + target + ": " + std::strerror(error));
  // An entry with the log's name that is not a regular file, such as a link, is unlinked, so the
  // log is appended to a file of its own.
  if (!folder_->IsRegularFile(kInstallLogFileName)) folder_->RemoveFile(kInstallLogFileName);
  if (!log_->AttachFile(*folder_, kInstallLogFileName)) {
    return Fail(kFolderNotWritable, "the install folder " + target + " cannot be written");
  }

  // The payload is checked whole before anything of the product is written.
  std::string why;
  auto files = ReadPayload(program_, &why);
  if (!files) return Fail(kDamagedPayload, why);
  std::string info;
  std::uint64_t total = 0;
  // The product.ini entry is taken out of the list, so it is neither extracted nor counted in
  // total.
  for (auto it = files->begin(); it != files->end();) {
    if (it->name == kProductInfoEntry) {
      info = it->bytes;
      it = files->erase(it);
    } else {
      total += it->bytes.size();
      ++it;
    }
  }
  const std::string version = ProductInfo(info, "version");
  log_->Line("Payload: " + std::to_string(files->size()) + " files, " + std::to_string(total) + " bytes, version " +
             version + ".");
  Progress(50);

  // Extract into a private staging folder beside the final place (same file system).
  const auto staging = folder_->MakeStagingFolder(&error);
  // Staging inside the install folder keeps MoveIn a rename on one file system.
  if (!staging) return Fail(WriteFailureCode(error), "cannot write in " + target + ": " + std::strerror(error));
  undo_->staging = *staging;
  std::uint64_t done = 0;
  std::string manifest;
  for (const auto& file : *files) {
    const bool written = folder_->WriteNewFile(*staging, file.name, file.bytes, file.mode, &error, [&](std::size_t n) {
      // Extraction spans 50 to 600. With total 1000, done 400 and n 100, the value is 50 +
      // 550*500/1000 = 325. The max with 1 avoids a division by zero for an empty payload.
      Progress(50 + static_cast<int>(550 * (done + n) / std::max<std::uint64_t>(total, 1)));
    });
    if (!written) {
      return Fail(WriteFailureCode(error), "cannot write " + target + "/" + file.name + ": " + std::strerror(error));
    }
    done += file.bytes.size();
    // The manifest lists this payload's names; the next install reads it to find stale files.
    manifest += file.name + "\n";
    log_->Line("Extracted " + file.name + ".");
  }
  if (!folder_->WriteNewFile(*staging, kManifestFileName, manifest, 0644, &error)) {
    return Fail(WriteFailureCode(error), "cannot write the file list: " + std::string(std::strerror(error)));
  }
  Progress(600);

  // An earlier installation loses its registration before its files are replaced: there is
  // never an entry for a folder that is half old and half new.
  std::set<std::string> old_names;
  // The old manifest is read before anything is replaced. Only plain file names are kept, so an
  // entry cannot name a path outside the folder.
  if (const auto old_manifest = folder_->ReadFile(kManifestFileName)) {
    std::istringstream lines(*old_manifest);
    std::string name;
    while (std::getline(lines, name)) {
      if (IsPlainFileName(name)) old_names.insert(name);
    }
    log_->Line("Replacing the installation in " + target + ".");
  }
  // The old registration goes before any file is replaced, and entry_removed tells Rollback to
  // clear any entry again.
  RemoveUninstallEntry();
  undo_->entry_removed = true;

  for (const auto& file : *files) {
    if (!folder_->MoveIn(*staging, file.name, file.name, &error)) {
      return Fail(kFolderNotWritable, "cannot place " + target + "/" + file.name + ": " + std::strerror(error));
    }
    undo_->moved_in.push_back(file.name);
    // A name the new payload also has is not stale.
    old_names.erase(file.name);
  }
  // The manifest and the log are never removed as stale, since both are rewritten or kept.
  old_names.erase(kManifestFileName);
  old_names.erase(kInstallLogFileName);
  for (const auto& stale : old_names) {
    // A stale file that cannot be removed is skipped without failing the install.
    if (folder_->RemoveFile(stale, &error)) {
      log_->Line("Removed " + stale + " of the earlier installation.");
    }
  }
  // The manifest is placed after every file, so it names only files that are present.
  if (!folder_->MoveIn(*staging, kManifestFileName, kManifestFileName, &error)) {
    return Fail(kFolderNotWritable, "cannot place the file list: " + std::string(std::strerror(error)));
  }
  undo_->moved_in.push_back(kManifestFileName);
  // Staging should be empty of payload files by now; clearing the name keeps Rollback from
  // touching it.
  folder_->RemoveSubFolder(*staging);
  undo_->staging.clear();
  Progress(700);

  // The menu entry in the common Programs folder; the same name again replaces it.
  const std::string entry = DesktopEntryText(target, version);
  const std::string menu_path = KnownFolderPath(platform::KnownFolder::kCommonPrograms);
  auto menu = menu_path.empty() ? nullptr : InstallFolder::Open(menu_path, true, &error);
  if (!menu || !menu->ReplaceFile(ShortcutFileName(), entry, 0644, &error)) {
    return Fail(kInstallFailed, "cannot write the menu entry in " + menu_path + ": " + std::strerror(error));
  }
  // Recorded only after the write succeeded.
  undo_->menu_folder = std::move(menu);
  log_->Line("Menu entry " + menu_path + "/" + ShortcutFileName() + ".");
  Progress(800);

  if (options_.desktop) {
    const std::string desktop_path = KnownFolderPath(platform::KnownFolder::kDesktop);
    auto desktop = desktop_path.empty() ? nullptr : InstallFolder::Open(desktop_path, true, &error);
    // The desktop copy is written with mode 0755, unlike the 0644 menu entry.
    if (!desktop || !desktop->ReplaceFile(ShortcutFileName(), entry, 0755, &error)) {
      return Fail(kInstallFailed, "cannot write the desktop shortcut in " + desktop_path + ": " + std::strerror(error));
    }
    // The file is handed to the desktop's owner; the result is not checked.
    desktop->GiveToFolderOwner(ShortcutFileName());
    undo_->desktop_folder = std::move(desktop);
    log_->Line("Desktop shortcut " + desktop_path + "/" + ShortcutFileName() + ".");
  }
  Progress(900);

  // Last: the uninstall entry, which makes the product installed in the setup's eyes.
  const platform::LocalTime today = platform::LocalTimeNow();
  char date[16];
  // Eight digits: the year, then the month and day, each zero-padded.
  std::snprintf(date, sizeof date, "%04d%02d%02d", today.year, today.month, today.day);
  UninstallEntry registration;
  registration.install_location = target;
  registration.version = version;
  // Rounded up to whole KiB: 1025 bytes gives 2, and 0 bytes gives 0.
  registration.estimated_size_kib = static_cast<std::uint32_t>((total + 1023) / 1024);
  registration.install_date = date;
  long registry_error = 0;
  // Written last, so an entry exists only when every step above succeeded.
  if (!WriteUninstallEntry(registration, &registry_error)) {
    return Fail(kInstallFailed, "cannot write the uninstall entry (error " + std::to_string(registry_error) + ")");
  }
  log_->Line("Uninstall entry " + UninstallKeyName() + " written.");
  Progress(1000);
  return kInstallOk;
}

void FullInstaller::Rollback() {
  // Nothing was written if the install folder never opened.
  if (!folder_) return;
  if (!undo_->staging.empty()) folder_->RemoveSubFolder(undo_->staging);
  // Removes only the names this run placed.
  for (const auto& name : undo_->moved_in) folder_->RemoveFile(name);
  if (undo_->menu_folder) undo_->menu_folder->RemoveFile(ShortcutFileName());
  if (undo_->desktop_folder) undo_->desktop_folder->RemoveFile(ShortcutFileName());
  // Once the earlier entry was dropped, any entry a failed write left is removed too, so no entry
  // points at the rolled-back folder.
  if (undo_->entry_removed) RemoveUninstallEntry();
  // The log stays (it says what failed); a folder this run made goes when nothing else is in it.
  folder_->RemoveIfEmpty();
}

}  // namespace sample_product
