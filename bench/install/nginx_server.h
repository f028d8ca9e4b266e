// The install benchmark's server: Debian's nginx on loopback playing every download host over
// HTTPS behind the tests' test CA, so the server's own processor time stays small and the
// figures are the client's. Also what its access log says about a stretch of requests.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "bench_ca.h"
#include "install/generated_version.h"

namespace kestro::bench {

// Every body and document at <root>/<host>/<path>, the layout the server's configuration names.
// Bodies are hard links to the generated files, so the layout costs no copy.
void layOut(const generatedVersion& v, const std::filesystem::path& root);

// nginx serving root (as layOut wrote it) on a free loopback port, with its certificate, the CA
// file its clients trust and its configuration under <work>/nginx; it ends with the object.
class nginxServer {
 public:
  nginxServer(const std::filesystem::path& work, const std::filesystem::path& root);
  ~nginxServer();

  nginxServer(const nginxServer&) = delete;
  nginxServer& operator=(const nginxServer&) = delete;

  int port() const { return port_; }
  const std::filesystem::path& caFile() const { return ca_.file; }
  const std::string& caDescription() const { return ca_.description; }
  const std::filesystem::path& accessLog() const { return accessLog_; }
  std::uintmax_t logSize() const;
  // The master's and its workers' processor time so far.
  double cpuSeconds() const;

 private:
  std::filesystem::path folder_;
  kestro::bench::benchCA ca_;
  std::filesystem::path accessLog_;
  int port_ = 0;
  pid_t pid_ = 0;
};

// The system's count of connections dropped because a listen queue was full; -1 when unknown.
// Any drop during a run costs that connection a second, so the table says how many there were.
long listenOverflows();

// What the server logged between two moments.
struct requestTally {
  std::size_t total = 0;
  std::size_t gameFiles = 0;
  std::size_t connections = 0;
  std::size_t resumedConnections = 0;  // whose TLS session was resumed
  double firstGameFileStart = 0;       // Unix time the first game-file request began; 0 when none
  struct document {
    double start = 0, end = 0;  // Unix times
    std::string url;
  };
  std::vector<document> documents;  // the requests that were not for game files, in log order
};

// The requests the server logged from byte from of its access log on; gameURLs tells the game
// files from the documents.
requestTally tally(const nginxServer& server, std::uintmax_t from, const std::set<std::string>& gameURLs);

}  // namespace kestro::bench
