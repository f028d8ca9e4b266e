#include "install/nginx_server.h"

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>

#include "fakes/test_ca.h"
#include "install/measurement.h"

extern char** environ;

namespace kestro::bench {

namespace fs = std::filesystem;

namespace {

std::string base64(std::string_view bytes) {
  static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
    out += digits[(group >> 18) & 63];
    out += digits[(group >> 12) & 63];
    out += i + 1 < bytes.size() ? digits[(group >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? digits[group & 63] : '=';
  }
  return out;
}

std::string pem(std::string_view label, std::string_view der) {
  std::string text = "-----BEGIN " + std::string(label) + "-----\n";
  std::string encoded = base64(der);
  for (std::size_t i = 0; i < encoded.size(); i += 64) text += encoded.substr(i, 64) + "\n";
  return text + "-----END " + std::string(label) + "-----\n";
}

int freeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    throw std::runtime_error("cannot find a free loopback port");
  }
  close(fd);
  return ntohs(address.sin_port);
}

bool acceptsConnections(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

// nginx's configuration at <folder>/nginx.conf: every host's files under root, over TLS with
// the certificate beside it, each request logged to accessLog.
void writeConfiguration(const fs::path& folder, const fs::path& accessLog, int port, const fs::path& root) {
  const std::string dir = folder.string();
  std::ofstream conf(folder / "nginx.conf");
  // One worker: the server's share of the two cores stays small and shows in its own figure.
  conf << "daemon off;\nmaster_process on;\nworker_processes 1;\n"
       << (geteuid() == 0 ? "user root;\n" : "") << "pid " << dir << "/nginx.pid;\n"
       << "error_log " << dir << "/error.log warn;\n"
       << "events { worker_connections 1024; }\n"
       << "http {\n"
       << "  log_format bench '$msec $request_time $status $body_bytes_sent $connection "
          "$ssl_session_reused $host $request_uri';\n"
       << "  access_log " << accessLog.string() << " bench;\n"
       << "  default_type application/octet-stream;\n"
       << "  types { }\n"
       << "  sendfile on;\n  tcp_nodelay on;\n"
       << "  keepalive_requests 1000000;\n  keepalive_timeout 120s;\n"
       << "  client_body_temp_path " << dir << "/temporary/body;\n"
       << "  proxy_temp_path " << dir << "/temporary/proxy;\n"
       << "  fastcgi_temp_path " << dir << "/temporary/fastcgi;\n"
       << "  server {\n"
       << "    listen 127.0.0.1:" << port << " ssl backlog=4096;\n"
       << "    ssl_certificate " << dir << "/server.pem;\n"
       << "    ssl_certificate_key " << dir << "/server.key;\n"
       << "    ssl_session_cache shared:bench:4m;\n"
       << "    root " << root.string() << "/$host;\n"
       << "    location / { }\n"
       << "  }\n"
       << "}\n";
  conf.close();
}

// Starts nginx on the configuration in dir and waits until it listens on port.
pid_t startNginx(const std::string& dir, int port) {
  pid_t pid = 0;
  std::string program = fs::exists("/usr/sbin/nginx") ? "/usr/sbin/nginx" : "nginx";
  std::vector<std::string> arguments{
      program, "-p", dir + "/", "-e", dir + "/error.log", "-c", dir + "/nginx.conf"};
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int spawned = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (spawned != 0)
    throw std::runtime_error("cannot start nginx (" + std::string(std::strerror(spawned)) +
                             "); bench/setup-install-bench installs it");
  for (int tries = 0; tries < 200 && !acceptsConnections(port); ++tries) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      throw std::runtime_error("nginx ended at once; see " + dir + "/error.log");
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  if (!acceptsConnections(port)) throw std::runtime_error("nginx does not listen; see " + dir + "/error.log");
  return pid;
}

}  // namespace

void layOut(const generatedVersion& v, const fs::path& root) {
  for (const auto& file : v.files) {
    fs::path target = root / file->host / file->path.substr(1);
    fs::create_directories(target.parent_path());
    std::error_code linked;
    fs::create_hard_link(file->body, target, linked);
    if (linked) fs::copy_file(file->body, target, fs::copy_options::overwrite_existing);
  }
  for (const auto& doc : v.documents) {
    fs::path target = root / doc.host / doc.path.substr(1);
    fs::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << doc.body;
  }
}

nginxServer::nginxServer(const fs::path& work, const fs::path& root) : folder_(work / "nginx") {
  fs::create_directories(folder_ / "temporary");
  kestro::testCA authority;
  authority.writeCAFile(folder_ / "test-ca.pem");
  ca_ = kestro::bench::writeBenchCA(folder_ / "test-ca.pem", folder_ / "ca.pem");
  std::ofstream(folder_ / "server.pem") << pem("CERTIFICATE", authority.serverCertificateDER());
  std::ofstream(folder_ / "server.key") << pem("EC PRIVATE KEY", authority.serverKeyDER());
  fs::permissions(folder_ / "server.key", fs::perms::owner_read | fs::perms::owner_write);
  accessLog_ = folder_ / "access.log";
  port_ = freeLoopbackPort();

  writeConfiguration(folder_, accessLog_, port_, root);
  pid_ = startNginx(folder_.string(), port_);
}

nginxServer::~nginxServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

std::uintmax_t nginxServer::logSize() const {
  std::error_code ignored;
  auto size = fs::file_size(accessLog_, ignored);
  return ignored ? 0 : size;
}

double nginxServer::cpuSeconds() const {
  double total = cpuSecondsOf(pid_);
  for (pid_t worker : childrenOf(pid_)) total += cpuSecondsOf(worker);
  return total;
}

long listenOverflows() {
  std::ifstream in("/proc/net/netstat");
  std::string names, values;
  while (std::getline(in, names) && std::getline(in, values)) {
    if (!names.starts_with("TcpExt:")) continue;
    std::istringstream nameWords(names), valueWords(values);
    std::string name, value;
    while (nameWords >> name && valueWords >> value)
      if (name == "ListenOverflows") return std::strtol(value.c_str(), nullptr, 10);
  }
  return -1;
}

requestTally tally(const nginxServer& server, std::uintmax_t from, const std::set<std::string>& gameURLs) {
  // nginx writes a line when it has sent an answer; the client may have read the answer a
  // moment before.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::ifstream in(server.accessLog());
  in.seekg(static_cast<std::streamoff>(from));
  requestTally t;
  std::set<long> connections, resumed;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    double end = 0, took = 0;
    int status = 0;
    long long bytes = 0;
    long connection = 0;
    std::string reused, host, target;
    if (!(words >> end >> took >> status >> bytes >> connection >> reused >> host >> target)) continue;
    ++t.total;
    connections.insert(connection);
    if (reused == "r") resumed.insert(connection);
    if (gameURLs.contains("https://" + host + target)) {
      ++t.gameFiles;
      double start = end - took;
      if (t.firstGameFileStart == 0 || start < t.firstGameFileStart) t.firstGameFileStart = start;
    } else {
      t.documents.push_back({end - took, end, host + target});
    }
  }
  t.connections = connections.size();
  t.resumedConnections = resumed.size();
  return t;
}

}  // namespace kestro::bench
