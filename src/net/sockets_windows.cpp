#include <winsock2.h>
#include <ws2tcpip.h>
// After the socket headers, which it needs.
#include <iphlpapi.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/sockets.h"

namespace kestro {

namespace {

SOCKET native(socketHandle socket) { return static_cast<SOCKET>(socket); }

socketIO outcomeOf(int moved, bool receiving) {
  if (moved > 0) return {socketIO::moved, static_cast<std::size_t>(moved)};
  // Zero bytes received means the peer has finished sending, while zero bytes sent says nothing
  // about the peer.
  if (moved == 0) return receiving ? socketIO{socketIO::closed, 0} : socketIO{socketIO::wouldBlock, 0};
  // Winsock reports errors through WSAGetLastError and not errno, and the next socket call may
  // replace the code, so this has to run right after the call it judges.
  int code = WSAGetLastError();
  if (code == WSAEWOULDBLOCK || code == WSAEINTR) return {socketIO::wouldBlock, 0};
  return {socketIO::failed, 0};
}

// Winsock takes lengths as int, and a larger size_t could turn negative in the cast. Capping at 1
// GiB only makes the transfer partial, and the returned byte count tells the caller how far it
// got.
int clamp(std::size_t size) { return static_cast<int>(std::min<std::size_t>(size, 1 << 30)); }

}  // namespace

void closeSocket(socketHandle socket) {
  // noSocket is accepted and ignored, which lets the wakeSocket destructor run after a failed
  // construction.
  if (socket != noSocket) ::closesocket(native(socket));
}

void shutdownSending(socketHandle socket) { ::shutdown(native(socket), SD_SEND); }

namespace {

// Makes the listener's accept and a connection's reads and writes return instead of waiting.
bool setNonBlocking(socketHandle socket) {
  u_long on = 1;
  return ::ioctlsocket(native(socket), FIONBIO, &on) == 0;
}

// A socket no child process inherits: a game started while the launcher listens must not keep
// its port or its connections open.
SOCKET privateSocket(int type, int protocol) {
  // The flag applies from creation, so there is no moment in which a child process could inherit
  // the handle.
  return ::WSASocketW(AF_INET, type, protocol, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT | WSA_FLAG_OVERLAPPED);
}

}  // namespace

result<loopbackListener> listenLoopback(long port) {
  const std::string address = "listen tcp 127.0.0.1:" + std::to_string(port);
  SOCKET made = privateSocket(SOCK_STREAM, IPPROTO_TCP);
  if (made == INVALID_SOCKET) return fail(address + ": socket: error " + std::to_string(WSAGetLastError()));
  // No SO_REUSEADDR: on Windows it would let another program take the port over.
  sockaddr_in bound{};
  bound.sin_family = AF_INET;
  bound.sin_port = htons(static_cast<u_short>(port));
  bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof bound;
  if (::bind(made, reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0) {
    // The code is read before closesocket, which may replace it.
    int code = WSAGetLastError();
    ::closesocket(made);
    if (port == 0) return fail(address + ": no free port");
    // Windows can report WSAEACCES when another socket holds the port exclusively, so both codes
    // give the same message.
    return fail(address + ": bind: " +
                (code == WSAEADDRINUSE || code == WSAEACCES ? "address already in use"
                                                            : "error " + std::to_string(code)));
  }
  // getsockname fills in the port the system chose when port was 0. The listener turns
  // non-blocking here because WSASocketW was given no such flag, and without it acceptConnection
  // would hang on an empty queue.
  if (::listen(made, SOMAXCONN) != 0 ||
      ::getsockname(made, reinterpret_cast<sockaddr*>(&bound), &length) != 0 ||
      !setNonBlocking(static_cast<socketHandle>(made))) {
    int code = WSAGetLastError();
    ::closesocket(made);
    return fail(address + ": listen: error " + std::to_string(code));
  }
  return loopbackListener{.socket = static_cast<socketHandle>(made), .port = ntohs(bound.sin_port)};
}

namespace {

// A handle closed when it goes out of scope.
class ownedHandle {
 public:
  ownedHandle() = default;
  explicit ownedHandle(HANDLE handle) : handle_(handle) {}
  ~ownedHandle() {
    if (handle_) ::CloseHandle(handle_);
  }
  ownedHandle(const ownedHandle&) = delete;
  ownedHandle& operator=(const ownedHandle&) = delete;
  HANDLE get() const { return handle_; }
  HANDLE* receive() { return &handle_; }

 private:
  HANDLE handle_ = nullptr;
};

// The user a process runs as: the TOKEN_USER record of its access token, in a buffer that
// also holds the SID the record points into.
std::optional<std::vector<BYTE>> processUser(HANDLE process) {
  ownedHandle token;
  if (!::OpenProcessToken(process, TOKEN_QUERY, token.receive())) return std::nullopt;
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size < sizeof(TOKEN_USER)) return std::nullopt;
  std::vector<BYTE> user(size);
  if (!::GetTokenInformation(token.get(), TokenUser, user.data(), size, &size)) return std::nullopt;
  return user;
}

PSID sidOf(const std::vector<BYTE>& user) {
  return reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
}

// The system's table of IPv4 connections with the process that owns each end. Only connections
// are listed, not listeners, which could never be a peer's row and would only make the table
// longer (wine looks for each row's owner among every process's handles).
std::optional<std::vector<MIB_TCPROW_OWNER_PID>> connectionTable() {
  std::vector<BYTE> table;
  DWORD size = 0;
  DWORD made = ERROR_INSUFFICIENT_BUFFER;
  // The table may grow between asking its size and reading it: room for more, and a few tries.
  for (int attempt = 0; attempt < 4 && made == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
    table.resize(std::max<std::size_t>(size, sizeof(MIB_TCPTABLE_OWNER_PID)) +
                 64 * sizeof(MIB_TCPROW_OWNER_PID));
    size = static_cast<DWORD>(table.size());
    made = ::GetExtendedTcpTable(table.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
  }
  if (made != NO_ERROR || size < offsetof(MIB_TCPTABLE_OWNER_PID, table)) return std::nullopt;
  const auto* header = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(table.data());
  const std::size_t fits = (size - offsetof(MIB_TCPTABLE_OWNER_PID, table)) / sizeof(MIB_TCPROW_OWNER_PID);
  const std::size_t count = std::min<std::size_t>(header->dwNumEntries, fits);
  return std::vector<MIB_TCPROW_OWNER_PID>(header->table, header->table + count);
}

// The process that owns the peer's end of a connection: the established row whose local end is
// the peer's address and whose remote end is ours. The rows hold addresses and ports in network
// order, as a sockaddr_in does.
std::optional<DWORD> owningProcess(const std::vector<MIB_TCPROW_OWNER_PID>& rows, const sockaddr_in& peer,
                                   const sockaddr_in& ours) {
  for (const MIB_TCPROW_OWNER_PID& row : rows) {
    if (row.dwState == MIB_TCP_STATE_ESTAB && row.dwLocalAddr == peer.sin_addr.s_addr &&
        static_cast<u_short>(row.dwLocalPort) == peer.sin_port && row.dwRemoteAddr == ours.sin_addr.s_addr &&
        static_cast<u_short>(row.dwRemotePort) == ours.sin_port)
      return row.dwOwningPid;
  }
  return std::nullopt;
}

// Whether the process runs as the given user; false when it cannot be opened or asked.
bool runsAs(DWORD pid, const std::vector<BYTE>& user) {
  ownedHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process.get()) return false;
  auto theirs = processUser(process.get());
  return theirs && ::EqualSid(sidOf(*theirs), sidOf(user));
}

}  // namespace

std::vector<bool> peersAreSameUser(const std::vector<socketHandle>& accepted) {
  std::vector<bool> same(accepted.size(), false);
  // Our own user, found once; the pseudo-handle of our own process needs no closing.
  static const std::optional<std::vector<BYTE>> ourUser = processUser(::GetCurrentProcess());
  if (accepted.empty() || !ourUser) return same;
  std::vector<std::pair<DWORD, bool>> asked;  // each process asked about once
  // A connection whose owner the table does not show yet (wine fills it in only once the owner
  // has used the socket, and a busy table may miss a row) is looked for again, twice at most,
  // before it is refused.
  std::vector<bool> settled(accepted.size(), false);
  for (int look = 0; look < 3; ++look) {
    if (look > 0) {
      if (std::ranges::all_of(settled, [](bool done) { return done; })) break;
      ::Sleep(look * 25);
    }
    auto rows = connectionTable();
    if (!rows) continue;
    for (std::size_t i = 0; i < accepted.size(); ++i) {
      if (settled[i]) continue;
      sockaddr_in peer{}, ours{};
      int peerLength = sizeof peer, ourLength = sizeof ours;
      if (::getpeername(native(accepted[i]), reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 ||
          ::getsockname(native(accepted[i]), reinterpret_cast<sockaddr*>(&ours), &ourLength) != 0 ||
          peer.sin_family != AF_INET || ours.sin_family != AF_INET) {
        settled[i] = true;
        continue;
      }
      auto pid = owningProcess(*rows, peer, ours);
      if (!pid || *pid == 0) continue;
      auto known = std::ranges::find(asked, *pid, &std::pair<DWORD, bool>::first);
      if (known == asked.end()) known = asked.insert(asked.end(), {*pid, runsAs(*pid, *ourUser)});
      same[i] = known->second;
      settled[i] = true;
    }
  }
  return same;
}

socketHandle acceptConnection(socketHandle listener) {
  for (;;) {
    SOCKET accepted = ::accept(native(listener), nullptr, nullptr);
    if (accepted != INVALID_SOCKET) {
      // An accepted socket takes the listener's blocking mode on Windows; set it all the same,
      // and keep it from child processes as the listener is.
      ::SetHandleInformation(reinterpret_cast<HANDLE>(accepted), HANDLE_FLAG_INHERIT, 0);
      // A connection that cannot be made non-blocking would stall the thread that watches all the
      // others, so it is dropped and the next one is tried.
      if (!setNonBlocking(accepted)) {
        ::closesocket(accepted);
        continue;
      }
      BOOL on = TRUE;
      ::setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
      return static_cast<socketHandle>(accepted);
    }
    // A connection reset before it was taken is not the listener's fault; try the next.
    int code = WSAGetLastError();
    if (code == WSAECONNRESET || code == WSAEINTR) continue;
    // WSAEWOULDBLOCK, the normal sign of an empty queue, ends up here together with real failures.
    return noSocket;
  }
}

socketHandle connectLoopback(int port) {
  SOCKET made = privateSocket(SOCK_STREAM, IPPROTO_TCP);
  if (made == INVALID_SOCKET) return noSocket;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // connect runs while the socket still blocks, so its result is final; non-blocking, it would
  // return WSAEWOULDBLOCK and be taken for a failure.
  if (::connect(made, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      !setNonBlocking(static_cast<socketHandle>(made))) {
    ::closesocket(made);
    return noSocket;
  }
  return static_cast<socketHandle>(made);
}

socketIO receiveSome(socketHandle socket, char* data, std::size_t size) {
  return outcomeOf(::recv(native(socket), data, clamp(size), 0), true);
}

socketIO sendSome(socketHandle socket, const char* data, std::size_t size) {
  return outcomeOf(::send(native(socket), data, clamp(size), 0), false);
}

bool waitForSockets(std::vector<socketWait>& sockets, std::chrono::milliseconds timeout) {
  std::vector<WSAPOLLFD> polled(sockets.size());
  for (std::size_t i = 0; i < sockets.size(); ++i) {
    polled[i].fd = native(sockets[i].socket);
    // The two flags ask for normal data only. Errors and hang-ups are reported in revents without
    // being asked for.
    polled[i].events = sockets[i].forWriting ? POLLWRNORM : POLLRDNORM;
  }
  // WSAPoll waits without limit on a negative timeout, so a passed deadline becomes 0 and the call
  // returns at once.
  int waited = ::WSAPoll(polled.data(), static_cast<ULONG>(polled.size()),
                         static_cast<INT>(std::max<long long>(timeout.count(), 0)));
  if (waited == SOCKET_ERROR) return false;
  // On a timeout every ready flag is cleared, so nothing is left over from an earlier wait with
  // the same vector.
  for (std::size_t i = 0; i < sockets.size(); ++i) sockets[i].ready = waited > 0 && polled[i].revents != 0;
  return true;
}

wakeSocket::wakeSocket() {
  SOCKET made = privateSocket(SOCK_DGRAM, IPPROTO_UDP);
  if (made == INVALID_SOCKET) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  // The order matters: bind gets a free port, getsockname reads it into address, and connect then
  // points the socket at itself. Non-blocking mode comes last and is what lets drain() stop.
  if (::bind(made, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(made, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::connect(made, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      !setNonBlocking(static_cast<socketHandle>(made))) {
    ::closesocket(made);
    return;
  }
  socket_ = static_cast<socketHandle>(made);
}

wakeSocket::~wakeSocket() { closeSocket(socket_); }

void wakeSocket::wake() {
  // The content is never looked at; one byte is enough to make the socket readable.
  char byte = 0;
  (void)::send(native(socket_), &byte, 1, 0);
}

void wakeSocket::drain() {
  char bytes[64];
  // Ends when recv fails with WSAEWOULDBLOCK, once all queued wakes have been taken.
  while (::recv(native(socket_), bytes, sizeof bytes, 0) > 0) {
  }
}

}  // namespace kestro
