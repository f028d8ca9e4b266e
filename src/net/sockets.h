// The few socket calls the loopback server makes itself to watch many connections from one
// thread, the same on both systems. Sockets given here are non-blocking stream sockets unless
// said otherwise.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/error.h"

namespace kestro {

#ifdef _WIN32
using socketHandle = std::uintptr_t;
inline constexpr socketHandle noSocket = ~socketHandle{0};
#else
using socketHandle = int;
inline constexpr socketHandle noSocket = -1;
#endif

void closeSocket(socketHandle socket);

// A non-blocking listener on 127.0.0.1 at port (0: the system chooses) with the system's
// longest queue of connections not yet accepted, so a burst of connections is not turned away
// while the accepting thread is busy. No child process inherits it.
struct loopbackListener {
  socketHandle socket = noSocket;
  int port = 0;
};
result<loopbackListener> listenLoopback(long port);

// Says to the peer that nothing more will be sent; receiving goes on.
void shutdownSending(socketHandle socket);

// Takes one waiting connection, non-blocking and with small writes sent at once; noSocket when
// none is waiting.
socketHandle acceptConnection(socketHandle listener);

// For each accepted loopback connection, whether the process at its other end runs as the user
// this process runs as; false where that cannot be found out. One look at the system's table of
// connections answers for all of them. Ask once the peer has sent something: under wine a
// connection's owner is known only after the owning process has used its socket.
std::vector<bool> peersAreSameUser(const std::vector<socketHandle>& accepted);

// What a read or write that does not wait gives back.
struct socketIO {
  enum kind { moved, wouldBlock, closed, failed } outcome = failed;
  std::size_t bytes = 0;
};

socketIO receiveSome(socketHandle socket, char* data, std::size_t size);
socketIO sendSome(socketHandle socket, const char* data, std::size_t size);

// Connects to 127.0.0.1 at port and makes the connection non-blocking; noSocket on failure.
socketHandle connectLoopback(int port);

struct socketWait {
  socketHandle socket = noSocket;
  bool forWriting = false;
  bool ready = false;  // set by waitForSockets: readable (or writable), closed or failed
};

// Waits until one of the sockets is ready or the timeout passes; false when waiting itself failed.
bool waitForSockets(std::vector<socketWait>& sockets, std::chrono::milliseconds timeout);

// A datagram socket on loopback connected to itself: wake() from any thread makes it readable,
// so a thread in waitForSockets can be woken with it among its sockets.
class wakeSocket {
 public:
  wakeSocket();
  ~wakeSocket();
  wakeSocket(const wakeSocket&) = delete;
  wakeSocket& operator=(const wakeSocket&) = delete;

  bool usable() const { return socket_ != noSocket; }
  socketHandle handle() const { return socket_; }
  void wake();
  void drain();

 private:
  socketHandle socket_ = noSocket;
};

}  // namespace kestro
