// Every install log line written while a LogCapture exists. It is the log's listener, of which
// there is one: one capture at a time.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace testing_support {

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> Lines() const;
  bool Contains(const std::string& text) const;
  std::size_t CountContaining(const std::string& text) const;
  // Forgets the lines captured so far.
  void Clear();
};

}  // namespace testing_support
