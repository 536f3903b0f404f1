/*
 * Masks secrets in a JSON text before it is logged: the text is parsed, each member NamesSecret
 * matches gets kRedacted as its value, and the object is printed again.
 */
#include "telemetry/log_redaction.h"

#include <algorithm>
#include <cctype>

#include "telemetry/cjson_object.h"

namespace telemetry {
namespace {

bool NamesSecret(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* word : {"token", "password", "passwd"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

std::string RedactSecrets(std::string_view json_text) {
  CJsonObject parsed(json_text);
  // Text that does not parse yields only its byte count, so none of it reaches the log.
  if (!parsed.IsValid()) return "(" + std::to_string(json_text.size()) + " bytes, not JSON)";
  parsed.ReplaceMembersWhere(NamesSecret, kRedacted);
  return parsed.ToString();
}

}  // namespace telemetry
