// libcurl with OpenSSL: one X509_STORE per client, attached to each new connection's SSL_CTX.
// curl then has no CA file or folder of its own to read; its host name check and its verify
// mode are untouched, and the store carries the flags curl would have set on its own.
#include "net/trust_store.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <mutex>
#include <optional>
#include <string>

namespace kestro {

namespace {

std::optional<std::string> curlDefault(CURLINFO what) {
  CURL* probe = curl_easy_init();
  if (!probe) return std::nullopt;
  char* value = nullptr;
  std::optional<std::string> found;
  if (curl_easy_getinfo(probe, what, &value) == CURLE_OK && value && *value) found = value;
  curl_easy_cleanup(probe);
  return found;
}

}  // namespace

struct trustStore::anchors {
  std::filesystem::path caFile;
  std::once_flag once;
  X509_STORE* store = nullptr;  // null when the anchors could not be read

  ~anchors() { X509_STORE_free(store); }

  // What curl itself would read: the given bundle alone, or its built-in bundle and folder. A
  // bundle or folder that cannot be read fails every connection, as it does in curl.
  void load() {
    X509_STORE* made = X509_STORE_new();
    if (!made) return;
    bool good = true;
    if (!caFile.empty()) {
      good = X509_STORE_load_file(made, caFile.string().c_str()) == 1;
    } else {
      if (auto file = curlDefault(CURLINFO_CAINFO)) good = X509_STORE_load_file(made, file->c_str()) == 1;
      if (auto folder = curlDefault(CURLINFO_CAPATH); good && folder)
        good = X509_STORE_load_path(made, folder->c_str()) == 1;
    }
    if (!good) {
      X509_STORE_free(made);
      return;
    }
    // curl's own settings for the store it builds: prefer the trusted copy of a certificate, and
    // accept a chain that ends at any trusted certificate, not only a self-signed root.
    X509_STORE_set_flags(made, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
    // A certificate works out what its extensions say (its key identifiers among them) the first
    // time a check asks, and keeps the answer in itself. Asked here, before any connection shares
    // the store, so that no handshake writes into a certificate another handshake is reading.
    STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(made);
    for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i)
      if (X509* certificate = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i)))
        (void)X509_get_extension_flags(certificate);
    store = made;
  }

  X509_STORE* shared() {
    std::call_once(once, [this] { load(); });
    return store;
  }

  static CURLcode attach(CURL*, void* context, void* user) {
    X509_STORE* store = static_cast<anchors*>(user)->shared();
    if (!store) return CURLE_SSL_CACERT_BADFILE;
    // The context takes its own reference; the store is only read from here on.
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(context), store);
    return CURLE_OK;
  }
};

trustStore::trustStore(std::filesystem::path caFile) : anchors_(std::make_unique<anchors>()) {
  anchors_->caFile = std::move(caFile);
}

trustStore::~trustStore() = default;

void trustStore::configure(CURL* easy) {
  curl_easy_setopt(easy, CURLOPT_CAINFO, static_cast<char*>(nullptr));
  curl_easy_setopt(easy, CURLOPT_CAPATH, static_cast<char*>(nullptr));
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &anchors::attach);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, anchors_.get());
}

}  // namespace kestro
