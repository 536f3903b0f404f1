// Making the descriptor of a release file: its digests, its name on the mirrors and its URLs.
//
// The name is "DIRECTORY/FILE", the directory being PREFIX + "-" + the first 8 hex digits of
// the whole-file digest in lower case (the shipped descriptors' rule), so every release gets a
// directory of its own. By default FILE is the file's own name and PREFIX that name without
// its extension. A mirror is given either as an origin ("https://mirror1.example.com",
// "http://127.0.0.21:8081"), to which "/download/" + name is appended, or as a full URL whose
// path holds "/download/", taken as it stands.
//
// Everything the engine would refuse or misread is refused here with a clear message: no URL
// or more than the 15 the engine reads, a scheme other than http or https, a URL of 1040
// characters or more, a file of 2^31 bytes or more, names that would need escaping in a URL.
//
// Used by setup-descriptor on the calling thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/setup-descriptor/descriptor_writer.h"

namespace tools {

struct MakeRequest {
  std::string file;
  std::vector<std::string> mirrors;
  std::optional<std::string> prefix;     // default: the file name without its extension
  std::optional<std::string> file_name;  // default: the file's own name
};

struct MakeResult {
  bool ok = false;
  std::string error;  // why not, when !ok
  DescriptorContent content;
  std::string text;  // the descriptor, when ok
};

MakeResult MakeDescriptor(const MakeRequest& request);

// The URL of the file on one mirror, or nullopt with *error set when the mirror text is not a
// usable origin or URL.
std::optional<std::string> MirrorFileUrl(const std::string& mirror, const std::string& name, std::string* error);

// Whether text may be a directory prefix or a file name on the mirrors: not empty, not "." or
// "..", and only letters, digits and - . _ ~ ( ) + , ! @ (nothing a URL would have to escape).
bool IsPlainNamePart(const std::string& text);

}  // namespace tools
