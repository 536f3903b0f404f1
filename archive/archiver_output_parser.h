// Reads the 7z program's console output as it arrives: the percentages it prints with -bsp1
// (overwritten in place with backspaces) and the messages that say why a run failed.
//
// One parser per run, fed on the thread that reads the program's output.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace archive {

class ArchiverOutputParser {
 public:
  // Called with each new percentage above zero, in the order the program printed them.
  using ProgressHook = std::function<void(std::uint32_t percent)>;

  explicit ArchiverOutputParser(ProgressHook progress = {}) : progress_(std::move(progress)) {}

  // Takes the next piece of output; pieces may split lines anywhere.
  void Feed(std::string_view chunk);
  // Takes the last, unterminated line once the output has ended.
  void Finish();

  bool asked_for_password() const { return asked_for_password_; }
  bool data_error() const { return data_error_; }
  // Error and warning lines, at most kMaxErrorLines, for the install log.
  const std::vector<std::string>& error_lines() const { return error_lines_; }

  // The error of a run that ended with exit_code: 0 for a clean run, else 260 (a password was
  // asked for and none given), 261 (damaged data or a wrong password) or 262 (other errors).
  std::int32_t ErrorCode(int exit_code, bool password_given) const;

  static constexpr std::size_t kMaxErrorLines = 8;

 private:
  void Segment(std::string_view text);

  ProgressHook progress_;
  std::string pending_;
  std::uint32_t last_percent_ = 0;
  bool asked_for_password_ = false;
  bool data_error_ = false;
  std::vector<std::string> error_lines_;
};

}  // namespace archive
