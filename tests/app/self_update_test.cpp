// Self-update against the fake update host: the signed feed, its bad cases, the installer's
// verified download, the once-a-day memory and the two actions.
#include "app/self_update.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/api_server.h"
#include "base/detached_process.h"
#include "base/digest.h"
#include "base/file_removal.h"
#include "base/files.h"
#include "fakes/https_fake.h"
#include "net/hosts.h"
#include "test_folder.h"
#include "test_launcher.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The fake host is served by host and path, while the update source takes one whole URL. Both
// forms are built from these pieces, so a request made from feedURL finds what was served under
// feedPath, and the signature is looked for at the same path with ".sig" added.
const std::string updateHost(hosts::updates);
const std::string feedPath = "/stable/feed.json";
const std::string feedURL = "https://" + updateHost + feedPath;
// The version the feeds are compared with: the tests' fixtures name versions around it.
constexpr std::string_view current = "0.8.7";

// Reads the fixture from the source tree, so the tests do not depend on the working directory. A
// signature covers the exact bytes of its feed: reformatting a signed fixture, or changing its
// line ends, breaks its .sig just as the added space does in EveryBadFeedIsRefused.
std::string fixture(const std::string& name) {
  return fileContent(fs::path(KESTRO_TEST_SOURCE_DIR) / "fixtures" / "update" / name);
}

// The public half of tests/fixtures/update/test-signing-key.pem.
std::string testPublicKey() {
  // The 64 digits decode to 32 raw bytes, the form updateSource keeps its key in. A new key pair
  // needs new signatures for the signed feeds as well.
  return hexDecode("17e839832f85944892978dc0e8156459fe4575b5e335cfacc20ef8cecc534b98").value();
}

// Gives each test its own fake host, a client that talks to it and a source that points at its
// feed. Tests change what is served, or the source itself, and then call check(), which reads both
// as they are at that moment.
class UpdateFeed : public ::testing::Test {
 protected:
  // Serves a feed as the fixture has it, its signature beside it, and the installer.
  void serveFeed(const std::string& name) { serveFeed(fixture(name + ".json"), fixture(name + ".json.sig")); }
  // Serving a path again replaces its earlier answer; the tests that loop over feeds rely on this
  // to see a new feed in each round.
  void serveFeed(const std::string& feed, const std::string& signature) {
    fake.serve(updateHost, feedPath, feed);
    fake.serve(updateHost, feedPath + ".sig", signature);
  }
  // The bytes are the same for whichever version is named, only the path differs. Whether a
  // download matches is therefore decided by the size and digest in the feed being served.
  void serveInstaller(const std::string& version) {
    fake.serve(updateHost, "/kestro-launcher-setup-" + version + ".exe", fixture("setup.exe"));
  }
  result<updateAnswer> check() { return checkForUpdate(client, {}, source, current); }

  httpsFake fake;
  // Takes its settings from the fake, so it has to be declared after it: members are initialised
  // in the order of their declaration.
  httpClient client{fake.settings()};
  updateSource source{feedURL, testPublicKey()};
  testFolder folder;
};

TEST(UpdateVersions, CompareAsDottedNumbers) {
  struct versionCase {
    std::string a, b;
    std::optional<std::strong_ordering> expected;
  };
  // Parts compare as numbers and absent ones count as zero: 0.10.0 is above 0.9.9 because 10 > 9,
  // where a comparison of text would put "10" first, and 0.8.7 equals 0.8.7.0. Four parts are
  // accepted and five are not. A text that is no version gives no ordering at all, so a caller
  // cannot mistake it for an older version.
  const std::vector<versionCase> cases{
      {"0.8.7", "0.8.7", std::strong_ordering::equal},
      {"0.8.7", "0.8.7.0", std::strong_ordering::equal},
      {"0.8.7.1", "0.8.7", std::strong_ordering::greater},
      {"0.10.0", "0.9.9", std::strong_ordering::greater},
      {"0.8.6", "0.8.7", std::strong_ordering::less},
      {"1", "0.99.99.99", std::strong_ordering::greater},
      {"0.9-beta", "0.8.7", std::nullopt},
      {"0..7", "0.8.7", std::nullopt},
      {"0.8.7.", "0.8.7", std::nullopt},
      {"", "0.8.7", std::nullopt},
      {"0.8.7.1.2", "0.8.7", std::nullopt},
      {"+1.0", "0.8.7", std::nullopt},
      {"1234567890.0", "0.8.7", std::nullopt},
  };
  for (const auto& testCase : cases)
    EXPECT_EQ(compareVersions(testCase.a, testCase.b), testCase.expected)
        << testCase.a << " vs " << testCase.b;
}

TEST_F(UpdateFeed, AGoodFeedOffersTheNewerVersionAndItsCheckedInstaller) {
  struct goodCase {
    std::string feed, version, message;
  };
  const std::vector<goodCase> cases{
      {"newer", "0.9.0", "새 버전 0.9.0이 나왔어요."},
      {"patch", "0.8.7.1", "새 버전 0.8.7.1이 나왔어요."},
  };
  // The expected size and digest are computed from the fixture, not written down here. Changing
  // setup.exe therefore means changing the feeds that describe it and signing them again.
  const std::string installer = fixture("setup.exe");
  for (const auto& testCase : cases) {
    serveFeed(testCase.feed);
    auto answer = check();
    ASSERT_TRUE(answer) << testCase.feed << ": " << answer.error().text;
    EXPECT_EQ(answer->message, testCase.message);
    ASSERT_TRUE(answer->offer) << testCase.feed;
    EXPECT_EQ(answer->offer->version, testCase.version);
    EXPECT_EQ(answer->offer->notes, "버전 " + testCase.version + ": 업데이트를 런처 안에서 받아요.");
    EXPECT_EQ(answer->offer->installer.URL,
              "https://" + updateHost + "/kestro-launcher-setup-" + testCase.version + ".exe");
    EXPECT_EQ(answer->offer->installer.Size, static_cast<std::int64_t>(installer.size()));
    EXPECT_EQ(answer->offer->installer.SHA256, digestHex(digestAlgorithm::sha256, installer));
  }
}

TEST_F(UpdateFeed, AnEqualOrOlderVersionOffersNothingAndSaysSo) {
  struct answerCase {
    std::string feed, message;
  };
  // Neither case is an error: the check succeeds with a message and leaves the offer empty. The
  // older feed is correctly signed, so it is the comparison of 0.8.6 with 0.8.7 that holds it
  // back, not the signature.
  const std::vector<answerCase> cases{
      {"same", "지금 버전 0.8.7이 최신이에요."},
      {"older", "업데이트 정보의 버전 0.8.6이 지금 버전 0.8.7보다 낮아 아무것도 바꾸지 않았어요."},
  };
  for (const auto& testCase : cases) {
    serveFeed(testCase.feed);
    auto answer = check();
    ASSERT_TRUE(answer) << testCase.feed << ": " << answer.error().text;
    EXPECT_EQ(answer->message, testCase.message);
    EXPECT_FALSE(answer->offer) << testCase.feed;
  }
}

TEST_F(UpdateFeed, EveryBadFeedIsRefused) {
  const std::string badSignature = "업데이트 정보의 서명이 맞지 않아 아무것도 바꾸지 않았어요.";
  const std::string newer = fixture("newer.json"), newerSignature = fixture("newer.json.sig");
  std::string flipped = newerSignature;
  // Changes the digit whatever it was and keeps the text hexadecimal and of full length, so the
  // refusal has to come from the verification and not from decoding.
  flipped[0] = flipped[0] == '0' ? '1' : '0';
  struct badCase {
    std::string label, feed, signature, refusal;
    // The defaults let most cases stop after the refusal. A case that sets detailFollows has to
    // name the key too, since the fields are filled in order.
    std::string key = testPublicKey();
    bool detailFollows = false;  // the refusal is followed by the library's own text
  };
  // The first group breaks the feed, the signature or the key, and all of it gets the same
  // refusal. From "signed, but no JSON" on, the signature is right for its feed, so those cases
  // pass that check and reach the ones behind it. A full signature is 128 digits; the short one,
  // with 126, lacks exactly one byte.
  const std::vector<badCase> cases{
      {"a byte added to the feed", newer + " ", newerSignature, badSignature},
      {"a version changed in the feed", std::string(newer).replace(newer.find("0.9.0"), 5, "9.9.9"),
       newerSignature, badSignature},
      {"another feed's signature", newer, fixture("older.json.sig"), badSignature},
      {"one digit of the signature changed", newer, flipped, badSignature},
      {"a signature that is not hexadecimal", newer, std::string(128, 'z'), badSignature},
      {"a short signature", newer, newerSignature.substr(0, 126), badSignature},
      {"an empty signature", newer, "", badSignature},
      {"another key", newer, newerSignature, badSignature, hexDecode(std::string(64, '1')).value()},
      {"no key at all", newer, newerSignature, badSignature, ""},
      {"signed, but no JSON", fixture("not-json.json"), fixture("not-json.json.sig"),
       "업데이트 정보를 읽지 못해 아무것도 바꾸지 않았어요. ", testPublicKey(), true},
      {"an installer on another host", fixture("other-host.json"), fixture("other-host.json.sig"),
       "업데이트 설치 파일이 업데이트 서버 밖에 있어 아무것도 바꾸지 않았어요."},
      {"an installer over plain http", fixture("plain-http.json"), fixture("plain-http.json.sig"),
       "업데이트 설치 파일이 업데이트 서버 밖에 있어 아무것도 바꾸지 않았어요."},
      {"a version that is not one", fixture("not-a-version.json"), fixture("not-a-version.json.sig"),
       "업데이트 정보의 버전을 읽을 수 없어 아무것도 바꾸지 않았어요."},
      {"no digest", fixture("no-digest.json"), fixture("no-digest.json.sig"),
       "업데이트 설치 파일의 확인 정보가 올바르지 않아 아무것도 바꾸지 않았어요."},
  };
  for (const auto& testCase : cases) {
    serveFeed(testCase.feed, testCase.signature);
    // The source outlives the round, so the key is set for each case; otherwise the empty key of
    // one case would still be in force for the next.
    source.publicKey = testCase.key;
    auto answer = check();
    ASSERT_FALSE(answer) << testCase.label;
    if (testCase.detailFollows) {
      EXPECT_TRUE(answer.error().text.starts_with(testCase.refusal))
          << testCase.label << ": " << answer.error().text;
      // The prefix alone would also match a refusal with nothing after it; the greater length
      // shows that the detail is really there.
      EXPECT_GT(answer.error().text.size(), testCase.refusal.size()) << testCase.label;
    } else {
      EXPECT_EQ(answer.error().text, testCase.refusal) << testCase.label;
    }
  }
}

TEST_F(UpdateFeed, AFeedOrSignatureThatCannotBeFetchedIsRefusedWithTheReason) {
  // Only the signature is served at first, so it is the request for the feed that gets the 404,
  // and the reason has to appear in the text.
  fake.serve(updateHost, feedPath + ".sig", fixture("newer.json.sig"));
  auto noFeed = check();
  ASSERT_FALSE(noFeed);
  EXPECT_TRUE(noFeed.error().text.starts_with("업데이트 정보를 받지 못했어요. ")) << noFeed.error().text;
  EXPECT_NE(noFeed.error().text.find("404"), std::string::npos) << noFeed.error().text;

  fake.serve(updateHost, feedPath, fixture("newer.json"));
  fake.serve(updateHost, feedPath + ".sig", fakeResponse{404, "gone", {}});
  auto noSignature = check();
  ASSERT_FALSE(noSignature);
  EXPECT_TRUE(noSignature.error().text.starts_with("업데이트 정보의 서명을 받지 못했어요. "))
      << noSignature.error().text;

  // The signature still answers 404 here, yet the message is a different one: an empty feed
  // address is recognised before a failed fetch could be reported.
  source.feedURL.clear();
  auto disabled = check();
  ASSERT_FALSE(disabled);
  EXPECT_EQ(disabled.error().text, "이 런처는 업데이트를 확인하지 않도록 만들어졌어요.");
}

TEST_F(UpdateFeed, TheInstallerLandsOnlyWhenSizeAndDigestMatchTheSignedFeed) {
  struct downloadCase {
    std::string feed;
    bool lands;
  };
  // All three feeds are properly signed and lead to an offer, because the check does not look at
  // the installer. A wrong size or digest comes to light only in downloadInstaller.
  const std::vector<downloadCase> cases{{"newer", true}, {"wrong-digest", false}, {"wrong-size", false}};
  for (const auto& testCase : cases) {
    // A new folder for each case, so the installer that landed for "newer" cannot be found by the
    // cases that must leave nothing behind.
    testFolder target;
    serveFeed(testCase.feed);
    serveInstaller("0.9.0");
    auto answer = check();
    ASSERT_TRUE(answer && answer->offer) << testCase.feed;
    // The target folder does not exist yet, and its name has a space and letters outside ASCII, so
    // the download has to create it and cope with such a path.
    auto installer = downloadInstaller(client, {}, *answer->offer, target.path() / "업데이트 폴더");
    const fs::path expected = target.path() / "업데이트 폴더" / "kestro-launcher-setup-0.9.0.exe";
    if (testCase.lands) {
      ASSERT_TRUE(installer) << installer.error().text;
      EXPECT_EQ(*installer, expected);
      EXPECT_EQ(fileContent(expected), fixture("setup.exe"));
    } else {
      ASSERT_FALSE(installer) << testCase.feed;
      EXPECT_EQ(installer.error().text,
                "다운로드한 파일이 공식 체크섬과 일치하지 않아요 (kestro-launcher-setup-0.9.0.exe).");
      EXPECT_FALSE(fs::exists(expected)) << testCase.feed;
    }
  }
}

TEST(UpdateCheckMemory, ACheckIsDueOncePerDay) {
  // One reading of the clock serves both the record and the question, which keeps the limit exact:
  // 23 h 59 min is not due, 24 h is.
  const timePoint now = std::chrono::system_clock::now();
  struct dueCase {
    std::string label;
    std::optional<timePoint> recorded;
    bool due;
  };
  // A record in the future counts as due. If it did not, one that lies 2 h ahead would hold back
  // the next check for 26 hours.
  const std::vector<dueCase> cases{
      {"never checked", std::nullopt, true},
      {"an hour ago", now - 1h, false},
      {"almost a day ago", now - 23h - 59min, false},
      {"a day ago", now - 24h, true},
      {"a week ago", now - 24h * 7, true},
      {"in the future (a clock set back)", now + 2h, true},
  };
  for (const auto& testCase : cases) {
    testFolder data;
    if (testCase.recorded) ASSERT_TRUE(recordUpdateCheck(data.path(), *testCase.recorded));
    EXPECT_EQ(updateCheckDue(data.path(), now), testCase.due) << testCase.label;
  }
  testFolder unreadable;
  // A record that cannot be parsed counts as no record: the check is due, and the damaged file
  // does not stop it.
  ASSERT_TRUE(atomicWrite(updateCheckFile(unreadable.path()), "{not json"));
  EXPECT_TRUE(updateCheckDue(unreadable.path(), now));
}

TEST(UpdateInstaller, OnlyTheInstallersOfNewerVersionsAreKept) {
  testFolder data;
  const fs::path folder = updateDownloadFolder(data.path());
  struct keptCase {
    std::string name;
    bool kept;
  };
  const std::vector<keptCase> cases{
      {"kestro-launcher-setup-0.8.6.exe", false},
      {"kestro-launcher-setup-0.8.7.exe", false},
      {"kestro-launcher-setup-0.8.7.1.exe", true},
      {"kestro-launcher-setup-0.9.0.exe", true},
      {"kestro-launcher-setup-beta.exe", true},  // not ours to judge
      {"notes.txt", true},
  };
  for (const auto& testCase : cases) ASSERT_TRUE(atomicWrite(folder / testCase.name, "x"));
  removeFinishedInstallers(data.path(), current);
  for (const auto& testCase : cases)
    EXPECT_EQ(fs::exists(folder / testCase.name), testCase.kept) << testCase.name;
  testFolder empty;
  removeFinishedInstallers(empty.path(), current);  // no download folder: nothing to do
}

TEST(UpdateInstaller, RunsSilentlyAfterTheLauncherEndedAndStartsItAgain) {
  EXPECT_EQ(installerArguments(4242), (std::vector<std::string>{"/S", "/WAITPID=4242", "/RUN"}));
}

// The actions, through the action route as the page sends them.
class UpdateActions : public UpdateFeed {
 protected:
  // Runs once the members below exist, and points the launcher under test at the fake feed and the
  // test key before a request is made.
  UpdateActions() { test.owner.updates = source; }

  serverResponse post(const std::string& body) { return test.postAction(body); }
  jsonValue updateView() {
    auto response = test.handler->handle(test.request("GET", "/api/state"));
    EXPECT_EQ(response.status, 200) << response.body;
    return parseJSON(response.body).value_or(jsonValue())["update"];
  }
  fs::path installerPath(const std::string& version) const {
    return updateDownloadFolder(data.path()) / ("kestro-launcher-setup-" + version + ".exe");
  }

  // Declared before the launcher, which is built on its path. The fake belongs to the base class
  // and so exists before both.
  testFolder data;
  testLauncher test{data.path(), fake.settings()};
};

TEST_F(UpdateActions, ACheckOffersTheNewVersionOnThePageAndIsRemembered) {
  EXPECT_EQ(updateView(), parseJSON(R"({"available":null,"current":"0.8.7","enabled":true})").value());
  serveFeed("newer");
  auto checked = post(R"({"action":"update-check"})");
  EXPECT_EQ(checked.body, "{\"message\":\"새 버전 0.9.0이 나왔어요.\"}\n");
  EXPECT_EQ(updateView()["available"],
            parseJSON(R"({"notes":"버전 0.9.0: 업데이트를 런처 안에서 받아요.","version":"0.9.0"})").value());
  // The action records its check in the file that start-up reads, so a check made by hand also
  // counts as the day's check.
  EXPECT_FALSE(updateCheckDue(data.path(), std::chrono::system_clock::now()));

  // A later feed with a bad signature, or an older version, changes nothing of the offer.
  serveFeed(fixture("newer.json") + " ", fixture("newer.json.sig"));
  EXPECT_EQ(post(R"({"action":"update-check"})").body,
            "{\"error\":\"업데이트 정보의 서명이 맞지 않아 아무것도 바꾸지 않았어요.\"}\n");
  serveFeed("older");
  EXPECT_EQ(post(R"({"action":"update-check"})").status, 200);
  // The refused feed and the older one both leave the earlier offer standing: only a newer version
  // from a verified feed takes its place.
  EXPECT_EQ(updateView()["available"]["version"], "0.9.0");
}

TEST_F(UpdateActions, ABadFeedOffersNothing) {
  serveFeed(fixture("newer.json"), fixture("older.json.sig"));
  auto checked = post(R"({"action":"update-check"})");
  EXPECT_EQ(checked.status, 400);
  EXPECT_TRUE(updateView()["available"].is_null());
  EXPECT_EQ(post(R"({"action":"update-install"})").body,
            "{\"error\":\"설치할 새 버전이 없어요. 먼저 업데이트를 확인해 주세요.\"}\n");
  EXPECT_FALSE(test.stop->closed());
}

TEST_F(UpdateActions, OnWindowsTheInstallerIsDownloadedAndTheLauncherCloses) {
  // The platform is a value the test sets, so the Windows path is exercised on whatever system the
  // tests run.
  test.owner.platform = windowsPlatform();
  serveFeed("newer");
  serveInstaller("0.9.0");
  ASSERT_EQ(post(R"({"action":"update-check"})").status, 200);
  auto installed = post(R"({"action":"update-install"})");
  EXPECT_EQ(installed.body,
            "{\"message\":\"새 버전 0.9.0을 받았어요. 런처를 닫고 설치한 뒤 다시 열어요.\"}\n");
  EXPECT_EQ(fileContent(installerPath("0.9.0")), fixture("setup.exe"));
  // The action itself starts nothing. It leaves the path here for startPendingInstaller, which
  // runs once the launcher is closing.
  EXPECT_EQ(test.owner.update.pendingInstaller(), installerPath("0.9.0"));
  // The launcher ends as after "quit"; start-up's last step then starts the installer.
  EXPECT_FALSE(test.stop->wait());
  EXPECT_TRUE(test.stop->closed());
}

TEST_F(UpdateActions, OnWindowsAWrongDigestInstallsNothing) {
  test.owner.platform = windowsPlatform();
  serveFeed("wrong-digest");
  serveInstaller("0.9.0");
  // The check succeeds, since the feed is well signed. The failure belongs to the install action,
  // which then leaves no file, no pending installer and a launcher that keeps running.
  ASSERT_EQ(post(R"({"action":"update-check"})").status, 200);
  EXPECT_EQ(
      post(R"({"action":"update-install"})").body,
      "{\"error\":\"다운로드한 파일이 공식 체크섬과 일치하지 않아요 (kestro-launcher-setup-0.9.0.exe).\"}\n");
  EXPECT_FALSE(fs::exists(installerPath("0.9.0")));
  EXPECT_FALSE(test.owner.update.pendingInstaller());
  EXPECT_FALSE(test.stop->closed());
}

TEST_F(UpdateActions, ElsewhereTheUpdateComesFromThePackageAndNothingIsDownloaded) {
  test.owner.platform = linuxPlatform();
  serveFeed("newer");
  serveInstaller("0.9.0");
  ASSERT_EQ(post(R"({"action":"update-check"})").status, 200);
  EXPECT_EQ(
      post(R"({"action":"update-install"})").body,
      "{\"error\":\"이 컴퓨터에서는 런처를 설치한 패키지로 업데이트해 주세요. 런처가 직접 받지 않아요.\"}\n");
  // The installer is served and an offer exists, so the count of zero shows that the platform is
  // decided before a download is attempted.
  EXPECT_EQ(fake.calls(updateHost, "/kestro-launcher-setup-0.9.0.exe"), 0);
  EXPECT_FALSE(test.owner.update.pendingInstaller());
  EXPECT_FALSE(test.stop->closed());
}

TEST_F(UpdateActions, ABuildWithoutAFeedSaysSo) {
  test.owner.updates = updateSource{};
  EXPECT_EQ(updateView()["enabled"], false);
  EXPECT_EQ(post(R"({"action":"update-check"})").body,
            "{\"error\":\"이 런처는 업데이트를 확인하지 않도록 만들어졌어요.\"}\n");
}

TEST_F(UpdateActions, StartUpAsksTheFeedAtMostOnceADay) {
  serveFeed("newer");
  test.owner.startDailyUpdateCheck();
  ASSERT_TRUE(test.owner.startupUpdateCheck.joinable());
  // The check runs on its own thread, so it has to be joined before its offer and the request
  // count are read. Joining also makes the thread unjoinable, which is how the next call shows
  // whether it started a new one.
  test.owner.startupUpdateCheck.join();
  EXPECT_EQ(updateView()["available"]["version"], "0.9.0");
  EXPECT_EQ(fake.calls(updateHost, feedPath), 1);

  // The same day: no second check.
  test.owner.startDailyUpdateCheck();
  EXPECT_FALSE(test.owner.startupUpdateCheck.joinable());
  // A day later it asks again; a build without a feed never does.
  ASSERT_TRUE(recordUpdateCheck(data.path(), std::chrono::system_clock::now() - 25h));
  test.owner.startDailyUpdateCheck();
  ASSERT_TRUE(test.owner.startupUpdateCheck.joinable());
  test.owner.startupUpdateCheck.join();
  EXPECT_EQ(fake.calls(updateHost, feedPath), 2);
  // Without its record a check would be due again, so the missing feed is the only reason left for
  // not starting one.
  ASSERT_TRUE(removeFile(updateCheckFile(data.path())));
  test.owner.updates = updateSource{};
  test.owner.startDailyUpdateCheck();
  EXPECT_FALSE(test.owner.startupUpdateCheck.joinable());
  EXPECT_EQ(fake.calls(updateHost, feedPath), 2);
}

#ifndef _WIN32
// What the closing launcher starts: a stand-in installer (a shell script) writes the arguments
// it got. On Windows the installer's own handling of them is tested by scripts/windows-installer.
TEST_F(UpdateActions, TheConfirmedInstallerStartsWithTheArgumentsThatWaitForTheLauncher) {
  EXPECT_TRUE(test.owner.startPendingInstaller());  // nothing confirmed: nothing starts

  const fs::path installer = data.path() / "설치 프로그램.sh";
  const fs::path written = data.path() / "arguments";
  // The script writes to a side file and then renames it, so the loop below, which waits for the
  // file to exist, cannot read it half written.
  ASSERT_TRUE(atomicWrite(installer, "#!/bin/sh\nprintf '%s\\n' \"$@\" >\"$0.part\" && mv \"$0.part\" '" +
                                         written.string() + "'\n"));
  fs::permissions(installer, fs::perms::owner_all);
  test.owner.update.setPendingInstaller(installer);
  ASSERT_TRUE(test.owner.startPendingInstaller());
  while (!fs::exists(written)) std::this_thread::sleep_for(10ms);
  // The launcher runs inside this test process, so the process the installer is told to wait for
  // is the test's own.
  EXPECT_EQ(fileContent(written), "/S\n/WAITPID=" + std::to_string(currentProcessId()) + "\n/RUN\n");

  test.owner.update.setPendingInstaller(data.path() / "없는 설치 프로그램");
  auto missing = test.owner.startPendingInstaller();
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().text.starts_with("업데이트 설치 프로그램을 시작하지 못했어요. "))
      << missing.error().text;
}
#endif

}  // namespace
}  // namespace kestro
