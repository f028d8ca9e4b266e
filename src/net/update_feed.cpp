#include "net/update_feed.h"

#include <charconv>
#include <vector>

#include "base/digest.h"
#include "base/ed25519.h"
#include "base/korean_particles.h"
#include "base/patterns.h"
#include "base/program.h"
#include "base/text.h"
#include "net/hosts.h"

namespace kestro {

namespace {

constexpr std::string_view updateUnchanged = " 아무것도 바꾸지 않았어요.";

error updateRefused(std::string_view why) {
  return makeError(std::string(why) + std::string(updateUnchanged));
}

// The sentence, then the system's or the library's own text as its detail, keeping its kind.
error updateErrorWithDetail(std::string_view sentence, const error& inner) {
  return error{inner.kind, std::string(sentence) + " " + inner.text};
}

// The parts of a dotted decimal version; nothing when it is not one (at most four parts of at
// most nine digits, so every part fits an int).
std::optional<std::vector<int>> versionParts(std::string_view text) {
  std::vector<int> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = text.find('.', start);
    std::string_view part =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty() || part.size() > 9) return std::nullopt;
    int value = 0;
    auto [end, code] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (code != std::errc() || end != part.data() + part.size()) return std::nullopt;
    parts.push_back(value);
    if (parts.size() > 4) return std::nullopt;
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// The signature file: 128 hexadecimal digits, a final line break allowed.
std::optional<std::string> signatureBytes(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  auto decoded = hexDecode(text);
  if (!decoded || decoded->size() != ed25519SignatureSize) return std::nullopt;
  return decoded;
}

}  // namespace

updateSource builtInUpdateSource() {
  return updateSource{std::string(updateFeedURL), hexDecode(updatePublicKeyHex).value_or("")};
}

std::optional<std::strong_ordering> compareVersions(std::string_view a, std::string_view b) {
  auto left = versionParts(a), right = versionParts(b);
  if (!left || !right) return std::nullopt;
  left->resize(4, 0);
  right->resize(4, 0);
  return *left <=> *right;
}

std::string installerFileName(std::string_view version) {
  return "kestro-launcher-setup-" + std::string(version) + ".exe";
}

result<updateAnswer> checkForUpdate(httpClient& client, const jobContext& context, const updateSource& source,
                                    std::string_view currentVersion) {
  if (!source.enabled()) return fail("이 런처는 업데이트를 확인하지 않도록 만들어졌어요.");
  auto feedBytes = fetch(client, context, source.feedURL, updateFeedLimit);
  if (!feedBytes) return fail(updateErrorWithDetail("업데이트 정보를 받지 못했어요.", feedBytes.error()));
  auto signatureText = fetch(client, context, source.feedURL + ".sig", updateSignatureLimit);
  if (!signatureText)
    return fail(updateErrorWithDetail("업데이트 정보의 서명을 받지 못했어요.", signatureText.error()));

  // The signature first: nothing of an unsigned document is read, not even its JSON.
  auto signature = signatureBytes(*signatureText);
  if (!signature || !ed25519Verifies(source.publicKey, *feedBytes, *signature))
    return fail(updateRefused("업데이트 정보의 서명이 맞지 않아"));

  updateFeed feed;
  if (auto decoded = decodeJSON(*feedBytes, feed); !decoded)
    return fail(
        updateErrorWithDetail("업데이트 정보를 읽지 못해" + std::string(updateUnchanged), decoded.error()));
  auto order = compareVersions(feed.Version, currentVersion);
  if (!order) return fail(updateRefused("업데이트 정보의 버전을 읽을 수 없어"));
  // The installer must come from the update host over https, with the digest and size the
  // signed feed gives; the download gate checks the host again on every request.
  if (!feed.URL.starts_with("https://") || urlHost(feed.URL) != hosts::updates)
    return fail(updateRefused("업데이트 설치 파일이 업데이트 서버 밖에 있어"));
  if (!isSHA256Hex(feed.SHA256) || feed.Size <= 0 || feed.Size > declaredSizeLimit)
    return fail(updateRefused("업데이트 설치 파일의 확인 정보가 올바르지 않아"));

  const std::string current(currentVersion);
  if (*order == std::strong_ordering::equal)
    return updateAnswer{std::nullopt,
                        "지금 버전 " + withParticle(current, particle::subject) + " 최신이에요."};
  if (*order == std::strong_ordering::less)
    return updateAnswer{std::nullopt, "업데이트 정보의 버전 " +
                                          withParticle(feed.Version, particle::subject) + " 지금 버전 " +
                                          current + "보다 낮아" + std::string(updateUnchanged)};

  gameFile installer;
  installer.URL = feed.URL;
  installer.Size = feed.Size;
  installer.SHA256 = lowerASCII(feed.SHA256);
  return updateAnswer{updateOffer{feed.Version, feed.Notes, std::move(installer)},
                      "새 버전 " + withParticle(feed.Version, particle::subject) + " 나왔어요."};
}

result<std::filesystem::path> downloadInstaller(httpClient& client, const jobContext& context,
                                                const updateOffer& offer,
                                                const std::filesystem::path& folder) {
  std::filesystem::path destination = folder / installerFileName(offer.version);
  if (auto fetched = getDownload(client, context, downloadJob{offer.installer, destination, false}); !fetched)
    return fail(fetched.error());
  return destination;
}

}  // namespace kestro
