/*
 * Builds the descriptor text by concatenating lines in a fixed layout. The name and the URLs pass
 * through EscapeAttribute. Sizes, counts and digests go in as written, since decimal and hex
 * digits need no escaping.
 */
#include "tools/setup-descriptor/descriptor_writer.h"

namespace tools {

// Apostrophes are left alone because every value is written inside double quotes. Example: a&b="2"
// becomes a&amp;b=&quot;2&quot;.
std::string EscapeAttribute(const std::string& value) {
  std::string escaped;
  escaped.reserve(value.size());
  for (const char c : value) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string DescriptorText(const DescriptorContent& content) {
  std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  text += "<download version=\"1\" size=\"" + std::to_string(content.size) + "\" name=\"" +
          EscapeAttribute(content.name) + "\">\n";
  text += "\t<url size=\"" + std::to_string(content.urls.size()) + "\">\n";
  for (std::size_t i = 0; i < content.urls.size(); ++i) {
    text += "\t\t<item_" + std::to_string(i) + " value=\"" + EscapeAttribute(content.urls[i]) + "\"/>\n";
  }
  text += "\t</url>\n";
  // Counts the whole digest plus the pieces. Three pieces give size 4, with items 0 to 3. An empty
  // file gives size 1.
  text += "\t<hash size=\"" + std::to_string(content.piece_digests.size() + 1) + "\">\n";
  text += "\t\t<item_0 value=\"" + content.whole_digest + "\"/>\n";
  for (std::size_t i = 0; i < content.piece_digests.size(); ++i) {
    // Piece k is written as item_(k+1), because item_0 is taken by the whole digest.
    text += "\t\t<item_" + std::to_string(i + 1) + " value=\"" + content.piece_digests[i] + "\"/>\n";
  }
  text += "\t</hash>\n";
  // The text ends with a line feed, as the shipped descriptors do.
  text += "</download>\n";
  return text;
}

}  // namespace tools
