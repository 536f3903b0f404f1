/*
 * Implements the install log as one leaked singleton. Each write reopens the file under a mutex,
 * appends a time-prefixed line, closes the file, and then calls the listener outside the lock.
 * Init stores the path and routes platform diagnostics into LogPrintf. While the path is empty,
 * writes reach only the listener.
 */
#include "core/log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "platform/codepage.h"
#include "platform/diagnostics.h"
#include "platform/filesystem.h"
#include "platform/known_folders.h"
#include "platform/private_file.h"

namespace core {
namespace {

// Opens the log for appending in text mode, creating its folder first when it is missing.
std::FILE* OpenForAppend(const std::wstring& path) {
  // An empty path, as before Init or after Init(L""), means there is no file at all.
  if (path.empty()) return nullptr;
  const std::string native = platform::NativePath(path);
  // Never through a link (a root run would otherwise create a root-owned file wherever a
  // planted link points), never inherited by a program we start, and private to its owner.
  std::FILE* file = platform::OpenPrivateFileForAppend(native);
  // Only a missing folder is worth creating. Any other failure gives up at once, and the retry
  // happens only once.
  if (file == nullptr && errno == ENOENT) {
    const auto slash = path.find_last_of(platform::kPathSeparator);
    if (slash != std::wstring::npos && slash > 0) {
      platform::CreateDirectories(path.substr(0, slash));
      file = platform::OpenPrivateFileForAppend(native);
    }
  }
  return file;
}

void LogPlatformDiagnostic(const char* line) { LogPrintf("%s\n", line); }

}  // namespace

ILog& ILog::Instance() {
  // Never destroyed: worker threads may still log while the process exits.
  static ILog* log = new ILog();
  return *log;
}

int ILog::Init(const std::wstring& path) {
  // Set on every call and outside the lock, so platform diagnostics become log lines from the
  // first Init on.
  platform::SetDiagnosticSink(LogPlatformDiagnostic);
  std::lock_guard<std::mutex> guard(lock_);
  path_ = path;
  if (std::FILE* file = OpenForAppend(path_)) {
    static constexpr char kHeader[] = "\n\n----------------------------------------\n";
    // The init line carries the fixed text "00:00:00", not the clock time. Like the header, it
    // never goes to the listener.
    static constexpr char kInitLine[] = "00:00:00 : Init Log OK.\n";
    static_assert(sizeof(kHeader) - 1 == 43 && sizeof(kInitLine) - 1 == 24);
    std::fwrite(kHeader, 1, sizeof(kHeader) - 1, file);
    std::fwrite(kInitLine, 1, sizeof(kInitLine) - 1, file);
    std::fclose(file);
  }
  return 1;
}

void ILog::Write(const char* text) {
  if (text == nullptr) text = "";
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (std::FILE* file = OpenForAppend(path_)) {
      const std::time_t now = std::time(nullptr);
      std::tm local{};
      localtime_r(&now, &local);
      std::fprintf(file, "%04d-%02d-%02d %02d:%02d:%02d : ", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                   local.tm_hour, local.tm_min, local.tm_sec);
      const std::size_t len = std::char_traits<char>::length(text);
      std::fwrite(text, 1, len, file);
      // An empty text gets no newline, so the next message's prefix lands on the same line.
      if (len > 0 && text[len - 1] != '\n') std::fputc('\n', file);
      std::fclose(file);
    }
  }
  // Called after the lock is released and whether or not the file opened, so a listener may call
  // back into the log, for example Path.
  if (Listener listener = listener_.load()) listener(text);
}

void ILog::SetListener(Listener listener) { listener_.store(listener); }

std::wstring ILog::Path() const {
  std::lock_guard<std::mutex> guard(lock_);
  return path_;
}

void LogPrintf(const char* format, ...) {
  char buffer[ILog::kBufferSize] = {};
  va_list args;
  va_start(args, format);
  // vsnprintf keeps room for the NUL, so the 13 000-byte buffer holds at most 12 999 characters,
  // and a 20 000-character argument is cut there.
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  ILog::Instance().Write(buffer);
}

std::string NarrowOem(const std::wstring& text) { return platform::WideToNarrow(text, platform::CodePage::kOem); }

std::wstring WidenAnsi(const std::string& text) { return platform::NarrowToWide(text, platform::CodePage::kAnsi); }

std::wstring DocumentsPath(const std::wstring& first_part, bool create, const std::wstring& second_part) {
  auto documents = platform::GetKnownFolder(platform::KnownFolder::kDocuments);
  if (!documents) return L"";
  std::wstring path = platform::PathAppend(*documents, first_part);
  // Only first_part is created as folders. second_part, such as a file name, is appended
  // afterwards and is not created.
  if (create) platform::CreateDirectories(path);
  if (!second_part.empty()) path = platform::PathAppend(path, second_part);
  return path;
}

}  // namespace core
