// The pieces of a mirror URL the engine looks at: its domain (what the mirror check pings and
// asks for capacity, and what the reports are grouped by), its host as the log shows it, and
// whether it points at the content-network (CDN) mirror.
//
// Mirror URLs have the form scheme://host/download/directory/file. Free functions without
// state; the CDN markers come from the deployment values.
#pragma once

#include <string>
#include <string_view>

namespace download {

// The text between the scheme ("https://", else "http://") and the first "/download/"; empty
// when either is missing or the path marker comes first. May carry a port ("127.0.0.1:8081").
std::string UrlDomain(std::string_view url);

// The text between the first "//" and the next "/"; without them, the first 12 characters.
std::string UrlHost(std::string_view url);

// The text between "http://" and "/download/" when both are found in that order, else empty.
std::string UrlHttpLink(std::string_view url);

// A domain without its port: what an ICMP echo is sent to.
std::string EchoHost(std::string_view domain);

// True when the URL contains one of the CDN markers: the provider's distribution domain, its
// storage host prefix followed by a dot, the maker's main download host, or "//dl.". A marker
// whose deployment value is empty matches nothing.
bool IsCdnUrl(std::string_view url);

}  // namespace download
