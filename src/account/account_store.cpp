#include "account/account_store.h"

#include <filesystem>

#include "account/credentials.h"
#include "base/files.h"
#include "base/patterns.h"
#include "base/platform.h"
#include "content/data_paths.h"

namespace kestro {

namespace {

// account.bin holds a few kilobytes; anything far larger is not ours.
constexpr std::uint64_t accountFileLimit = 1 << 20;

}  // namespace

void readAccount(accountState& account, const dataPaths& paths) {
  account.clientID = std::string(builtInClientID);

  accountSettings settings;
  if (readJSON(paths.accountSettingsFile(), settings) && isApplicationID(settings.ClientID))
    account.clientID = settings.ClientID;

  auto stored = readFile(paths.accountFile(), accountFileLimit);
  if (!stored) return;
  auto plain = unprotectAccount(*stored);
  if (!plain) return;
  gameAccount loaded;
  if (!decodeJSON(*plain, loaded) || !isPlayerID(loaded.PlayerID)) return;
  // Tokens are issued to one application; an account signed in under another ID is not used
  // (its file stays until the next save or sign-out).
  if (loaded.ClientID != account.clientID) return;
  account.current = std::move(loaded);
}

status saveAccount(const dataPaths& paths, const gameAccount& account) {
  std::string compact = encodeReply(toJSON(account));
  compact.pop_back();  // the reply form without its final line feed
  auto protectedBytes = protectAccount(compact);
  if (!protectedBytes) return fail(protectedBytes.error());
  return atomicWrite(paths.accountFile(), *protectedBytes);
}

result<std::string> logout(accountState& account, const dataPaths& paths) {
  std::lock_guard lock(account.mu);
  if (auto removed = removeFile(paths.accountFile()); !removed) return fail(removed.error());
  if (account.cancel) account.cancel();
  account.current = gameAccount{};
  account.cancel = nullptr;
  account.prompt.reset();
  account.err.clear();
  account.explanation.reset();
  return std::string("계정 연결을 해제했어요.");
}

}  // namespace kestro
