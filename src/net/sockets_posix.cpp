#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "net/sockets.h"

namespace kestro {

void closeSocket(socketHandle socket) {
  if (socket != noSocket) ::close(socket);
}

void shutdownSending(socketHandle socket) { ::shutdown(socket, SHUT_WR); }

result<loopbackListener> listenLoopback(long port) {
  const std::string address = "listen tcp 127.0.0.1:" + std::to_string(port);
  int made = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (made < 0) return fail(address + ": socket: " + std::strerror(errno));
  // Lets a restarted launcher take its fixed port back from connections still closing; unlike
  // SO_REUSEPORT it does not let a second copy share a port the first one listens on.
  int on = 1;
  ::setsockopt(made, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in bound{};
  bound.sin_family = AF_INET;
  bound.sin_port = htons(static_cast<std::uint16_t>(port));
  bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof bound;
  if (::bind(made, reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0) {
    int code = errno;
    ::close(made);
    if (port == 0) return fail(address + ": no free port");
    return fail(address + ": bind: " + (code == EADDRINUSE ? "address already in use" : std::strerror(code)));
  }
  if (::listen(made, SOMAXCONN) != 0 ||
      ::getsockname(made, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    int code = errno;
    ::close(made);
    return fail(address + ": listen: " + std::strerror(code));
  }
  return loopbackListener{.socket = made, .port = ntohs(bound.sin_port)};
}

namespace {

bool setNonBlocking(socketHandle socket) {
  int flags = ::fcntl(socket, F_GETFL, 0);
  return flags >= 0 && ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

}  // namespace

socketHandle acceptConnection(socketHandle listener) {
  for (;;) {
    int accepted = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (accepted >= 0) {
      int on = 1;
      ::setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      return accepted;
    }
    // A connection reset before it was taken is not the listener's fault; try the next.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    return noSocket;
  }
}

socketHandle connectLoopback(int port) {
  int made = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (made < 0) return noSocket;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(made, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || !setNonBlocking(made)) {
    ::close(made);
    return noSocket;
  }
  return made;
}

namespace {

socketIO outcomeOf(long moved) {
  if (moved > 0) return {socketIO::moved, static_cast<std::size_t>(moved)};
  if (moved == 0) return {socketIO::closed, 0};
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return {socketIO::wouldBlock, 0};
  return {socketIO::failed, 0};
}

}  // namespace

socketIO receiveSome(socketHandle socket, char* data, std::size_t size) {
  return outcomeOf(::recv(socket, data, size, 0));
}

socketIO sendSome(socketHandle socket, const char* data, std::size_t size) {
  long sent = ::send(socket, data, size, MSG_NOSIGNAL);
  // Nothing sent is not a closed peer for a write.
  if (sent == 0) return {socketIO::wouldBlock, 0};
  return outcomeOf(sent);
}

bool waitForSockets(std::vector<socketWait>& sockets, std::chrono::milliseconds timeout) {
  std::vector<pollfd> polled(sockets.size());
  for (std::size_t i = 0; i < sockets.size(); ++i) {
    polled[i].fd = sockets[i].socket;
    polled[i].events = sockets[i].forWriting ? POLLOUT : POLLIN;
  }
  int waited =
      ::poll(polled.data(), polled.size(), static_cast<int>(std::max<long long>(timeout.count(), 0)));
  if (waited < 0 && errno != EINTR) return false;
  for (std::size_t i = 0; i < sockets.size(); ++i) sockets[i].ready = waited > 0 && polled[i].revents != 0;
  return true;
}

wakeSocket::wakeSocket() {
  int made = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (made < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(made, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(made, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::connect(made, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(made);
    return;
  }
  socket_ = made;
}

wakeSocket::~wakeSocket() { closeSocket(socket_); }

void wakeSocket::wake() {
  char byte = 0;
  (void)::send(socket_, &byte, 1, MSG_NOSIGNAL);
}

void wakeSocket::drain() {
  char bytes[64];
  while (::recv(socket_, bytes, sizeof bytes, 0) > 0) {
  }
}

}  // namespace kestro
