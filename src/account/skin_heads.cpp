/*
 * Fetches the skin pictures of signed-in accounts, keeps them as one file per player and records
 * their times in the account state. refreshDueSkins picks the accounts and starts a thread that
 * runs refreshSkin for them, from profile answer to texture address to checked bytes to file.
 * readSkinStamps rebuilds the times from kept files, keptSkin hands a picture out and forgetSkin
 * drops it. The skins and skinChecks maps are shared under the account lock: refreshSkin,
 * refreshDueSkins and keptSkin take it themselves, while readSkinStamps and forgetSkin rely on
 * their caller for exclusive access.
 */
#include "account/skin_heads.h"

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <list>
#include <thread>
#include <utility>
#include <vector>

#include "account/identity_exchange.h"
#include "base/file_removal.h"
#include "base/files.h"
#include "base/patterns.h"
#include "net/hosts.h"
#include "net/http.h"

namespace kestro {

namespace {

constexpr std::array<unsigned char, 8> pngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Reads four bytes, highest first, so 00 00 00 40 in hex gives 64. The caller must have checked
// that at + 4 lies within the bytes. The cast keeps a byte of 0x80 or more from turning negative
// and spoiling the higher bits.
std::uint32_t bigEndian32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

constexpr std::string_view skinTooLargeText = "스킨 그림이 64 KiB보다 커서 받지 않았어요.";

std::string minecraftProfileURL() { return hosts::https(hosts::minecraftServices) + "minecraft/profile"; }

// A file whose time cannot be read gets the zero time instead of an error, which makes its skin
// due for a check at once. The file clock may count from another epoch, hence the conversion.
timePoint skinFileStamp(const std::filesystem::path& file) {
  std::error_code code;
  auto modified = std::filesystem::last_write_time(file, code);
  if (code) return {};
  return std::chrono::time_point_cast<timePoint::duration>(std::chrono::file_clock::to_sys(modified));
}

}  // namespace

// Looks at the size and header alone and decodes no pixels. The 33 bytes it asks for are the
// signature (8), the chunk length (4), its type (4), its data (13) and its checksum (4).
status checkSkinPNG(std::string_view bytes) {
  if (bytes.size() > skinByteLimit) return fail(std::string(skinTooLargeText));
  // The signature, then the header chunk: its length (13), its type, then width and height.
  const bool png =
      bytes.size() >= 33 &&
      std::equal(pngSignature.begin(), pngSignature.end(), bytes.begin(),
                 [](unsigned char want, char got) { return want == static_cast<unsigned char>(got); }) &&
      bigEndian32(bytes, 8) == 13 && bytes.substr(12, 4) == "IHDR";
  if (!png) return fail("스킨 그림이 PNG 파일이 아니라서 받지 않았어요.");
  // The width follows 8 signature bytes, 4 of length and 4 of type, so it starts at 16, and the
  // height at 20. The length test above must come first.
  const std::uint32_t width = bigEndian32(bytes, 16);
  const std::uint32_t height = bigEndian32(bytes, 20);
  if (width != 64 || (height != 64 && height != 32))
    return fail("스킨 그림의 크기가 64x64나 64x32가 아니라서 받지 않았어요 (" + std::to_string(width) + "x" +
                std::to_string(height) + ").");
  return ok;
}

// Takes the first active skin that has a text address. The pointer refers into profileAnswer,
// which stays unchanged throughout.
result<std::string> skinTextureURL(const jsonValue& profileAnswer) {
  const jsonValue* url = nullptr;
  if (profileAnswer.is_object() && profileAnswer.contains("skins") && profileAnswer["skins"].is_array())
    for (const auto& skin : profileAnswer["skins"])
      if (skin.is_object() && skin.value("state", "") == "ACTIVE" && skin.contains("url") &&
          skin["url"].is_string()) {
        url = &skin["url"];
        break;
      }
  if (!url) return fail("Minecraft 프로필에 사용 중인 스킨이 없어요.");
  const std::string& text = url->get_ref<const std::string&>();
  // Either scheme is accepted, but the address returned is rebuilt with https, so the picture is
  // not requested over plain http.
  for (std::string_view scheme : {"https://", "http://"}) {
    const std::string prefix = std::string(scheme) + std::string(hosts::skinTextures);
    if (text.starts_with(prefix) && isSkinTexturePath(std::string_view(text).substr(prefix.size())))
      return "https://" + std::string(hosts::skinTextures) + text.substr(prefix.size());
  }
  return fail("스킨 주소가 Minecraft 텍스처 서버가 아니라서 받지 않았어요.");
}

void readSkinStamps(accountState& account, const dataPaths& paths) {
  std::vector<std::string> players;
  if (!account.current.Name.empty()) players.push_back(account.current.PlayerID);
  for (const auto& other : account.others) players.push_back(other.PlayerID);
  for (const auto& playerID : players) {
    const auto file = paths.skinFile(playerID);
    // A kept file that is no skin (damaged, or put there by hand) is as good as none.
    auto bytes = readFile(file, skinByteLimit);
    // Skipping leaves the player out of both maps, so refreshDueSkins sees a skin that was never
    // checked.
    if (!bytes || !checkSkinPNG(*bytes)) continue;
    const timePoint stored = skinFileStamp(file);
    // The file's time stands for both the picture and its last check, so a recently stored skin is
    // not fetched again after a restart.
    account.skins[playerID] = stored;
    account.skinChecks[playerID] = stored;
  }
}

void forgetSkin(accountState& account, const dataPaths& paths, const std::string& playerID) {
  // The id becomes part of a file path, so it is checked before anything is removed.
  if (!isPlayerID(playerID)) return;
  // Only a picture: a file that will not go away must not keep the account signed in.
  (void)removeFile(paths.skinFile(playerID));
  account.skins.erase(playerID);
  account.skinChecks.erase(playerID);
}

status refreshSkin(const accountHost& host, const jobContext& context, const gameAccount& player) {
  if (!isPlayerID(player.PlayerID)) return fail("Minecraft 프로필 id가 올바르지 않아요.");
  {
    // Stamped before the request, so a failed attempt also waits out the interval and a second
    // refreshDueSkins does not pick the same player meanwhile. The block ends the lock before the
    // network is used.
    std::lock_guard lock(host.account.mu);
    host.account.skinChecks[player.PlayerID] = std::chrono::system_clock::now();
  }
  jsonValue answer;
  auto code = identityRequest(host.http, context, minecraftProfileURL(), std::monostate{}, player.Access,
                              [&answer](const jsonValue& value) -> status {
                                // Keeps the whole answer for skinTextureURL. On a status other
                                // than 200 it may stay null, which is why the status is judged
                                // first.
                                answer = value;
                                return ok;
                              });
  if (!code) return fail(code.error());
  if (*code != 200) return fail("Minecraft 프로필을 받지 못했어요 (HTTP " + std::to_string(*code) + ").");
  auto url = skinTextureURL(answer);
  if (!url) return fail(url.error());
  auto bytes = fetch(host.http, context, *url, skinByteLimit);
  if (!bytes) {
    if (bytes.error().is(errorKind::tooLarge)) return fail(std::string(skinTooLargeText));
    return fail(bytes.error());
  }
  // Checked before the write, so a bad download does not replace the picture already kept.
  if (auto checked = checkSkinPNG(*bytes); !checked) return checked;
  const auto file = host.paths.skinFile(player.PlayerID);
  if (auto made = createPrivateDirectories(file.parent_path()); !made) return made;
  if (auto written = atomicWrite(file, *bytes); !written) return written;
  // The new time is recorded after the write has succeeded; an earlier failure leaves the old one
  // standing.
  std::lock_guard lock(host.account.mu);
  host.account.skins[player.PlayerID] = std::chrono::system_clock::now();
  return ok;
}

void refreshDueSkins(const accountHost& host) {
  accountState& account = host.account;
  // Locals are destroyed in reverse order, so this must be declared before the lock for the joins
  // to come after its release.
  std::list<signInTask> finished;  // joined after the lock is released
  std::lock_guard lock(account.mu);
  finished = takeFinishedTasks(account);
  const auto now = std::chrono::system_clock::now();
  std::vector<gameAccount> due;
  // Passes over an empty account and one whose token has expired, since the profile request needs
  // the token. A check exactly skinCheckInterval old already counts as due.
  auto consider = [&](const gameAccount& player) {
    if (player.Name.empty() || player.Expires <= now) return;
    auto checked = account.skinChecks.find(player.PlayerID);
    if (checked == account.skinChecks.end() || now - checked->second >= skinCheckInterval)
      due.push_back(player);
  };
  consider(account.current);
  for (const auto& other : account.others) consider(other);
  if (due.empty()) return;
  signInTask task;
  try {
    // The thread owns copies of what it uses, so it may outlive this call. If it starts at once,
    // its first refreshSkin waits for the lock still held here.
    task.thread =
        std::jthread([host, due = std::move(due), finishedFlag = task.finished](std::stop_token token) {
          const jobContext context(std::move(token));
          // A skin that cannot be had leaves the letter in its place; nothing to tell the player.
          for (const auto& player : due)
            if (!context.cancelled()) (void)refreshSkin(host, context, player);
          finishedFlag->store(true);
        });
  } catch (const std::exception&) {
    return;  // no thread for a picture: the next start or sign-in tries again
  }
  // Hands the thread to the account state. Left in this local, it would be joined before the lock
  // is released, while the thread itself may be waiting for that lock.
  account.tasks.push_back(std::move(task));
}

// The path is built from the id stored with the account, not from the caller's text, so an unknown
// id reaches no file.
result<std::string> keptSkin(accountState& account, const dataPaths& paths, std::string_view playerID) {
  std::string known;
  {
    std::lock_guard lock(account.mu);
    if (!account.current.Name.empty() && account.current.PlayerID == playerID)
      known = account.current.PlayerID;
    for (const auto& other : account.others)
      if (other.PlayerID == playerID) known = other.PlayerID;
    if (known.empty() || !account.skins.contains(known))
      return fail(makeError("이 계정의 스킨이 아직 없어요.", errorKind::notFound));
  }
  // Read without the lock, so a slow disk does not hold up other users of the account state. The
  // file may have changed since it was stamped, hence the second check.
  auto bytes = readFile(paths.skinFile(known), skinByteLimit);
  if (!bytes) return fail(bytes.error());
  if (auto checked = checkSkinPNG(*bytes); !checked) return fail(checked.error());
  return std::move(*bytes);
}

}  // namespace kestro
