// The actions of the Microsoft account: sign-in in the browser or with a device code, and
// signing out.
#include "account/account_store.h"
#include "account/browser_login.h"
#include "account/device_login.h"
#include "app/action_table.h"

namespace kestro {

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
  table.add({.name = "account-device", .handler = [](actionCall& call) {
               launcher& owner = call.owner();
               return messageReply(startDeviceLogin(accountHost{owner.account, *owner.http, owner.paths()},
                                                    call.request.ClientID));
             }});
  table.add({.name = "account-logout",
             .job = jobGuard::noJob,
             .jobRefusal = "게임을 닫은 뒤 계정 연결을 해제해 주세요.",
             .handler = [](actionCall& call) {
               launcher& owner = call.owner();
               return messageReply(logout(owner.account, owner.paths()));
             }});
}

}  // namespace kestro
