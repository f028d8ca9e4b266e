// A throwaway certificate authority made when a test starts, so the HTTPS fake can present a
// certificate for the real service names that the client trusts only through its CA file.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kestro {

// Every name the fake answers for: the download hosts and the sign-in hosts.
const std::vector<std::string>& fakeHostNames();

class testCA {
 public:
  // Makes a CA and a server certificate it signs for fakeHostNames() and 127.0.0.1.
  // Throws std::runtime_error when OpenSSL fails.
  testCA();
  ~testCA();
  testCA(const testCA&) = delete;
  testCA& operator=(const testCA&) = delete;

  // Owned by this object; callers that keep them (httplib::SSLServer) take their own reference.
  X509* serverCertificate() const { return serverCertificate_.get(); }
  EVP_PKEY* serverKey() const { return serverKey_.get(); }

  std::string caPEM() const;
  // Writes the CA certificate as PEM, the form curl's CA file option reads.
  void writeCAFile(const std::filesystem::path& path) const;

 private:
  struct keyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  };
  struct certificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
  };
  std::unique_ptr<EVP_PKEY, keyFree> caKey_, serverKey_;
  std::unique_ptr<X509, certificateFree> caCertificate_, serverCertificate_;
};

}  // namespace kestro
