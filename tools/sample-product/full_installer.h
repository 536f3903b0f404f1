// The sample product's full installer: what the setup downloads and starts, elevated and
// hidden, with its fixed command line, to install the product into the folder the user chose.
//
// Command line (the argument vector the Windows splitting rule makes of the setup's text):
//   /start_mode_online /very_silent /output_progress:NAME [/desktop] /install_pathDIR
//   [/option:X] [/source:Y /app_from:Y]
// Switches are matched ignoring case; unknown ones are ignored. A missing install folder or
// channel name is an error.
//
// A run: opens the progress channel NAME when it exists (and installs anyway when it does
// not), writes "pos:N" (0..1000) as the work advances, checks its payload, extracts the files
// into a staging folder inside the install folder and moves them in (replacing an earlier
// installation's files, removing the ones it no longer has), writes the menu entry, with
// /desktop the desktop shortcut, and last the uninstall entry. A failure undoes what this run
// wrote (the log stays) and ends with a non-zero exit code. The run is paced to last about
// QUILLAR_SAMPLE_INSTALL_SECONDS (default 3) so that a person can watch the bar move.
//
// One FullInstaller runs once, on the program's main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class SharedMemory;
}

namespace sample_product {

class InstallFolder;
class InstallLog;

// The exit codes of the full installer.
enum InstallerExitCode : int {
  kInstallOk = 0,
  kInstallFailed = 1,       // a registration or another step failed
  kBadCommandLine = 2,      // no install folder, no channel name, or an unusable folder path
  kDamagedPayload = 3,      // the installer's own payload is missing or damaged
  kFolderNotWritable = 4,   // the install folder (or a file in it) cannot be written
  kNotEnoughDiskSpace = 5,  // the disk filled up while the files were written
};

struct InstallerOptions {
  std::string install_folder;
  std::string channel;
  bool desktop = false;
  bool start_mode_online = false;
  bool very_silent = false;
  std::string option;
  std::string source;
  std::string app_from;
};

// The options of the argument vector (without the program's name). nullopt with *error
// saying what is missing or wrong: the install folder must be an absolute path without
// control characters and not "/" itself.
std::optional<InstallerOptions> ParseInstallerArguments(const std::vector<std::string>& arguments, std::string* error);

// The pacing of QUILLAR_SAMPLE_INSTALL_SECONDS: its value when it is a number from 0 to 600,
// else 3.
double InstallSeconds();

class FullInstaller {
 public:
  // program: the installer's own file, which carries the payload (/proc/self/exe).
  FullInstaller(InstallerOptions options, std::string program, double seconds);
  ~FullInstaller();
  FullInstaller(const FullInstaller&) = delete;
  FullInstaller& operator=(const FullInstaller&) = delete;

  // Installs; an InstallerExitCode.
  int Run();

 private:
  struct Undo;

  int Install();
  void Progress(int permille);
  int Fail(int code, const std::string& message);
  void Rollback();

  InstallerOptions options_;
  std::string program_;
  double seconds_;
  std::unique_ptr<InstallLog> log_;
  std::unique_ptr<platform::SharedMemory> channel_;
  std::unique_ptr<InstallFolder> folder_;
  std::unique_ptr<Undo> undo_;
  std::int64_t start_ms_ = 0;
  int last_permille_ = -1;
};

}  // namespace sample_product
