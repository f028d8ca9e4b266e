// Verified downloads and cached catalogs.
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

#include "error.h"
#include "files.h"
#include "http.h"
#include "job_context.h"
#include "json.h"

namespace kestro {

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
