/*
 * Cuts the 7z program's console output into segments and sorts each one. Feed keeps unfinished
 * text in pending_ across chunks and hands each piece ending in a line feed, carriage return or
 * backspace to Segment; Finish hands over whatever is left once the output ends. Segment trims the
 * piece, then treats it as a progress percentage, a password prompt or an error line, updating
 * last_percent_, asked_for_password_, data_error_ and error_lines_. ErrorCode reads that state
 * after the run, so it belongs after Finish.
 */
#include "archive/archiver_output_parser.h"

#include <cctype>

namespace archive {
namespace {

bool Contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// "12%" or "12% 3 - name": the progress display of -bsp1. Anything else is not a percentage.
bool ReadPercent(std::string_view text, std::uint32_t* percent) {
  std::size_t digits = 0;
  std::uint32_t value = 0;
  // At most four digits are read, so a fifth never slips past the "digits > 3" test: "250% 1"
  // gives value 250 and is refused, "5%x" fails because '%' is followed by 'x', and "7z 100%.txt"
  // stops at 'z'.
  while (digits < text.size() && digits < 4 && std::isdigit(static_cast<unsigned char>(text[digits]))) {
    value = value * 10 + static_cast<std::uint32_t>(text[digits] - '0');
    ++digits;
  }
  if (digits == 0 || digits > 3 || digits >= text.size() || text[digits] != '%' || value > 100) return false;
  if (digits + 1 < text.size() && text[digits + 1] != ' ') return false;
  *percent = value;
  return true;
}

}  // namespace

void ArchiverOutputParser::Feed(std::string_view chunk) {
  for (char c : chunk) {
    // Progress is redrawn in place with backspaces or carriage returns; every one of them ends
    // what was written before just like a line feed.
    if (c == '\n' || c == '\r' || c == '\b') {
      Segment(pending_);
      pending_.clear();
    } else {
      pending_.push_back(c);
    }
  }
  // The password prompt waits for input without ending its line.
  if (Contains(pending_, "Enter password")) asked_for_password_ = true;
}

void ArchiverOutputParser::Finish() {
  Segment(pending_);
  pending_.clear();
}

void ArchiverOutputParser::Segment(std::string_view raw) {
  const std::string_view text = Trim(raw);
  if (text.empty()) return;
  std::uint32_t percent = 0;
  if (ReadPercent(text, &percent)) {
    // A zero or a repeat raises no call: frames "0%", "12%", "12%", "37%" report 12 and 37 once
    // each, while 0 still resets last_percent_.
    if (percent != 0 && percent != last_percent_ && progress_) progress_(percent);
    last_percent_ = percent;
    return;
  }
  if (Contains(text, "Enter password")) asked_for_password_ = true;
  const bool data = Contains(text, "Data Error") || Contains(text, "CRC Failed") || Contains(text, "Wrong password");
  // Lines counted as data errors are error lines too, so they reach the log as well.
  const bool error = data || text.starts_with("ERROR") || text.starts_with("WARNING") || Contains(text, "Open ERROR") ||
                     Contains(text, "Can't open as archive") || Contains(text, "Cannot open") ||
                     Contains(text, "Unexpected end") || Contains(text, "Is not archive") ||
                     Contains(text, "Headers Error") || Contains(text, "with Errors") || Contains(text, "No more files");
  data_error_ = data_error_ || data;
  // Once kMaxErrorLines lines are kept, later ones are dropped, so the log holds the first
  // failures rather than the last.
  if (error && error_lines_.size() < kMaxErrorLines) error_lines_.emplace_back(text);
}

std::int32_t ArchiverOutputParser::ErrorCode(int exit_code, bool password_given) const {
  if (exit_code == 0 && !data_error_) return 0;
  // The password test comes before the data test: a prompt answered by nobody gives 260 even when
  // "Wrong password" also set data_error_.
  if (asked_for_password_ && !password_given) return 260;
  if (data_error_) return 261;
  return 262;
}

}  // namespace archive
