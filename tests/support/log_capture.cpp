/*
 * Collects log lines by installing a plain function as the core log's listener, because that
 * listener takes no object. Captured lines go into one process-wide vector guarded by a mutex,
 * since any thread may log. The constructor clears old lines before installing the listener, and
 * the destructor removes it again.
 */
#include "tests/support/log_capture.h"

#include <mutex>

#include "core/log.h"

namespace testing_support {
namespace {

// The listener is a plain function, called on whichever thread logs.
std::mutex g_lock;
std::vector<std::string> g_lines;

// Copies the text under the lock and returns 0 for every line; Lines returns a copy, so callers
// never hold the lock.
int CaptureLine(const char* text) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_lines.emplace_back(text);
  return 0;
}

}  // namespace

LogCapture::LogCapture() {
  Clear();
  core::ILog::Instance().SetListener(CaptureLine);
}

LogCapture::~LogCapture() { core::ILog::Instance().SetListener(nullptr); }

std::vector<std::string> LogCapture::Lines() const {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_lines;
}

bool LogCapture::Contains(const std::string& text) const { return CountContaining(text) > 0; }

std::size_t LogCapture::CountContaining(const std::string& text) const {
  std::lock_guard<std::mutex> guard(g_lock);
  std::size_t count = 0;
  for (const auto& line : g_lines) count += line.find(text) != std::string::npos ? 1 : 0;
  return count;
}

void LogCapture::Clear() {
  std::lock_guard<std::mutex> guard(g_lock);
  g_lines.clear();
}

}  // namespace testing_support
