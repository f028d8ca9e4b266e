// The launcher as the install benchmark runs it: the same start-up as the real program
// (kestro::run with the same options), with its one HTTP client sent to a server on loopback
// that plays every download host behind a test CA. Built only with the benchmarks; the program
// players run has no way to take these settings.
//
//   kestro-launcher-bench PORT CA-FILE [launcher options...]
#include <cstdio>
#include <string>
#include <vector>

#include "app/startup.h"
#include "net/http.h"

int main(int count, char** values) {
  if (count < 3) {
    std::fprintf(stderr, "usage: %s PORT CA-FILE [launcher options...]\n", values[0]);
    return 2;
  }
  kestro::httpSettings settings;
  const std::string address = std::string("127.0.0.1:") + values[1];
  for (const auto& host : kestro::allowedDownloadHosts()) settings.connectTo[host + ":443"] = address;
  settings.caFile = values[2];
  std::vector<std::string> arguments(values + 3, values + count);
  auto outcome = kestro::run(arguments, "kestro-launcher-bench", settings);
  if (!outcome) {
    std::fprintf(stderr, "%s\n", outcome.error().text.c_str());
    return 1;
  }
  return *outcome;
}
