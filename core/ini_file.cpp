#include "core/ini_file.h"

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/filesystem.h"
#include "platform/utf8.h"

namespace core {
namespace {

// Compared byte by byte: a name may be empty (no data at all) or hold a NUL byte, where the C
// library's comparison would read a null pointer or stop early.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view Trim(std::string_view text) {
  constexpr std::string_view kBlank = " \t\r";
  const auto first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

// A UTF-16 text (after its byte-order mark) as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool big_endian) {
  std::string out;
  out.reserve(bytes.size() / 2);
  auto unit = [&](std::size_t i) -> char32_t {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    return big_endian ? (b0 << 8 | b1) : (b1 << 8 | b0);
  };
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t cp = unit(i);
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    platform::AppendUtf8(out, cp);
  }
  return out;
}

// The text with its byte-order mark resolved: UTF-8 without the mark.
std::string DecodeProfileText(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) return std::string(text.substr(3));
  if (text.starts_with("\xFF\xFE")) return Utf16ToUtf8(text.substr(2), false);
  if (text.starts_with("\xFE\xFF")) return Utf16ToUtf8(text.substr(2), true);
  return std::string(text);
}

std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

std::optional<std::string> ReadWholeFile(const std::wstring& path, std::string* error) {
  const std::string native = platform::NativePath(path);
  std::error_code ec;
  // A folder opens as a stream here; only its first read fails, and then like an empty file.
  if (!std::filesystem::is_regular_file(native, ec)) {
    if (error) *error = "is not a readable file";
    return std::nullopt;
  }
  std::ifstream in(native, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot be read";
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();  // an empty file copies nothing, which is no error
  if (in.bad()) {
    if (error) *error = "read error";
    return std::nullopt;
  }
  return text.str();
}

}  // namespace

std::optional<IniFile> IniFile::Parse(std::string_view text, std::string* error) {
  boost::property_tree::ptree tree;
  try {
    std::istringstream in{std::string(text)};
    boost::property_tree::ini_parser::read_ini(in, tree);
  } catch (const boost::property_tree::ini_parser_error& e) {
    if (error) *error = e.message() + " at line " + std::to_string(e.line());
    return std::nullopt;
  }
  // The property tree compares names exactly; lookups here ignore case, so names that differ
  // only in case are repeats the tree let through.
  IniFile ini;
  for (auto section = tree.begin(); section != tree.end(); ++section) {
    for (auto earlier = tree.begin(); earlier != section; ++earlier) {
      if (SameName(earlier->first, section->first)) {
        if (error) *error = "section [" + section->first + "] repeats [" + earlier->first + "]";
        return std::nullopt;
      }
    }
    for (const auto& [key, value] : section->second) {
      if (ini.Get(section->first, key)) {
        if (error) *error = "key \"" + key + "\" repeated in section [" + section->first + "]";
        return std::nullopt;
      }
      ini.entries_.push_back({section->first, key, value.data()});
    }
  }
  return ini;
}

std::optional<IniFile> IniFile::Load(const std::wstring& path, std::string* error) {
  auto text = ReadWholeFile(path, error);
  if (!text) return std::nullopt;
  return Parse(*text, error);
}

IniFile IniFile::ParseProfile(std::string_view raw, std::vector<SkippedLine>* skipped) {
  const std::string text = DecodeProfileText(raw);
  IniFile ini;
  std::optional<std::string> section;  // none before the first header
  int number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = Trim(std::string_view(text).substr(start, end - start));
    start = end + 1;
    ++number;
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      const auto close = line.rfind(']');
      if (close != std::string_view::npos) {
        section = std::string(line.substr(1, close - 1));
        continue;
      }
      // A header without its "]" is no header: read on as an ordinary line.
    }
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
      if (skipped) skipped->push_back({number, SkippedLine::Reason::kNoEqualsSign});
      continue;
    }
    if (!section) continue;  // keys outside every section are never asked for
    const std::string_view key = Trim(line.substr(0, equals));
    if (ini.Get(*section, key)) {
      if (skipped) skipped->push_back({number, SkippedLine::Reason::kRepeatedKey});
      continue;
    }
    ini.entries_.push_back({*section, std::string(key), std::string(Unquote(Trim(line.substr(equals + 1))))});
  }
  return ini;
}

std::optional<IniFile> IniFile::LoadProfile(const std::wstring& path, std::string* error,
                                            std::vector<SkippedLine>* skipped) {
  auto text = ReadWholeFile(path, error);
  if (!text) return std::nullopt;
  return ParseProfile(*text, skipped);
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
  for (const auto& e : entries_) {
    if (SameName(e.section, section) && SameName(e.key, key)) return e.value;
  }
  return std::nullopt;
}

int IniFile::GetInt(std::string_view section, std::string_view key, int default_value) const {
  auto value = Get(section, key);
  if (!value || value->empty()) return default_value;
  std::size_t i = 0;
  while (i < value->size() && ((*value)[i] == ' ' || (*value)[i] == '\t')) ++i;  // as inside quotes
  bool negative = false;
  if (i < value->size() && ((*value)[i] == '-' || (*value)[i] == '+')) negative = (*value)[i++] == '-';
  long long result = 0;
  for (; i < value->size() && (*value)[i] >= '0' && (*value)[i] <= '9'; ++i) {
    result = result * 10 + ((*value)[i] - '0');
    if (result > 0x7FFFFFFF) return 0x7FFFFFFF;
  }
  return negative ? 0 : static_cast<int>(result);
}

}  // namespace core
