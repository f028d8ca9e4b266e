#include "account/account_store.h"

#include <filesystem>

#include "account/credentials.h"
#include "content/data_paths.h"
#include "base/files.h"
#include "base/patterns.h"
#include "base/platform.h"

namespace kestro {

namespace {

// account.bin holds a few kilobytes; anything far larger is not ours.
constexpr std::uint64_t accountFileLimit = 1 << 20;

dataPaths pathsOf(const launcher& owner) { return dataPaths{owner.root, owner.minecraft}; }

}  // namespace

void readAccount(launcher& owner) {
  const dataPaths paths = pathsOf(owner);
  accountState& account = owner.account;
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

status saveAccount(launcher& owner, const gameAccount& account) {
  std::string compact = encodeReply(toJSON(account));
  compact.pop_back();  // the reply form without its final line feed
  auto protectedBytes = protectAccount(compact);
  if (!protectedBytes) return fail(protectedBytes.error());
  return atomicWrite(pathsOf(owner).accountFile(), *protectedBytes);
}

result<jsonValue> logout(launcher& owner) {
  accountState& account = owner.account;
  std::lock_guard lock(account.mu);
  if (auto removed = removeFile(pathsOf(owner).accountFile()); !removed) return fail(removed.error());
  if (account.cancel) account.cancel();
  account.current = gameAccount{};
  account.cancel = nullptr;
  account.prompt.reset();
  account.err.clear();
  return jsonValue{{"message", "계정 연결을 해제했어요."}};
}

}  // namespace kestro
