/*
 * Provides the single launch record and derives the acquisition option and source from the setup
 * program's file name. ReadAcquisitionData takes GetSetupFileName, lower-cases it and hands it to
 * ParseSetupFileName, which uses IsNumberToken to find the numeric piece that separates the two.
 */
#include "core/launch_options.h"

#include <sstream>
#include <vector>

#include "core/log.h"
#include "platform/filesystem.h"

namespace core {

// A function-local static: built on the first call, with its construction made thread-safe by the
// language, and read-only afterwards.
const LaunchOptions& LaunchOptions::Instance() {
  static const LaunchOptions options;
  return options;
}

std::string GetSetupFileName() {
  std::wstring path = platform::ModuleFileName();
  if (path.size() >= platform::kMaxPath) path.resize(platform::kMaxPath - 1);
  const auto slash = path.find_last_of(platform::kPathSeparator);
  // With no separator in the path, the whole path is taken as the name.
  std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  // The extension is everything from the last dot of the name, as _wsplitpath cuts it.
  if (const auto dot = name.find_last_of(L'.'); dot != std::wstring::npos) name.resize(dot);
  return NarrowOem(name);
}

bool IsNumberToken(const std::string& text) {
  std::istringstream in(text);
  double value = 0;
  // Operator >> skips leading blanks, so " 7" counts. The peek for end of input rejects any
  // leftover, so "12a" and "1 2" do not.
  return static_cast<bool>(in >> value) && in.peek() == std::char_traits<char>::eof();
}

void ParseSetupFileName(const std::string& name, std::string& option, std::string& source) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= name.size()) {
    const auto end = name.find('_', start);
    std::string piece = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!piece.empty()) pieces.push_back(std::move(piece));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // The first piece is the product name and is never used. With fewer than two pieces there is
  // nothing to read.
  if (pieces.size() < 2) return;

  std::string option_text;
  std::string source_text;
  bool numeric_seen = false;
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    if (IsNumberToken(pieces[i])) {
      numeric_seen = true;
      continue;
    }
    std::string& target = numeric_seen ? source_text : option_text;
    if (!target.empty()) target += '_';
    target += pieces[i];
  }
  // Nothing is written unless a numeric piece was found, so "product_abc" leaves both outputs as
  // they came in.
  if (numeric_seen) {
    option = option_text;
    source = source_text;
  }
}

void ReadAcquisitionData(std::string& option, std::string& source) {
  std::string name = GetSetupFileName();
  if (name.empty()) return;
  for (auto& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  ParseSetupFileName(name, option, source);
}

}  // namespace core
