/*
 * Builds a download descriptor for one file. The request is validated first: the mirror count, the
 * file name and prefix, and every mirror URL. Only then is the file scanned for digests. The
 * descriptor's name is the prefix, a dash, the first eight characters of the whole digest in lower
 * case, a slash and the file name. Each mirror's URL is built from that name by MirrorFileUrl, and
 * DescriptorText renders the content.
 */
#include "tools/setup-descriptor/descriptor_maker.h"

#include <cctype>
#include <cstdint>
#include <limits>

#include "download/download_types.h"
#include "tools/setup-descriptor/file_digest_scan.h"

namespace tools {
namespace {

// This is the number of leading whole-digest characters placed in the directory part of the name,
// for example prefix "setup" giving "setup-" plus eight characters.
constexpr std::size_t kDigestPrefixLength = 8;

std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WithoutExtension(const std::string& name) {
  const auto dot = name.find_last_of('.');
  // A leading dot is not treated as an extension, so ".profile" stays whole; only the last
  // extension goes, so "setup.tar.gz" becomes "setup.tar".
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The scheme's length ("https://" or "http://"), or 0.
std::size_t SchemeLength(const std::string& url) {
  if (url.rfind("https://", 0) == 0) return 8;
  if (url.rfind("http://", 0) == 0) return 7;
  return 0;
}

}  // namespace

bool IsPlainNamePart(const std::string& text) {
  // "." and ".." are rejected even though their characters are allowed, since as a path part they
  // would name the current or parent directory.
  if (text.empty() || text == "." || text == "..") return false;
  for (const char c : text) {
    const bool plain = std::isalnum(static_cast<unsigned char>(c)) != 0 ||
                       std::string_view("-._~()+,!@").find(c) != std::string_view::npos;
    if (!plain) return false;
  }
  return true;
}

std::optional<std::string> MirrorFileUrl(const std::string& mirror, const std::string& name, std::string* error) {
  const std::size_t scheme = SchemeLength(mirror);
  if (scheme == 0) {
    *error = "not an http or https URL: " + mirror;
    return std::nullopt;
  }
  std::string url;
  // The search starts after the scheme, so the "//" of the scheme is never taken as the start of
  // the path.
  const auto download = mirror.find("/download/", scheme);
  if (download != std::string::npos) {
    // The engine takes the mirror's domain from the text before "/download/".
    if (download == scheme) {
      *error = "no host in " + mirror;
      return std::nullopt;
    }
    // A mirror that already has "/download/" is used unchanged; name is not added to it.
    url = mirror;
  } else {
    std::string origin = mirror;
    while (origin.size() > scheme && origin.back() == '/') origin.pop_back();
    if (origin.size() == scheme) {
      *error = "no host in " + mirror;
      return std::nullopt;
    }
    // Any remaining slash means the mirror has a path that lacks "/download/", which is rejected
    // rather than guessed at.
    if (origin.find('/', scheme) != std::string::npos) {
      *error = "a mirror is an origin (scheme://host[:port]) or a URL with /download/ in its path: " + mirror;
      return std::nullopt;
    }
    url = origin + "/download/" + name;
  }
  for (const char c : url) {
    // Bytes up to and including space, and DEL, are rejected. Bytes above 0x7f pass because they
    // are compared as unsigned char.
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) {
      *error = "a URL holds no spaces or control characters: " + mirror;
      return std::nullopt;
    }
  }
  // A URL may have at most kUrlBufferSize - 1 characters.
  if (url.size() >= download::kUrlBufferSize) {
    *error = "URL longer than " + std::to_string(download::kUrlBufferSize - 1) + " characters: " + url;
    return std::nullopt;
  }
  return url;
}

MakeResult MakeDescriptor(const MakeRequest& request) {
  MakeResult result;
  if (request.mirrors.empty()) {
    result.error = "at least one mirror URL is needed";
    return result;
  }
  if (request.mirrors.size() > download::kMaxUrlCount) {
    result.error = "at most " + std::to_string(download::kMaxUrlCount) +
                   " mirror URLs (the engine reads no more), got " + std::to_string(request.mirrors.size());
    return result;
  }
  const std::string file_name = request.file_name.value_or(BaseName(request.file));
  const std::string prefix = request.prefix.value_or(WithoutExtension(file_name));
  if (!IsPlainNamePart(file_name)) {
    result.error = "the file name on the mirrors must be letters, digits and - . _ ~ ( ) + , ! @ only: \"" + file_name +
                   "\" (choose one with --file-name)";
    return result;
  }
  if (!IsPlainNamePart(prefix)) {
    result.error = "the directory prefix must be letters, digits and - . _ ~ ( ) + , ! @ only: \"" + prefix +
                   "\" (choose one with --prefix)";
    return result;
  }
  // The URLs are checked before the file is read: a typo should not wait for a large file.
  std::string error;
  for (const auto& mirror : request.mirrors) {
    // The placeholder "-00000000" has the same length as the real dash plus eight digest
    // characters, so the length check here gives the same verdict the final URL will get.
    if (!MirrorFileUrl(mirror, prefix + "-00000000/" + file_name, &error)) {
      result.error = error;
      return result;
    }
  }

  const auto digests = ScanFileDigests(request.file, &error);
  if (!digests) {
    result.error = error;
    return result;
  }
  // Files of exactly 2147483647 bytes are still accepted.
  if (digests->size > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    result.error = request.file + ": " + std::to_string(digests->size) +
                   " bytes; a descriptor describes files of at most 2147483647 bytes";
    return result;
  }
  DescriptorContent& content = result.content;
  content.size = static_cast<std::int64_t>(digests->size);
  content.name = prefix + "-" + Lower(digests->whole.substr(0, kDigestPrefixLength)) + "/" + file_name;
  // The earlier loop already put every mirror through the same checks with a name of equal length.
  for (const auto& mirror : request.mirrors) content.urls.push_back(*MirrorFileUrl(mirror, content.name, &error));
  content.whole_digest = digests->whole;
  content.piece_digests = digests->pieces;
  result.text = DescriptorText(content);
  result.ok = true;
  return result;
}

}  // namespace tools
