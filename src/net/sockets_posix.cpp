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
#include <optional>
#include <string>
#include <vector>

#include "net/socket_table.h"
#include "net/sockets.h"

namespace kestro {

void closeSocket(socketHandle socket) {
  if (socket != noSocket) ::close(socket);
}

void shutdownSending(socketHandle socket) { ::shutdown(socket, SHUT_WR); }

result<loopbackListener> listenLoopback(long port) {
  const std::string address = "listen tcp 127.0.0.1:" + std::to_string(port);
  // Both flags are set in the creating call, so a child started from another thread cannot inherit
  // the descriptor before close-on-exec is in place.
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
    // errno is saved first because close may overwrite it.
    int code = errno;
    ::close(made);
    if (port == 0) return fail(address + ": no free port");
    return fail(address + ": bind: " + (code == EADDRINUSE ? "address already in use" : std::strerror(code)));
  }
  // getsockname writes the port really bound into bound, which is the only way to learn it when
  // port was 0.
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

// An IPv4 socket address as the socket tables name it.
std::optional<tcpEndpoint> tableEndpoint(const sockaddr_in& address) {
  if (address.sin_family != AF_INET) return std::nullopt;
  tcpEndpoint endpoint;
  std::memcpy(endpoint.address.data(), &address.sin_addr.s_addr, endpoint.address.size());
  endpoint.port = ntohs(address.sin_port);
  return endpoint;
}

// Far more than the table of a desktop's sockets; a table that reads on past it is not read to
// its end, and a connection whose row lies beyond is refused.
constexpr std::size_t socketTableByteLimit = 64u << 20;

// Reads one of the kernel's tables into the search; true once it has found every row it wants.
bool searchTable(const char* table, tcpTableSearch& search) {
  int file = ::open(table, O_RDONLY | O_CLOEXEC);
  if (file < 0) return false;
  // Large reads: the kernel writes as many rows as fit into each, and it resumes between two
  // reads by counting rows, which can skip one when sockets close in between.
  std::vector<char> chunk(256 << 10);
  std::size_t total = 0;
  for (;;) {
    long got = ::read(file, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got == 0) {
      ::close(file);
      return search.finish();
    }
    if (got < 0 || total >= socketTableByteLimit) break;
    total += static_cast<std::size_t>(got);
    if (search.feed(std::string_view(chunk.data(), static_cast<std::size_t>(got)))) {
      ::close(file);
      return true;
    }
  }
  ::close(file);
  search.abandon();
  return false;
}

}  // namespace

// A peer's own socket is the row whose local end is the peer's address and whose remote end is
// ours. It is in the table from the moment the peer's connect completed, before the connection
// could be accepted; an IPv6 socket that reached our IPv4 listener is in tcp6.
std::vector<bool> peersAreSameUser(const std::vector<socketHandle>& accepted) {
  std::vector<tcpConnection> wanted;
  std::vector<std::size_t> wantedFor;  // the index in accepted of each wanted row
  for (std::size_t i = 0; i < accepted.size(); ++i) {
    sockaddr_in peerAddress{}, ourAddress{};
    socklen_t peerLength = sizeof peerAddress, ourLength = sizeof ourAddress;
    if (::getpeername(accepted[i], reinterpret_cast<sockaddr*>(&peerAddress), &peerLength) != 0 ||
        ::getsockname(accepted[i], reinterpret_cast<sockaddr*>(&ourAddress), &ourLength) != 0 ||
        peerLength != sizeof peerAddress || ourLength != sizeof ourAddress)
      continue;
    auto peer = tableEndpoint(peerAddress);
    auto ours = tableEndpoint(ourAddress);
    if (!peer || !ours) continue;
    wanted.push_back({.local = *peer, .remote = *ours});
    wantedFor.push_back(i);
  }
  tcpTableSearch search(wanted);
  // A second look covers a row the kernel skipped while other sockets closed during the first.
  bool done = wanted.empty();
  for (int look = 0; look < 2 && !done; ++look)
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"})
      if (!done) done = searchTable(table, search);
  std::vector<bool> same(accepted.size(), false);
  const auto user = static_cast<std::uint32_t>(::geteuid());
  for (std::size_t k = 0; k < wanted.size(); ++k) same[wantedFor[k]] = search.owners()[k] == user;
  return same;
}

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
    // Covers both an empty queue and real failures, such as running out of descriptors; the caller
    // cannot tell them apart.
    return noSocket;
  }
}

socketHandle connectLoopback(int port) {
  // Made blocking on purpose: a non-blocking connect may return EINPROGRESS, which the check below
  // would take for a failure. It turns non-blocking only once connected.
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

// Must be called straight after the socket call, while errno still belongs to it. An interrupted
// call counts as wouldBlock, so the caller simply tries again after its next wait.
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
  // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; otherwise SIGPIPE would
  // by default end the process.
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
  // A negative timeout means "wait for ever" to poll, so a deadline already passed is raised to 0
  // and only checks.
  int waited =
      ::poll(polled.data(), polled.size(), static_cast<int>(std::max<long long>(timeout.count(), 0)));
  if (waited < 0 && errno != EINTR) return false;
  // Entries pair up by index. Any event counts, also the error and hang-up ones poll reports
  // unasked, so the next read or write finds out what happened. After an interrupted wait nothing
  // is ready, yet the result is true.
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
  // Binding to port 0 picks a free port, getsockname puts it into address, and connecting to that
  // address makes the socket its own peer. If a step fails, socket_ stays noSocket and usable() is
  // false.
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
  // The result can be ignored when the buffer is full: datagrams are then already waiting, so the
  // socket is readable anyway.
  char byte = 0;
  (void)::send(socket_, &byte, 1, MSG_NOSIGNAL);
}

void wakeSocket::drain() {
  char bytes[64];
  // Several wakes may have piled up; reading until nothing is left merges them into one.
  while (::recv(socket_, bytes, sizeof bytes, 0) > 0) {
  }
}

}  // namespace kestro
