// The CA file a benchmark's launcher trusts. Users trust the system's bundle (about 140
// certificates on Debian), and reading it is a real cost of every TLS connection that loads it,
// so by default the benchmark's launcher gets a file of that size: the system bundle with the
// test CA after it. KESTRO_BENCH_CA=test gives the test CA alone, for a comparison.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestro::bench {

inline constexpr const char* systemBundle = "/etc/ssl/certs/ca-certificates.crt";

struct benchCA {
  std::filesystem::path file;
  std::string description;  // which file, and how many certificates it holds
};

inline std::size_t certificatesIn(const std::string& pem) {
  std::size_t count = 0;
  for (std::size_t at = pem.find("-----BEGIN CERTIFICATE-----"); at != std::string::npos;
       at = pem.find("-----BEGIN CERTIFICATE-----", at + 1))
    ++count;
  return count;
}

// Writes at path the CA file the benchmark's launcher trusts; own holds the test CA.
inline benchCA writeBenchCA(const std::filesystem::path& own, const std::filesystem::path& path) {
  std::ifstream ownIn(own, std::ios::binary);
  std::string ownPEM((std::istreambuf_iterator<char>(ownIn)), std::istreambuf_iterator<char>());

  const char* choice = std::getenv("KESTRO_BENCH_CA");
  std::string_view wanted = choice ? choice : "system";
  if (wanted == "test") {
    std::filesystem::copy_file(own, path, std::filesystem::copy_options::overwrite_existing);
    return {path, "the test CA only (" + std::to_string(certificatesIn(ownPEM)) + " certificate)"};
  }
  if (wanted != "system") throw std::runtime_error("KESTRO_BENCH_CA must be \"system\" or \"test\"");
  std::ifstream systemIn(systemBundle, std::ios::binary);
  if (!systemIn)
    throw std::runtime_error(std::string("cannot read ") + systemBundle +
                             " (install ca-certificates, or set KESTRO_BENCH_CA=test)");
  std::string bundle((std::istreambuf_iterator<char>(systemIn)), std::istreambuf_iterator<char>());
  if (!bundle.empty() && bundle.back() != '\n') bundle += '\n';
  bundle += ownPEM;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bundle;
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
  return {path, std::string("the system bundle ") + systemBundle + " with the test CA appended (" +
                    std::to_string(certificatesIn(bundle)) + " certificates)"};
}

}  // namespace kestro::bench
