// Shortcuts as desktop entries, their folders, and the menu refresh.
#include "installer/online/setup/shortcuts.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "core/log.h"
#include "installer/online/setup/folder_removal.h"
#include "platform/child_process.h"
#include "platform/command_line.h"
#include "platform/filesystem.h"
#include "platform/known_folders.h"
#include "platform/system_programs.h"
#include "telemetry/machine_identity.h"
#include "util/reg_key.h"

namespace setup {
namespace {

namespace fs = std::filesystem;

// RefreshIcons bumps this value under the user's window metrics key by one and writes it back as a
// change signal.
constexpr char kMetricsKey[] = "Control Panel\\Desktop\\WindowMetrics";
constexpr char kIconSizeValue[] = "Shell Icon Size";
constexpr int kDefaultIconSize = 32;
constexpr auto kRefreshPause = std::chrono::milliseconds(200);

// The applications folders whose menus changed since the last RefreshIcons.
std::mutex g_touched_mutex;
// Guarded by g_touched_mutex; Touch fills it and RereadMenus empties it, so each folder is rebuilt
// once per refresh however many entries changed in it.
std::set<std::wstring> g_touched;

// Only the two applications folders are recorded; desktop and given-folder entries change no menu,
// so they never make update-desktop-database run.
void Touch(int location, const std::wstring& folder) {
  if (location != kShortcutPrograms && location != kShortcutCommonPrograms) return;
  std::lock_guard<std::mutex> lock(g_touched_mutex);
  g_touched.insert(folder);
}

bool EndsWith(const std::wstring& text, const std::wstring& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A wide file name with the system's ".lnk" read as ".desktop".
std::wstring EntryFileName(const std::wstring& name) {
  if (EndsWith(name, L".lnk")) return name.substr(0, name.size() - 4) + L".desktop";
  return name;
}

bool IsWebAddress(const std::string& target) {
  return target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0;
}

// A string value of a desktop entry: backslash and the control characters as escapes, so no
// value can end its line and add keys of its own.
std::string EscapeValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        // Other bytes below 0x20 are dropped; the unsigned cast keeps bytes of 0x80 and above, so
        // multibyte UTF-8 text passes through.
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
        break;
    }
  }
  return out;
}

std::string Narrow(const std::wstring& text) { return core::NarrowOem(text); }

std::wstring LocationFolderForDeletion(int location) {
  // Codes 4 and up become 4, so code 5 (creation only) means the desktop for deletions; lower
  // codes are looked up as they are.
  return ShortcutLocationFolder(location >= kShortcutDesktop ? kShortcutDesktop : location);
}

// Writes text as path in one step: a private file beside it, then a rename over it.
bool ReplaceFile(const fs::path& path, const std::string& text) {
  // A hidden name in the same folder keeps the rename on one file system, so the entry is replaced
  // in one step.
  const fs::path temporary =
      path.parent_path() / ("." + path.filename().string() + "." + telemetry::NewRunId().substr(0, 8) + ".tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
    out.close();
    // close() flushes, so a write error or full disk shows up here and the partial temporary is
    // removed.
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code error;
  // Mode 0755 is set explicitly, whatever the umask, and before the rename, so the entry never
  // appears without its execute bit.
  fs::permissions(temporary,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                      fs::perms::others_exec,
                  fs::perm_options::replace, error);
  if (!error) fs::rename(temporary, path, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return false;
  }
  return true;
}

int ReadIconSize() {
  util::CMyRegKey key;
  std::string text;
  if (key.Open(util::HKEY_CURRENT_USER, kMetricsKey) != platform::ERROR_SUCCESS ||
      key.ReadString(kIconSizeValue, text) != platform::ERROR_SUCCESS) {
    return kDefaultIconSize;
  }
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // strtol stops at the first non-digit, so "48px" reads 48 and "big" leaves end at the start; the
  // upper bound keeps size + 1 in RefreshIcons within int.
  if (end == text.c_str() || value <= 0 || value > 0x7FFFFFFEL) return kDefaultIconSize;
  return static_cast<int>(value);
}

void WriteIconSize(int value) {
  util::CMyRegKey key;
  if (key.Open(util::HKEY_CURRENT_USER, kMetricsKey, true) != platform::ERROR_SUCCESS) return;
  key.WriteString(kIconSizeValue, std::to_string(value));
}

// What the broadcast of the system does here: the menus of the touched folders are rebuilt.
void RereadMenus() {
  std::set<std::wstring> folders;
  {
    std::lock_guard<std::mutex> lock(g_touched_mutex);
    // Swapping under the lock empties the set, so folders touched while the tool runs wait for the
    // next refresh.
    folders.swap(g_touched);
  }
  const std::string program = platform::SystemProgram("update-desktop-database");
  // The set is already emptied here, so when the tool is absent those folders are dropped, not
  // retried.
  if (folders.empty() || !platform::FileExists(core::WidenAnsi(program))) return;
  for (const std::wstring& folder : folders) {
    if (!platform::DirectoryExists(folder)) continue;
    platform::ChildProcessOptions options;
    options.argv = {program, "--quiet", Narrow(folder)};
    std::string output;
    int error = 0;
    platform::RunAndCapture(options, &output, &error);
  }
}

}  // namespace

std::wstring ShortcutLocationFolder(int code, const std::wstring& given_folder) {
  std::optional<std::wstring> folder;
  switch (code) {
    case kShortcutQuickLaunch:
    case kShortcutPinnedTaskbar:
      return L"";  // no such folders on this platform
    case kShortcutPrograms:
      folder = platform::GetKnownFolder(platform::KnownFolder::kPrograms);
      break;
    case kShortcutCommonPrograms:
      folder = platform::GetKnownFolder(platform::KnownFolder::kCommonPrograms);
      break;
    case kShortcutGivenFolder:
      return given_folder;
    default:
      folder = platform::GetKnownFolder(platform::KnownFolder::kDesktop);
      break;
  }
  return folder.value_or(L"");
}

bool IsPlainEntryName(const std::wstring& name) {
  if (name.empty() || name == L"." || name == L"..") return false;
  for (wchar_t c : name) {
    // Only '/' and control characters are refused; spaces, parentheses and non-ASCII letters pass,
    // so "Quillar (x64)" is plain.
    if (c == L'/' || c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

std::string QuoteExecArgument(const std::string& argument) {
  // Any of these characters, or an empty argument, makes the argument go in double quotes.
  static const std::string kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string out;
  const bool quote = argument.empty() || argument.find_first_of(kReserved) != std::string::npos;
  if (quote) out += '"';
  for (char c : argument) {
    if (c == '%') {
      // '%' starts a field code in an Exec line, so it is doubled quoted or not: "100%" gives
      // 100%%.
      out += "%%";
      continue;
    }
    // Inside double quotes these four keep a meaning, so each gets a backslash: $HOME becomes
    // "\$HOME".
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
  }
  if (quote) out += '"';
  return out;
}

std::string DesktopEntryText(const std::wstring& target, const std::wstring& working_directory,
                             const std::wstring& name, const std::wstring& description, const std::wstring& icon,
                             const std::wstring& arguments) {
  const std::string narrow_target = Narrow(target);
  std::string text = "[Desktop Entry]\n";
  // A web address gives a Link entry, which has no Exec, no Path and no default Icon.
  if (IsWebAddress(narrow_target)) {
    text += "Type=Link\n";
    text += "Name=" + EscapeValue(Narrow(name)) + "\n";
    text += "URL=" + EscapeValue(narrow_target) + "\n";
    // A web address is no icon: a link shows one only when it was given.
    if (!icon.empty()) text += "Icon=" + EscapeValue(Narrow(icon)) + "\n";
  } else {
    text += "Type=Application\n";
    text += "Name=" + EscapeValue(Narrow(name)) + "\n";
    std::string exec = QuoteExecArgument(narrow_target);
    if (!arguments.empty()) {
      // Arguments are split by the platform's command-line rules and quoted one by one, so "two
      // words" stays one argument.
      for (const std::wstring& argument : platform::SplitCommandLineArguments(arguments)) {
        exec += " " + QuoteExecArgument(Narrow(argument));
      }
    }
    // The whole Exec line goes through EscapeValue as well, so each backslash added by the quoting
    // is doubled again.
    text += "Exec=" + EscapeValue(exec) + "\n";
    if (!working_directory.empty()) text += "Path=" + EscapeValue(Narrow(working_directory)) + "\n";
    text += "Icon=" + EscapeValue(Narrow(icon.empty() ? target : icon)) + "\n";
  }
  if (!description.empty()) text += "Comment=" + EscapeValue(Narrow(description)) + "\n";
  return text;
}

core::HRESULT CreateShortcutAt(const wchar_t* target, const wchar_t* working_directory, const wchar_t* name,
                               int location, const wchar_t* sub_folder, const wchar_t* description, const wchar_t* icon,
                               const wchar_t* arguments) {
  if (target == nullptr || name == nullptr) return core::E_POINTER;
  // For code 5 the working directory doubles as the folder the entry is written into.
  std::wstring folder = ShortcutLocationFolder(location, working_directory == nullptr ? L"" : working_directory);
  // The user's menu folder is made on first use by whatever puts an entry there.
  if (location == kShortcutPrograms && !folder.empty()) platform::CreateDirectories(folder);
  // Only the user's Programs folder is created; the common one and the desktop must already exist,
  // else E_FAIL.
  if (folder.empty() || !platform::DirectoryExists(folder)) return core::E_FAIL;
  // Kept before sub_folder is appended, because Touch records the applications folder whose
  // database is rebuilt, not the sub-folder.
  const std::wstring location_folder = folder;
  if (sub_folder != nullptr && *sub_folder != L'\0') {
    if (!IsPlainEntryName(sub_folder)) return core::E_FAIL;
    folder = platform::PathAppend(folder, sub_folder);
    platform::CreateDirectories(folder);
    // A sub-folder that is a symbolic link is refused, so the entry cannot land outside the
    // location's folder.
    if (!platform::DirectoryExists(folder) || platform::IsSymbolicLink(folder)) return core::E_FAIL;
  }
  const std::wstring file_name = std::wstring(name) + L".desktop";
  // A name such as ".." or "a/b" gives E_FAIL before the entry is written.
  if (!IsPlainEntryName(name) || !IsPlainEntryName(file_name)) return core::E_FAIL;
  const std::string text = DesktopEntryText(target, working_directory == nullptr ? L"" : working_directory, name,
                                            description == nullptr ? L"" : description, icon == nullptr ? L"" : icon,
                                            arguments == nullptr ? L"" : arguments);
  if (!ReplaceFile(fs::path(platform::PathAppend(folder, file_name)), text)) return core::E_FAIL;
  // Touched only after a successful write, so a failed shortcut causes no menu rebuild.
  Touch(location, location_folder);
  return core::S_OK;
}

bool DeleteShortcutFolder(int location, const std::wstring& folder_name) {
  const std::wstring folder = LocationFolderForDeletion(location);
  if (folder.empty() || !platform::DirectoryExists(folder)) return false;
  // An empty name would make the location's folder itself the one to go.
  if (!IsPlainEntryName(folder_name)) return false;
  RemoveFolderTree(platform::PathAppend(folder, folder_name));
  Touch(location, folder);
  // True means that the location and the name passed the checks; whether the tree went is not
  // examined.
  return true;
}

void DeleteShortcutFolders(const std::wstring& folder_name) {
  DeleteShortcutFolder(kShortcutPrograms, folder_name);
  DeleteShortcutFolder(kShortcutCommonPrograms, folder_name);
}

bool DeleteShortcutFile(int location, const std::wstring& file_name) {
  const std::wstring folder = LocationFolderForDeletion(location);
  if (folder.empty() || !platform::DirectoryExists(folder)) return false;
  const std::wstring name = EntryFileName(file_name);
  if (!IsPlainEntryName(name)) return false;
  platform::DeleteFile(platform::PathAppend(folder, name));
  Touch(location, folder);
  return true;
}

void RefreshIcons() {
  const int size = ReadIconSize();
  // Writing size + 1 and then size changes the value twice and leaves it as it was; a fallback of
  // 32 is written back as a real value.
  WriteIconSize(size + 1);
  RereadMenus();
  // The second RereadMenus catches folders touched during the pause and runs nothing when there
  // are none.
  std::this_thread::sleep_for(kRefreshPause);
  WriteIconSize(size);
  RereadMenus();
}

}  // namespace setup
