// Fuzzes the user-profile client (telemetry/web_stats_manager.h) over the texts it reads from
// outside: the cache file a previous run left (its decoded text), the service's answer, and the
// cookie-token text the token sync compares with the profile.
//
// The input holds the three texts separated by "\n--\n". The cache text is written Base64-
// encoded where the manager looks for it, a manager is made (which loads it), the answer is
// applied as the worker applies it, and the profile's token queries, the email update and the
// token comparison run on the result. Property: after an answer with "cscode" 0 and a "data"
// object carrying an integral "api_version", the profile is a JSON object.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_environment.h"
#include "telemetry/base64.h"
#include "telemetry/cjson_object.h"
#include "telemetry/web_stats_manager.h"

namespace {

void FormatLog(const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts = fuzz::SplitInput(data, size, 3);
  const std::string& cached = parts[0];
  const std::string& answer = parts[1];
  const std::string& cookie = parts[2];

  static const std::string folder = fuzz::ScratchFolder() + "/profile";
  std::filesystem::create_directories(folder);
  {
    std::ofstream out(folder + "/" + telemetry::kProfileCacheFileName, std::ios::binary | std::ios::trunc);
    out << telemetry::EncodeBase64(cached);
  }

  telemetry::WebStatsManagerParams params;
  params.app_id = "quillar";
  params.app_platform = "x64";
  params.machine_id = "0123456789ABCDEF";
  params.cache_folder = folder;
  params.write_cache = true;
  params.profile_url = "https://127.0.0.1:9/api/user/info";  // never asked: no worker is started
  {
    telemetry::WebStatsManager manager(params);
    manager.SetLogCallback(&FormatLog);
    if (manager.GetUserInfo() != cached) std::abort();  // the cache file keeps the text exactly
    try {
      manager.ApplyProfileAnswer(answer, (size & 1) != 0);
    } catch (...) {
      // The worker catches what escapes, and the profile stays as it was.
    }
    const telemetry::CJsonObject reply(answer);
    telemetry::CJsonObject reply_data;
    std::int64_t code = -1;
    std::int64_t version = 0;
    if (reply.GetInt("cscode", code) && code == 0 && reply.GetObject("data", reply_data) &&
        reply_data.GetInt("api_version", version) && !telemetry::CJsonObject(manager.GetUserInfo()).IsObject()) {
      std::abort();
    }
    (void)manager.GetTokenId();
    (void)manager.GetNewTokenId();
    (void)telemetry::TokensDiffer(manager.GetUserInfo(), cookie);
    manager.SetEmail("user@example.com");
    manager.Stop();
  }
  return 0;
}
