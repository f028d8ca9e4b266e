#include "other_user.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace kestro {

namespace {

constexpr uid_t nobody = 65534;

// What the child reports in its first byte through the pipe; what it received follows.
enum childReport : unsigned char { switched = 1, connectedToPort = 2, endedByPeer = 4 };

// The child's whole life. It was forked from a process with threads, so it keeps to system calls
// and memory it already has.
[[noreturn]] void actAsOtherUser(int port, std::string_view request, int report) {
  unsigned char flags = 0;
  static char received[64 << 10];
  std::size_t length = 0;
  if (::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0 &&
      ::geteuid() == nobody) {
    flags |= switched;
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket >= 0 && ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      flags |= connectedToPort;
      // A server that already closed makes the send fail; what it answered is read all the same.
      for (std::size_t sent = 0; sent < request.size();) {
        long now = ::send(socket, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (now <= 0) break;
        sent += static_cast<std::size_t>(now);
      }
      timespec start{};
      ::clock_gettime(CLOCK_MONOTONIC, &start);
      for (;;) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        long waited = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        pollfd wait{.fd = socket, .events = POLLIN, .revents = 0};
        if (waited >= 10000 || ::poll(&wait, 1, static_cast<int>(10000 - waited)) <= 0) break;
        long got = ::recv(socket, received + length, sizeof received - length, 0);
        if (got > 0) {
          length += static_cast<std::size_t>(got);
          if (length == sizeof received) break;
          continue;
        }
        if (got == 0 || errno == ECONNRESET) flags |= endedByPeer;
        break;
      }
    }
  }
  (void)!::write(report, &flags, 1);
  for (std::size_t written = 0; written < length;) {
    long now = ::write(report, received + written, length - written);
    if (now <= 0) break;
    written += static_cast<std::size_t>(now);
  }
  ::_exit(0);
}

}  // namespace

std::string otherUserUnavailable() {
  return ::geteuid() == 0 ? "" : "switching to another user needs root, and these tests run without it";
}

result<otherUserExchange> exchangeAsOtherUser(int port, std::string_view request) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
  pid_t child = ::fork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return fail(std::string("fork: ") + std::strerror(errno));
  }
  if (child == 0) {
    ::close(report[0]);
    actAsOtherUser(port, request, report[1]);
  }
  ::close(report[1]);
  std::string reported;
  char chunk[4096];
  for (;;) {
    long got = ::read(report[0], chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    reported.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(report[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (reported.empty()) return fail("the other user's process reported nothing");
  const auto flags = static_cast<unsigned char>(reported[0]);
  if (!(flags & switched)) return fail("the child could not switch to the nobody user");
  return otherUserExchange{.connected = (flags & connectedToPort) != 0,
                           .endedByServer = (flags & endedByPeer) != 0,
                           .received = reported.substr(1)};
}

}  // namespace kestro
