// The install log: one plain-text file under Documents that every subsystem writes short lines
// to, the main diagnostic of a run.
//
// One process-wide object (ILog::Instance). Any thread may call LogPrintf: each message is
// formatted into a 13 000-byte buffer (longer output is cut at 12 999 characters), prefixed
// with the local time and appended to the file, which is opened and closed for every message so
// the file is complete even if the process is killed. A listener, when set, receives every
// message (without the prefix) on the writing thread, after the file lock is released.
// Logging never fails towards its caller.
//
// The file is written in text mode; on this platform "\n" reaches the disk as "\n".
#pragma once

#include <atomic>
#include <mutex>
#include <string>

namespace core {

class ILog {
 public:
  using Listener = int (*)(const char* text);

  static constexpr std::size_t kBufferSize = 13000;

  static ILog& Instance();

  virtual ~ILog() = default;

  // Remembers the file and appends the run header. Returns 1 whether or not it could write.
  int Init(const std::wstring& path);

  // Appends one line: prefix, text, and "\n" unless text is empty or already ends in one.
  void Write(const char* text);

  // A null listener removes the current one.
  void SetListener(Listener listener);

  std::wstring Path() const;

 private:
  ILog() = default;
  ILog(const ILog&) = delete;
  ILog& operator=(const ILog&) = delete;

  mutable std::mutex lock_;  // one message's open-append-close at a time
  std::wstring path_;
  std::atomic<Listener> listener_{nullptr};
};

// Formats like printf and writes the result as one log line.
void LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Wide to narrow with the OEM code page: every wide path or name that is logged goes through it.
std::string NarrowOem(const std::wstring& text);

// Narrow to wide with the ANSI code page.
std::wstring WidenAnsi(const std::string& text);

// The user's Documents folder with first_part appended; with create set, that folder and its
// missing parents are created (not for a path over 260 characters); then second_part appended
// when not empty. Empty when the Documents folder cannot be known.
std::wstring DocumentsPath(const std::wstring& first_part, bool create, const std::wstring& second_part = L"");

}  // namespace core
