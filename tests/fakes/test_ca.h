// A throwaway certificate authority made when a test starts, so the HTTPS fake can present a
// certificate for the real service names that the client trusts only through its CA file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kestro {

// Every name the fake answers for: the download hosts and the sign-in hosts.
const std::vector<std::string>& fakeHostNames();

class testCA {
 public:
  // Makes a CA and a server certificate it signs for fakeHostNames() and 127.0.0.1, both with
  // P-256 keys. Throws std::runtime_error when mbedtls fails.
  testCA();

  // DER bytes, the form the TLS front loads without a PEM decoder in the way.
  const std::string& serverCertificateDER() const { return serverCertificateDER_; }
  const std::string& serverKeyDER() const { return serverKeyDER_; }

  std::string caPEM() const { return caPEM_; }
  // Writes the CA certificate as PEM, the form curl's CA file option reads.
  void writeCAFile(const std::filesystem::path& path) const;

 private:
  std::string caPEM_;
  std::string serverCertificateDER_;
  std::string serverKeyDER_;
};

}  // namespace kestro
