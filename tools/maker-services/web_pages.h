// The maker's web pages that the setup opens in the browser: the thank-you page after a first
// installation, the licence agreement, the user-experience programme, the home page and the
// page offered after uninstalling. Their paths are the product configuration's (core/), so the
// pages answer exactly the addresses the setup builds. Small but real HTML, so the browser of
// the demonstration shows something; MakerServices serves them and keeps every visit with its
// query for the tests.
// Pure functions; any thread.
#pragma once

#include <string>
#include <vector>

namespace maker_services {

// One page request as received.
struct PageVisit {
  std::string path;   // "/thankyou.htm"
  std::string query;  // the raw text after "?", empty when there was none
  std::string user_agent;
};

// The paths of the pages, from the product configuration's addresses.
std::vector<std::string> WebPagePaths();

// The page's HTML for a visit (values of the query shown escaped); empty for an unknown path.
std::string WebPageHtml(const std::string& path, const std::string& query);

// Text made safe inside HTML.
std::string EscapeHtml(const std::string& text);

}  // namespace maker_services
