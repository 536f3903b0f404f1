// Read-only access to an INI text, with the lookup rules of the Windows profile functions:
// section and key names ignore ASCII case, and the first entry of a key counts.
//
// Two readers, for two kinds of file:
// - Parse/Load are strict (the deployment settings: the maker's own file, where a mistake must
//   be loud): any malformed line, repeated key or repeated section rejects the whole text.
// - ParseProfile/LoadProfile read as GetPrivateProfileInt does (the developer's debug settings
//   file, written by hand in any editor): what cannot be read is skipped and the rest counts.
// Plain value objects; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

class IniFile {
 public:
  // A line the profile reader passed over, and why (for a log line that helps the file's author).
  struct SkippedLine {
    enum class Reason { kNoEqualsSign, kRepeatedKey };
    int number = 0;  // 1-based
    Reason reason = Reason::kNoEqualsSign;
    bool operator==(const SkippedLine&) const = default;
  };

  // Parses text; on malformed input returns nullopt and describes the fault in *error.
  static std::optional<IniFile> Parse(std::string_view text, std::string* error);

  // Reads a file; nullopt (with *error) when it cannot be read or parsed.
  static std::optional<IniFile> Load(const std::wstring& path, std::string* error);

  // Reads text as the Windows profile functions do. A UTF-8 byte-order mark is dropped and a
  // UTF-16 text (little- or big-endian, with its mark) is read as such; lines end in LF or
  // CRLF; names and values are trimmed of spaces and tabs. "[name]" (up to the line's last "]")
  // opens a section; a section named again adds its keys to the first one; lines before any
  // section belong to no section. A line with "=" is a key; the first entry of a key counts and
  // later ones are reported as repeated. Blank lines and lines beginning with ";" or "#" are
  // nothing; any other line (no "=", such as a "[root" without its "]") is reported as skipped
  // and leaves the current section as it was. A value enclosed in matching quotes loses them.
  static IniFile ParseProfile(std::string_view text, std::vector<SkippedLine>* skipped = nullptr);

  // Reads a file with ParseProfile; nullopt (with *error) only when it cannot be read.
  static std::optional<IniFile> LoadProfile(const std::wstring& path, std::string* error,
                                            std::vector<SkippedLine>* skipped = nullptr);

  // The value of the first entry of the key in the section (sections of the same name joined).
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;

  // GetPrivateProfileInt: the leading decimal digits of the value (after blanks and a sign), so
  // "1abc" is 1; default_value when the key is missing or its value empty, 0 for a negative value
  // or one without leading digits.
  int GetInt(std::string_view section, std::string_view key, int default_value) const;

  struct Entry {
    std::string section;
    std::string key;
    std::string value;
  };
  // Every entry in file order (the profile reader keeps only the first entry of a key).
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

}  // namespace core
