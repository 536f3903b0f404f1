/*
 * Base64 encoding and decoding over the standard alphabet or over a custom one. Both directions
 * share the same bit layout. The custom functions first check the alphabet and return empty when
 * it is invalid. The two decoders differ on characters outside the alphabet: the custom decoder
 * skips them, while the standard decoder stops at them.
 */
#include "telemetry/base64.h"

#include <array>
#include <cstdint>

#include "core/deployment_settings.h"

namespace telemetry {
namespace {

constexpr std::string_view kStandardAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each byte value maps to its index in the alphabet. Bytes that are not in the alphabet map to -1,
// which the decoders test for.
std::array<int, 256> ReverseTable(std::string_view alphabet) {
  std::array<int, 256> table;
  table.fill(-1);
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
  return table;
}

// The accumulator only ever needs its low bits; an unsigned one wraps where a signed one
// would overflow on long inputs.
std::string Encode(std::string_view bytes, std::string_view alphabet) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::uint32_t value = 0;
  // bits holds how many pending bits remain beyond the next 6-bit group. For example, "f" (0x66)
  // sets bits to 2 and writes 0x66>>2=25 'Z', which leaves bits at -4.
  int bits = -6;
  for (unsigned char c : bytes) {
    value = (value << 8) + c;
    bits += 8;
    while (bits >= 0) {
      out.push_back(alphabet[(value >> bits) & 0x3F]);
      bits -= 6;
    }
  }
  // Any 2 or 4 leftover bits are placed at the top of a final group and filled with zeros. For
  // "f": (0x6600>>4)&0x3F=32 'g', and padding then gives "Zg==".
  if (bits > -6) out.push_back(alphabet[((value << 8) >> (bits + 8)) & 0x3F]);
  while (out.size() % 4 != 0) out.push_back('=');
  return out;
}

}  // namespace

// The value is not checked here; each custom codec checks it on every call.
std::string StatisticsAlphabet() { return core::DeploymentValue("base64_alphabet"); }

bool IsValidBase64Alphabet(std::string_view alphabet) {
  if (alphabet.size() != 64) return false;
  std::array<bool, 256> seen{};
  for (unsigned char c : alphabet) {
    // '=' is refused because the decoder treats it as the end of the data. A repeated character is
    // refused because it would make the reverse table ambiguous.
    if (c == '=' || seen[c]) return false;
    seen[c] = true;
  }
  return true;
}

std::string EncodeBase64Custom(std::string_view bytes, std::string_view alphabet) {
  if (!IsValidBase64Alphabet(alphabet)) return {};
  return Encode(bytes, alphabet);
}

std::string DecodeBase64Custom(std::string_view text, std::string_view alphabet) {
  if (!IsValidBase64Alphabet(alphabet)) return {};
  const auto table = ReverseTable(alphabet);
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t value = 0;
  // Each alphabet character adds 6 bits, and a byte is written once 8 bits are pending. For "Zg":
  // 25 gives bits -2, then 32 gives bits 4 and writes (1632>>4)&0xFF=102 'f'.
  int bits = -8;
  for (unsigned char c : text) {
    const int v = table[c];
    if (v >= 0) {
      value = (value << 6) + static_cast<std::uint32_t>(v);
      bits += 6;
      if (bits >= 0) {
        out.push_back(static_cast<char>((value >> bits) & 0xFF));
        bits -= 8;
      }
    } else if (c == '=') {
      break;
    }
  }
  return out;
}

std::string EncodeBase64(std::string_view bytes) { return Encode(bytes, kStandardAlphabet); }

std::string DecodeBase64(std::string_view text) {
  // The table is built once, on the first call.
  static const auto table = ReverseTable(kStandardAlphabet);
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t value = 0;
  int bits = -8;
  for (unsigned char c : text) {
    const int v = table[c];
    if (v < 0) break;  // "=" or anything outside the alphabet ends the data
    value = (value << 6) + static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 0) {
      out.push_back(static_cast<char>((value >> bits) & 0xFF));
      bits -= 8;
    }
  }
  return out;
}

}  // namespace telemetry
