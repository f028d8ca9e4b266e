// The actions of the Microsoft accounts: sign-in in the browser or with a device code, another
// account beside the signed-in ones, switching between them, signing one out, and the account a
// profile plays with.
#include <algorithm>

#include "account/account_store.h"
#include "account/browser_login.h"
#include "account/device_login.h"
#include "account/skin_heads.h"
#include "app/action_table.h"
#include "base/korean_particles.h"
#include "content/profile_edits.h"

namespace kestro {

namespace {

// The name of the signed-in account of playerID, or nothing when it is not signed in.
std::optional<std::string> signedInName(accountState& account, const std::string& playerID) {
  std::lock_guard lock(account.mu);
  if (!account.current.Name.empty() && account.current.PlayerID == playerID) return account.current.Name;
  auto other = std::ranges::find(account.others, playerID, &gameAccount::PlayerID);
  if (other == account.others.end()) return std::nullopt;
  return other->Name;
}

result<jsonValue> bindProfileAccount(actionCall& call) {
  launcher& owner = call.owner();
  const std::string& playerID = call.request.Item;
  std::string name;
  if (!playerID.empty()) {
    auto found = signedInName(owner.account, playerID);
    if (!found) return fail(std::string(accountGoneText));
    name = *found;
  }
  auto bound = bindAccount(owner.paths(), call.profileOf(), playerID);
  if (!bound) return fail(bound.error());
  if (name.empty()) return message("이 프로필은 이제 현재 계정으로 플레이해요.");
  return message("이 프로필은 이제 " + withParticle(name, particle::toward) + " 플레이해요.");
}

}  // namespace

void addAccountActions(actionTable& table) {
  table.add({.name = "account-open", .handler = [](actionCall& call) {
               launcher& owner = call.owner();
               return messageReply(openLogin(owner.account, owner.openBrowser));
             }});
  table.add({.name = "account-login", .handler = [](actionCall& call) {
               launcher& owner = call.owner();
               return messageReply(startLogin(accountHost{owner.account, *owner.http, owner.paths()},
                                              owner.openBrowser, call.request.ClientID));
             }});
  // With a player signed in, the code adds another, as "account-add" does in the browser: the
  // new player becomes the current one, so a running game rules it out as it rules out a switch.
  table.add({.name = "account-device", .handler = [](actionCall& call) -> result<jsonValue> {
               launcher& owner = call.owner();
               bool adding = false;
               {
                 std::lock_guard lock(owner.account.mu);
                 adding = !owner.account.current.Name.empty();
               }
               if (adding && owner.game.busy()) return fail("게임을 닫은 뒤 다른 계정을 추가해 주세요.");
               return messageReply(startDeviceLogin(
                   accountHost{owner.account, *owner.http, owner.paths()}, call.request.ClientID, {},
                   adding ? loginPurpose::anotherAccount : loginPurpose::firstAccount));
             }});
  // The same browser sign-in, for a player beside those signed in already. The new player
  // becomes the current one, which is a switch, so it waits for the game as a switch does.
  table.add({.name = "account-add",
             .job = jobGuard::noJob,
             .jobRefusal = "게임을 닫은 뒤 다른 계정을 추가해 주세요.",
             .handler = [](actionCall& call) {
               launcher& owner = call.owner();
               return messageReply(startLogin(accountHost{owner.account, *owner.http, owner.paths()},
                                              owner.openBrowser, "", loginPurpose::anotherAccount));
             }});
  // A running game keeps the account it started with; another one now would only confuse
  // which player the next start is.
  table.add({.name = "account-switch",
             .job = jobGuard::noJob,
             .jobRefusal = "게임을 닫은 뒤 계정을 바꿔 주세요.",
             .handler = [](actionCall& call) {
               launcher& owner = call.owner();
               auto switched = switchAccount(owner.account, owner.paths(), call.request.Item);
               if (switched) refreshDueSkins(accountHost{owner.account, *owner.http, owner.paths()});
               return messageReply(switched);
             }});
  table.add({.name = "account-cancel",
             .handler = [](actionCall& call) { return messageReply(cancelLogin(call.owner().account)); }});
  // Without an item, the current account, as always; with one, that account alone.
  table.add({.name = "account-logout",
             .job = jobGuard::noJob,
             .jobRefusal = "게임을 닫은 뒤 계정 연결을 해제해 주세요.",
             .handler = [](actionCall& call) {
               launcher& owner = call.owner();
               return messageReply(logoutAccount(owner.account, owner.paths(), call.request.Item));
             }});
  table.add({.name = "profile-account",
             .needsProfile = true,
             .job = jobGuard::profileIdle,
             .jobRefusal = std::string(profileBusyRefusal),
             .handler = bindProfileAccount});
}

}  // namespace kestro
