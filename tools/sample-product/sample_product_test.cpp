// The sample product's pieces in-process: the command line as the setup builds it, the
// payload's checks, the desktop entry's quoting and the folder operations that never follow a
// link. The programs themselves run in tests/integration/sample-product.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/codepage.h"
#include "platform/command_line.h"
#include "tests/support/sandbox.h"
#include "tools/sample-product/desktop_entry.h"
#include "tools/sample-product/full_installer.h"
#include "tools/sample-product/install_folder.h"
#include "tools/sample-product/payload.h"

namespace sample_product {
namespace {

using testing_support::ReadFileText;
using testing_support::TempDir;
using testing_support::WriteFileText;

// Splits the setup's text into arguments the way a started program receives them, then narrows
// each one.
std::vector<std::string> Split(const std::wstring& text) {
  std::vector<std::string> arguments;
  for (const auto& argument : platform::SplitCommandLineArguments(text)) {
    arguments.push_back(platform::WideToNarrow(argument, platform::CodePage::kAnsi));
  }
  return arguments;
}

// Each case is the setup's full text. Unknown switches are ignored, the folder may contain spaces,
// and a trailing slash is removed.
TEST(InstallerCommandLine, TheSetupsTextSplitIntoArgumentsGivesTheOptions) {
  const std::wstring channel = L"/output_progress:0123456789ABCDEF0123456789ABCDEF";
  struct Case {
    std::wstring text;
    std::string folder;
    bool desktop;
    std::string option;
    std::string source;
  };
  const Case cases[] = {
      {L"/start_mode_online /very_silent " + channel + L" /desktop /install_path\"/opt/Corvanta/Quillar\"",
       "/opt/Corvanta/Quillar", true, "", ""},
      {L"/start_mode_online /very_silent " + channel + L" /install_path\"/home/ann/My Programs/Quillar\"",
       "/home/ann/My Programs/Quillar", false, "", ""},
      {L"/start_mode_online /very_silent " + channel +
           L" /install_path\"/opt/Q\" /option:readme /source:local /app_from:local",
       "/opt/Q", false, "readme", "local"},
      // Unknown switches (a newer setup's) are ignored; switches match ignoring case; a
      // trailing "/" of the folder goes.
      {L"/START_MODE_ONLINE /Very_Silent /future_switch:1 " + channel + L" /DESKTOP /install_path\"/opt/Q/\"", "/opt/Q",
       true, "", ""},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto options = ParseInstallerArguments(Split(c.text), &error);
    ASSERT_TRUE(options.has_value()) << error;
    EXPECT_EQ(options->install_folder, c.folder);
    EXPECT_EQ(options->channel, "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(options->desktop, c.desktop);
    EXPECT_EQ(options->option, c.option);
    EXPECT_EQ(options->source, c.source);
    // source and app_from are both "local" or both absent in these cases, so one expected field
    // serves both.
    EXPECT_EQ(options->app_from, c.source);
  }
}

// The texts in turn lack a folder, give it empty, relative, as "/" or with a newline, lack the
// channel, or leave it empty.
TEST(InstallerCommandLine, AMissingOrUnusableFolderOrChannelIsAnError) {
  const std::wstring channel = L"/output_progress:ABC";
  const std::wstring bad[] = {
      L"/start_mode_online /very_silent " + channel,
      L"/start_mode_online /very_silent " + channel + L" /install_path\"\"",
      L"/start_mode_online /very_silent " + channel + L" /install_path\"relative/Quillar\"",
      L"/start_mode_online /very_silent " + channel + L" /install_path\"/\"",
      L"/start_mode_online /very_silent " + channel + L" /install_path\"/opt/a\nb\"",
      L"/start_mode_online /very_silent /install_path\"/opt/Q\"",
      L"/start_mode_online /very_silent /output_progress: /install_path\"/opt/Q\"",
  };
  for (const auto& text : bad) {
    std::string error;
    EXPECT_FALSE(ParseInstallerArguments(Split(text), &error).has_value())
        << platform::WideToNarrow(text, platform::CodePage::kAnsi);
    EXPECT_FALSE(error.empty());
  }
}

class PayloadTest : public testing::Test {
 protected:
  void SetUp() override {
    program_ = dir_.path() + "/program";
    // The literal is split after "\x7f" because E is a hex digit and would otherwise join the
    // escape. The 27 bytes are 0x7f plus 26 characters.
    WriteFileText(program_, std::string("\x7f"
                                        "ELF a program of some size",
                                        27));
    files_ = {{"Quillar_x64.exe", 0755, std::string(300000, 'a')}, {"quillar.png", 0644, "png"}};
    output_ = dir_.path() + "/installer";
    std::string error;
    ASSERT_TRUE(WriteProgramWithPayload(program_, files_, output_, &error)) << error;
  }
  TempDir dir_;
  std::string program_;
  std::string output_;
  std::vector<PayloadFile> files_;
};

TEST_F(PayloadTest, ReadsBackEveryFileWithItsMode) {
  std::string error;
  const auto files = ReadPayload(output_, &error);
  ASSERT_TRUE(files.has_value()) << error;
  ASSERT_EQ(files->size(), 2u);
  EXPECT_EQ((*files)[0].name, "Quillar_x64.exe");
  EXPECT_EQ((*files)[0].mode, 0755u);
  EXPECT_EQ((*files)[0].bytes, files_[0].bytes);
  EXPECT_EQ((*files)[1].bytes, "png");
  struct stat info {};
  ASSERT_EQ(stat(output_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
}

// Byte 100000 lies in the first file's bytes (58..300057), so the digest no longer matches. size -
// 40 is the lowest byte of the stored offset. Cutting 100 bytes removes the trailer, and the
// program alone and the empty file have none.
TEST_F(PayloadTest, DamagedCutOrMissingPayloadsAreRefused) {
  const std::string whole = ReadFileText(output_);
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string flipped = whole;
  flipped[100000] ^= 0x01;
  std::string flipped_offset = whole;
  flipped_offset[whole.size() - 40] ^= 0x01;
  const Case cases[] = {
      {"a byte of a file", flipped},
      {"the payload's offset", flipped_offset},
      {"cut short", whole.substr(0, whole.size() - 100)},
      {"the program alone", ReadFileText(program_)},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    const std::string path = dir_.path() + "/damaged";
    WriteFileText(path, c.bytes);
    std::string error;
    EXPECT_FALSE(ReadPayload(path, &error).has_value()) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

// Each name is refused by IsPlainFileName before anything is written.
TEST_F(PayloadTest, NamesThatWouldLeaveTheInstallFolderAreNotPacked) {
  for (const char* name : {"../escape", "a/b", "..", ".", "", "new\nline"}) {
    std::string error;
    EXPECT_FALSE(WriteProgramWithPayload(program_, {{name, 0644, "x"}}, dir_.path() + "/bad", &error)) << name;
  }
}

// The path is quoted for the Exec key and then escaped again as a desktop string value, so quotes,
// $, backticks and backslashes show doubled escapes, and % becomes %%.
TEST(DesktopEntry, TheExecLineKeepsEveryCharacterOfThePath) {
  const std::string folder = "/opt/My \"Apps\" $HOME `x` 100% \\Q";
  const std::string text = DesktopEntryText(folder, "1.2.2.6");
  EXPECT_THAT(text, testing::HasSubstr(
                        "\nExec=\"/opt/My \\\\\"Apps\\\\\" \\\\$HOME \\\\`x\\\\` 100%% \\\\\\\\Q/Quillar_x64.exe\"\n"));
  EXPECT_THAT(text, testing::HasSubstr("\nName=Quillar\n"));
  EXPECT_TRUE(IsDesktopEntryFor(text, folder));
  // A folder that is only a prefix of the entry's folder does not match.
  EXPECT_FALSE(IsDesktopEntryFor(text, "/opt/My"));
  EXPECT_FALSE(IsDesktopEntryFor(DesktopEntryText("/opt/Other", "1"), folder));
}

class InstallFolderLinks : public testing::Test {
 protected:
  // A link named like an installed file points at a file in a second temporary folder, which must
  // stay untouched.
  void SetUp() override {
    victim_ = outside_.path() + "/victim";
    WriteFileText(victim_, "not ours");
    int error = 0;
    folder_ = InstallFolder::Open(inside_.path() + "/install", true, &error);
    ASSERT_NE(folder_, nullptr) << error;
    ASSERT_EQ(symlink(victim_.c_str(), (folder_->path() + "/quillar.png").c_str()), 0);
  }
  TempDir inside_;
  TempDir outside_;
  std::string victim_;
  std::unique_ptr<InstallFolder> folder_;
};

TEST_F(InstallFolderLinks, ReplacingWritingAndRemovingNeverReachThroughALink) {
  int error = 0;
  // A new file of a linked name is refused, not written through the link.
  EXPECT_FALSE(folder_->WriteNewFile("", "quillar.png", "new", 0644, &error));
  EXPECT_EQ(ReadFileText(victim_), "not ours");
  EXPECT_FALSE(folder_->ReadFile("quillar.png").has_value());
  EXPECT_FALSE(folder_->IsRegularFile("quillar.png"));

  // Replacing puts a file in place of the link.
  ASSERT_TRUE(folder_->ReplaceFile("quillar.png", "new", 0644, &error)) << error;
  EXPECT_EQ(ReadFileText(victim_), "not ours");
  EXPECT_EQ(folder_->ReadFile("quillar.png").value_or(""), "new");

  // Removing a link removes the link.
  ASSERT_EQ(symlink(victim_.c_str(), (folder_->path() + "/uninstall.exe").c_str()), 0);
  EXPECT_TRUE(folder_->RemoveFile("uninstall.exe"));
  EXPECT_EQ(ReadFileText(victim_), "not ours");
  // A name with "/" is refused by the name check and never reaches unlinkat.
  EXPECT_FALSE(folder_->RemoveFile("../victim", &error));

  // A folder tree with a link to a folder outside: the link goes, the outside stays.
  ASSERT_EQ(mkdir((folder_->path() + "/data").c_str(), 0755), 0);
  ASSERT_EQ(symlink(outside_.path().c_str(), (folder_->path() + "/data/outside").c_str()), 0);
  // The link inside the tree is unlinked, not followed, so the outside folder and its victim stay.
  EXPECT_TRUE(RemoveFolderTree(folder_->path() + "/data"));
  EXPECT_EQ(ReadFileText(victim_), "not ours");
  EXPECT_EQ(access((folder_->path() + "/data").c_str(), F_OK), -1);
}

// created_folders lists every folder Open made, outermost first, including the install folder
// itself.
TEST(InstallFolder, CreatedFoldersAreListedAndRemovedWhenEmpty) {
  TempDir root;
  int error = 0;
  auto folder = InstallFolder::Open(root.path() + "/a/b/c", true, &error);
  ASSERT_NE(folder, nullptr) << error;
  EXPECT_THAT(folder->created_folders(),
              testing::ElementsAre(root.path() + "/a", root.path() + "/a/b", root.path() + "/a/b/c"));
  ASSERT_TRUE(folder->WriteNewFile("", "file", "x", 0644, &error));
  // rmdir fails while "file" is still there, so nothing is removed.
  EXPECT_FALSE(folder->RemoveIfEmpty());
  ASSERT_TRUE(folder->RemoveFile("file"));
  EXPECT_TRUE(folder->RemoveIfEmpty());
  // Once the folder is empty, RemoveIfEmpty also removes /a/b and /a.
  EXPECT_EQ(access((root.path() + "/a").c_str(), F_OK), -1);

  // A file in the way of a folder to create.
  WriteFileText(root.path() + "/blocker", "x");
  // lstat gives ENOTDIR below the file, which stops the climb, and the later open reports the same
  // error.
  EXPECT_EQ(InstallFolder::Open(root.path() + "/blocker/Quillar", true, &error), nullptr);
  EXPECT_EQ(error, ENOTDIR);
}

}  // namespace
}  // namespace sample_product
