// The launcher's own releases: the signed feed that names the newest version and its installer,
// and the installer's download through the verified path.
//
// The feed is a small JSON document at a build-setting address on the update host; beside it, at
// the same address plus ".sig", is the Ed25519 signature of the feed's exact bytes, as 128
// hexadecimal digits. Nothing in the feed is read before that signature verified with the key
// built into the program, so the feed needs no canonical form: the bytes served are the bytes
// signed.
#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/error.h"
#include "base/job_context.h"
#include "base/json.h"
#include "net/downloads.h"
#include "net/http.h"

namespace kestro {

// Where releases come from: the feed's address ("" when this build checks none) and the raw
// 32-byte public key its signature must verify with.
struct updateSource {
  std::string feedURL;
  std::string publicKey;

  bool enabled() const { return !feedURL.empty(); }
};

// The build's own source (program.h).
updateSource builtInUpdateSource();

// The feed document.
struct updateFeed {
  std::string Version;
  std::string URL;  // the installer, on the update host
  std::int64_t Size = 0;
  std::string SHA256;
  std::string Notes;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("version", &updateFeed::Version), jsonField("url", &updateFeed::URL),
                      jsonField("size", &updateFeed::Size), jsonField("sha256", &updateFeed::SHA256),
                      jsonField("notes", &updateFeed::Notes)};
  }
};

// A newer version the feed offers, with the download record of its installer.
struct updateOffer {
  std::string version;
  std::string notes;
  gameFile installer;
};

// What a check found: an offer when the feed names a newer version; the sentence for the player
// either way.
struct updateAnswer {
  std::optional<updateOffer> offer;
  std::string message;
};

inline constexpr std::uint64_t updateFeedLimit = 64 << 10;
inline constexpr std::uint64_t updateSignatureLimit = 1 << 10;

// Dotted decimal versions ("0.8.7", "0.8.7.1"), a missing part counting as 0; nothing when
// either is not one.
std::optional<std::strong_ordering> compareVersions(std::string_view a, std::string_view b);

// Fetches the feed and its signature, verifies the signature, then reads the feed and compares
// its version with currentVersion. A bad signature, a feed that does not read or names an
// installer off the update host, and a failed fetch are errors; an equal or older version is an
// answer without an offer. Nothing is stored.
result<updateAnswer> checkForUpdate(httpClient& client, const jobContext& context, const updateSource& source,
                                    std::string_view currentVersion);

// The installer's file name for a version.
std::string installerFileName(std::string_view version);

// Downloads the offer's installer into folder through the verified path (size and SHA-256
// checked on the stream, renamed into place only when both matched) and returns its path.
result<std::filesystem::path> downloadInstaller(httpClient& client, const jobContext& context,
                                                const updateOffer& offer,
                                                const std::filesystem::path& folder);

}  // namespace kestro
