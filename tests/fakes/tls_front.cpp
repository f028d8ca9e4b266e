#include "fakes/tls_front.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/net_sockets.h>
#include <mbedtls/pk.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>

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

#include "fakes/mbedtls_owned.h"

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

socketHandle socketOf(std::intptr_t value) { return static_cast<socketHandle>(value); }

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

// mbedtls reads and writes the client socket through these, over the same socket calls as the
// rest of this file; the context is the connection's socket handle.
constexpr std::size_t largestChunk = 1 << 20;

int sendToClient(void* context, const unsigned char* data, std::size_t size) {
  socketHandle s = *static_cast<const socketHandle*>(context);
  int chunk = static_cast<int>(size < largestChunk ? size : largestChunk);
  int sent = static_cast<int>(send(s, reinterpret_cast<const char*>(data), chunk, sendFlags));
  return sent < 0 ? MBEDTLS_ERR_NET_SEND_FAILED : sent;
}

// Zero is the end of the stream to mbedtls as to recv.
int receiveFromClient(void* context, unsigned char* data, std::size_t size) {
  socketHandle s = *static_cast<const socketHandle*>(context);
  int chunk = static_cast<int>(size < largestChunk ? size : largestChunk);
  int read = static_cast<int>(recv(s, reinterpret_cast<char*>(data), chunk, 0));
  return read < 0 ? MBEDTLS_ERR_NET_RECV_FAILED : read;
}

bool writeAll(mbedtls_ssl_context* session, const unsigned char* data, std::size_t size) {
  // mbedtls_ssl_write may take less than all of it, one record at a time.
  while (size > 0) {
    int written = mbedtls_ssl_write(session, data, size);
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// The setup calls answer zero on success.
void checkSetup(int code, const char* what) {
  if (code != 0) throw std::runtime_error(std::string("tls front: ") + what + ": " + mbedtlsError(code));
}

}  // namespace

struct tlsFront::tlsState {
  mbedtlsOwned<mbedtls_entropy_context, mbedtls_entropy_init, mbedtls_entropy_free> entropy;
  mbedtlsOwned<mbedtls_ctr_drbg_context, mbedtls_ctr_drbg_init, mbedtls_ctr_drbg_free> random;
  // Every connection's handshake draws from the one generator. mbedtls locks it itself only
  // when built with its threading module: Debian's library is, the Windows build from the
  // unchanged source is not.
  std::mutex randomMutex;
  mbedtlsOwned<mbedtls_x509_crt, mbedtls_x509_crt_init, mbedtls_x509_crt_free> certificate;
  mbedtlsOwned<mbedtls_pk_context, mbedtls_pk_init, mbedtls_pk_free> key;
  // Only read once set up, so the connections' threads share it; each has its own session.
  mbedtlsOwned<mbedtls_ssl_config, mbedtls_ssl_config_init, mbedtls_ssl_config_free> config;

  static int lockedRandom(void* state, unsigned char* out, std::size_t size) {
    auto* tls = static_cast<tlsState*>(state);
    std::lock_guard lock(tls->randomMutex);
    return mbedtls_ctr_drbg_random(tls->random.get(), out, size);
  }
};

struct tlsFront::connection {
  socketHandle client = noSocket;
  std::thread thread;
  std::atomic<bool> done{false};
};

tlsFront::tlsFront(std::string_view certificateDER, std::string_view keyDER, int backendPort)
    : tls_(std::make_unique<tlsState>()),
      listener_(static_cast<std::intptr_t>(noSocket)),
      backendPort_(backendPort) {
#ifdef _WIN32
  static socketLibrary library;
#else
  signal(SIGPIPE, SIG_IGN);
#endif
  static constexpr char purpose[] = "kestro tls front";
  checkSetup(mbedtls_ctr_drbg_seed(tls_->random.get(), mbedtls_entropy_func, tls_->entropy.get(),
                                   reinterpret_cast<const unsigned char*>(purpose), sizeof purpose - 1),
             "seeding the random generator");
  checkSetup(mbedtls_x509_crt_parse_der(tls_->certificate.get(),
                                        reinterpret_cast<const unsigned char*>(certificateDER.data()),
                                        certificateDER.size()),
             "the server certificate was refused");
  checkSetup(mbedtls_pk_parse_key(tls_->key.get(), reinterpret_cast<const unsigned char*>(keyDER.data()),
                                  keyDER.size(), nullptr, 0),
             "the server key was refused");
  checkSetup(mbedtls_pk_check_pair(&tls_->certificate.get()->pk, tls_->key.get()),
             "the server key does not match its certificate");
  mbedtls_ssl_config* config = tls_->config.get();
  checkSetup(mbedtls_ssl_config_defaults(config, MBEDTLS_SSL_IS_SERVER, MBEDTLS_SSL_TRANSPORT_STREAM,
                                         MBEDTLS_SSL_PRESET_DEFAULT),
             "TLS configuration");
  mbedtls_ssl_conf_rng(config, tlsState::lockedRandom, tls_.get());
  checkSetup(mbedtls_ssl_conf_own_cert(config, tls_->certificate.get(), tls_->key.get()),
             "the server certificate was refused");

  socketHandle listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == noSocket) throw std::runtime_error("tls front: no socket");
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 128) != 0 ||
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
  closeSocket(socketOf(listener_));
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
  socketHandle listener = socketOf(listener_);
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
  mbedtlsOwned<mbedtls_ssl_context, mbedtls_ssl_init, mbedtls_ssl_free> session;
  socketHandle backend = noSocket;
  if (mbedtls_ssl_setup(session.get(), tls_->config.get()) == 0) {
    // Blocking callbacks: the handshake and reads wait in recv until the destructor's shutdown.
    mbedtls_ssl_set_bio(session.get(), &link.client, sendToClient, receiveFromClient, nullptr);
    if (mbedtls_ssl_handshake(session.get()) == 0) {
      backend = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
      sockaddr_in address = loopback(backendPort_);
      if (backend != noSocket &&
          connect(backend, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        noDelay(backend);
        unsigned char buffer[16384];
        while (!stopping_) {
          // The rest of a record mbedtls has already decrypted is not visible to poll. Over a
          // stream it reads no further than the record it is on, so nothing else waits inside.
          bool clientReady = mbedtls_ssl_get_bytes_avail(session.get()) > 0;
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
            int read = mbedtls_ssl_read(session.get(), buffer, sizeof buffer);
            // A warning alert is consumed without data; the loop polls again.
            if (read == MBEDTLS_ERR_SSL_WANT_READ) continue;
            if (read <= 0 || !sendAll(backend, reinterpret_cast<const char*>(buffer), read)) break;
          }
          if (backendReady) {
            int read = static_cast<int>(recv(backend, reinterpret_cast<char*>(buffer), sizeof buffer, 0));
            if (read <= 0 || !writeAll(session.get(), buffer, static_cast<std::size_t>(read))) break;
          }
        }
        mbedtls_ssl_close_notify(session.get());
      }
    }
  }
  if (backend != noSocket) closeSocket(backend);
  // Closed by whoever joins this thread, so no other thread can shut down a reused handle.
  shutdown(link.client, shutBoth);
}

}  // namespace kestro
