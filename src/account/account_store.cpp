#include "account/account_store.h"

#include <algorithm>
#include <filesystem>

#include "account/credentials.h"
#include "account/skin_heads.h"
#include "base/digest.h"
#include "base/file_removal.h"
#include "base/files.h"
#include "base/korean_particles.h"
#include "base/patterns.h"
#include "content/data_paths.h"

namespace kestro {

namespace {

// account.bin holds a few kilobytes; anything far larger is not ours.
constexpr std::uint64_t accountFileLimit = 1 << 20;
// The other accounts' file holds a few of them; a file far larger is not ours.
constexpr std::uint64_t otherAccountsFileLimit = 4 << 20;

// The text account.bin holds for an account: its compact JSON, protected.
result<std::string> protectedAccount(const gameAccount& account) {
  std::string compact = encodeReply(toJSON(account));
  compact.pop_back();  // the reply form without its final line feed
  return protectAccount(compact);
}

// An account as account.bin holds it, when it opens for this user, decodes and names a player.
std::optional<gameAccount> openedAccount(std::string_view protectedBytes) {
  auto plain = unprotectAccount(protectedBytes);
  if (!plain) return std::nullopt;
  gameAccount loaded;
  if (!decodeJSON(*plain, loaded) || !isPlayerID(loaded.PlayerID)) return std::nullopt;
  return loaded;
}

// The other accounts that can be trusted: opened, issued to the application in use, and each
// player once, never the current one. Anything else is passed over silently, as account.bin is.
std::vector<gameAccount> readOtherAccounts(const dataPaths& paths, const std::string& clientID,
                                           const gameAccount& current) {
  std::vector<gameAccount> others;
  auto stored = readFile(paths.otherAccountsFile(), otherAccountsFileLimit);
  if (!stored) return others;
  otherAccountsRecord record;
  if (!decodeJSON(*stored, record)) return others;
  for (const auto& text : record.Accounts) {
    auto bytes = base64URLDecode(text);
    if (!bytes) continue;
    auto loaded = openedAccount(*bytes);
    if (!loaded || loaded->ClientID != clientID || loaded->PlayerID == current.PlayerID) continue;
    bool seen =
        std::ranges::any_of(others, [&](const auto& other) { return other.PlayerID == loaded->PlayerID; });
    if (!seen) others.push_back(std::move(*loaded));
  }
  return others;
}

// The others without the player of this id.
std::vector<gameAccount> othersWithout(const std::vector<gameAccount>& others, const std::string& playerID) {
  std::vector<gameAccount> kept;
  for (const auto& other : others)
    if (other.PlayerID != playerID) kept.push_back(other);
  return kept;
}

}  // namespace

void readAccount(accountState& account, const dataPaths& paths) {
  account.clientID = std::string(builtInClientID);

  accountSettings settings;
  if (readJSON(paths.accountSettingsFile(), settings) && isApplicationID(settings.ClientID))
    account.clientID = settings.ClientID;

  // Tokens are issued to one application; an account signed in under another ID is not used
  // (its file stays until the next save or sign-out).
  if (auto stored = readFile(paths.accountFile(), accountFileLimit)) {
    auto loaded = openedAccount(*stored);
    if (loaded && loaded->ClientID == account.clientID) account.current = std::move(*loaded);
  }
  account.others = readOtherAccounts(paths, account.clientID, account.current);
  readSkinStamps(account, paths);
}

status saveAccount(const dataPaths& paths, const gameAccount& account) {
  auto protectedBytes = protectedAccount(account);
  if (!protectedBytes) return fail(protectedBytes.error());
  return atomicWrite(paths.accountFile(), *protectedBytes);
}

status saveOtherAccounts(const dataPaths& paths, const std::vector<gameAccount>& others) {
  if (others.empty()) return removeFile(paths.otherAccountsFile());
  otherAccountsRecord record;
  for (const auto& other : others) {
    auto protectedBytes = protectedAccount(other);
    if (!protectedBytes) return fail(protectedBytes.error());
    record.Accounts.push_back(base64URLEncode(*protectedBytes));
  }
  return writeJSON(paths.otherAccountsFile(), record);
}

status adoptAccount(accountState& account, const dataPaths& paths, gameAccount signedIn) {
  std::vector<gameAccount> others = othersWithout(account.others, signedIn.PlayerID);
  if (!account.current.Name.empty() && account.current.PlayerID != signedIn.PlayerID)
    others.push_back(account.current);
  // The others first: should account.bin then fail, the account it still holds is read back
  // as the current one and left out of the others, so nobody is lost or listed twice.
  if (auto saved = saveOtherAccounts(paths, others); !saved) return saved;
  if (auto saved = saveAccount(paths, signedIn); !saved) {
    (void)saveOtherAccounts(paths, account.others);
    return saved;
  }
  account.others = std::move(others);
  account.current = std::move(signedIn);
  return ok;
}

result<std::string> switchAccount(accountState& account, const dataPaths& paths,
                                  const std::string& playerID) {
  std::lock_guard lock(account.mu);
  if (!account.current.Name.empty() && account.current.PlayerID == playerID)
    return "이미 " + withParticle(account.current.Name, particle::toward) + " 플레이하고 있어요.";
  auto chosen = std::ranges::find(account.others, playerID, &gameAccount::PlayerID);
  if (chosen == account.others.end()) return fail(std::string(accountGoneText));
  gameAccount next = *chosen;
  if (auto adopted = adoptAccount(account, paths, next); !adopted) return fail(adopted.error());
  return withParticle(next.Name, particle::toward) + " 계정을 바꿨어요.";
}

result<std::string> logout(accountState& account, const dataPaths& paths) {
  std::lock_guard lock(account.mu);
  if (auto removed = removeFile(paths.accountFile()); !removed) return fail(removed.error());
  if (account.cancel) account.cancel();
  account.cancel = nullptr;
  account.prompt.reset();
  account.err.clear();
  account.explanation.reset();
  forgetSkin(account, paths, account.current.PlayerID);
  account.current = gameAccount{};
  return std::string("계정 연결을 해제했어요.");
}

result<std::string> cancelLogin(accountState& account) {
  std::lock_guard lock(account.mu);
  if (!account.prompt) return fail("진행 중인 로그인이 없어요.");
  // The waiting task finds its sign-in cancelled and ends without a word, as after a sign-out.
  if (account.cancel) account.cancel();
  account.cancel = nullptr;
  account.prompt.reset();
  account.err.clear();
  return std::string("로그인을 취소했어요.");
}

result<std::string> logoutAccount(accountState& account, const dataPaths& paths,
                                  const std::string& playerID) {
  {
    std::lock_guard lock(account.mu);
    if (!playerID.empty() && account.current.PlayerID != playerID) {
      auto leaving = std::ranges::find(account.others, playerID, &gameAccount::PlayerID);
      if (leaving == account.others.end()) return fail(std::string(accountGoneText));
      const std::string name = leaving->Name;
      std::vector<gameAccount> kept = othersWithout(account.others, playerID);
      if (auto saved = saveOtherAccounts(paths, kept); !saved) return fail(saved.error());
      account.others = std::move(kept);
      forgetSkin(account, paths, playerID);
      return name + " 계정 연결을 해제했어요.";
    }
  }
  return logout(account, paths);
}

}  // namespace kestro
