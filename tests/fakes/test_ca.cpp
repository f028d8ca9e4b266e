#include "fakes/test_ca.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <stdexcept>

#include "http.h"

namespace kestro {

const std::vector<std::string>& fakeHostNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all = allowedDownloadHosts();
    for (const char* signIn : {"login.microsoftonline.com", "user.auth.xboxlive.com",
                               "xsts.auth.xboxlive.com", "api.minecraftservices.com"})
      all.emplace_back(signIn);
    return all;
  }();
  return names;
}

namespace {

void check(bool okay, const char* what) {
  if (!okay) throw std::runtime_error(std::string("test CA: ") + what + " failed");
}

EVP_PKEY* newKey() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  check(key != nullptr, "key generation");
  return key;
}

void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  check(extension != nullptr, "extension");
  int added = X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
  check(added == 1, "adding an extension");
}

// A certificate valid from an hour ago for a day; issuer null makes it self-signed.
X509* newCertificate(EVP_PKEY* key, const std::string& commonName, X509* issuer) {
  X509* certificate = X509_new();
  check(certificate != nullptr, "certificate allocation");
  X509_set_version(certificate, 2);

  unsigned char serial[16];
  check(RAND_bytes(serial, sizeof serial) == 1, "serial");
  serial[0] &= 0x7f;  // serials are positive
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  check(number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate)) != nullptr,
        "serial");
  BN_free(number);

  X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
  X509_set_pubkey(certificate, key);
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  X509_set_issuer_name(certificate, issuer ? X509_get_subject_name(issuer) : name);
  return certificate;
}

}  // namespace

testCA::testCA() {
  caKey_.reset(newKey());
  caCertificate_.reset(newCertificate(caKey_.get(), "Kestro Test CA", nullptr));
  X509* ca = caCertificate_.get();
  addExtension(ca, ca, NID_basic_constraints, "critical,CA:TRUE");
  addExtension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
  addExtension(ca, ca, NID_subject_key_identifier, "hash");
  check(X509_sign(ca, caKey_.get(), EVP_sha256()) > 0, "signing the CA");

  serverKey_.reset(newKey());
  serverCertificate_.reset(newCertificate(serverKey_.get(), "Kestro Test Server", ca));
  X509* server = serverCertificate_.get();
  std::string names;
  for (const auto& host : fakeHostNames()) names += "DNS:" + host + ",";
  names += "IP:127.0.0.1";
  addExtension(server, ca, NID_subject_alt_name, names);
  addExtension(server, ca, NID_basic_constraints, "critical,CA:FALSE");
  addExtension(server, ca, NID_key_usage, "critical,digitalSignature");
  addExtension(server, ca, NID_ext_key_usage, "serverAuth");
  addExtension(server, ca, NID_subject_key_identifier, "hash");
  addExtension(server, ca, NID_authority_key_identifier, "keyid:always");
  check(X509_sign(server, caKey_.get(), EVP_sha256()) > 0, "signing the server certificate");
}

testCA::~testCA() = default;

std::string testCA::caPEM() const {
  BIO* memory = BIO_new(BIO_s_mem());
  check(memory != nullptr, "PEM buffer");
  bool written = PEM_write_bio_X509(memory, caCertificate_.get()) == 1;
  char* data = nullptr;
  long length = BIO_get_mem_data(memory, &data);
  std::string pem =
      written && length > 0 ? std::string(data, static_cast<std::size_t>(length)) : std::string();
  BIO_free(memory);
  check(written, "writing PEM");
  return pem;
}

void testCA::writeCAFile(const std::filesystem::path& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << caPEM();
  check(static_cast<bool>(out.flush()), "writing the CA file");
}

}  // namespace kestro
