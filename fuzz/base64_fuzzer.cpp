// Fuzzes both Base64 codecs (telemetry/base64.h): decoding arbitrary text with the standard and
// the statistics alphabet, and the round trip encode-then-decode, which must give the bytes
// back. When the input's first 64 bytes form a valid alphabet, the round trip also runs over
// that alphabet.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_environment.h"
#include "telemetry/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  static const std::string statistics = telemetry::StatisticsAlphabet();

  (void)telemetry::DecodeBase64(bytes);
  (void)telemetry::DecodeBase64Custom(bytes, statistics);

  if (telemetry::DecodeBase64(telemetry::EncodeBase64(bytes)) != bytes) std::abort();
  if (telemetry::DecodeBase64Custom(telemetry::EncodeBase64Custom(bytes, statistics), statistics) != bytes) {
    std::abort();
  }

  if (size >= 64) {
    const std::string_view alphabet = bytes.substr(0, 64);
    const std::string_view rest = bytes.substr(64);
    if (telemetry::IsValidBase64Alphabet(alphabet)) {
      if (telemetry::DecodeBase64Custom(telemetry::EncodeBase64Custom(rest, alphabet), alphabet) != rest) std::abort();
    } else if (!telemetry::EncodeBase64Custom(rest, alphabet).empty() ||
               !telemetry::DecodeBase64Custom(rest, alphabet).empty()) {
      std::abort();  // an invalid alphabet must produce nothing
    }
    (void)telemetry::DecodeBase64Custom(rest, alphabet);
  }
  return 0;
}
