// A throw-away public-key infrastructure for HTTPS on loopback: a certificate authority and a
// server certificate (for 127.0.0.1 and localhost) signed by it, written as PEM files. Tests
// make their own at run time and point the clients at the authority with SSL_CERT_FILE; the
// maker-services program makes one for a demonstration. Keys are P-256, valid for 30 days.
#pragma once

#include <optional>
#include <string>

namespace maker_services {

struct TestPki {
  std::string ca_cert_file;      // the authority's certificate: what clients trust
  std::string server_cert_file;  // the server's certificate
  std::string server_key_file;   // its private key (mode 0600)
};

// Creates the files ca.pem, server.pem and server-key.pem in folder (which must exist);
// nullopt when OpenSSL or the file system fails. common_name names the authority.
std::optional<TestPki> MakeTestPki(const std::string& folder,
                                   const std::string& common_name = "Maker services test CA");

}  // namespace maker_services
