// The TLS side of the HTTPS fake: listens on a loopback port, completes each handshake with the
// test CA's server certificate through mbedtls, and relays the plain bytes to the fake's HTTP
// server on another loopback port, one backend connection per client connection. Keeping TLS
// out of the HTTP library means no build compiles that library with and without its TLS
// support at once (its request type differs between the two, and the launcher's own loopback
// server uses it without TLS).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace kestro {

class tlsFront {
 public:
  // The certificate and its key as DER. Listening when it returns; throws std::runtime_error
  // when the socket or TLS set-up fails.
  tlsFront(std::string_view certificateDER, std::string_view keyDER, int backendPort);
  // Stops accepting, ends every connection and waits for their threads.
  ~tlsFront();
  tlsFront(const tlsFront&) = delete;
  tlsFront& operator=(const tlsFront&) = delete;

  int port() const { return port_; }

 private:
  struct connection;
  void acceptLoop();
  void relay(connection& link);

  // mbedtls's certificate, key, random generator and the one configuration every connection
  // shares, kept out of this header.
  struct tlsState;
  std::unique_ptr<tlsState> tls_;
  std::intptr_t listener_;
  int port_ = 0;
  int backendPort_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;

  std::mutex mutex_;
  std::vector<std::unique_ptr<connection>> connections_;
};

}  // namespace kestro
