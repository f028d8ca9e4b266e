// The certificates an HTTP client trusts. Reading a CA bundle is costly (the system's holds about
// 140 certificates to decode), and libcurl reads it again for every new TLS connection it makes;
// an install opens hundreds. So a client reads its anchors once and hands the same, read-only,
// store to every connection.
#pragma once

#include <curl/curl.h>

#include <filesystem>
#include <memory>

namespace kestro {

class trustStore {
 public:
  // caFile: the bundle to trust; empty: the anchors libcurl would use by default (the system's).
  explicit trustStore(std::filesystem::path caFile);
  ~trustStore();
  trustStore(const trustStore&) = delete;
  trustStore& operator=(const trustStore&) = delete;

  // Sets the certificate options of a transfer that curl_easy_reset has just cleared. The
  // anchors are read at the first TLS connection that needs them, not here.
  void configure(CURL* easy);

  struct anchors;

 private:
  std::unique_ptr<anchors> anchors_;
};

}  // namespace kestro
