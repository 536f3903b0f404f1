/*
 * Builds the thank-you page's address and what surrounds it. UrlEncode, InsertQueryBlock and
 * UrlForLog each walk their input once, byte by byte, and share no state.
 * DefaultThankYouPageServices ties the machine id, the current web token and the opener to the
 * telemetry and web-page code.
 */
#include "installer/online/setup/thank_you_page.h"

#include "installer/online/setup/setup_web_page.h"
#include "telemetry/machine_identity.h"
#include "telemetry/stats_client.h"

namespace setup {
namespace {

// Takes the byte as unsigned char, so any byte above 0x7F fails every range and is escaped.
bool IsUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

}  // namespace

std::string UrlEncode(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  // At most three output characters per input byte, so the string grows only once.
  encoded.reserve(text.size() * 3);
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c)) {
      encoded += ch;
    } else if (c == ' ') {
      encoded += '+';
    } else {
      encoded += '%';
      // The high nibble comes first: '=' (0x3D) gives "%3D".
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0x0F];
    }
  }
  return encoded;
}

std::string InsertQueryBlock(const std::string& url, const std::string& block) {
  if (url.find('?') == std::string::npos) return url + "?" + block;
  std::string result;
  result.reserve(url.size() + block.size() + 2);
  for (const char c : url) {
    result += c;
    // The loop walks the original url, not result, so a "?" inside block is never rescanned.
    // "p?a=1" with "k=v" gives "p?k=v&a=1".
    if (c == '?') result += block + "&";
  }
  return result;
}

std::string UrlForLog(const std::string& url) {
  static constexpr char kName[] = "client_t=";
  std::string shown = url;
  for (std::size_t at = shown.find(kName); at != std::string::npos; at = shown.find(kName, at)) {
    // Only a parameter name counts: at the start of the query or after a "&".
    const bool is_name = at > 0 && (shown[at - 1] == '?' || shown[at - 1] == '&');
    // The index moves past the name before the check, so a match like "xclient_t=" is skipped
    // without finding it again forever.
    at += sizeof kName - 1;
    if (!is_name) continue;
    const auto end = shown.find_first_of("&#", at);
    // Erases up to the next "&" or "#", or to the end. The next search starts at the emptied
    // value's end.
    shown.erase(at, end == std::string::npos ? std::string::npos : end - at);
  }
  return shown;
}

ThankYouPageServices DefaultThankYouPageServices() {
  // The opener passes secret=true and keeps only the result's instance, the code that tells
  // whether the page opened.
  return {telemetry::GetMachineId, telemetry::CurrentTokenId,
          [](const std::wstring& url) { return OpenWebPage(url, /*secret=*/true).instance; }};
}

}  // namespace setup
