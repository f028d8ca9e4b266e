// The loopback HTTP servers: the one that carries the page and its API, and the one-shot listener
// of the browser sign-in. The only unit that knows the HTTP library. Both belong to the user the
// launcher runs as: a connection from another user's program is closed unread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "base/error.h"
#include "net/server_messages.h"

namespace kestro {

// How long a connection may take and how much it may send. Connections waiting for a request
// cost no worker: only a request whose head has fully arrived takes one.
struct serverLimits {
  int readTimeoutSeconds = 5;  // for each read of a request body
  int writeTimeoutSeconds = 240;
  // For a whole body, from the first wait for its bytes: a body that trickles in a byte at a
  // time never passes the wait of one read, and would hold its worker (and a close) for good.
  int bodySeconds = 60;
  // For writing a whole answer, from the first wait for the peer to take more: a peer that asks
  // and never reads would hold its worker in that write.
  int answerSeconds = 60;
  int keepAliveSeconds = 5;  // the wait for a request's first byte on a new or kept connection
  int headSeconds = 10;      // from a request's first byte to the end of its head
  int requestsPerConnection = 1000;
  int threads = 32;  // requests answered at once
  // The request line and headers together; a request over it gets 431 and the connection ends.
  std::size_t maxHeaderBytes = 64 << 10;
  // Connections waiting for a request; past it the one nearest its deadline is closed.
  std::size_t maxWaitingConnections = 256;
};

class loopbackServer {
 public:
  // Listens on 127.0.0.1 at port (0 lets the system choose).
  static result<std::unique_ptr<loopbackServer>> listen(long port);
  ~loopbackServer();

  // "http://127.0.0.1:<port>"
  std::string baseURL() const;
  int port() const;

  // Serves with any handler under the given limits. ended is called once from the serving
  // thread when serving ends: without error after close(), with one when it failed.
  void serve(const requestHandler& handler, const serverLimits& limits, std::function<void(status)> ended);

  // Closes the listener and the connections waiting for a request, lets the requests under way
  // be answered, and waits for them.
  void close();

  // The same, but waits at most grace for the requests under way; what is still running then
  // ends in the background. Returns whether all had ended.
  bool close(std::chrono::milliseconds grace);

  struct state;

 private:
  loopbackServer();
  std::shared_ptr<state> state_;
};

}  // namespace kestro
