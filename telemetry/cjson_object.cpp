/*
 * Wraps a cJSON tree in an owning value type: each CJsonObject holds one root pointer that it
 * deletes, copies by deep duplication and moves by handing the pointer over. Writers build cJSON
 * nodes and pass them to AddItem or cJSON's array calls, which either link each node into the tree
 * or delete it on failure. Readers look a member up through Member and copy scalars out, or
 * duplicate subtrees into a fresh CJsonObject. Parse replaces the tree and records a message in
 * last_error_, which Replace also sets. A null root stands for no value, and every operation then
 * fails or yields empty output.
 */
#include "telemetry/cjson_object.h"

#include <cjson/cJSON.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

namespace telemetry {
namespace {

// cJSON records the position of a parse error in a process-wide variable; parses are
// serialised so one thread's error never lands in another's message.
std::mutex g_parse_lock;

// Copies the view into a NUL-terminated string, since cJSON's lookups and insertions take C
// strings and a string_view need not end in NUL.
std::string Key(std::string_view key) { return std::string(key); }

// Accepts only when from_chars consumes the whole text: "12" gives 12, but "12x", "1.5" or a value
// beyond the int64 range return false, and for "12x" out may already hold 12.
bool ParseInteger(std::string_view text, std::int64_t& out) {
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && ptr == text.data() + text.size();
}

// Takes a buffer from cJSON's printers, copies it and frees it with cJSON_free; a null buffer,
// which the printers return on failure, becomes the empty string.
std::string PrintOwned(char* printed) {
  if (printed == nullptr) return {};
  std::string text(printed);
  cJSON_free(printed);
  return text;
}

}  // namespace

// Starts valid as {}; NewArray starts from [] instead.
CJsonObject::CJsonObject() : root_(cJSON_CreateObject()) {}

CJsonObject::CJsonObject(std::string_view text) { Parse(text); }

CJsonObject CJsonObject::NewArray() { return CJsonObject(cJSON_CreateArray()); }

// Deep copy; a source without a value yields a copy without one, and last_error_ is not carried
// over.
CJsonObject::CJsonObject(const CJsonObject& other)
    : root_(other.root_ != nullptr ? cJSON_Duplicate(other.root_, 1) : nullptr) {}

// The duplicate is made before the old tree is deleted, so the old tree is only released once the
// copy exists; the error text is cleared rather than copied.
CJsonObject& CJsonObject::operator=(const CJsonObject& other) {
  if (this != &other) {
    cJSON* copy = other.root_ != nullptr ? cJSON_Duplicate(other.root_, 1) : nullptr;
    cJSON_Delete(root_);
    root_ = copy;
    last_error_.clear();
  }
  return *this;
}

// Leaves other with a null root, so IsValid on the moved-from object is false.
CJsonObject::CJsonObject(CJsonObject&& other) noexcept
    : root_(std::exchange(other.root_, nullptr)), last_error_(std::move(other.last_error_)) {}

CJsonObject& CJsonObject::operator=(CJsonObject&& other) noexcept {
  if (this != &other) {
    cJSON_Delete(root_);
    root_ = std::exchange(other.root_, nullptr);
    last_error_ = std::move(other.last_error_);
  }
  return *this;
}

CJsonObject::~CJsonObject() { cJSON_Delete(root_); }

// Discards the current tree and error first, so a failed parse leaves no value rather than the old
// one; require_null_terminated makes cJSON reject anything after the value and set end at the
// offending character.
bool CJsonObject::Parse(std::string_view text) {
  cJSON_Delete(root_);
  root_ = nullptr;
  last_error_.clear();
  // Parsed with its terminating NUL, so text after the value (other than white space) is an
  // error rather than silently ignored.
  const std::string copy(text);
  std::lock_guard<std::mutex> lock(g_parse_lock);
  const char* end = nullptr;
  root_ = cJSON_ParseWithLengthOpts(copy.c_str(), copy.size() + 1, &end, 1);
  if (root_ == nullptr) {
    // The offset counts characters from the start of the text and falls back to 0 when cJSON gives
    // no position inside the copy.
    const std::size_t at = end != nullptr && end >= copy.c_str() ? static_cast<std::size_t>(end - copy.c_str()) : 0;
    last_error_ = text.empty() ? "empty text" : "not JSON at offset " + std::to_string(at);
    return false;
  }
  return true;
}

bool CJsonObject::IsObject() const { return cJSON_IsObject(root_); }
bool CJsonObject::IsArray() const { return cJSON_IsArray(root_); }

// Takes ownership of item in every case: it is either linked into the tree or deleted, so the
// public Add methods never leak a node when this is not an object. A null item means cJSON could
// not create the node.
bool CJsonObject::AddItem(std::string_view key, cJSON* item) {
  if (item == nullptr) return false;
  if (!cJSON_IsObject(root_)) {
    cJSON_Delete(item);
    return false;
  }
  // cJSON_AddItemToObject appends without looking for an existing member of the name.
  if (!cJSON_AddItemToObject(root_, Key(key).c_str(), item)) {
    cJSON_Delete(item);
    return false;
  }
  return true;
}

bool CJsonObject::AddString(std::string_view key, std::string_view value) {
  return AddItem(key, cJSON_CreateString(std::string(value).c_str()));
}

bool CJsonObject::AddInt(std::string_view key, std::int32_t value) {
  return AddItem(key, cJSON_CreateNumber(static_cast<double>(value)));
}

// Stored as a raw node whose text is printed verbatim, so 9007199254740993 keeps every digit
// instead of passing through a double; GetInt reads such nodes back with ParseInteger.
bool CJsonObject::AddInt64(std::string_view key, std::int64_t value) {
  return AddItem(key, cJSON_CreateRaw(std::to_string(value).c_str()));
}

bool CJsonObject::AddUint(std::string_view key, std::uint32_t value) {
  return AddItem(key, cJSON_CreateRaw(std::to_string(value).c_str()));
}

bool CJsonObject::AddBool(std::string_view key, bool value) { return AddItem(key, cJSON_CreateBool(value)); }

// Adds a deep copy, so later changes to value do not reach this document.
bool CJsonObject::AddObject(std::string_view key, const CJsonObject& value) {
  if (value.root_ == nullptr) return false;
  return AddItem(key, cJSON_Duplicate(value.root_, 1));
}

// Copies each member with its name, repeated names included; stops at the first failure and keeps
// the members added so far.
bool CJsonObject::AddMembersOf(const CJsonObject& other) {
  if (!cJSON_IsObject(root_) || !cJSON_IsObject(other.root_)) return false;
  for (const cJSON* m = other.root_->child; m != nullptr; m = m->next) {
    if (!AddItem(m->string != nullptr ? m->string : "", cJSON_Duplicate(m, 1))) return false;
  }
  return true;
}

bool CJsonObject::AppendItem(const CJsonObject& value) {
  if (!cJSON_IsArray(root_) || value.root_ == nullptr) return false;
  cJSON* copy = cJSON_Duplicate(value.root_, 1);
  if (copy == nullptr) return false;
  if (!cJSON_AddItemToArray(root_, copy)) {
    cJSON_Delete(copy);
    return false;
  }
  return true;
}

bool CJsonObject::AppendString(std::string_view value) {
  if (!cJSON_IsArray(root_)) return false;
  cJSON* item = cJSON_CreateString(std::string(value).c_str());
  if (item == nullptr) return false;
  if (!cJSON_AddItemToArray(root_, item)) {
    cJSON_Delete(item);
    return false;
  }
  return true;
}

// Only the first member named key, compared case-sensitively, is replaced; when none matches the
// copy is deleted and the error names the key.
bool CJsonObject::Replace(std::string_view key, const CJsonObject& value) {
  last_error_.clear();
  if (!cJSON_IsObject(root_) || value.root_ == nullptr) {
    last_error_ = "not an object";
    return false;
  }
  cJSON* copy = cJSON_Duplicate(value.root_, 1);
  if (copy == nullptr || !cJSON_ReplaceItemInObjectCaseSensitive(root_, Key(key).c_str(), copy)) {
    cJSON_Delete(copy);
    last_error_ = "no member \"" + Key(key) + "\"";
    return false;
  }
  return true;
}

// The string node is owned by the temporary, which deletes it after Replace has duplicated it.
bool CJsonObject::ReplaceString(std::string_view key, std::string_view value) {
  CJsonObject text(cJSON_CreateString(std::string(value).c_str()));
  const bool ok = Replace(key, text);
  if (!ok) last_error_ = text.last_error_.empty() ? last_error_ : text.last_error_;
  return ok;
}

namespace {
// Walks the tree depth first. The next sibling is saved before the child is replaced because the
// replacement deletes the old node. Only members of objects are tested; array items are walked
// into, so objects inside arrays are masked too. A matched member is not descended into:
// {"token_list":["t1"]} becomes {"token_list":"***"}. The name is copied with cJSON_malloc so the
// tree frees it with the node; if either allocation fails the member is left unchanged.
void ReplaceWhere(cJSON* node, const std::function<bool(std::string_view)>& predicate, const std::string& replacement) {
  for (cJSON* child = node != nullptr ? node->child : nullptr; child != nullptr;) {
    cJSON* next = child->next;
    if (cJSON_IsObject(node) && child->string != nullptr && predicate(child->string)) {
      cJSON* masked = cJSON_CreateString(replacement.c_str());
      const std::size_t size = std::strlen(child->string) + 1;
      auto* name = static_cast<char*>(cJSON_malloc(size));
      if (masked == nullptr || name == nullptr) {
        cJSON_Delete(masked);
        cJSON_free(name);
      } else {
        std::memcpy(name, child->string, size);
        masked->string = name;  // the replacement keeps the member's name (and its place)
        cJSON_ReplaceItemViaPointer(node, child, masked);
      }
    } else {
      ReplaceWhere(child, predicate, replacement);
    }
    child = next;
  }
}
}  // namespace

void CJsonObject::ReplaceMembersWhere(const std::function<bool(std::string_view name)>& predicate,
                                      std::string_view replacement) {
  ReplaceWhere(root_, predicate, std::string(replacement));
}

// Case-sensitive, first match; a non-object root gives null, so every getter fails there.
const cJSON* CJsonObject::Member(std::string_view key) const {
  if (!cJSON_IsObject(root_)) return nullptr;
  return cJSON_GetObjectItemCaseSensitive(root_, Key(key).c_str());
}

bool CJsonObject::Has(std::string_view key) const { return Member(key) != nullptr; }

bool CJsonObject::GetString(std::string_view key, std::string& out) const {
  const cJSON* m = Member(key);
  if (!cJSON_IsString(m) || m->valuestring == nullptr) return false;
  out = m->valuestring;
  return true;
}

// Raw nodes, written by AddInt64 and AddUint, are parsed as text. Numbers must be finite, whole
// and at most 9.0e15 in size, below 2^53, where every integer is exact as a double: 2.5 and 1e16
// both return false.
bool CJsonObject::GetInt(std::string_view key, std::int64_t& out) const {
  const cJSON* m = Member(key);
  if (cJSON_IsRaw(m) && m->valuestring != nullptr) return ParseInteger(m->valuestring, out);
  if (!cJSON_IsNumber(m)) return false;
  const double d = m->valuedouble;
  if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e15) return false;
  out = static_cast<std::int64_t>(d);
  return true;
}

bool CJsonObject::GetBool(std::string_view key, bool& out) const {
  const cJSON* m = Member(key);
  if (!cJSON_IsBool(m)) return false;
  out = cJSON_IsTrue(m);
  return true;
}

// Copies the subtree into out through move assignment, replacing whatever out held.
bool CJsonObject::GetObject(std::string_view key, CJsonObject& out) const {
  const cJSON* m = Member(key);
  if (!cJSON_IsObject(m)) return false;
  out = CJsonObject(cJSON_Duplicate(m, 1));
  return true;
}

bool CJsonObject::GetArray(std::string_view key, CJsonObject& out) const {
  const cJSON* m = Member(key);
  if (!cJSON_IsArray(m)) return false;
  out = CJsonObject(cJSON_Duplicate(m, 1));
  return true;
}

// Repeated names appear once per member, in order; a member without a name gives an empty string.
std::vector<std::string> CJsonObject::Keys() const {
  std::vector<std::string> keys;
  if (!cJSON_IsObject(root_)) return keys;
  for (const cJSON* m = root_->child; m != nullptr; m = m->next) keys.emplace_back(m->string ? m->string : "");
  return keys;
}

std::size_t CJsonObject::ArraySize() const {
  return cJSON_IsArray(root_) ? static_cast<std::size_t>(cJSON_GetArraySize(root_)) : 0;
}

// The bounds check comes before the cast to int; cJSON_GetArrayItem walks the list, so each call
// is linear in index.
bool CJsonObject::GetItem(std::size_t index, CJsonObject& out) const {
  if (!cJSON_IsArray(root_) || index >= ArraySize()) return false;
  const cJSON* item = cJSON_GetArrayItem(root_, static_cast<int>(index));
  if (item == nullptr) return false;
  out = CJsonObject(cJSON_Duplicate(item, 1));
  return true;
}

bool CJsonObject::GetItemString(std::size_t index, std::string& out) const {
  if (!cJSON_IsArray(root_) || index >= ArraySize()) return false;
  const cJSON* item = cJSON_GetArrayItem(root_, static_cast<int>(index));
  if (!cJSON_IsString(item) || item->valuestring == nullptr) return false;
  out = item->valuestring;
  return true;
}

std::string CJsonObject::ToString() const { return root_ != nullptr ? PrintOwned(cJSON_PrintUnformatted(root_)) : ""; }

std::string CJsonObject::ToFormattedString() const { return root_ != nullptr ? PrintOwned(cJSON_Print(root_)) : ""; }

}  // namespace telemetry
