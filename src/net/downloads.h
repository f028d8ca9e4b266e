// Verified downloads and cached catalogs: every game file lands on disk only after its size and
// digests matched on the stream, and JSON catalogs without a published digest are cached.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "base/job_context.h"
#include "base/json.h"
#include "net/http.h"

namespace kestro {

// One downloadable file, decoded directly from the version metadata that describes it.
struct gameFile {
  std::string URL;
  std::string Path;       // repository-relative, slash-separated
  std::string SHA1;       // 40 hexadecimal digits, any letter case
  std::int64_t Size = 0;  // 0: no size given
  std::string ID;
  // Further SHA-1 digests that are also accepted. Library planning fills these from a library's
  // checksum list; never read from or written to JSON.
  std::vector<std::string> AlternateSHA1;
  // When set (128 hexadecimal digits), the content must match this SHA-512 digest too. Filled by
  // callers whose source publishes one (Modrinth); never read from or written to JSON.
  std::string SHA512;
  // When set (64 hexadecimal digits), the content must match this SHA-256 digest too; a record
  // with one may leave SHA1 empty (the launcher's own installer, whose signed feed publishes only
  // SHA-256). Never read from or written to JSON.
  std::string SHA256;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("url", &gameFile::URL), jsonField("path", &gameFile::Path),
                      jsonField("sha1", &gameFile::SHA1), jsonField("size", &gameFile::Size),
                      jsonField("id", &gameFile::ID)};
  }
};

// One planned download.
struct downloadJob {
  gameFile file;
  // The absolute path of the final file, as the system's own string. Not a
  // std::filesystem::path: a path keeps every component as a path of its own, which over the
  // thousands of jobs an install keeps for its whole time came to megabytes. A path is made
  // from it while its file is worked on.
  std::filesystem::path::string_type destination;
  bool executable = false;  // the file gets mode 0700

  std::filesystem::path destinationPath() const { return destination; }
};

// The temporary file a download streams into is this prefix and a number, beside its destination.
inline constexpr std::string_view downloadTemporaryPrefix = ".kestro-download-";

inline constexpr std::size_t downloadWorkers = 16;
// A file this large or larger, and larger than a quarter of a worker's share of the list's bytes,
// is claimed before the rest of its list.
inline constexpr std::int64_t largeFileFloor = std::int64_t{4} << 20;
// The first pause before a failed file is tried again (httpSettings::retryPause holds the one in
// use); each later pause doubles, up to downloadAttempts requests in all for transient failures
// (connection errors, a stall, HTTP 408, 429 and 5xx). A wrong digest or size is fetched once
// more from the start and then reported; other failures are not tried again.
inline constexpr auto downloadRetryDelay = std::chrono::milliseconds(600);
inline constexpr int downloadAttempts = 4;
// A file at least this large whose transfer broke continues from the bytes already received,
// when its first answer named a validator (a strong ETag or Last-Modified) for If-Range.
inline constexpr std::int64_t resumeThreshold = 8ll << 20;  // 8 MiB
// A list stops once this many files failed for good, so one message can name several of them
// without a broken mirror costing the whole list's time.
inline constexpr std::size_t failuresBeforeStop = 8;
// The one message of a failed list names this many files of each kind, then "외 N개".
inline constexpr std::size_t namedFailures = 3;
inline constexpr std::int64_t declaredSizeLimit = 1ll << 30;     // 1 GiB
inline constexpr std::int64_t undeclaredSizeLimit = 64ll << 20;  // 64 MiB
inline constexpr std::size_t downloadProgressStep = 32;

inline constexpr std::string_view downloadPhase = "download";
inline constexpr std::string_view downloadDetail = "게임 파일 확인 및 다운로드";

// True when text (lower-case hexadecimal) equals the record's SHA1 or one of its AlternateSHA1
// entries, ignoring letter case.
bool matchesDownloadHash(std::string_view sha1Hex, const gameFile& file);

// True when the regular file at path has the record's size (when one is given), is at most
// 1 GiB, and hashes to an accepted digest.
bool verifies(const std::filesystem::path& path, const gameFile& file);

// Body bytes as they arrive (negative when an attempt's bytes are thrown away), and a kept file's
// size when it already verified on disk.
using byteCounter = std::function<void(std::int64_t bytes)>;

// Fetches one file, or keeps the one already at the destination when it verifies. The body
// streams into a ".kestro-download-<n>" file beside the destination while it is hashed; that file
// replaces the destination only when size and digests matched, and is removed on every failure.
// Transient failures are tried again (see downloadAttempts), a large file continuing where it
// broke off; the transfer is bounded by progress (httpSettings::stallLimit), not by a time for
// the whole file.
status getDownload(httpClient& client, const jobContext& context, const downloadJob& job,
                   const byteCounter& bytesProgress = {});

// Where completeDownloads reports. Both may be empty. downloadProgress is called from worker
// threads, possibly at once and out of order, so the receiver must lock and ignore a count that
// does not raise the one it holds.
struct downloadReporter {
  std::function<void(std::string_view phase, std::string_view detail, std::size_t done, std::size_t total)>
      progress;
  std::function<void(std::size_t done, std::size_t total)> downloadProgress;
  // Body bytes as they arrive (a negative count when an attempt's bytes are thrown away, e.g. a
  // restart from zero), and a kept file's size when it already verified on disk. Called from
  // worker threads at once; the receiver sums.
  std::function<void(std::int64_t bytes)> bytesProgress;
};

// Runs a download list on sixteen workers, each file tried as getDownload does. A file that failed
// for good on the network or with a wrong digest does not stop the others until
// failuresBeforeStop of them failed; then the rest is cancelled, as it is at once after any other
// failure (a bad record, the file system). One failed file is returned with its own error; several with one
// message naming them, the network failures apart from the files whose digest differed from the published
// one. A cancelled caller gets its context's error.
// The order in which completeDownloads' workers claim the jobs (indexes into jobs): the files
// larger than largeFileFloor and a quarter of a worker's share, largest first, then the rest of
// the list in its own order, each stretch that one host serves dealt out a folder at a time.
std::vector<std::size_t> downloadOrder(const std::vector<downloadJob>& jobs);

status completeDownloads(httpClient& client, const jobContext& context, const std::vector<downloadJob>& jobs,
                         const downloadReporter& reporter = {});

// A JSON document whose digest comes from an already trusted document: downloaded (or kept)
// through getDownload, then read from disk.
template <class T>
status signedJSON(httpClient& client, const jobContext& context, const std::filesystem::path& destination,
                  T& out, const gameFile& file) {
  if (auto fetched = getDownload(client, context, downloadJob{file, destination, false}); !fetched)
    return fetched;
  return readJSON(destination, out);
}

inline constexpr auto catalogFreshness = std::chrono::hours(30);
inline constexpr std::uint64_t catalogLimit = 12ull << 20;

// True when the file exists and was modified less than catalogFreshness ago.
bool catalogIsFresh(const std::filesystem::path& cacheFile);

// A JSON catalog without a published digest: served from cacheFile while it is younger than
// 30 hours, otherwise fetched again and stored byte for byte; when the network fails (and the
// context was not cancelled) a stale copy of any age still serves. A fresh answer that does not
// decode is not cached.
template <class T>
status cachedCatalog(httpClient& client, const jobContext& context, std::string_view url,
                     const std::filesystem::path& cacheFile, T& out) {
  if (catalogIsFresh(cacheFile)) {
    T cached{};
    if (readJSON(cacheFile, cached)) {
      out = std::move(cached);
      return ok;
    }
  }
  auto body = fetchSmall(client, context, url, catalogLimit);
  if (body) {
    T fresh{};
    if (auto decoded = decodeJSON(*body, fresh); !decoded) return decoded;
    out = std::move(fresh);
    return atomicWrite(cacheFile, *body);
  }
  if (context.cancelled()) return std::unexpected(body.error());
  T stale{};
  if (readJSON(cacheFile, stale)) {
    out = std::move(stale);
    return ok;
  }
  return std::unexpected(body.error());
}

}  // namespace kestro
