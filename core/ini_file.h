// Read-only access to an INI text (the deployment settings, the debug settings file), with the
// lookup rules of the Windows profile functions: section and key names ignore ASCII case.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

class IniFile {
 public:
  // Parses text; on malformed input returns nullopt and describes the fault in *error.
  static std::optional<IniFile> Parse(std::string_view text, std::string* error);

  // Reads a file; nullopt (with *error) when it cannot be read or parsed.
  static std::optional<IniFile> Load(const std::wstring& path, std::string* error);

  std::optional<std::string> Get(std::string_view section, std::string_view key) const;

  // GetPrivateProfileInt: the leading decimal digits of the value (after an optional sign);
  // default_value when the key is missing, 0 for a negative value or one without digits.
  int GetInt(std::string_view section, std::string_view key, int default_value) const;

  struct Entry {
    std::string section;
    std::string key;
    std::string value;
  };
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

}  // namespace core
