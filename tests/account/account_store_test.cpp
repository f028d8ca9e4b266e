/*
 * Checks that an account written to account.bin comes back after a restart, and that a record
 * which cannot be accepted is ignored without an error. The fixture builds one launcher over a
 * temporary folder, and restart() builds a second over the same folder, so what the tests compare
 * has gone through the disk. The application ID comes from account-settings.json and must match
 * the one in the record, so tests that expect an account back write the settings first. On POSIX
 * systems the key lies outside that folder, under XDG_CONFIG_HOME, where some tests damage or
 * replace it.
 */
#include "account/account_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "account/credentials.h"
#include "base/digest.h"
#include "fakes/fake_microsoft.h"
#include "test_folder.h"
#include "test_launcher.h"
#include "test_platform.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

#ifndef _WIN32
// The POSIX store's key; on Windows DPAPI keeps the key in the user's profile, out of reach.
fs::path keyFile() { return fs::path(std::getenv("XDG_CONFIG_HOME")) / "kestro-launcher" / "account.key"; }
#endif

// The tests compare whole accounts, so the fraction of a second in the time has to survive
// storage, and the <&> in the token has to come back from its JSON escapes.
gameAccount sampleAccount() {
  return gameAccount{testApplicationID,
                     "0123456789abcdef0123456789ABCDEF",
                     "2535400000000000",
                     "Steve_01",
                     "minecraft-access-token-<&>",
                     "microsoft-refresh-token",
                     std::chrono::system_clock::from_time_t(1'900'000'000) + 123456789ns};
}

class AccountStore : public ::testing::Test {
 protected:
  // A fresh launcher over the same data folder, as after a restart.
  gameAccount restart() {
    // The second launcher has its own account state, so nothing that test.owner holds in memory
    // can reach the result.
    testLauncher again{data.path()};
    readAccount(again.owner.account, again.owner.paths());
    // The ID is copied out because the launcher goes away on return; tests read it after calling
    // restart().
    clientIDAfterRestart = again.owner.account.clientID;
    return again.owner.account.current;
  }

  void writeSettings(const std::string& text) { writeBytes(data.path() / "account-settings.json", text); }

  // Must stay declared before test, whose initializer takes its path.
  testFolder data;
  testLauncher test{data.path()};
  std::string clientIDAfterRestart;
};

TEST_F(AccountStore, ASavedAccountComesBackAfterARestartAndNoTokenIsStoredInTheClear) {
  // The sample record names testApplicationID, and a record issued to another ID would be ignored
  // on reading.
  writeSettings(std::string(R"({"ClientID":")") + testApplicationID + "\"}\n");
  ASSERT_TRUE(saveAccount(test.owner.paths(), sampleAccount()));

  const auto file = data.path() / "account.bin";
  KESTRO_EXPECT_MODE(file, fs::perms::owner_read | fs::perms::owner_write);
  const std::string stored = fileContent(file);
  // PlayerID is a field name, not a value: finding it would show that the JSON structure itself
  // lies open in the file.
  for (const char* secret : {"minecraft-access-token", "microsoft-refresh-token", "Steve_01", "PlayerID"})
    EXPECT_FALSE(stored.contains(secret)) << secret;

  // What is protected is the compact JSON of the record, fields in order, without a final newline.
  auto plain = unprotectAccount(stored);
  ASSERT_TRUE(plain) << plain.error().text;
  EXPECT_TRUE(plain->starts_with(std::string(R"({"ClientID":")") + testApplicationID + R"(","PlayerID":)"))
      << *plain;
  EXPECT_TRUE(plain->contains(R"("Access":"minecraft-access-token-\u003c\u0026\u003e")")) << *plain;
  EXPECT_FALSE(plain->ends_with("\n"));

  EXPECT_EQ(restart(), sampleAccount());
  EXPECT_EQ(clientIDAfterRestart, testApplicationID);

#ifndef _WIN32
  // The key that opens it lives with the user's configuration, private, not in the data folder.
  ASSERT_TRUE(fs::is_regular_file(keyFile()));
  // This is the length a key must have; the test with a damaged key relies on five bytes being
  // refused.
  EXPECT_EQ(fs::file_size(keyFile()), 32u);
  KESTRO_EXPECT_MODE(keyFile(), fs::perms::owner_read | fs::perms::owner_write);
  KESTRO_EXPECT_MODE(keyFile().parent_path(), fs::perms::owner_all);
  // Compares whole contents, so a copy of the key under whatever file name in the data folder
  // would be found.
  for (const auto& entry : fs::recursive_directory_iterator(data.path()))
    EXPECT_NE(fileContent(entry.path()), fileContent(keyFile())) << entry.path();
#endif
}

TEST_F(AccountStore, AnAccountThatCannotBeTrustedIsIgnoredSilently) {
  writeSettings(std::string(R"({"ClientID":")") + testApplicationID + "\"}");
  const auto file = data.path() / "account.bin";
  // Seals the changed record properly, so a refusal comes from the record's content and not from
  // its protection. A failure to protect throws out of value().
  auto protectJSON = [&](const jsonValue& value) { writeBytes(file, protectAccount(value.dump()).value()); };
  struct ignoredCase {
    std::string name;
    std::function<void()> prepare;
  };
  // The cases run in this order over one account.bin, and each prepare step sets up the file it
  // needs, whatever the case before left behind.
  std::vector<ignoredCase> cases{
      {"no file", [&] { fs::remove(file); }},
      {"not JSON", [&] { writeBytes(file, protectAccount("not json").value()); }},
      {"a player id with dashes",
       [&] {
         auto value = toJSON(sampleAccount());
         // With dashes the ID has 36 characters, where the sample has 32 hexadecimal digits.
         value["PlayerID"] = "01234567-89ab-cdef-0123-456789abcdef";
         protectJSON(value);
       }},
      {"issued to the application ID in another letter case",
       [&] {
         auto value = toJSON(sampleAccount());
         // The settings hold the ID in its other letter case, so the comparison between record and
         // settings must be exact.
         value["ClientID"] = "1B5C7E2A-4D3F-4A8B-9C6D-0E1F2A3B4C5D";
         protectJSON(value);
       }},
      {"issued to another application",
       [&] {
         auto value = toJSON(sampleAccount());
         value["ClientID"] = "00000000-0000-0000-0000-000000000001";
         protectJSON(value);
       }},
      {"damaged",
       [&] {
         ASSERT_TRUE(saveAccount(test.owner.paths(), sampleAccount()));
         std::string bytes = fileContent(file);
         // Flips the lowest bit of the middle byte. The length stays the same, so the damage can
         // be noticed only from the content.
         bytes[bytes.size() / 2] ^= 1;
         writeBytes(file, bytes);
       }},
      {"stored in the clear", [&] { writeBytes(file, toJSON(sampleAccount()).dump()); }},
  };
#ifndef _WIN32
  // As a file copied from another user or machine: this user's key does not open it. (DPAPI's
  // key for another user cannot be made in a test.)
  cases.push_back({"protected under another key", [&] {
                     // The order matters: the account is sealed under the old key first, and the
                     // key is exchanged afterwards.
                     ASSERT_TRUE(saveAccount(test.owner.paths(), sampleAccount()));
                     // The new key has the right length of 32 bytes, so it is a well-formed key
                     // that merely does not fit the file.
                     writeBytes(keyFile(), randomBytes(32).value());
                   }});
#endif
  for (const auto& testCase : cases) {
    testCase.prepare();
    EXPECT_EQ(restart(), gameAccount{}) << testCase.name;
    // Ignoring the account must not cost the application ID, which is read from the settings.
    EXPECT_EQ(clientIDAfterRestart, testApplicationID) << testCase.name;
  }
  // The same kind of file under the current key is taken, so the refusals above are real.
  ASSERT_TRUE(saveAccount(test.owner.paths(), sampleAccount()));
  EXPECT_EQ(restart().Name, "Steve_01");
}

// The value has to be a string holding a bare GUID; braces around it, a number or broken JSON all
// give the built-in ID.
TEST_F(AccountStore, TheSettingsFileGivesTheApplicationIDOnlyWhenItIsAGUID) {
  struct settingsCase {
    std::string text;
    std::string clientID;
  };
  const std::string upper = "ABCDEF01-2345-6789-ABCD-EF0123456789";
  const std::vector<settingsCase> cases{
      {R"({"ClientID":")" + upper + "\"}", upper},  // accepted as written
      {R"({"clientid":")" + std::string(testApplicationID) + "\"}", testApplicationID},  // key in any case
      {R"({"ClientID":"not-a-guid"})", std::string(builtInClientID)},
      {R"({"ClientID":"{)" + upper + "}\"}", std::string(builtInClientID)},
      {R"({"ClientID":7})", std::string(builtInClientID)},
      {"not json", std::string(builtInClientID)},
  };
  for (const auto& testCase : cases) {
    writeSettings(testCase.text);
    // Called for its effect on clientIDAfterRestart; no account is stored here.
    restart();
    EXPECT_EQ(clientIDAfterRestart, testCase.clientID) << testCase.text;
  }
  fs::remove(data.path() / "account-settings.json");
  restart();
  EXPECT_EQ(clientIDAfterRestart, builtInClientID);
}

TEST_F(AccountStore, ProtectionRefusesEmptyDataAndNeverRepeatsItsOutput) {
  // Both directions refuse empty input with the same text, before there is a question of keys or
  // format.
  for (auto operation : {accountProtection::protect, accountProtection::unprotect}) {
    auto empty = transformAccount(operation, "");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().text, "계정 데이터가 비어 있습니다.");
  }
  auto first = protectAccount("same bytes");
  auto second = protectAccount("same bytes");
  ASSERT_TRUE(first && second);
  // Equal input must give different output, so two stored files do not reveal that they hold the
  // same account. Both still open to the same bytes.
  EXPECT_NE(*first, *second);
  EXPECT_EQ(unprotectAccount(*first).value(), "same bytes");
  EXPECT_EQ(unprotectAccount(*second).value(), "same bytes");
  // Cutting off the last byte is enough for a refusal; no part of the data is handed out.
  EXPECT_FALSE(unprotectAccount(first->substr(0, first->size() - 1)));
}

TEST_F(AccountStore, ADamagedKeyIsReportedAndLeftAlone) {
#ifdef _WIN32
  GTEST_SKIP() << "DPAPI keeps the key in the user's profile; there is no key file to damage";
#else
  // The first protection creates the key file, which the next step then overwrites.
  ASSERT_TRUE(protectAccount("make the key"));
  writeBytes(keyFile(), "short");
  auto refused = protectAccount("x");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().text.contains("account.key")) << refused.error().text;
  // A refused key must keep its bytes here; replacing it is left to the start of a sign-in.
  EXPECT_EQ(fileContent(keyFile()), "short");
  fs::remove(keyFile());  // the next protection makes a new key
  EXPECT_TRUE(protectAccount("x"));
#endif
}

TEST_F(AccountStore, APipeWhereAFileShouldBeDoesNotHoldUpTheStart) {
  KESTRO_SKIP_WITHOUT_PIPES();
  writeSettings(std::string(R"({"ClientID":")") + testApplicationID + "\"}");
  struct pipeCase {
    std::string name;
    fs::path file;
  };
  // Reading any one of these three files is part of a start, and opening a pipe without a writer
  // can block for good.
  const std::vector<pipeCase> cases{
      {"account.bin", data.path() / "account.bin"},
      {"account-settings.json", data.path() / "account-settings.json"},
#ifndef _WIN32
      {"account.key", keyFile()},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(saveAccount(test.owner.paths(), sampleAccount()));
    // Proves that the account loads before the pipe is put in place, so the empty result below is
    // the pipe's doing.
    ASSERT_EQ(restart().Name, "Steve_01");
    // Read before the file is removed, because the same bytes are put back at the end of the case.
    const std::string kept = fileContent(c.file);
    fs::remove(c.file);
    makeTestPipe(c.file);
    const gameAccount loaded = readsWithoutBlockingOn(c.file, [&] { return restart(); });
    // One unreadable file of the three is enough to lose the account: the record, the ID it must
    // match, or the key that opens it.
    EXPECT_EQ(loaded, gameAccount{});
    // The pipe has to go first, so that the kept bytes become a regular file again.
    fs::remove(c.file);
    writeBytes(c.file, kept);
  }
}

TEST_F(AccountStore, SignOutRemovesTheFileAndKeepsTheApplicationID) {
  {
    // The lock covers the setup alone and is released before logout works on the same account.
    std::lock_guard lock(test.owner.account.mu);
    test.owner.account.clientID = testApplicationID;
    test.owner.account.current = sampleAccount();
    // Set so that the empty error in the view below shows that signing out clears it.
    test.owner.account.err = "an earlier failure";
  }
  ASSERT_TRUE(saveAccount(test.owner.paths(), sampleAccount()));
  auto reply = logout(test.owner.account, test.owner.paths());
  ASSERT_TRUE(reply) << reply.error().text;
  EXPECT_EQ(*reply, "계정 연결을 해제했어요.");
  EXPECT_FALSE(fs::exists(data.path() / "account.bin"));
  EXPECT_EQ(accountView(test.owner.account), (jsonValue{{"accounts", jsonValue::array()},
                                                        {"clientId", testApplicationID},
                                                        {"device", nullptr},
                                                        {"error", ""},
                                                        {"name", ""}}));

  // Without a file there is nothing to remove, and that is no failure.
  EXPECT_TRUE(logout(test.owner.account, test.owner.paths()));
}

// The file must be gone before the account in memory is dropped; otherwise the player would look
// signed out and be signed in again after a restart.
TEST_F(AccountStore, ASignOutThatCannotRemoveTheFileChangesNothing) {
  {
    std::lock_guard lock(test.owner.account.mu);
    test.owner.account.current = sampleAccount();
  }
  // A folder with content in the file's place cannot be removed as a file.
  fs::create_directories(data.path() / "account.bin" / "inside");
  auto refused = logout(test.owner.account, test.owner.paths());
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().text.contains("account.bin")) << refused.error().text;
  EXPECT_EQ(accountView(test.owner.account)["name"], "Steve_01");
}

}  // namespace
}  // namespace kestro
