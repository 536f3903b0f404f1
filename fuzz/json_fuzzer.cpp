// Fuzzes CJsonObject (telemetry/cjson_object.h) the way the setup reads the maker's answers:
// parse, read every member with each typed getter, walk arrays, mask secrets for the log
// (RedactSecrets), and print; and the statistics answer, which arrives encoded with the
// statistics alphabet and is decoded before it is parsed. Property: what is printed parses
// again and prints the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_environment.h"
#include "telemetry/base64.h"
#include "telemetry/cjson_object.h"
#include "telemetry/log_redaction.h"

namespace {

void Walk(const telemetry::CJsonObject& value, int depth) {
  if (depth > 64) return;
  for (const std::string& key : value.Keys()) {
    std::string text;
    std::int64_t number = 0;
    bool flag = false;
    telemetry::CJsonObject child;
    (void)value.Has(key);
    (void)value.GetString(key, text);
    (void)value.GetInt(key, number);
    (void)value.GetBool(key, flag);
    if (value.GetObject(key, child)) Walk(child, depth + 1);
    if (value.GetArray(key, child)) Walk(child, depth + 1);
  }
  const std::size_t items = value.ArraySize();
  for (std::size_t i = 0; i < items && i < 64; ++i) {
    telemetry::CJsonObject item;
    std::string text;
    if (!value.GetItem(i, item)) std::abort();
    (void)value.GetItemString(i, text);
    Walk(item, depth + 1);
  }
  telemetry::CJsonObject missing;
  if (value.GetItem(items, missing)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const std::string alphabet = telemetry::StatisticsAlphabet();
  const telemetry::CJsonObject statistics_answer(telemetry::DecodeBase64Custom(text, alphabet));
  telemetry::CJsonObject result;
  bool res = false;
  (void)(statistics_answer.GetObject("result", result) && result.GetBool("res", res));

  telemetry::CJsonObject value(text);
  (void)telemetry::RedactSecrets(text);
  if (!value.IsValid()) return 0;
  Walk(value, 0);

  const std::string printed = value.ToString();
  const telemetry::CJsonObject again(printed);
  if (!again.IsValid() || again.ToString() != printed) std::abort();
  if (!telemetry::CJsonObject(value.ToFormattedString()).IsValid()) std::abort();

  telemetry::CJsonObject copy = value;
  copy.ReplaceMembersWhere([](std::string_view name) { return name.find("token") != std::string_view::npos; }, "***");
  if (!telemetry::CJsonObject(copy.ToString()).IsValid()) std::abort();
  return 0;
}
