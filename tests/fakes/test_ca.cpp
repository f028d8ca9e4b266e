#include "fakes/test_ca.h"

#include <mbedtls/asn1.h>
#include <mbedtls/asn1write.h>
#include <mbedtls/bignum.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/ecp.h>
#include <mbedtls/entropy.h>
#include <mbedtls/oid.h>
#include <mbedtls/pem.h>
#include <mbedtls/pk.h>
#include <mbedtls/x509_crt.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "fakes/mbedtls_owned.h"
#include "net/http.h"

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

using entropySource = mbedtlsOwned<mbedtls_entropy_context, mbedtls_entropy_init, mbedtls_entropy_free>;
using randomGenerator = mbedtlsOwned<mbedtls_ctr_drbg_context, mbedtls_ctr_drbg_init, mbedtls_ctr_drbg_free>;
using keyPair = mbedtlsOwned<mbedtls_pk_context, mbedtls_pk_init, mbedtls_pk_free>;
using certificateWriter =
    mbedtlsOwned<mbedtls_x509write_cert, mbedtls_x509write_crt_init, mbedtls_x509write_crt_free>;
using bigNumber = mbedtlsOwned<mbedtls_mpi, mbedtls_mpi_init, mbedtls_mpi_free>;

// mbedtls answers with a negative code on failure and a count or zero on success.
int check(int code, const char* what) {
  if (code < 0) throw std::runtime_error(std::string("test CA: ") + what + " failed: " + mbedtlsError(code));
  return code;
}

// mbedtls writes DER from the end of a buffer towards its start, so a value's contents go in
// before the tag and length in front of them.
class derWriter {
 public:
  explicit derWriter(std::size_t capacity) : buffer_(capacity), cursor_(buffer_.data() + buffer_.size()) {}

  std::size_t size() const { return static_cast<std::size_t>(buffer_.data() + buffer_.size() - cursor_); }
  const unsigned char* data() const { return cursor_; }

  void bytes(const void* data, std::size_t length) {
    check(mbedtls_asn1_write_raw_buffer(&cursor_, buffer_.data(), static_cast<const unsigned char*>(data),
                                        length),
          "DER bytes");
  }
  void boolean(bool value) {
    check(mbedtls_asn1_write_bool(&cursor_, buffer_.data(), value ? 1 : 0), "DER boolean");
  }
  void oid(const char* oid, std::size_t length) {
    check(mbedtls_asn1_write_oid(&cursor_, buffer_.data(), oid, length), "DER object identifier");
  }
  // Puts a tag and length in front of everything written since size() was `mark`.
  void wrap(std::size_t mark, unsigned char tag) {
    check(mbedtls_asn1_write_len(&cursor_, buffer_.data(), size() - mark), "DER length");
    check(mbedtls_asn1_write_tag(&cursor_, buffer_.data(), tag), "DER tag");
  }

 private:
  std::vector<unsigned char> buffer_;
  unsigned char* cursor_;
};

constexpr unsigned char sequenceTag = MBEDTLS_ASN1_CONSTRUCTED | MBEDTLS_ASN1_SEQUENCE;

void addExtension(mbedtls_x509write_cert* certificate, const char* oid, std::size_t oidLength, bool critical,
                  const derWriter& value) {
  check(mbedtls_x509write_crt_set_extension(certificate, oid, oidLength, critical ? 1 : 0, value.data(),
                                            value.size()),
        "adding an extension");
}

// mbedtls's own helper marks basic constraints critical only for a CA; the server certificate
// has them critical as well, like the certificates the real services present.
void addBasicConstraints(mbedtls_x509write_cert* certificate, bool isCA) {
  derWriter value(16);
  if (isCA) value.boolean(true);  // cA FALSE is the default, which DER leaves out
  value.wrap(0, sequenceTag);
  addExtension(certificate, MBEDTLS_OID_BASIC_CONSTRAINTS, MBEDTLS_OID_SIZE(MBEDTLS_OID_BASIC_CONSTRAINTS),
               true, value);
}

// mbedtls 2.28 has no helper for subject alternative names: every fake host as a dNSName and
// the loopback address as an iPAddress, so tests may also connect by address.
void addSubjectAltNames(mbedtls_x509write_cert* certificate) {
  std::size_t capacity = 64;
  for (const auto& host : fakeHostNames()) capacity += host.size() + 8;
  derWriter value(capacity);
  const unsigned char loopbackAddress[] = {127, 0, 0, 1};
  value.bytes(loopbackAddress, sizeof loopbackAddress);
  value.wrap(0, MBEDTLS_ASN1_CONTEXT_SPECIFIC | 7);
  // Written last to first, so the certificate lists them in fakeHostNames() order.
  const auto& hosts = fakeHostNames();
  for (auto host = hosts.rbegin(); host != hosts.rend(); ++host) {
    std::size_t mark = value.size();
    value.bytes(host->data(), host->size());
    value.wrap(mark, MBEDTLS_ASN1_CONTEXT_SPECIFIC | 2);
  }
  value.wrap(0, sequenceTag);
  addExtension(certificate, MBEDTLS_OID_SUBJECT_ALT_NAME, MBEDTLS_OID_SIZE(MBEDTLS_OID_SUBJECT_ALT_NAME),
               false, value);
}

// Nor for extended key usage: server authentication only.
void addServerAuthUsage(mbedtls_x509write_cert* certificate) {
  derWriter value(32);
  value.oid(MBEDTLS_OID_SERVER_AUTH, MBEDTLS_OID_SIZE(MBEDTLS_OID_SERVER_AUTH));
  value.wrap(0, sequenceTag);
  addExtension(certificate, MBEDTLS_OID_EXTENDED_KEY_USAGE, MBEDTLS_OID_SIZE(MBEDTLS_OID_EXTENDED_KEY_USAGE),
               false, value);
}

void generateKey(keyPair& key, randomGenerator& random) {
  check(mbedtls_pk_setup(key.get(), mbedtls_pk_info_from_type(MBEDTLS_PK_ECKEY)), "key set-up");
  check(mbedtls_ecp_gen_key(MBEDTLS_ECP_DP_SECP256R1, mbedtls_pk_ec(*key.get()), mbedtls_ctr_drbg_random,
                            random.get()),
        "key generation");
}

// The YYYYMMDDhhmmss form mbedtls takes for validity, in UTC.
std::string certificateTime(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  auto second = floor<seconds>(when);
  auto day = floor<days>(second);
  year_month_day date{day};
  hh_mm_ss time{second - day};
  char text[64] = {};
  std::snprintf(text, sizeof text, "%04d%02u%02u%02d%02d%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

// What the CA and the server certificate share: version 3, SHA-256, valid from an hour ago
// (clocks of a test machine may differ a little) for a day. signedDER gives the serial.
void describe(mbedtls_x509write_cert* certificate, keyPair& subjectKey, keyPair& issuerKey,
              const char* subject, const char* issuer) {
  mbedtls_x509write_crt_set_version(certificate, MBEDTLS_X509_CRT_VERSION_3);
  mbedtls_x509write_crt_set_md_alg(certificate, MBEDTLS_MD_SHA256);
  mbedtls_x509write_crt_set_subject_key(certificate, subjectKey.get());
  mbedtls_x509write_crt_set_issuer_key(certificate, issuerKey.get());
  check(mbedtls_x509write_crt_set_subject_name(certificate, subject), "subject name");
  check(mbedtls_x509write_crt_set_issuer_name(certificate, issuer), "issuer name");

  auto now = std::chrono::system_clock::now();
  check(mbedtls_x509write_crt_set_validity(certificate, certificateTime(now - std::chrono::hours(1)).c_str(),
                                           certificateTime(now + std::chrono::hours(24)).c_str()),
        "validity");
  check(mbedtls_x509write_crt_set_subject_key_identifier(certificate), "subject key identifier");
}

void setRandomSerial(mbedtls_x509write_cert* certificate, randomGenerator& random) {
  unsigned char serial[16];
  check(mbedtls_ctr_drbg_random(random.get(), serial, sizeof serial), "serial");
  serial[0] &= 0x7f;  // serials are positive
  bigNumber number;
  check(mbedtls_mpi_read_binary(number.get(), serial, sizeof serial), "serial");
  check(mbedtls_x509write_crt_set_serial(certificate, number.get()), "serial");
}

// Whether r and s of the certificate's ECDSA signature both fill the 32 bytes of P-256.
bool fullWidthSignature(const std::string& der) {
  mbedtlsOwned<mbedtls_x509_crt, mbedtls_x509_crt_init, mbedtls_x509_crt_free> parsed;
  check(mbedtls_x509_crt_parse_der(parsed.get(), reinterpret_cast<const unsigned char*>(der.data()),
                                   der.size()),
        "reading back a certificate");
  unsigned char* cursor = parsed.get()->sig.p;
  const unsigned char* end = cursor + parsed.get()->sig.len;
  std::size_t length = 0;
  bigNumber r, s;
  check(mbedtls_asn1_get_tag(&cursor, end, &length, sequenceTag), "reading back a signature");
  check(mbedtls_asn1_get_mpi(&cursor, end, r.get()), "reading back a signature");
  check(mbedtls_asn1_get_mpi(&cursor, end, s.get()), "reading back a signature");
  return mbedtls_mpi_size(r.get()) == 32 && mbedtls_mpi_size(s.get()) == 32;
}

// Signs with a fresh random serial. Wine's certificate chain check, which runs the Windows
// tests, joins r and s without padding them to the curve's size, so it refuses a signature in
// which either is shorter; that is about one signature in 128, and Windows itself accepts
// them. Another serial means other signed bytes and so another signature.
std::string signedDER(mbedtls_x509write_cert* certificate, randomGenerator& random, const char* what) {
  std::vector<unsigned char> buffer(4096);
  for (int attempt = 0; attempt < 64; ++attempt) {
    setRandomSerial(certificate, random);
    int length = check(mbedtls_x509write_crt_der(certificate, buffer.data(), buffer.size(),
                                                 mbedtls_ctr_drbg_random, random.get()),
                       what);
    // The DER ends at the end of the buffer.
    std::string der(reinterpret_cast<const char*>(buffer.data() + buffer.size() - length),
                    static_cast<std::size_t>(length));
    if (fullWidthSignature(der)) return der;
  }
  throw std::runtime_error(std::string("test CA: ") + what + " gave no full-width signature");
}

std::string certificatePEM(const std::string& der) {
  std::vector<unsigned char> buffer(der.size() * 2 + 128);
  std::size_t written = 0;
  check(mbedtls_pem_write_buffer("-----BEGIN CERTIFICATE-----\n", "-----END CERTIFICATE-----\n",
                                 reinterpret_cast<const unsigned char*>(der.data()), der.size(),
                                 buffer.data(), buffer.size(), &written),
        "writing PEM");
  // The buffer holds a NUL-terminated string.
  return std::string(reinterpret_cast<const char*>(buffer.data()));
}

std::string keyDER(keyPair& key) {
  std::vector<unsigned char> buffer(1024);
  int length = check(mbedtls_pk_write_key_der(key.get(), buffer.data(), buffer.size()), "writing the key");
  return std::string(reinterpret_cast<const char*>(buffer.data() + buffer.size() - length),
                     static_cast<std::size_t>(length));
}

}  // namespace

testCA::testCA() {
  entropySource entropy;
  randomGenerator random;
  static constexpr char purpose[] = "kestro test CA";
  check(mbedtls_ctr_drbg_seed(random.get(), mbedtls_entropy_func, entropy.get(),
                              reinterpret_cast<const unsigned char*>(purpose), sizeof purpose - 1),
        "seeding the random generator");

  keyPair caKey;
  generateKey(caKey, random);
  {
    certificateWriter ca;
    describe(ca.get(), caKey, caKey, "CN=Kestro Test CA", "CN=Kestro Test CA");
    addBasicConstraints(ca.get(), true);
    check(mbedtls_x509write_crt_set_key_usage(ca.get(),
                                              MBEDTLS_X509_KU_KEY_CERT_SIGN | MBEDTLS_X509_KU_CRL_SIGN),
          "key usage");
    caPEM_ = certificatePEM(signedDER(ca.get(), random, "signing the CA"));
  }

  keyPair serverKey;
  generateKey(serverKey, random);
  certificateWriter server;
  describe(server.get(), serverKey, caKey, "CN=Kestro Test Server", "CN=Kestro Test CA");
  addSubjectAltNames(server.get());
  addBasicConstraints(server.get(), false);
  check(mbedtls_x509write_crt_set_key_usage(server.get(), MBEDTLS_X509_KU_DIGITAL_SIGNATURE), "key usage");
  addServerAuthUsage(server.get());
  check(mbedtls_x509write_crt_set_authority_key_identifier(server.get()), "authority key identifier");
  serverCertificateDER_ = signedDER(server.get(), random, "signing the server certificate");
  serverKeyDER_ = keyDER(serverKey);
}

void testCA::writeCAFile(const std::filesystem::path& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << caPEM_;
  if (!out.flush()) throw std::runtime_error("test CA: writing the CA file failed");
}

}  // namespace kestro
