// Writing a download descriptor in the system's own layout, byte for byte as the shipped ones:
// the XML declaration, one element per line indented with tabs, every value in an attribute,
// the URLs and digests as item_0, item_1, ... and a line feed after the last line.
//
// <?xml version="1.0" encoding="utf-8"?>
// <download version="1" size="SIZE" name="DIRECTORY/FILE">
// 	<url size="N">
// 		<item_0 value="https://host/download/DIRECTORY/FILE"/>
// 	</url>
// 	<hash size="PIECES+1">
// 		<item_0 value="WHOLE-FILE MD5"/>
// 		<item_1 value="MD5 OF PIECE 0"/>
// 	</hash>
// </download>
//
// A pure function; the caller has checked the content (see DescriptorMaker).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct DescriptorContent {
  std::int64_t size = 0;
  std::string name;  // "directory/file"
  std::vector<std::string> urls;
  std::string whole_digest;
  std::vector<std::string> piece_digests;
};

std::string DescriptorText(const DescriptorContent& content);

// An attribute value with &, <, > and " written as XML entities.
std::string EscapeAttribute(const std::string& value);

}  // namespace tools
