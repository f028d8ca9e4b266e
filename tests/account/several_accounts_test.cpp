// Several Microsoft accounts signed in through the fakes: adding one beside another, switching,
// signing one out, what is stored where, and the skins that give each its face.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "account/account_store.h"
#include "account/credentials.h"
#include "account/skin_heads.h"
#include "base/digest.h"
#include "fakes/fake_microsoft.h"
#include "fakes/https_fake.h"
#include "fakes/png_image.h"
#include "test_folder.h"
#include "test_launcher.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Both players' ids are 32 lowercase hex digits without dashes, the shape that the skin file names
// and the item field of the actions carry as well.
constexpr const char* alexID = "fedcba9876543210fedcba9876543210";

// Each test gets a launcher over its own data folder, with the Microsoft services replaced by
// fakes. act sends what the page would send, signInAs runs a whole sign-in, accounts shows the
// running state, and restarted shows what reached the disk.
class SeveralAccounts : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings name the test application before the account state is read, so the launcher
    // starts out knowing which application its accounts belong to.
    writeBytes(data.path() / "account-settings.json",
               std::string(R"({"ClientID":")") + testApplicationID + "\"}");
    readAccount(test.owner.account, test.owner.paths());
    // The URL is recorded instead of opening a real browser, and signInAs later follows it.
    // Returning ok lets the sign-in go on as if the page had opened.
    test.owner.openBrowser = [this](const std::string& url) -> status {
      std::lock_guard lock(openedMutex);
      opened = url;
      return ok;
    };
  }

  // A reply that is not JSON comes back as a JSON string of its raw body, so a failed comparison
  // prints the text the launcher actually sent.
  jsonValue act(const jsonValue& body) {
    auto reply = test.postAction(body.dump());
    auto parsed = parseJSON(reply.body);
    return parsed ? *parsed : jsonValue(reply.body);
  }

  // The current player comes first in this list and the others follow, so index 0 is whoever
  // signed in or was switched to last.
  jsonValue accounts() { return accountView(test.owner.account)["accounts"]; }

  // The player of the fake signs in through the browser, by the given action; afterwards the
  // current player is current (the one who signed in, unless the test expects another).
  void signInAs(const std::string& id, const std::string& name, const std::string& action,
                std::string current = "") {
    // The fake answers for whichever player is set here, so this has to happen before the flow
    // begins.
    services.playerID = id;
    services.playerName = name;
    // Only account-login carries the application id. account-add sends the action alone and relies
    // on the id the launcher already has.
    auto started =
        act(action == "account-login" ? jsonValue{{"action", action}, {"clientId", testApplicationID}}
                                      : jsonValue{{"action", action}});
    // A failed ASSERT here leaves only this helper, not the calling test, which goes on and
    // reports its own failures after this one.
    ASSERT_EQ(started, (jsonValue{{"message", "브라우저에서 Microsoft 로그인 페이지를 열었어요."}}));
    std::string url;
    {
      // The URL is copied under the lock and the lock is released before any request is made, so
      // openBrowser is never held up by the network calls below.
      std::lock_guard lock(openedMutex);
      url = opened;
    }
    // The browser's part is played in two steps: authorize follows the opened URL and yields the
    // callback address, then loopback delivers that address to the waiting launcher.
    auto back = services.authorize(browser, url);
    ASSERT_TRUE(back) << back.error().text;
    httpRequest callback;
    callback.url = *back;
    auto answered = loopback.send(callback, {}, 4096);
    ASSERT_TRUE(answered && answered->status == 200);
    auto deadline = std::chrono::steady_clock::now() + 20s;
    // The callback is answered before the sign-in has ended, so its end is polled for. The device
    // entry is an object while a sign-in is pending and null once it has succeeded, failed or been
    // cancelled. After 20 seconds the loop gives up and the name check below decides.
    while (!accountView(test.owner.account)["device"].is_null() &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
    ASSERT_EQ(accountView(test.owner.account)["name"], current.empty() ? name : current)
        << accountView(test.owner.account).dump();
  }

  // What a restarted launcher reads from the same data folder.
  struct storedAccounts {
    gameAccount current;
    std::vector<gameAccount> others;
  };
  // A fresh accountState is filled from the folder alone, so nothing returned here can come from
  // the memory of the running launcher. Only the two parts the tests compare are copied out.
  storedAccounts restarted() {
    accountState again;
    readAccount(again, test.owner.paths());
    return {again.current, again.others};
  }

  // The handler is called directly, without a socket. test.request supplies the headers the
  // handler insists on; the last test replaces them and is refused.
  serverResponse skinRoute(const std::string& id) {
    serverRequest request = test.request("GET", "/api/account-skin");
    request.query = {{"id", id}};
    return test.handler->handle(request);
  }

  // The order of these members matters: the launcher and the clients are built from data and fake,
  // which must therefore be declared first. On destruction the launcher goes before the folder and
  // the fake it uses.
  testFolder data;
  httpsFake fake;
  fakeMicrosoft services{fake};
  testLauncher test{data.path(), fake.settings()};
  httpClient browser{fake.settings()};
  // Built without the fake's settings, unlike browser, so the callback goes to the launcher's own
  // listener rather than to the fake services.
  httpClient loopback;
  // Guards opened, which the openBrowser callback writes and signInAs reads.
  std::mutex openedMutex;
  std::string opened;
};

TEST_F(SeveralAccounts, TwoPlayersSignInSwitchAndOneSignsOutWhileTheOtherStays) {
  signInAs(firstPlayerID, "Steve", "account-login");
  // Signing in again over a signed-in player stays refused; another one is added instead.
  EXPECT_EQ(act({{"action", "account-login"}, {"clientId", testApplicationID}}),
            (jsonValue{{"error", "로그아웃하거나 진행 중인 로그인을 취소한 뒤 다시 시도해 주세요."}}));
  signInAs(alexID, "Alex", "account-add");

  // A skin of 0 means that no picture is kept, which holds for both players here because this test
  // gives the fake no skin to serve.
  auto listed = [](const std::string& id, const std::string& name, bool current) {
    return jsonValue{{"current", current}, {"id", id}, {"name", name}, {"skin", 0}};
  };
  // The added player becomes current at once and Steve moves behind him, without being signed out.
  EXPECT_EQ(accounts(),
            jsonValue::array({listed(alexID, "Alex", true), listed(firstPlayerID, "Steve", false)}));

  // account.bin holds the current player alone, as an older launcher reads it; the others file
  // holds Steve, encrypted as account.bin is, nothing of his in the clear.
  auto current = unprotectAccount(fileContent(data.path() / "account.bin"));
  // The value is dereferenced two lines below, so the test has to stop here if the file cannot be
  // decrypted.
  ASSERT_TRUE(current);
  gameAccount stored;
  ASSERT_TRUE(decodeJSON(*current, stored));
  EXPECT_EQ(stored.Name, "Alex");
  EXPECT_EQ(stored.Access, fakeMicrosoft::minecraftAccessOf(alexID));
  const std::string othersFile = fileContent(data.path() / "kestro-accounts.json");
  for (const auto& secret :
       {std::string("Steve"), std::string(firstPlayerID), fakeMicrosoft::minecraftAccess()})
    EXPECT_FALSE(othersFile.contains(secret)) << secret;
  {
    auto again = restarted();
    EXPECT_EQ(again.current.Name, "Alex");
    ASSERT_EQ(again.others.size(), 1u);
    // The whole account is compared, not only the name, so tokens and expiry must survive
    // encryption and reading back.
    EXPECT_EQ(again.others[0], test.owner.account.others[0]);
    EXPECT_EQ(again.others[0].Access, fakeMicrosoft::minecraftAccess());
  }

  // The item field names the player by id. The switch is a swap: Steve comes out of the others and
  // Alex takes his place there.
  EXPECT_EQ(act({{"action", "account-switch"}, {"item", firstPlayerID}}),
            (jsonValue{{"message", "Steve로 계정을 바꿨어요."}}));
  EXPECT_EQ(accounts(),
            jsonValue::array({listed(firstPlayerID, "Steve", true), listed(alexID, "Alex", false)}));
  EXPECT_EQ(restarted().current.Name, "Steve");
  // Choosing the player who is already current is answered with a message, not an error.
  EXPECT_EQ(act({{"action", "account-switch"}, {"item", firstPlayerID}}),
            (jsonValue{{"message", "이미 Steve로 플레이하고 있어요."}}));

  // Signing out Alex, who is not current, takes only his tokens.
  const std::string accountFileBefore = fileContent(data.path() / "account.bin");
  EXPECT_EQ(act({{"action", "account-logout"}, {"item", alexID}}),
            (jsonValue{{"message", "Alex 계정 연결을 해제했어요."}}));
  EXPECT_EQ(accounts(), jsonValue::array({listed(firstPlayerID, "Steve", true)}));
  // The current player's file must stay the same byte for byte when somebody else signs out.
  EXPECT_EQ(fileContent(data.path() / "account.bin"), accountFileBefore);
  // With nobody left beside the current player the others file is removed, not kept with an empty
  // list, so the folder again looks like one with a single account.
  EXPECT_FALSE(fs::exists(data.path() / "kestro-accounts.json"));
  EXPECT_EQ(restarted().others.size(), 0u);

  // Alex is no longer stored, so both actions refuse his id with the same text.
  for (const auto& [action, refusal] :
       std::vector<std::pair<std::string, std::string>>{{"account-switch", std::string(accountGoneText)},
                                                        {"account-logout", std::string(accountGoneText)}})
    EXPECT_EQ(act({{"action", action}, {"item", alexID}}), (jsonValue{{"error", refusal}})) << action;
}

// The list goes from Steve, to Alex and Steve, to Steve and Alex. On the third sign-in Steve's
// older entry must leave the others as he becomes current, or he would be listed twice.
TEST_F(SeveralAccounts, TheSamePlayerSigningInAgainReplacesHisTokensInsteadOfAppearingTwice) {
  signInAs(firstPlayerID, "Steve", "account-login");
  signInAs(alexID, "Alex", "account-add");
  signInAs(firstPlayerID, "Steve", "account-add");
  ASSERT_EQ(accounts().size(), 2u) << accounts().dump();
  EXPECT_EQ(accounts()[0]["name"], "Steve");
  EXPECT_EQ(accounts()[1]["name"], "Alex");
  auto again = restarted();
  EXPECT_EQ(again.current.Name, "Steve");
  ASSERT_EQ(again.others.size(), 1u);
  EXPECT_EQ(again.others[0].Name, "Alex");
}

TEST_F(SeveralAccounts, CancellingTheSignInOfAnotherPlayerSignsNobodyOut) {
  signInAs(firstPlayerID, "Steve", "account-login");
  const std::string stored = fileContent(data.path() / "account.bin");
  // Without a pending sign-in, cancelling is an error and must not touch the signed-in player.
  EXPECT_EQ(act({{"action", "account-cancel"}}), (jsonValue{{"error", "진행 중인 로그인이 없어요."}}));
  ASSERT_EQ(act({{"action", "account-add"}}),
            (jsonValue{{"message", "브라우저에서 Microsoft 로그인 페이지를 열었어요."}}));
  // The pending sign-in is visible before it is cancelled, which shows that the null checked
  // afterwards comes from the cancel.
  EXPECT_TRUE(accountView(test.owner.account)["device"].is_object());
  EXPECT_EQ(act({{"action", "account-cancel"}}), (jsonValue{{"message", "로그인을 취소했어요."}}));
  auto view = accountView(test.owner.account);
  EXPECT_TRUE(view["device"].is_null()) << view.dump();
  EXPECT_EQ(view["name"], "Steve");
  // A cancel is the player's own choice, so it leaves no error text behind for the page to show.
  EXPECT_EQ(view["error"], "");
  EXPECT_EQ(fileContent(data.path() / "account.bin"), stored);
  // Nothing waits any more, so another player can be added at once.
  signInAs(alexID, "Alex", "account-add");
  EXPECT_EQ(accounts().size(), 2u);
}

TEST_F(SeveralAccounts, AnAddedPlayerWhoseAccountCannotBeStoredChangesNothing) {
  signInAs(firstPlayerID, "Steve", "account-login");
  // A folder with content where account.bin is to be replaced: the new account cannot be stored.
  fs::remove(data.path() / "account.bin");
  // This makes both levels in one call. The file had to be removed first, since a folder cannot be
  // created where a file of that name exists.
  fs::create_directories(data.path() / "account.bin" / "inside");
  // The sign-in itself runs to its end and only the storing fails, so the player expected to be
  // current afterwards is still Steve.
  signInAs(alexID, "Alex", "account-add", "Steve");
  auto view = accountView(test.owner.account);
  EXPECT_TRUE(view["error"].get<std::string>().contains("account.bin")) << view.dump();
  EXPECT_EQ(accounts(), jsonValue::array({jsonValue{
                            {"current", true}, {"id", firstPlayerID}, {"name", "Steve"}, {"skin", 0}}}));
  // The others were written first, and put back as they were.
  EXPECT_FALSE(fs::exists(data.path() / "kestro-accounts.json"));
}

TEST_F(SeveralAccounts, AnOlderDataFolderWithOnlyAccountBinIsReadAndLeftAsItWas) {
  // The expiry is given in whole seconds, so the comparison after reading back does not hinge on
  // fractions of a second.
  const gameAccount older{testApplicationID,
                          firstPlayerID,
                          "2535400000000000",
                          "Steve",
                          "access",
                          "refresh",
                          std::chrono::system_clock::from_time_t(1'900'000'000)};
  ASSERT_TRUE(saveAccount(test.owner.paths(), older));
  const std::string before = fileContent(data.path() / "account.bin");
  auto again = restarted();
  EXPECT_EQ(again.current, older);
  EXPECT_TRUE(again.others.empty());
  // Reading must not rewrite the file or create the one for the others; the folder stays usable by
  // a launcher that knows only account.bin.
  EXPECT_EQ(fileContent(data.path() / "account.bin"), before);
  EXPECT_FALSE(fs::exists(data.path() / "kestro-accounts.json"));
}

TEST_F(SeveralAccounts, OtherAccountsThatCannotBeTrustedArePassedOverAndTheRestKept) {
  // The empty last field is an expiry at the clock's epoch, long past. Both accounts must still be
  // read, so an expired token is no reason to drop an entry.
  const gameAccount current{testApplicationID, firstPlayerID, "1", "Steve", "a", "r", {}};
  const gameAccount alex{testApplicationID, alexID, "2", "Alex", "a", "r", {}};
  ASSERT_TRUE(saveAccount(test.owner.paths(), current));
  // Builds an entry the way the others file holds it: the account as JSON, encrypted, then
  // base64url so that it fits in a JSON string.
  auto entry = [](const jsonValue& account) {
    return base64URLEncode(protectAccount(account.dump()).value());
  };
  // This entry gets a player id of its own, so that the foreign application id is the only thing
  // wrong with it and it cannot be dropped merely as a repeat of Alex.
  jsonValue otherApplication = toJSON(alex);
  otherApplication["ClientID"] = "00000000-0000-0000-0000-000000000001";
  otherApplication["PlayerID"] = "11111111111111111111111111111111";
  jsonValue badID = toJSON(alex);
  badID["PlayerID"] = "not-a-player";
  std::string damaged = protectAccount(toJSON(alex).dump()).value();
  // One flipped bit in the middle of the encrypted bytes. The base64 around it stays valid, so the
  // damage can only come to light when the entry is decrypted or parsed.
  damaged[damaged.size() / 2] ^= 1;
  // Of these eight entries one account may remain. The bad ones stand before the good one, so a
  // reader that stopped at the first failure would lose Alex.
  const jsonValue record{
      {"Accounts", jsonValue::array({
                       "not base64 !", base64URLEncode(damaged), entry(otherApplication), entry(badID),
                       entry(toJSON(current)),                // the current player again
                       base64URLEncode(toJSON(alex).dump()),  // in the clear
                       entry(toJSON(alex)),
                       entry(toJSON(alex)),  // twice
                   })}};
  writeBytes(data.path() / "kestro-accounts.json", record.dump());
  auto again = restarted();
  EXPECT_EQ(again.current, current);
  ASSERT_EQ(again.others.size(), 1u);
  EXPECT_EQ(again.others[0], alex);
  // A file that is not the record at all leaves the current account as it is.
  writeBytes(data.path() / "kestro-accounts.json", "[1,2");
  auto broken = restarted();
  EXPECT_EQ(broken.current, current);
  EXPECT_TRUE(broken.others.empty());
}

TEST_F(SeveralAccounts, EachPlayerGetsTheFaceOfHisSkinAndABadSkinLeavesTheLetter) {
  const std::string steveSkin = skinImage(0x336699ff, 0xcc3300ff);
  struct skinCase {
    std::string name;
    std::string id;
    fakeResponse answer;
    // Whether the launcher should store and serve this answer; every check in the loop below
    // follows from it.
    bool kept;
  };
  // The first answer is a proper skin. The second claims to be a PNG but is not, so the header
  // alone must not decide. The third is the same proper skin with 64 KiB of zero bytes behind it,
  // and the fourth is a real PNG of 32 by 32 pixels, which is not a skin's size.
  const std::vector<skinCase> cases{
      {"Steve", firstPlayerID, {200, steveSkin, {{"Content-Type", "image/png"}}}, true},
      {"Alex", alexID, {200, "<html>not a picture</html>", {{"Content-Type", "image/png"}}}, false},
      {"Notch",
       "00112233445566778899aabbccddeeff",
       {200, steveSkin + std::string(64 << 10, '\0'), {}},
       false},
      {"Jeb",
       "ffeeddccbbaa99887766554433221100",
       {200, pngImage(32, 32, [](int, int) { return 0xffffffffu; }), {}},
       false},
  };
  // account-login is refused once somebody is signed in, so only the first case uses it and the
  // later ones are added.
  bool first = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The texture path is the digest of the player's id, so each player has a path of his own and
    // the fake's call counts can be told apart by player.
    services.skinURL = services.serveSkin(digestHex(digestAlgorithm::sha256, c.id), c.answer);
    signInAs(c.id, c.name, first ? "account-login" : "account-add");
    first = false;
    // The skin is fetched as part of the sign-in, so the count is already final when signInAs
    // returns. A refused picture is not tried a second time either.
    EXPECT_EQ(fake.calls("textures.minecraft.net", "/texture/" + digestHex(digestAlgorithm::sha256, c.id)),
              1);
    EXPECT_EQ(accounts()[0]["skin"] != 0, c.kept) << accounts().dump();
    EXPECT_EQ(fs::exists(data.path() / "kestro-skins" / (c.id + ".png")), c.kept);
    auto served = skinRoute(c.id);
    EXPECT_EQ(served.status, c.kept ? 200 : 404) << served.body;
    if (c.kept) {
      EXPECT_EQ(served.body, steveSkin);
      EXPECT_EQ(served.header("Content-Type"), "image/png");
    }
  }
  // The route serves only a stored account's own file, whatever the request names: a skin left
  // by nobody signed in, or a picture beside the skins, stays where it is.
  writeBytes(data.path() / "kestro-skins" / "99999999999999999999999999999999.png", steveSkin);
  writeBytes(data.path() / "account.png", steveSkin);
  // The id becomes part of a file name, so "../account" with .png added would reach the
  // account.png written just above. The fourth id ends in g, which is no hex digit, and the last
  // is well formed and has a file but no account.
  for (const std::string id : {"", "../account.bin", "../account", "0123456789abcdef0123456789abcdeg",
                               "99999999999999999999999999999999"})
    EXPECT_EQ(skinRoute(id).status, 404) << id;
  // The same id was served with 200 in the loop, so the 403 comes from the replaced headers and
  // not from the player asked for.
  serverRequest without = test.request("GET", "/api/account-skin");
  without.headers = {{"Host", "127.0.0.1:1"}};
  without.query = {{"id", firstPlayerID}};
  EXPECT_EQ(test.handler->handle(without).status, 403);

  // After a restart the kept skin counts as checked when it was stored, so it is not asked for
  // again within the day; a player without a valid skin is asked again, unless his token has run
  // out, which is never renewed for a picture.
  auto textureCalls = [&](const std::string& id) {
    return fake.calls("textures.minecraft.net", "/texture/" + digestHex(digestAlgorithm::sha256, id));
  };
  const std::string notchID = cases[2].id;
  {
    // A second launcher over the same folder and the same fake stands for the restart. The block
    // ends it before the first launcher is used again below.
    testLauncher again{data.path(), fake.settings()};
    accountState& account = again.owner.account;
    readAccount(account, again.owner.paths());
    EXPECT_TRUE(account.skins.contains(firstPlayerID));
    // Searching the others is enough, because the last case signed in after this player and is the
    // current one.
    for (auto& other : account.others)
      if (other.PlayerID == notchID) other.Expires = std::chrono::system_clock::now() - 1min;
    refreshDueSkins(accountHost{account, *again.owner.http, again.owner.paths()});
    // The task list is read under the account's lock, since sign-in and skin work share it. An
    // empty list also counts as ended.
    auto ended = [&] {
      std::lock_guard lock(account.mu);
      return std::ranges::all_of(account.tasks, [](const signInTask& task) { return task.finished->load(); });
    };
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!ended() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(ended());
  }
  // Steve stays at 1 because his kept skin is not due. Alex goes from 1 to 2, having no valid skin
  // and a live token. The third player stays at 1 because his token ran out.
  EXPECT_EQ(textureCalls(firstPlayerID), 1);
  EXPECT_EQ(textureCalls(alexID), 2);
  EXPECT_EQ(textureCalls(notchID), 1);

  // Signing Steve out takes his picture with him.
  EXPECT_EQ(act({{"action", "account-logout"}, {"item", firstPlayerID}}),
            (jsonValue{{"message", "Steve 계정 연결을 해제했어요."}}));
  // Steve is not the current player here, so the picture must go with any account that is signed
  // out, not just with the current one.
  EXPECT_FALSE(fs::exists(data.path() / "kestro-skins" / (std::string(firstPlayerID) + ".png")));
}

}  // namespace
}  // namespace kestro
