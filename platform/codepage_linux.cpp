#include "platform/codepage.h"

#include <cstdint>

#include "platform/utf8.h"

namespace platform {
namespace {

// What a byte that starts no well-formed sequence becomes, as conforming decoders do.
constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

std::string WideToNarrow(std::wstring_view text, CodePage) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t c : text) AppendUtf8(out, static_cast<char32_t>(static_cast<std::uint32_t>(c)));
  return out;
}

std::wstring NarrowToWide(std::string_view text, CodePage) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto cp = DecodeUtf8(text, i);
    if (!cp) ++i;  // one byte, one replacement character
    out.push_back(static_cast<wchar_t>(cp.value_or(kReplacement)));
  }
  return out;
}

}  // namespace platform
