// Where the certificate authorities that HTTPS connections trust are kept on this machine.
//
// A statically linked TLS library carries the folder of the machine it was built on, which
// another distribution may not have (or may keep something else in). So the clients never use
// that compiled-in default: they ask here and hand the library exactly what was found.
//
//   1. SSL_CERT_FILE and SSL_CERT_DIR (OpenSSL's convention), when either is set: only what they
//      name is trusted (both when both are set). A named file or folder that does not exist is
//      an error, never a reason to fall back to the system's store.
//   2. Otherwise the first bundle of the distributions' places (SystemTrustStorePlaces, in that
//      order), and, when none exists, a hashed folder of authorities (c_rehash form).
//   3. Nothing found: an error; the clients then refuse every HTTPS connection.
//
// Any thread; the search only reads file metadata.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

struct TrustStore {
  std::string file;    // a PEM bundle of authorities, empty when none
  std::string folder;  // a folder of authorities named by their subject hash, empty when none
  std::string place;   // for the log: what was found, and who named it
  std::string error;   // set when nothing usable was found: why
  bool found() const { return error.empty() && (!file.empty() || !folder.empty()); }
};

struct TrustStorePlace {
  const char* who;  // the distributions that keep their authorities here
  const char* path;
  bool folder;  // a hashed folder rather than a bundle file
};

// The distributions' places, in the order they are tried: every bundle first, then the hashed
// folders (a folder such as Fedora's /etc/ssl/certs exists without hashed names).
const std::vector<TrustStorePlace>& SystemTrustStorePlaces();

// The search above with the variables' values given (nullopt or empty: unset). Every
// distribution place is looked up below root ("" is the machine's own root; tests give a folder
// of their own); the variables' paths are taken as they are.
TrustStore FindTrustStore(const std::optional<std::string>& cert_file, const std::optional<std::string>& cert_dir,
                          const std::string& root = "");

// The search for this process: SSL_CERT_FILE and SSL_CERT_DIR from the environment, the
// machine's own places. Searched anew on each call (a test may change the variables).
TrustStore SystemTrustStore();

// True the first time a process is told about this place (or error) text: the clients log the
// store they use once, not for every connection.
bool FirstReportOfTrustStore(const TrustStore& store);

}  // namespace platform
