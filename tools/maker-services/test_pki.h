// A throw-away public-key infrastructure for HTTPS on loopback: a certificate authority and a
// server certificate (for the given loopback addresses, 127.0.0.1 by default, and localhost)
// signed by it, written as PEM files. Tests make their own at run time and point the clients at
// the authority with SSL_CERT_FILE (or install it into a system's trust store); the
// maker-services and mirror-server programs make one for a demonstration. Keys are P-256,
// valid for 30 days.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace maker_services {

struct TestPki {
  std::string ca_cert_file;      // the authority's certificate: what clients trust
  std::string server_cert_file;  // the server's certificate
  std::string server_key_file;   // its private key (mode 0600)
};

// Creates the files ca.pem, server.pem and server-key.pem in folder (which must exist);
// nullopt when OpenSSL or the file system fails, or an address is not an IPv4 address.
// common_name names the authority; the server certificate names every address.
std::optional<TestPki> MakeTestPki(const std::string& folder,
                                   const std::string& common_name = "Maker services test CA",
                                   const std::vector<std::string>& addresses = {"127.0.0.1"});

}  // namespace maker_services
