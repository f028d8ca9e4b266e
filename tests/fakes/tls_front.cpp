#include "fakes/tls_front.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace kestro {

namespace {

#ifdef _WIN32
using socketHandle = SOCKET;
constexpr socketHandle noSocket = INVALID_SOCKET;
constexpr int shutBoth = SD_BOTH;
constexpr int sendFlags = 0;
void closeSocket(socketHandle s) { closesocket(s); }
int pollSockets(WSAPOLLFD* sockets, unsigned long count, int milliseconds) {
  return WSAPoll(sockets, count, milliseconds);
}
using pollEntry = WSAPOLLFD;
#else
using socketHandle = int;
constexpr socketHandle noSocket = -1;
constexpr int shutBoth = SHUT_RDWR;
// A client that hung up must end its relay, not the test process by SIGPIPE.
constexpr int sendFlags = MSG_NOSIGNAL;
void closeSocket(socketHandle s) { close(s); }
int pollSockets(pollfd* sockets, unsigned long count, int milliseconds) {
  return poll(sockets, count, milliseconds);
}
using pollEntry = pollfd;
#endif

// How often blocked loops look at the stop flag.
constexpr int pollMilliseconds = 100;

socketHandle handleOf(std::intptr_t value) { return static_cast<socketHandle>(value); }

void noDelay(socketHandle s) {
  // Each answer leaves as several records; Nagle's algorithm would hold the small ones back
  // until the client's delayed acknowledgement.
  int on = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<unsigned short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

bool sendAll(socketHandle s, const char* data, int size) {
  while (size > 0) {
    int sent = send(s, data, size, sendFlags);
    if (sent <= 0) return false;
    data += sent;
    size -= sent;
  }
  return true;
}

#ifdef _WIN32
// Winsock counts its users; the front is one for as long as it lives.
struct socketLibrary {
  socketLibrary() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("tls front: WSAStartup failed");
  }
  ~socketLibrary() { WSACleanup(); }
};
#endif

}  // namespace

struct tlsFront::connection {
  socketHandle client = noSocket;
  std::thread thread;
  std::atomic<bool> done{false};
};

void tlsFront::contextFree::operator()(ssl_ctx_st* context) const { SSL_CTX_free(context); }

tlsFront::tlsFront(X509* certificate, EVP_PKEY* key, int backendPort)
    : listener_(static_cast<std::intptr_t>(noSocket)), backendPort_(backendPort) {
#ifdef _WIN32
  static socketLibrary library;
#else
  signal(SIGPIPE, SIG_IGN);
#endif
  context_.reset(SSL_CTX_new(TLS_server_method()));
  if (!context_ || SSL_CTX_use_certificate(context_.get(), certificate) != 1 ||
      SSL_CTX_use_PrivateKey(context_.get(), key) != 1 || SSL_CTX_check_private_key(context_.get()) != 1)
    throw std::runtime_error("tls front: the server certificate was refused");

  socketHandle listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == noSocket) throw std::runtime_error("tls front: no socket");
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 128) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    closeSocket(listener);
    throw std::runtime_error("tls front: cannot listen on loopback");
  }
  listener_ = static_cast<std::intptr_t>(listener);
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

tlsFront::~tlsFront() {
  stopping_ = true;
  acceptor_.join();
  closeSocket(handleOf(listener_));
  std::vector<std::unique_ptr<connection>> links;
  {
    std::lock_guard lock(mutex_);
    links.swap(connections_);
  }
  // A relay blocked in a read wakes when its socket is shut down.
  for (auto& link : links) shutdown(link->client, shutBoth);
  for (auto& link : links) {
    link->thread.join();
    closeSocket(link->client);
  }
}

void tlsFront::acceptLoop() {
  socketHandle listener = handleOf(listener_);
  while (!stopping_) {
    pollEntry entry{};
    entry.fd = listener;
    entry.events = POLLIN;
    if (pollSockets(&entry, 1, pollMilliseconds) <= 0) continue;
    socketHandle client = accept(listener, nullptr, nullptr);
    if (client == noSocket) continue;
    noDelay(client);

    std::lock_guard lock(mutex_);
    // Threads of connections that have ended are joined here, so a long test does not gather them.
    std::erase_if(connections_, [](std::unique_ptr<connection>& link) {
      if (!link->done) return false;
      link->thread.join();
      closeSocket(link->client);
      return true;
    });
    auto link = std::make_unique<connection>();
    link->client = client;
    connection& started = *link;
    connections_.push_back(std::move(link));
    started.thread = std::thread([this, &started] {
      relay(started);
      started.done = true;
    });
  }
}

void tlsFront::relay(connection& link) {
  SSL* session = SSL_new(context_.get());
  socketHandle backend = noSocket;
  if (session && SSL_set_fd(session, static_cast<int>(link.client)) == 1 && SSL_accept(session) == 1) {
    backend = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = loopback(backendPort_);
    if (backend != noSocket && connect(backend, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      noDelay(backend);
      char buffer[16384];
      while (!stopping_) {
        // Bytes OpenSSL has already decrypted are not visible to poll.
        bool clientReady = SSL_pending(session) > 0;
        bool backendReady = false;
        if (!clientReady) {
          pollEntry entries[2]{};
          entries[0].fd = link.client;
          entries[0].events = POLLIN;
          entries[1].fd = backend;
          entries[1].events = POLLIN;
          if (pollSockets(entries, 2, pollMilliseconds) < 0) break;
          clientReady = entries[0].revents != 0;
          backendReady = entries[1].revents != 0;
        }
        if (clientReady) {
          int read = SSL_read(session, buffer, sizeof buffer);
          if (read <= 0 || !sendAll(backend, buffer, read)) break;
        }
        if (backendReady) {
          int read = static_cast<int>(recv(backend, buffer, sizeof buffer, 0));
          if (read <= 0 || SSL_write(session, buffer, read) != read) break;
        }
      }
      SSL_shutdown(session);
    }
  }
  ERR_clear_error();
  if (backend != noSocket) closeSocket(backend);
  SSL_free(session);
  // Closed by whoever joins this thread, so no other thread can shut down a reused handle.
  shutdown(link.client, shutBoth);
}

}  // namespace kestro
