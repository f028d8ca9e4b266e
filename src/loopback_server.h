// The loopback HTTP server that carries apiHandler: the only unit that knows the HTTP library.
#pragma once

#include <memory>
#include <string>

#include "error.h"

namespace kestro {

class apiHandler;
class stopSignal;

class loopbackServer {
 public:
  // Listens on 127.0.0.1 at port (0 lets the system choose).
  static result<std::unique_ptr<loopbackServer>> listen(long port);
  ~loopbackServer();

  // "http://127.0.0.1:<port>"
  std::string baseURL() const;

  // Serves with handler on a background thread; when serving ends on its own, the error goes to
  // the stop signal.
  void serve(apiHandler& handler, std::shared_ptr<stopSignal> stop);

  // Closes the listener and the open connections and waits for the serving thread.
  void close();

  struct state;

 private:
  loopbackServer();
  std::unique_ptr<state> state_;
};

}  // namespace kestro
