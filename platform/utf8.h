// UTF-8, the narrow text form of this platform: encoding one code point and decoding one
// sequence. Shared by the code-page conversions and case folding.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Appends cp in UTF-8; a surrogate or a value beyond U+10FFFF is written as U+FFFD.
void AppendUtf8(std::string& out, char32_t cp);

// Decodes the well-formed sequence at text[i] and advances i past it. An overlong form, a
// surrogate, a value beyond U+10FFFF or a cut or broken sequence gives nullopt and leaves i
// unchanged: each caller decides what a bad byte becomes.
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& i);

}  // namespace platform
