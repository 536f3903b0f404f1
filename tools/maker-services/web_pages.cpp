/*
 * Turns the product configuration's page addresses into paths and produces a small HTML page for
 * each. WebPagePaths takes the path of each configured address with PathOf. WebPageHtml matches a
 * request path against that list by position: 0 is thank-you, 1 licence, 2 user experience, 3
 * home, 4 uninstall. Page then wraps the title and body, appending the decoded query and the
 * publisher. Everything taken from text goes through EscapeHtml.
 */
#include "tools/maker-services/web_pages.h"

#include "core/product_config_helpers.h"

namespace maker_services {
namespace {

// The path of an address "scheme://host/path?query".
std::string PathOf(const std::string& url) {
  const auto scheme = url.find("://");
  const auto start = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  if (start == std::string::npos) return "/";
  const auto end = url.find('?', start);
  return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The query as a person reads it: percent escapes and "+" decoded.
std::string DecodeQuery(const std::string& query) {
  // For example, "a%20b+c" decodes to "a b c". A malformed or cut-off escape such as "%zz" or a
  // trailing "%4" is kept as written, because the check needs two hex digits after the percent
  // sign.
  std::string out;
  for (std::size_t i = 0; i < query.size(); ++i) {
    const auto hex = [](char c) {
      return (c >= '0' && c <= '9')   ? c - '0'
             : (c >= 'a' && c <= 'f') ? c - 'a' + 10
             : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                      : -1;
    };
    if (query[i] == '%' && i + 2 < query.size() && hex(query[i + 1]) >= 0 && hex(query[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(query[i + 1]) * 16 + hex(query[i + 2])));
      i += 2;
    } else {
      out.push_back(query[i] == '+' ? ' ' : query[i]);
    }
  }
  return out;
}

// The title is escaped here, but the body is inserted as given, so callers must escape anything
// they put into it.
std::string Page(const std::string& title, const std::string& body, const std::string& query) {
  std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                     EscapeHtml(title) +
                     "</title>\n<style>body{font-family:sans-serif;max-width:40em;margin:3em auto;color:#373737}"
                     "h1{color:#4747a7}.query{color:#888;font-size:small}</style>\n</head>\n<body>\n<h1>" +
                     EscapeHtml(title) + "</h1>\n" + body;
  // Decoding happens before escaping, so an encoded "%3C" in the query is shown as "<" and never
  // becomes markup.
  if (!query.empty()) html += "<p class=\"query\">Opened with: " + EscapeHtml(DecodeQuery(query)) + "</p>\n";
  html += "<p class=\"query\">" + EscapeHtml(core::GetPublisher()) + "</p>\n</body>\n</html>\n";
  return html;
}

}  // namespace

// Works byte by byte, so UTF-8 sequences pass through unchanged. Each character is replaced once,
// so nothing is escaped twice.
std::string EscapeHtml(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// The order here is the order of the index checks in WebPageHtml, so the two must change together.
std::vector<std::string> WebPagePaths() {
  return {PathOf(core::GetThankYouUrl(true, true, false)), PathOf(core::GetLicenseUrl()),
          PathOf(core::GetExperienceUrl()), PathOf(core::GetHomeUrl()), PathOf(core::GetUninstallSurveyUrl())};
}

// The list is rebuilt on every call. Titles go to Page unescaped because Page escapes them, while
// the product name inside each body is escaped here.
std::string WebPageHtml(const std::string& path, const std::string& query) {
  const std::string product = core::GetDisplayName();
  const auto paths = WebPagePaths();
  if (path == paths[0]) {
    return Page("Thank you for installing " + product,
                "<p>" + EscapeHtml(product) + " is installed and ready. You find it in your applications menu.</p>\n",
                query);
  }
  if (path == paths[1]) {
    return Page(product + " licence agreement",
                "<p>This sample licence agreement stands for the maker's: you may install and use " +
                    EscapeHtml(product) + " on your computers.</p>\n<p>The software is provided as it is.</p>\n",
                query);
  }
  if (path == paths[2]) {
    return Page(product + " user-experience programme",
                "<p>Taking part sends anonymous facts about installations and use, which help to make " +
                    EscapeHtml(product) + " better. You can leave the programme at any time.</p>\n",
                query);
  }
  if (path == paths[3]) {
    return Page(product, "<p>The home of " + EscapeHtml(product) + ".</p>\n", query);
  }
  if (path == paths[4]) {
    return Page(product + " has been removed",
                "<p>Tell us why you uninstalled " + EscapeHtml(product) + ", so we can do better.</p>\n", query);
  }
  // An unknown path gives an empty string, which callers can take to mean there is no such page.
  return {};
}

}  // namespace maker_services
