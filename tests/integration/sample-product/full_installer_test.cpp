// The full installer, the application and the uninstaller as real processes: installed with
// the setup's command line and followed through the progress channel, failures that leave no
// registered product, a second installation over the first, and the uninstaller that removes
// what was installed and nothing else.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "platform/child_process.h"
#include "platform/codepage.h"
#include "platform/command_line.h"
#include "platform/shared_memory.h"
#include "tests/integration/sample-product/sample_product_fixture.h"
#include "util/reg_key.h"
#include "util/registry_helpers.h"

namespace integration {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::Pair;
using testing::UnorderedElementsAre;
using testing_support::ReadFileText;
using testing_support::WriteFileText;

// lstat does not follow links, so a planted or dangling symbolic link counts as existing.
bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// For duplicate names the map keeps the first value, and enumeration order is lost, so checks of
// order use UninstallEntryValues directly.
std::map<std::string, std::string> EntryMap() {
  const auto values = UninstallEntryValues();
  return std::map<std::string, std::string>(values.begin(), values.end());
}

class FullInstallerTest : public SampleProductTest {};

TEST_F(FullInstallerTest, TheSetupsCommandLineInstallsRegistersAndReportsRisingProgress) {
  // Both cases run in one test, each in a fresh sandbox, so a shortcut left by one cannot satisfy
  // or spoil the other.
  for (const bool desktop : {true, false}) {
    SCOPED_TRACE(desktop ? "with /desktop" : "without /desktop");
    testing_support::Sandbox sandbox;  // a machine of its own for each case
    sandbox_.env().Set("QUILLAR_SANDBOX", sandbox.machine());
    sandbox_.env().Set("HOME", sandbox.home());
    const std::string folder = sandbox.machine() + "/opt/Corvanta/Quillar";
    // Names are hashed from the process id and the case word, so the two cases, and test processes
    // running at once, never share a channel.
    const std::string channel_name = TestChannelName(desktop ? "desktop" : "plain");
    auto channel = platform::SharedMemory::Create(channel_name);
    ASSERT_NE(channel, nullptr);

    // Paced, so that the channel can be watched as the setup watches it.
    environment_[0].second = "1";
    platform::ChildProcessOptions options;
    options.argv = {InstallerPath()};
    const auto arguments = SetupCommandLine(channel_name, desktop, folder, "readme", "local");
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.environment_changes = environment_;
    int error = 0;
    // Started rather than run to completion, so the loop below can read the channel while the
    // installer works.
    auto process = platform::ChildProcess::Start(options, &error);
    ASSERT_NE(process, nullptr) << error;
    std::vector<int> seen;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    std::optional<int> code;
    // Each round reads the channel, then waits 5 for an exit; the loop ends on an exit code or
    // after 120 seconds.
    while (!code && std::chrono::steady_clock::now() < limit) {
      const std::string text = channel->ReadText();
      // Only texts beginning "pos:" with something after it count, e.g. "pos:250" gives 250; a
      // value equal to the last one kept is skipped, so the list records changes only.
      if (text.rfind("pos:", 0) == 0 && text.size() > 4) {
        const int value = std::stoi(text.substr(4));
        if (seen.empty() || seen.back() != value) seen.push_back(value);
      }
      code = process->Wait(5);
    }
    ASSERT_TRUE(code.has_value()) << "the installer did not end";
    EXPECT_EQ(*code, 0);
    // Once the installer has ended, the channel still holds the final position.
    EXPECT_EQ(channel->ReadText(), "pos:1000");
    // Sorted with at least three distinct values: the progress was seen rising, not just jumping
    // to the end.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << testing::PrintToString(seen);
    EXPECT_GE(seen.size(), 3u) << testing::PrintToString(seen);

    // Tree is sorted and recursive, so an exact list proves nothing else was installed.
    EXPECT_THAT(Tree(folder), ElementsAre("Quillar_x64.exe", "quillar-full-installer.log", "quillar-install.manifest",
                                          "quillar.png", "uninstall.exe"));
    struct stat info {};
    ASSERT_EQ(stat((folder + "/Quillar_x64.exe").c_str(), &info), 0);
    // Owner read, write and execute; group and others read and execute.
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    const std::string menu = sandbox.machine() + "/usr/share/applications/Quillar.desktop";
    EXPECT_THAT(ReadFileText(menu), HasSubstr("\nExec=\"" + folder + "/Quillar_x64.exe\"\n"));
    const std::string shortcut = sandbox.home() + "/Desktop/Quillar.desktop";
    // The desktop shortcut exists exactly when /desktop was given.
    EXPECT_EQ(Exists(shortcut), desktop);
    if (desktop) {
      ASSERT_EQ(stat(shortcut.c_str(), &info), 0);
      // All three execute bits must be set on the shortcut.
      EXPECT_EQ(info.st_mode & 0111, 0111u);
    }

    const auto entry = EntryMap();
    EXPECT_EQ(entry.at("InstallLocation"), folder);
    EXPECT_EQ(entry.at("DisplayName"), "Quillar");
    EXPECT_EQ(entry.at("DisplayVersion"), "1.2.2.6");
    EXPECT_EQ(entry.at("Version"), "1.2.2.6");
    EXPECT_EQ(entry.at("Publisher"), "Corvanta Software Ltd.");
    EXPECT_EQ(entry.at("DisplayIcon"), folder + "/quillar.png");
    EXPECT_EQ(entry.at("UninstallString"), "\"" + folder + "/uninstall.exe\"");
    EXPECT_EQ(entry.at("QuietUninstallString"), "\"" + folder + "/uninstall.exe\" /SILENT");
    EXPECT_EQ(entry.at("NoModify"), "1");
    EXPECT_EQ(entry.at("NoRepair"), "1");
    const auto bytes = std::filesystem::file_size(folder + "/Quillar_x64.exe") +
                       std::filesystem::file_size(folder + "/uninstall.exe") +
                       std::filesystem::file_size(folder + "/quillar.png");
    // The three product files in KiB, rounded up, e.g. 2049 bytes gives (2049 + 1023) / 1024 = 3;
    // the log and the manifest are not counted.
    EXPECT_EQ(entry.at("EstimatedSize"), std::to_string((bytes + 1023) / 1024));
    // The uninstall entry is the last thing written; the setup finds the installation by it.
    EXPECT_EQ(UninstallEntryValues().back().first, "InstallLocation");

    // Its log is beside the installed files, never in the setup's Documents folder.
    const std::string log = ReadFileText(folder + "/quillar-full-installer.log");
    // The log records the option and source given on the command line.
    EXPECT_THAT(log, HasSubstr("option (readme), source (local), app from (local)"));
    EXPECT_THAT(log, HasSubstr(" : Install finished.\n"));
    EXPECT_FALSE(Exists(sandbox.documents() + "/Corvanta"));
  }
}

TEST_F(FullInstallerTest, WithoutAChannelItInstallsAnyway) {
  // No channel is ever created under this name, so the installer finds none and must still
  // install, saying so in its output.
  const ProgramRun run = Install(SetupCommandLine(TestChannelName("none"), false, InstallFolder()));
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("installing without it"));
  EXPECT_EQ(EntryMap().at("InstallLocation"), InstallFolder());
}

TEST_F(FullInstallerTest, FailuresEndNonZeroWithAMessageAndLeaveNoRegisteredProduct) {
  // The built installer's bytes, the base for the damaged and cut variants.
  const std::string pristine = ReadFileText(InstallerPath());
  struct Case {
    const char* what;
    int code;
    const char* message;
    std::string installer_bytes;  // empty: the built installer
    bool folder_blocked = false;
    bool registry_blocked = false;
    bool missing_path = false;
  };
  std::string damaged = pristine;
  // Flips one bit of the byte 300000 bytes before the end, which the installer must report as a
  // damaged payload; the installer must therefore be longer than that.
  damaged[damaged.size() - 300000] ^= 0x20;
  // Fields are given in declaration order, so the fifth value is folder_blocked, the sixth
  // registry_blocked and the seventh missing_path; an empty installer_bytes means the built
  // installer.
  const Case cases[] = {
      {"a file in the way of the install folder", 4, "cannot create the install folder", {}, true},
      {"a damaged payload", 3, "the payload is damaged", damaged},
      {"a cut download", 3, "carries no payload", pristine.substr(0, pristine.size() - 1000)},
      {"an unwritable registry", 1, "cannot write the uninstall entry", {}, false, true},
      {"no install folder on the command line", 2, "no install folder", {}, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::Sandbox sandbox;
    sandbox_.env().Set("QUILLAR_SANDBOX", sandbox.machine());
    sandbox_.env().Set("HOME", sandbox.home());
    std::string folder = sandbox.machine() + "/opt/Corvanta/Quillar";
    if (c.folder_blocked) {
      // A plain file where the parent folder should be makes creating the install folder fail.
      WriteFileText(sandbox.machine() + "/opt/Corvanta", "a file, not a folder");
    }
    // A copy, so the registry override below never reaches environment_ or the cases after it.
    auto environment = environment_;
    if (c.registry_blocked) {
      // The registry folder is a file: every registry write fails like a denied write.
      WriteFileText(sandbox.root() + "/registry", "not a folder");
      // The hives folder would have to be made under a file, which cannot succeed.
      environment.emplace_back("QUILLAR_REGISTRY_DIR", sandbox.root() + "/registry/hives");
    }
    std::string installer = InstallerPath();
    // Modified bytes go to a file of their own, made executable before it runs.
    if (!c.installer_bytes.empty()) {
      installer = sandbox.root() + "/quillar-full-installer";
      WriteFileText(installer, c.installer_bytes);
      chmod(installer.c_str(), 0755);
    }
    auto arguments = SetupCommandLine(TestChannelName("failure"), true, folder);
    // Drops the last argument, leaving a command line without the install folder this case expects
    // to be reported missing.
    if (c.missing_path) arguments.pop_back();
    const ProgramRun run = RunProgram(installer, arguments, environment);
    EXPECT_EQ(run.code, c.code) << run.output;
    EXPECT_THAT(run.output, HasSubstr(c.message));
    // No uninstall value at all may remain after any failure.
    EXPECT_THAT(UninstallEntryValues(), IsEmpty());
    EXPECT_FALSE(Exists(sandbox.machine() + "/usr/share/applications/Quillar.desktop"));
    EXPECT_FALSE(Exists(sandbox.home() + "/Desktop/Quillar.desktop"));
    // Nothing of the product is left; where the folder could be written, the log says why.
    if (Exists(folder)) {
      // Where the folder exists, the log must be its only file, and it must carry the same
      // message.
      EXPECT_THAT(Tree(folder), ElementsAre("quillar-full-installer.log"));
      EXPECT_THAT(ReadFileText(folder + "/quillar-full-installer.log"), HasSubstr(c.message));
    }
  }
}

TEST_F(FullInstallerTest, ASecondInstallationReplacesTheFirstAndTheUninstallerRemovesItAll) {
  const std::string folder = InstallFolder();
  ASSERT_EQ(Install(SetupCommandLine(TestChannelName("first"), true, folder)).code, 0);

  // What an earlier version left and what is not the product's: a file the old version had
  // (listed), a file of the user's (not listed), a link planted in place of a product file,
  // another product's menu entry and uninstall entry, and the user's data.
  const std::string victim = sandbox_.root() + "/victim.txt";
  // The file outside the install folder that the planted links point to; its text must never
  // change.
  WriteFileText(victim, "outside the install folder");
  WriteFileText(folder + "/old-helper.dll", "old");
  // Adding old-helper.dll to the manifest makes it a file of the earlier installation, to be
  // removed by the next one; notes.txt, not listed, must stay.
  WriteFileText(folder + "/quillar-install.manifest",
                ReadFileText(folder + "/quillar-install.manifest") + "old-helper.dll\n");
  WriteFileText(folder + "/notes.txt", "the user's");
  ASSERT_EQ(unlink((folder + "/quillar.png").c_str()), 0);
  // A link replaces a product file, so overwriting it must not write through to the victim.
  ASSERT_EQ(symlink(victim.c_str(), (folder + "/quillar.png").c_str()), 0);
  const std::string other_entry = sandbox_.machine() + "/usr/share/applications/Other.desktop";
  WriteFileText(other_entry, "[Desktop Entry]\nName=Other\n");
  // Another product's uninstall entry, which neither the installer nor the uninstaller may touch.
  ASSERT_TRUE(util::SetUninstallText("Other", "InstallLocation", "/opt/Other"));
  const std::string user_data = sandbox_.home() + "/.config/Corvanta/Quillar/settings.ini";
  WriteFileText(user_data, "[ui]\n");

  const ProgramRun second = Install(SetupCommandLine(TestChannelName("second"), false, folder));
  ASSERT_EQ(second.code, 0) << second.output;
  // old-helper.dll is gone, notes.txt is kept, and quillar.png is a real file again.
  EXPECT_THAT(Tree(folder), ElementsAre("Quillar_x64.exe", "notes.txt", "quillar-full-installer.log",
                                        "quillar-install.manifest", "quillar.png", "uninstall.exe"));
  EXPECT_EQ(ReadFileText(victim), "outside the install folder");
  EXPECT_FALSE(std::filesystem::is_symlink(folder + "/quillar.png"));
  // The other product's menu entry is kept beside the reinstalled one.
  EXPECT_THAT(Tree(sandbox_.machine() + "/usr/share/applications"), ElementsAre("Other.desktop", "Quillar.desktop"));
  EXPECT_EQ(EntryMap().at("InstallLocation"), folder);

  // The uninstaller, started as the entry says; a link in place of the application goes as a link.
  ASSERT_EQ(unlink((folder + "/Quillar_x64.exe").c_str()), 0);
  // The application is now a link to the victim; the uninstaller must remove the link and leave
  // its target.
  ASSERT_EQ(symlink(victim.c_str(), (folder + "/Quillar_x64.exe").c_str()), 0);
  // The quiet string is split the way a command line is, and must give just the quoted uninstaller
  // path and /SILENT.
  const auto quiet = platform::CommandLineToArgv(
      platform::NarrowToWide(EntryMap().at("QuietUninstallString"), platform::CodePage::kAnsi));
  ASSERT_EQ(quiet.size(), 2u);
  const ProgramRun removed = RunProgram(platform::WideToNarrow(quiet[0], platform::CodePage::kAnsi),
                                        {platform::WideToNarrow(quiet[1], platform::CodePage::kAnsi)}, environment_);
  EXPECT_EQ(removed.code, 0) << removed.output;
  // Only the user's file is left, so the folder itself stays.
  EXPECT_THAT(Tree(folder), ElementsAre("notes.txt"));
  EXPECT_EQ(ReadFileText(victim), "outside the install folder");
  EXPECT_THAT(UninstallEntryValues(), IsEmpty());
  std::string location;
  // The other product's entry still gives its install location.
  EXPECT_TRUE(util::GetInstallLocation("Other", location));
  EXPECT_THAT(Tree(sandbox_.machine() + "/usr/share/applications"), ElementsAre("Other.desktop"));
  EXPECT_FALSE(Exists(DesktopShortcut()));
  // Without /REMOVEUSERDATA the user's settings are kept.
  EXPECT_EQ(ReadFileText(user_data), "[ui]\n");

  // Once more, now asking for the user's data to go too; the emptied folder goes as well.
  ASSERT_EQ(unlink((folder + "/notes.txt").c_str()), 0);
  ASSERT_EQ(Install(SetupCommandLine(TestChannelName("third"), true, folder)).code, 0);
  const ProgramRun all = RunProgram(folder + "/uninstall.exe", {"/SILENT", "/REMOVEUSERDATA"}, environment_);
  EXPECT_EQ(all.code, 0) << all.output;
  EXPECT_FALSE(Exists(folder));
  EXPECT_FALSE(Exists(sandbox_.home() + "/.config/Corvanta/Quillar"));
  EXPECT_FALSE(Exists(DesktopShortcut()));
}

TEST_F(FullInstallerTest, AFolderNamedThroughALinkIsUninstalledWithItsEntries) {
  // The uninstaller knows its folder with the links resolved; the entries carry the name the
  // installer was given.
  ASSERT_TRUE(std::filesystem::create_directories(sandbox_.root() + "/disk/programs"));
  // The install path goes through a link to a real folder under disk.
  ASSERT_EQ(symlink((sandbox_.root() + "/disk/programs").c_str(), (sandbox_.root() + "/programs").c_str()), 0);
  const std::string folder = sandbox_.root() + "/programs/Quillar";
  ASSERT_EQ(Install(SetupCommandLine(TestChannelName("linked"), true, folder)).code, 0);
  const ProgramRun run = RunProgram(folder + "/uninstall.exe", {"/SILENT"}, environment_);
  EXPECT_EQ(run.code, 0) << run.output;
  // The real folder behind the link is what must be gone.
  EXPECT_FALSE(Exists(sandbox_.root() + "/disk/programs/Quillar"));
  EXPECT_FALSE(Exists(MenuEntry()));
  EXPECT_FALSE(Exists(DesktopShortcut()));
  EXPECT_THAT(UninstallEntryValues(), IsEmpty());
}

TEST_F(FullInstallerTest, TheUninstallerAsksUnlessSilentAndDoesNothingWhenItCannotAsk) {
  ASSERT_EQ(Install(SetupCommandLine(TestChannelName("ask"), false, InstallFolder())).code, 0);
  // No /SILENT, and the fixture unsets DISPLAY and WAYLAND_DISPLAY, so it cannot ask: it must end
  // with 1, mention /SILENT and remove nothing.
  const ProgramRun run = RunProgram(InstallFolder() + "/uninstall.exe", {}, environment_);
  EXPECT_EQ(run.code, 1);
  EXPECT_THAT(run.output, HasSubstr("/SILENT"));
  EXPECT_TRUE(Exists(InstallFolder() + "/Quillar_x64.exe"));
  EXPECT_EQ(EntryMap().at("InstallLocation"), InstallFolder());
}

TEST_F(FullInstallerTest, TheApplicationRecordsItsArgumentsAndUid) {
  ASSERT_EQ(Install(SetupCommandLine(TestChannelName("app"), false, InstallFolder())).code, 0);
  // Spaces and embedded quotes check that the recorded command line quotes each argument so it
  // splits back intact.
  const std::vector<std::string> arguments = {"--installmode", "--runapp", "a file with spaces.qlr", "say \"hi\""};
  const ProgramRun first = RunProgram(InstallFolder() + "/Quillar_x64.exe", arguments, environment_);
  EXPECT_EQ(first.code, 0) << first.output;
  const ProgramRun second = RunProgram(InstallFolder() + "/Quillar_x64.exe", {}, environment_);
  EXPECT_EQ(second.code, 0) << second.output;

  // Each start of the application adds one line to this log.
  const std::string starts = ReadFileText(sandbox_.home() + "/.local/state/Corvanta/Quillar/app-starts.log");
  std::vector<std::string> lines;
  // Splits on newlines; a final piece without a newline is not counted, so each complete line is
  // one start.
  for (std::size_t at = 0, end; (end = starts.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(starts.substr(at, end - at));
  }
  ASSERT_EQ(lines.size(), 2u) << starts;
  // Every line must carry this process's uid followed by the args field.
  const std::string uid = "\tuid=" + std::to_string(getuid()) + "\targs=";
  for (const auto& line : lines) EXPECT_THAT(line, HasSubstr(uid));
  // The arguments as one command line that splits back into them.
  const std::string recorded = lines[0].substr(lines[0].find("\targs=") + 6);
  std::vector<std::string> split;
  for (const auto& argument :
       platform::SplitCommandLineArguments(platform::NarrowToWide(recorded, platform::CodePage::kAnsi))) {
    split.push_back(platform::WideToNarrow(argument, platform::CodePage::kAnsi));
  }
  EXPECT_EQ(split, arguments);
  // A start without arguments records an empty args field.
  EXPECT_TRUE(lines[1].ends_with("\targs="));
}

}  // namespace
}  // namespace integration
