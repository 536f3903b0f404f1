// The two Base64 codecs of the maker's API: RFC 4648 Base64 (the profile cache, the token
// upload, "hash" "1") and the same bit layout over a 64-character alphabet of the program's
// own (statistics documents, "hash" "2"). The custom alphabet is a deployment value shared
// with the statistics server. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace telemetry {

// The statistics alphabet of this build (deployment value "base64_alphabet").
std::string StatisticsAlphabet();

// 64 distinct characters, none of them "=". Codecs given anything else produce nothing, so a
// broken setting can never index outside the alphabet.
bool IsValidBase64Alphabet(std::string_view alphabet);

// Base64 with "=" padding over the given alphabet; empty for an invalid alphabet.
std::string EncodeBase64Custom(std::string_view bytes, std::string_view alphabet);
// Decodes up to the first "="; characters outside the alphabet are skipped. Empty for an
// invalid alphabet.
std::string DecodeBase64Custom(std::string_view text, std::string_view alphabet);

// RFC 4648 Base64 with "=" padding.
std::string EncodeBase64(std::string_view bytes);
// Stops at the first "=" or at the first character outside the standard alphabet.
std::string DecodeBase64(std::string_view text);

}  // namespace telemetry
