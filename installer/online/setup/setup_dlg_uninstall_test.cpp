// The uninstall work in a sandbox: what goes (the install folder, the entries, the uninstall
// entry, the user's data unless kept) and what must stay (whatever a link points at, a folder
// that must never be removed); the running-product prompt of the uninstall start; the
// progress codes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/product_config_helpers.h"
#include "i18n/language.h"
#include "i18n/string_ids.h"
#include "installer/online/setup/setup_dlg_test_support.h"
#include "platform/child_process.h"
#include "platform/privileges.h"
#include "tests/support/log_capture.h"
#include "util/process_utils.h"

namespace setup::testing_setup {
namespace {

namespace fs = std::filesystem;
using testing_support::LogCapture;
using testing_support::ReadFileText;
using testing_support::WriteFileText;

// Replaces the uninstall question box with fixed answers and counts how often it is asked.
class UninstallDlg : public TestSetupDlg {
 public:
  using SetupDlg::e_install_;
  bool AskUninstallQuestion(bool* remove_data) override {
    ++uninstall_questions;
    *remove_data = remove_data_answer;
    return uninstall_answer;
  }
  int uninstall_questions = 0;
  bool uninstall_answer = true;
  bool remove_data_answer = false;
};

// English language id, no elevation, a missing system program folder and an empty sleep service
// keep the work off real system tools and make its waits instant.
class UninstallWorkTest : public ::testing::Test {
 protected:
  UninstallWorkTest() {
    sandbox_.env().Set("QUILLAR_OS_BITS", "64");
    sandbox_.env().Set("QUILLAR_LANGID", "0x0409");
    sandbox_.env().Set("QUILLAR_ELEVATION", "none");
    sandbox_.env().Set("QUILLAR_SYSTEM_BIN_DIR", sandbox_.root() + "/no-system-programs");
    platform::SetElevatedForTesting(false);
    dlg_.FillSetupInfo();
    ControllerServices services;
    services.sleep = [](std::chrono::milliseconds) {};
    dlg_.SetControllerServices(services);
  }
  // Drops the elevation override so that later tests see the real state.
  ~UninstallWorkTest() override { platform::SetElevatedForTesting(std::nullopt); }

  std::string InstallDir() const { return sandbox_.machine() + "/opt/Corvanta/Quillar"; }
  std::string Programs() const { return sandbox_.home() + "/.local/share/applications"; }
  std::string CommonPrograms() const { return sandbox_.machine() + "/usr/share/applications"; }
  std::string Desktop() const { return sandbox_.home() + "/Desktop"; }
  std::string UserData() const { return sandbox_.home() + "/.config/Corvanta/Quillar"; }
  std::string Outside() const { return sandbox_.root() + "/outside"; }
  // The file the fake product program appends its arguments to.
  std::string Record() const { return sandbox_.root() + "/uninstall.record"; }

  // An installation as the package branch leaves it, the user's data, and a link in the
  // install folder to a folder that is not the product's.
  void Install() {
    // The fake product is a shell script that writes each argument in brackets to the record, so a
    // test can see which uninstall parameter it got.
    WriteFileText(InstallDir() + "/Quillar_x64.exe",
                  "#!/bin/sh\n{ for a in \"$@\"; do printf '[%s]' \"$a\"; done; echo; } >> '" + Record() + "'\n");
    ::chmod((InstallDir() + "/Quillar_x64.exe").c_str(), 0755);
    WriteFileText(InstallDir() + "/uninstall.exe", "the uninstall program");
    WriteFileText(InstallDir() + "/data/library.bin", "x");
    WriteFileText(Outside() + "/precious.txt", "not the product's");
    // Ignores the error when the link is already there from an earlier case.
    std::error_code exists;  // left by a case that did not uninstall
    fs::create_directory_symlink(Outside(), InstallDir() + "/shared-files", exists);
    // An entry of the product and one of another product in both menus, so a test can tell what
    // must go from what must stay.
    for (const std::string& menu : {Programs(), CommonPrograms()}) {
      WriteFileText(menu + "/Quillar/Quillar.desktop", "entry");
      WriteFileText(menu + "/Other/Other.desktop", "another product");
    }
    WriteFileText(Desktop() + "/Quillar.desktop", "entry");
    WriteFileText(Desktop() + "/Other.desktop", "another product");
    // An earlier case may have left settings.ini read-only; write permission is added back before
    // rewriting it, and the error is ignored when the file does not exist.
    fs::permissions(UserData() + "/settings.ini", fs::perms::owner_write, fs::perm_options::add, exists);
    WriteFileText(UserData() + "/settings.ini", "user settings");
    ::chmod((UserData() + "/settings.ini").c_str(), 0444);
    // Creates the uninstall key whose removal the tests check.
    util::SetUninstallText("Quillar (x64)", "InstallLocation", InstallDir());
    // The package path lies inside the install folder, so FolderOf gives the install folder.
    dlg_.package_path_ = W(InstallDir() + "/uninstall.exe");
  }

  bool UninstallKeyExists() {
    util::CMyRegKey key;
    return key.Open(util::HKEY_LOCAL_MACHINE, kUninstall + "Quillar (x64)") == platform::ERROR_SUCCESS;
  }

  testing_support::Sandbox sandbox_;
  UninstallDlg dlg_;
};

// Keeping the data passes "/uninstall" to the product, removing it passes "/full_uninstall";
// everything else must go in both cases.
TEST_F(UninstallWorkTest, TheWorkRemovesTheProductAndTheDataOnlyWhenNotKept) {
  struct Case {
    const char* name;
    bool keep_data;
    std::string step;
  } cases[] = {{"data kept", true, "[/uninstall]"}, {"data removed", false, "[/full_uninstall]"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Install();
    // Drops the record of an earlier case so that only this run's line is compared.
    fs::remove(Record());
    dlg_.uninstall_option_.store(c.keep_data);

    dlg_.UninstallWork();

    EXPECT_EQ(ReadFileText(Record()), c.step + "\n") << "the product's own uninstall step";
    // symlink_status makes a leftover link count as present as well.
    EXPECT_FALSE(fs::exists(fs::symlink_status(InstallDir())));
    EXPECT_TRUE(fs::is_directory(sandbox_.machine() + "/opt/Corvanta"));
    // The linked folder outside the product must keep its content after the install folder is
    // removed.
    EXPECT_EQ(ReadFileText(Outside() + "/precious.txt"), "not the product's");
    for (const std::string& menu : {Programs(), CommonPrograms()}) {
      EXPECT_FALSE(fs::exists(menu + "/Quillar"));
      EXPECT_TRUE(fs::exists(menu + "/Other/Other.desktop"));
    }
    EXPECT_FALSE(fs::exists(Desktop() + "/Quillar.desktop"));
    EXPECT_TRUE(fs::exists(Desktop() + "/Other.desktop"));
    EXPECT_FALSE(UninstallKeyExists());
    EXPECT_EQ(fs::exists(UserData()), c.keep_data);
    EXPECT_TRUE(fs::is_directory(sandbox_.home() + "/.config"));
    EXPECT_EQ(dlg_.uninstall_progress(), 100);
    EXPECT_TRUE(dlg_.uninstall_done());
    EXPECT_EQ(dlg_.e_install_.load(), 6);
  }
}

// A marker saying "winstore" makes the work remove the brand folders under the config and
// documents folders; any other app_from leaves them.
TEST_F(UninstallWorkTest, AStoreInstallTakesTheBrandFoldersAlong) {
  struct Case {
    const char* name;
    std::string app_from;
    bool brand_folders_removed;
  } cases[] = {{"a store install", "winstore", true}, {"an ordinary install", "official", false}};
  const std::string brand_data = sandbox_.home() + "/.config/Corvanta";
  const std::string brand_documents = sandbox_.documents() + "/Corvanta";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Install();
    WriteFileText(UserData() + "/AppInfoConfig.ini", "[General]\napp_from=" + c.app_from + "\n");
    WriteFileText(brand_data + "/OtherProduct/settings.ini", "x");
    WriteFileText(brand_documents + "/Log/install.log", "the log");
    ::chmod((brand_data + "/OtherProduct/settings.ini").c_str(), 0444);
    // The product's own data is kept, so only the store removal can take the brand folders.
    dlg_.uninstall_option_.store(true);

    dlg_.UninstallWork();

    EXPECT_EQ(fs::exists(brand_data), !c.brand_folders_removed);
    EXPECT_EQ(fs::exists(brand_documents), !c.brand_folders_removed);
    EXPECT_TRUE(fs::is_directory(sandbox_.home() + "/.config"));
    EXPECT_TRUE(fs::is_directory(sandbox_.documents()));
    EXPECT_FALSE(fs::exists(InstallDir()));
  }
}

// Each package path leads to no folder, the root, the home folder or the program-files folder; the
// test expects the work to finish and the files in these folders to survive.
TEST_F(UninstallWorkTest, AnInstallFolderThatMustNeverGoIsRefused) {
  WriteFileText(sandbox_.home() + "/keep.txt", "the user's file");
  WriteFileText(sandbox_.machine() + "/opt/keep.txt", "another program's file");
  struct Case {
    const char* name;
    std::string package_path;
  } cases[] = {
      {"no package path", ""},
      {"a bare name", "uninstall.exe"},
      {"a program in the root", "/uninstall.exe"},
      {"a program in the home folder", sandbox_.home() + "/uninstall.exe"},
      {"a program in Program Files", sandbox_.machine() + "/opt/uninstall.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dlg_.package_path_ = W(c.package_path);
    LogCapture log;
    dlg_.UninstallWork();
    EXPECT_TRUE(log.Contains("Uninstall work SUCCEE.")) << "the rest of the work still runs";
  }
  EXPECT_EQ(ReadFileText(sandbox_.home() + "/keep.txt"), "the user's file");
  EXPECT_EQ(ReadFileText(sandbox_.machine() + "/opt/keep.txt"), "another program's file");
}

// A copy of sleep runs under the product's name from the install folder; the fake prompt ends it
// before answering, and the test checks that the work had not started while the prompt was shown.
TEST_F(UninstallWorkTest, ARunningProductBlocksTheUninstallUntilThePromptIsAnswered) {
  struct Case {
    const char* name;
    int answer;
    bool uninstalled;
    int state;
  } cases[] = {{"closed and confirmed", 1629, true, 6}, {"cancelled", 1630, false, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Install();
    // The product's program runs from the install folder: a copy of sleep under its name.
    const std::string program = InstallDir() + "/Quillar_x64.exe";
    fs::copy_file("/bin/sleep", program, fs::copy_options::overwrite_existing);
    platform::ChildProcessOptions options;
    options.argv = {program, "60"};
    int error = 0;
    std::unique_ptr<platform::ChildProcess> running = platform::ChildProcess::Start(options, &error);
    ASSERT_NE(running, nullptr) << error;
    // Waits up to 200 times 10 ms until the process lookup finds the started copy.
    for (int i = 0; i < 200 && !util::FindProcessByName(L"Quillar_x64.exe", W(InstallDir()).c_str()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    std::vector<std::string> prompts;
    bool work_started_while_asking = false;
    ControllerServices services;
    services.sleep = [](std::chrono::milliseconds) {};
    services.show_question = [&](const std::wstring& title, const std::wstring& text, const std::wstring&,
                                 const std::wstring&) {
      prompts.push_back(N(title) + "|" + N(text));
      work_started_while_asking = work_started_while_asking || !fs::exists(InstallDir());
      // The user closes the product, then answers.
      running->Terminate();
      running->Wait();
      return c.answer;
    };
    dlg_.SetControllerServices(services);
    dlg_.online_ = 0;  // the large layout asks its questions
    dlg_.e_install_.store(0);

    dlg_.UninstallStart();
    // Waits for the work thread so that the checks see its result.
    dlg_.JoinControllerThreads();

    EXPECT_EQ(dlg_.uninstall_questions, 1);
    const std::string expected = N(core::GetProductNameW()) + " " + N(i18n::GetText(i18n::kStrUninstall)) + "|" +
                                 N(i18n::GetText(i18n::kStrProductRunning)) + "\n\n" +
                                 N(i18n::GetText(i18n::kStrCloseInstances));
    EXPECT_EQ(prompts, std::vector<std::string>{expected});
    EXPECT_FALSE(work_started_while_asking);
    EXPECT_EQ(fs::exists(InstallDir()), !c.uninstalled);
    EXPECT_EQ(dlg_.e_install_.load(), c.state);
    // The remove-data answer of the uninstall box decides whether the data is kept.
    EXPECT_TRUE(dlg_.uninstall_option_.load());
    EXPECT_TRUE(fs::exists(UserData()));
    // Resets the count for the next case.
    dlg_.uninstall_questions = 0;
  }
}

// The command returns 1 in both layouts, but only the large layout (online_ 0) uninstalls; the
// small one leaves state 0 and the installation in place.
TEST_F(UninstallWorkTest, TheUninstallCommandActsOnlyInTheLayoutWithAnUninstallButton) {
  struct Case {
    const char* name;
    int online;
    bool uninstalled;
  } cases[] = {{"small layout", 1, false}, {"large layout", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Install();
    dlg_.online_ = c.online;
    dlg_.e_install_.store(0);
    EXPECT_EQ(dlg_.OnControllerCommand(SetupDlg::kIdUninstall), 1);
    dlg_.JoinControllerThreads();
    EXPECT_EQ(UninstallKeyExists(), !c.uninstalled);
    EXPECT_EQ(fs::exists(InstallDir()), !c.uninstalled);
    EXPECT_EQ(dlg_.e_install_.load(), c.uninstalled ? 6 : 0);
  }
}

TEST_F(UninstallWorkTest, TheProgressCodesMoveTheBarWithinItsRange) {
  struct Case {
    int code;
    int value;
    int progress;
  } cases[] = {{0, 0, 0}, {3, 40, 40}, {3, 101, 40}, {3, -1, 40}, {3, 100, 100}, {0, 0, 0}, {1, 0, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + "/" + std::to_string(c.value));
    dlg_.OnUninstallProgress(c.code, c.value);
    EXPECT_EQ(dlg_.uninstall_progress(), c.progress);
  }
  // Code 1, the last case, has marked the uninstall as done.
  EXPECT_TRUE(dlg_.uninstall_done());
}

}  // namespace
}  // namespace setup::testing_setup
