// The text work behind the thank-you page's address: percent-encoding, inserting a block of
// query parameters right after the "?", and the form of the address that may be logged.
// Also where the setup window takes the machine id and the web token from, and how it opens
// the page (ThankYouPageServices): the machine's own by default, a test's fakes otherwise.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace setup {

// ASCII letters and digits, "-", "_", "." and "~" stay; a space becomes "+"; every other byte
// becomes "%" and two upper-case hexadecimal digits (UTF-8 text is encoded byte by byte).
std::string UrlEncode(const std::string& text);

// Puts block at the front of the address's query: without a "?" the address gets "?" + block;
// otherwise every "?" becomes "?" + block + "&", left to right, never looking into inserted
// text. So the block inserted last comes first.
std::string InsertQueryBlock(const std::string& url, const std::string& block);

// The address as the log may show it: the value of "client_t" (the user's web token) left out,
// its name kept.
std::string UrlForLog(const std::string& url);

struct ThankYouPageServices {
  // The machine id of the page's "client_m" parameter.
  std::function<std::string()> machine_id;
  // The web token of "client_t"; empty when none is known.
  std::function<std::string()> token_id;
  // Opens the address in the user's browser and answers as ShellExecute does (above 32:
  // opened). The machine's own hands the address over through a private page, since it holds
  // the web token (platform/redirect_page.h).
  std::function<std::intptr_t(const std::wstring& url)> open;
};

// The machine id, the current web token and the shell's "open".
ThankYouPageServices DefaultThankYouPageServices();

}  // namespace setup
