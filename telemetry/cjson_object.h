// CJsonObject: a JSON value (normally an object or an array) over cJSON, the way every
// document of the statistics, the profile service and the token upload is built and read.
//
// Members keep their insertion order and are appended as they come: adding a name that is
// already present keeps the old member and puts the new one after it, as the server contract
// expects. 64-bit and unsigned integers are written with their exact decimal digits. Text is
// produced unformatted unless asked otherwise. A CJsonObject owns its cJSON tree; copies are
// deep. One thread per object; different objects may be used on different threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct cJSON;

namespace telemetry {

class CJsonObject {
 public:
  // An empty object: {}.
  CJsonObject();
  // The parsed text; IsValid() is false when the text is not JSON.
  explicit CJsonObject(std::string_view text);
  static CJsonObject NewArray();

  CJsonObject(const CJsonObject& other);
  CJsonObject& operator=(const CJsonObject& other);
  CJsonObject(CJsonObject&& other) noexcept;
  CJsonObject& operator=(CJsonObject&& other) noexcept;
  ~CJsonObject();

  // Replaces the content with the parsed text; false (and no value) when it is not JSON.
  bool Parse(std::string_view text);
  // The parser's complaint about the last failed Parse, or the last failed Replace.
  const std::string& LastError() const { return last_error_; }

  bool IsValid() const { return root_ != nullptr; }
  bool IsObject() const;
  bool IsArray() const;

  // Appending members of an object; false when this is not an object.
  bool AddString(std::string_view key, std::string_view value);
  bool AddInt(std::string_view key, std::int32_t value);
  bool AddInt64(std::string_view key, std::int64_t value);
  bool AddUint(std::string_view key, std::uint32_t value);
  bool AddBool(std::string_view key, bool value);
  bool AddObject(std::string_view key, const CJsonObject& value);  // a copy of value

  // Appends every member of other (an object) in its order.
  bool AddMembersOf(const CJsonObject& other);

  // Appending items of an array; false when this is not an array.
  bool AppendItem(const CJsonObject& value);
  bool AppendString(std::string_view value);

  // Replaces the first member of that name; false when there is none.
  bool Replace(std::string_view key, const CJsonObject& value);
  bool ReplaceString(std::string_view key, std::string_view value);

  // At every depth, replaces the value of each member whose name the predicate accepts by the
  // text replacement.
  void ReplaceMembersWhere(const std::function<bool(std::string_view name)>& predicate, std::string_view replacement);

  // Reading members of an object (the first member of the name). False when the member is
  // missing or of another type.
  bool Has(std::string_view key) const;
  bool GetString(std::string_view key, std::string& out) const;
  bool GetInt(std::string_view key, std::int64_t& out) const;    // integral numbers only
  bool GetBool(std::string_view key, bool& out) const;           // the JSON literals only
  bool GetObject(std::string_view key, CJsonObject& out) const;  // an object member
  bool GetArray(std::string_view key, CJsonObject& out) const;   // an array member
  std::vector<std::string> Keys() const;

  // Reading items of an array.
  std::size_t ArraySize() const;
  bool GetItem(std::size_t index, CJsonObject& out) const;
  bool GetItemString(std::size_t index, std::string& out) const;

  std::string ToString() const;           // unformatted; empty without a value
  std::string ToFormattedString() const;  // indented

 private:
  explicit CJsonObject(cJSON* root) : root_(root) {}
  bool AddItem(std::string_view key, cJSON* item);
  const cJSON* Member(std::string_view key) const;

  cJSON* root_ = nullptr;
  std::string last_error_;
};

}  // namespace telemetry
