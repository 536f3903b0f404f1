#include "core/ini_file.h"

#include <strings.h>

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <fstream>
#include <sstream>

#include "platform/filesystem.h"

namespace core {
namespace {
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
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
  IniFile ini;
  for (const auto& [section, keys] : tree) {
    for (const auto& [key, value] : keys) {
      ini.entries_.push_back({section, key, value.data()});
    }
  }
  return ini;
}

std::optional<IniFile> IniFile::Load(const std::wstring& path, std::string* error) {
  std::ifstream in(platform::NativePath(path), std::ios::binary);
  if (!in) {
    if (error) *error = "cannot be read";
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    if (error) *error = "read error";
    return std::nullopt;
  }
  return Parse(text.str(), error);
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
  for (const auto& e : entries_) {
    if (SameName(e.section, section) && SameName(e.key, key)) return e.value;
  }
  return std::nullopt;
}

int IniFile::GetInt(std::string_view section, std::string_view key, int default_value) const {
  auto value = Get(section, key);
  if (!value) return default_value;
  std::size_t i = 0;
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
