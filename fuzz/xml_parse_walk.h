// The dotted paths of a parsed document, for the fuzz targets that read and write documents
// through IXMLParse: every element path and every attribute path, in document order, at most
// limit of each. Names holding a dot cannot be addressed by a dotted path (the system's paths
// are fixed names without one), so they and what lies below them are left out.
#pragma once

#include <boost/property_tree/ptree.hpp>
#include <cstddef>
#include <string>
#include <vector>

namespace fuzz {

struct DocumentPaths {
  std::vector<std::string> elements;    // "download.url"
  std::vector<std::string> attributes;  // "download.url.size" (the read form of download.url.<xmlattr>.size)
};

inline bool Addressable(const std::string& name) { return !name.empty() && name.find('.') == std::string::npos; }

inline void CollectPaths(const boost::property_tree::ptree& node, const std::string& prefix, DocumentPaths& out,
                         std::size_t limit, int depth = 0) {
  if (depth > 32) return;
  for (const auto& [name, child] : node) {
    if (name == "<xmlattr>") {
      for (const auto& [attribute, value] : child) {
        if (out.attributes.size() < limit && !prefix.empty() && Addressable(attribute)) {
          out.attributes.push_back(prefix + "." + attribute);
        }
      }
      continue;
    }
    if (name == "<xmlcomment>" || name == "<xmltext>" || !Addressable(name)) continue;
    const std::string path = prefix.empty() ? name : prefix + "." + name;
    if (out.elements.size() < limit) out.elements.push_back(path);
    CollectPaths(child, path, out, limit, depth + 1);
  }
}

}  // namespace fuzz
