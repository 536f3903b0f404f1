/*
 * Finds the certificate authorities to trust by checking file metadata only. FindTrustStore takes
 * the SSL_CERT_FILE and SSL_CERT_DIR values first, then walks SystemTrustStorePlaces below a root,
 * and returns the first usable place or an error listing where it looked. FirstReportOfTrustStore
 * keeps a process-wide set of reported results behind a mutex.
 */
#include "platform/trust_store.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/environment.h"

namespace platform {
namespace {

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A name OpenSSL looks authorities up by in a hashed folder: 8 hex digits, ".", a number.
bool IsHashName(const char* name) {
  // Callers ensure the name has at least ten characters, so indices 0 to 9 stay within the string.
  for (int i = 0; i < 8; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  // "9d66eef0.0" passes, while "0123abcd.pem" fails in the digit loop below.
  if (name[8] != '.' || name[9] == '\0') return false;
  for (const char* p = name + 9; *p != '\0'; ++p) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  }
  return true;
}

bool HasHashedAuthorities(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(dir)) {
    // A single hashed name makes the folder count; a folder holding only other names, such as
    // README, is no store.
    if (std::strlen(entry->d_name) >= 10 && IsHashName(entry->d_name)) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// Treats an empty value like an unset one.
std::optional<std::string> NonEmpty(const std::optional<std::string>& value) {
  if (value && !value->empty()) return value;
  return std::nullopt;
}

}  // namespace

const std::vector<TrustStorePlace>& SystemTrustStorePlaces() {
  static const std::vector<TrustStorePlace> places = {
      {"Debian, Ubuntu, Alpine, Arch", "/etc/ssl/certs/ca-certificates.crt", false},
      {"Fedora, RHEL", "/etc/pki/tls/certs/ca-bundle.crt", false},
      {"Fedora, RHEL", "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem", false},
      {"openSUSE", "/var/lib/ca-certificates/ca-bundle.pem", false},
      {"Arch", "/etc/ca-certificates/extracted/tls-ca-bundle.pem", false},
      {"Debian, Ubuntu, openSUSE", "/etc/ssl/certs", true},
  };
  return places;
}

TrustStore FindTrustStore(const std::optional<std::string>& cert_file, const std::optional<std::string>& cert_dir,
                          const std::string& root) {
  TrustStore store;
  const auto file = NonEmpty(cert_file);
  const auto dir = NonEmpty(cert_dir);
  if (file || dir) {
    // An unusable value ends the search with an error; the system places are never tried in its
    // stead.
    if (file && !IsFile(*file)) {
      store.error = "SSL_CERT_FILE names " + *file + ", which is not a readable file";
      return store;
    }
    // Checked even when the file was good, and before anything is stored, so a bad folder beside a
    // good file leaves both fields empty.
    if (dir && !IsFolder(*dir)) {
      store.error = "SSL_CERT_DIR names " + *dir + ", which is not a folder";
      return store;
    }
    if (file) {
      store.file = *file;
      store.place = "SSL_CERT_FILE " + *file;
    }
    if (dir) {
      store.folder = *dir;
      store.place += std::string(store.place.empty() ? "" : ", ") + "SSL_CERT_DIR " + *dir;
    }
    return store;
  }
  std::string looked;
  for (const TrustStorePlace& place : SystemTrustStorePlaces()) {
    // Plain concatenation: root "" keeps the absolute path, root "/tmp/r" gives
    // "/tmp/r/etc/ssl/certs/...".
    const std::string path = root + place.path;
    looked += std::string(looked.empty() ? "" : ", ") + path;
    // A folder must hold hashed names and a bundle must be a regular file; the table's order puts
    // every bundle before the folder.
    const bool usable = place.folder ? HasHashedAuthorities(path) : IsFile(path);
    if (!usable) continue;
    (place.folder ? store.folder : store.file) = path;
    store.place = path + " (" + place.who + ")";
    return store;
  }
  // Lists each path tried, so the log shows every place that was looked at.
  store.error = "no trusted certificate authorities on this system (looked for " + looked +
                "; SSL_CERT_FILE and SSL_CERT_DIR are not set)";
  return store;
}

TrustStore SystemTrustStore() { return FindTrustStore(GetEnv("SSL_CERT_FILE"), GetEnv("SSL_CERT_DIR")); }

bool FirstReportOfTrustStore(const TrustStore& store) {
  static std::mutex lock;
  // Never destroyed, so it stays usable for the whole life of the process.
  static auto* reported = new std::set<std::string>();
  std::lock_guard<std::mutex> guard(lock);
  // Errors are keyed with a leading "!" so that an error text can never match a place text.
  return reported->insert(store.found() ? store.place : "!" + store.error).second;
}

}  // namespace platform
