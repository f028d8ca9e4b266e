/*
 * Tests fetching game files with verification, from one file up to whole lists, and two users of
 * that machinery: signed JSON documents and a cached catalog. A gameFile record states address,
 * digests and size; the fake server then answers rightly, wrongly, slowly or in part, and the
 * tests look at the result, the destination, leftover temporary files and the number of requests.
 * Single downloads come first, then the verification helpers, lists with progress, retries and
 * resumption, and finally the order in which a list is worked off. Callbacks and fake handlers run
 * on other threads, so what they share is atomic or under a mutex.
 */
#include "net/downloads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "base/digest.h"
#include "base/utf8_path.h"
#include "fakes/https_fake.h"
#include "test_folder.h"
#include "test_platform.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

const std::string gameData = "piston-data.mojang.com";
const std::string metaHost = "piston-meta.mojang.com";

std::string sha1Of(std::string_view bytes) { return digestHex(digestAlgorithm::sha1, bytes); }

std::string upper(std::string text) {
  // The parameter is unsigned char because std::toupper is undefined for negative values, which a
  // plain char can hold.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// The exact message for a body that fails its size or digest check. Comparing whole texts lets the
// tests tell this failure from a bad status or an invalid record.
std::string mismatchText(const std::string& name) {
  return "다운로드한 파일이 공식 체크섬과 일치하지 않아요 (" + name + ").";
}

// The message for a record that is malformed in itself, which is found before a request is made.
std::string invalidText(const std::string& name) {
  return "받을 파일의 확인 정보가 올바르지 않아요 (" + name + ").";
}

// Temporary download files anywhere under root.
std::vector<fs::path> leftovers(const fs::path& root) {
  // Looks through the subfolders too, since a temporary file may lie beside a destination several
  // levels down. The root has to exist, because the iterator throws otherwise.
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (utf8Path(entry.path().filename()).starts_with(".kestro-download-")) found.push_back(entry.path());
  return found;
}

class DownloadFake : public ::testing::Test {
 protected:
  httpsFake fake;
  httpClient client{fake.settings()};
  testFolder folder;

  static std::string url(const std::string& path, const std::string& host = gameData) {
    return "https://" + host + path;
  }
  // Describes the content that ought to arrive, whatever the fake really serves under that path;
  // many tests get their failure from that difference. The address is on the game data host, so a
  // test for another host has to replace URL.
  static gameFile recordFor(const std::string& path, std::string_view content) {
    gameFile file;
    file.URL = url(path);
    file.SHA1 = sha1Of(content);
    file.Size = static_cast<std::int64_t>(content.size());
    return file;
  }
  // None of these folders exists at first, and one has a Korean name, so a download must create
  // its parent folders and cope with a path outside ASCII.
  fs::path destination(const std::string& name = "client.jar") const {
    return folder.path() / "새 폴더" / "versions" / name;
  }
  // Polls until the fake has seen a request for this path. A cancellation sent after it meets a
  // transfer that is already under way, not one that has yet to begin.
  void waitForCall(const std::string& path) {
    while (fake.calls(gameData, path) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
};

// ---------------------------------------------------------------------------------------------
// getDownload

TEST_F(DownloadFake, GoodFileLandsWithItsBytesAndNoTemporaryFile) {
  const std::string content = "the game's client jar, more or less";
  struct goodCase {
    std::string label;
    bool declareSize;
    bool upperCaseDigest;
  };
  const goodCase cases[] = {
      {"declared size", true, false},
      {"no size given", false, false},
      {"upper-case digest", true, true},
  };
  for (const auto& [label, declareSize, upperCaseDigest] : cases) {
    // A new folder for each round, since a file left by the round before would verify and spare
    // the request counted at the end.
    testFolder target;
    fake.serve(gameData, "/client.jar", content);
    gameFile file = recordFor("/client.jar", content);
    // Zero stands for a size that was not declared, so the digest alone has to decide.
    if (!declareSize) file.Size = 0;
    if (upperCaseDigest) file.SHA1 = upper(file.SHA1);
    fs::path final = target.path() / "새 폴더" / "deep" / "client.jar";

    auto fetched = getDownload(client, {}, downloadJob{file, final, false});
    ASSERT_TRUE(fetched) << label << ": " << fetched.error().text;
    EXPECT_EQ(fileContent(final), content) << label;
    EXPECT_TRUE(leftovers(target.path()).empty()) << label;
  }
  EXPECT_EQ(fake.calls(gameData, "/client.jar"), 3);
}

// The record's size is 0, which also means not given. The SHA-1 of empty content is what accepts
// this body, and a file must appear even though no byte was written.
TEST_F(DownloadFake, EmptyBodyWithMatchingDigestBecomesAnEmptyFile) {
  fake.serve(gameData, "/empty.txt", "");
  gameFile file = recordFor("/empty.txt", "");
  ASSERT_TRUE(getDownload(client, {}, downloadJob{file, destination("empty.txt"), false}));
  EXPECT_TRUE(fs::is_regular_file(destination("empty.txt")));
  EXPECT_EQ(fs::file_size(destination("empty.txt")), 0u);
}

TEST_F(DownloadFake, RefusedBodiesLeaveNothingBehindAndKeepThePreviousContent) {
  const std::string content = "0123456789abcdef";
  struct badBody {
    std::string label;
    std::string served;
    bool declareSize;
  };
  // The expected content is 16 bytes long. The first body has the same length and differs only in
  // its last character, so the digest must catch it; the next two are one byte short and one byte
  // long; the fourth is a whole MiB.
  const badBody cases[] = {
      {"wrong digest", "0123456789abcdeX", true},
      {"short body", "0123456789abcde", true},
      {"oversize body", content + "!", true},
      {"far oversize body", std::string(1 << 20, 'x'), true},
      {"wrong digest without a size", "something else", false},
  };
  for (const auto& [label, served, declareSize] : cases) {
    // Runs each body against an empty place and against an older file, because a refusal must
    // neither create the destination nor touch what was there.
    for (bool hadPrevious : {false, true}) {
      testFolder target;
      fs::path final = target.path() / "assets" / "object";
      if (hadPrevious) writeBytes(final, "previous content");
      fake.serve(gameData, "/object", served);
      gameFile file = recordFor("/object", content);
      if (!declareSize) file.Size = 0;

      auto fetched = getDownload(client, {}, downloadJob{file, final, false});
      ASSERT_FALSE(fetched) << label;
      EXPECT_EQ(fetched.error().text, mismatchText("object")) << label;
      EXPECT_TRUE(leftovers(target.path()).empty()) << label;
      if (hadPrevious) {
        EXPECT_EQ(fileContent(final), "previous content") << label;
      } else {
        EXPECT_FALSE(fs::exists(final)) << label;
      }
    }
  }
}

TEST_F(DownloadFake, WithoutADeclaredSizeAcceptsUpTo64MiB) {
  // 64 MiB is 67,108,864 bytes, the largest body accepted when the record gives no size. The
  // second body is a single byte longer.
  const std::string atLimit(64 << 20, 'z');
  const std::string overLimit = atLimit + "z";
  // The pairs hold pointers, which spares copying bodies of 64 MiB into the list.
  for (const auto& [body, accepted] : {std::pair{&atLimit, true}, std::pair{&overLimit, false}}) {
    testFolder target;
    fs::path final = target.path() / "big.bin";
    fake.serve(gameData, "/big.bin", *body);
    // The digest is that of the body actually served, so the longer one can be refused only for
    // passing the limit.
    gameFile file = recordFor("/big.bin", *body);
    file.Size = 0;

    auto fetched = getDownload(client, {}, downloadJob{file, final, false});
    EXPECT_EQ(fetched.has_value(), accepted) << body->size() << " " << (fetched ? "" : fetched.error().text);
    if (accepted) {
      EXPECT_EQ(fs::file_size(final), atLimit.size());
    } else {
      EXPECT_EQ(fetched.error().text, mismatchText("big.bin"));
      EXPECT_FALSE(fs::exists(final));
    }
    EXPECT_TRUE(leftovers(target.path()).empty());
  }
}

TEST_F(DownloadFake, InvalidRecordsAreRefusedBeforeAnyRequest) {
  const std::string content = "abc";
  struct recordCase {
    std::string label;
    std::string sha1;
    std::int64_t size;
    std::string url;
  };
  const std::string good = sha1Of(content);
  // Every record here breaks one rule: a SHA-1 has 40 hex digits, a size lies between 0 and 1 GiB,
  // and an address must be present. The largest size tried is 1,073,741,825, one byte past the
  // limit.
  const recordCase cases[] = {
      {"short digest", good.substr(1), 3, url("/file")},
      {"digest with a non-hex letter", "g" + good.substr(1), 3, url("/file")},
      {"empty digest", "", 3, url("/file")},
      {"negative size", good, -1, url("/file")},
      {"size above 1 GiB", good, (1ll << 30) + 1, url("/file")},
      {"no URL", good, 3, ""},
  };
  for (const auto& [label, sha1, size, address] : cases) {
    gameFile file{address, "", sha1, size, "", {}, ""};
    auto fetched = getDownload(client, {}, downloadJob{file, destination("file"), false});
    ASSERT_FALSE(fetched) << label;
    EXPECT_EQ(fetched.error().text, invalidText("file")) << label;
  }
  // Nothing was served for these records, and nothing was asked for either: validation comes ahead
  // of the network.
  EXPECT_TRUE(fake.received().empty());
}

TEST_F(DownloadFake, ASizeOfExactly1GiBIsAValidRecord) {
  // The request is made, and the three-byte body is then refused for its size (once more from
  // the start, as every body that does not verify).
  fake.serve(gameData, "/file", "abc");
  // 1ll shifted by 30 is 1,073,741,824, the highest size a record may declare. The limit itself is
  // allowed, and only the value above it is invalid.
  gameFile file{url("/file"), "", sha1Of("abc"), 1ll << 30, "", {}, ""};
  auto fetched = getDownload(client, {}, downloadJob{file, destination("file"), false});
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().text, mismatchText("file"));
  EXPECT_EQ(fake.calls(gameData, "/file"), 2);
}

TEST_F(DownloadFake, AnExistingCorrectFileIsNotFetchedAgain) {
  const std::string content = "already installed";
  writeBytes(destination(), content);
  // Sets a known mode first, so the check after the call shows that a kept file is left with the
  // permissions it had.
  fs::permissions(destination(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  gameFile file = recordFor("/client.jar", content);

  ASSERT_TRUE(getDownload(client, {}, downloadJob{file, destination(), false}));
  KESTRO_EXPECT_MODE(destination(), fs::perms::owner_read | fs::perms::owner_write);
  // An executable job still gets its mode without a request.
  ASSERT_TRUE(getDownload(client, {}, downloadJob{file, destination(), true}));
  KESTRO_EXPECT_MODE(destination(), fs::perms::owner_all);
  // Even the change to an executable came from the file on disk, since two calls led to no
  // request.
  EXPECT_EQ(fake.calls(gameData, "/client.jar"), 0);
  EXPECT_EQ(fileContent(destination()), content);
}

TEST_F(DownloadFake, AnExistingWrongFileIsReplaced) {
  const std::string content = "the right bytes";
  // Both texts are 15 bytes long, so the size cannot expose the old file and its digest has to be
  // computed.
  writeBytes(destination(), "the wrong bytes");
  fake.serve(gameData, "/client.jar", content);
  ASSERT_TRUE(getDownload(client, {}, downloadJob{recordFor("/client.jar", content), destination(), false}));
  EXPECT_EQ(fileContent(destination()), content);
  EXPECT_EQ(fake.calls(gameData, "/client.jar"), 1);
}

TEST_F(DownloadFake, ExecutableDownloadGetsOwnerOnlyMode) {
  fake.serve(gameData, "/java", "#!/bin/sh\n");
  ASSERT_TRUE(
      getDownload(client, {}, downloadJob{recordFor("/java", "#!/bin/sh\n"), destination("java"), true}));
  // Owner read, write and execute, with nothing for group or others.
  KESTRO_EXPECT_MODE(destination("java"), fs::perms::owner_all);
}

TEST_F(DownloadFake, StatusOtherThan200NamesHostFileAndStatus) {
  // The error page is larger than the one-byte file it stands for.
  for (int status : {404, 500, 204}) {
    // The status must be judged ahead of the body. Otherwise 5000 bytes against a declared size of
    // one would be reported as a mismatch and the status would be lost.
    fake.serve(gameData, "/client.jar", fakeResponse{status, std::string(5000, '!'), {}});
    auto fetched = getDownload(client, {}, downloadJob{recordFor("/client.jar", "x"), destination(), false});
    ASSERT_FALSE(fetched) << status;
    EXPECT_EQ(fetched.error().text,
              "다운로드 실패 (piston-data.mojang.com · client.jar · HTTP " + std::to_string(status) + ").");
    EXPECT_FALSE(fs::exists(destination()));
  }
  EXPECT_TRUE(leftovers(folder.path()).empty());
}

TEST_F(DownloadFake, RefusedURLIsReturnedUnchanged) {
  gameFile file = recordFor("/client.jar", "x");
  file.URL = "http://piston-data.mojang.com/client.jar";
  auto fetched = getDownload(client, {}, downloadJob{file, destination(), false});
  ASSERT_FALSE(fetched);
  // The expected text is taken from newRequest itself, which pins that the refusal is passed on
  // without a prefix or a file name added.
  EXPECT_EQ(fetched.error().text, newRequest(file.URL).error().text);
  EXPECT_TRUE(fake.received().empty());
}

TEST_F(DownloadFake, ADirectoryAtTheDestinationFailsAtTheRename) {
  const std::string content = "bytes";
  // The folder at the destination is not empty, so a file cannot be renamed over it. The download
  // itself succeeds, and the failure comes at the last step.
  fs::create_directories(destination() / "inside");
  fake.serve(gameData, "/client.jar", content);
  auto fetched =
      getDownload(client, {}, downloadJob{recordFor("/client.jar", content), destination(), false});
  ASSERT_FALSE(fetched);
  EXPECT_NE(fetched.error().text, mismatchText("client.jar"));
  // One request only: the body was right, so fetching it again could not help.
  EXPECT_EQ(fake.calls(gameData, "/client.jar"), 1);
  EXPECT_TRUE(fs::is_directory(destination() / "inside"));
  EXPECT_TRUE(leftovers(folder.path()).empty());
}

TEST_F(DownloadFake, CancellingWhileWaitingForTheServerReturnsTheCancellation) {
  fake.stall(gameData, "/slow.jar", std::chrono::minutes(2), fakeResponse{200, "late", {}});
  std::stop_source stop;
  jobContext context(stop.get_token());
  // getDownload blocks until it has a result, so it runs on a thread of its own while this one
  // waits for the request and then cancels.
  auto running = std::async(std::launch::async, [&] {
    return getDownload(client, context,
                       downloadJob{recordFor("/slow.jar", "late"), destination("slow.jar"), false});
  });
  waitForCall("/slow.jar");
  stop.request_stop();
  auto fetched = running.get();
  ASSERT_FALSE(fetched);
  // The kind of the error is checked instead of its text, so callers can tell a cancellation from
  // a network failure.
  EXPECT_TRUE(fetched.error().is(errorKind::cancelled)) << fetched.error().text;
  EXPECT_FALSE(fs::exists(destination("slow.jar")));
  EXPECT_TRUE(leftovers(folder.path()).empty());
}

TEST_F(DownloadFake, AlternateDigestIsAcceptedOnDownloadAndOnDisk) {
  const std::string content = "library bytes";
  fake.serve(gameData, "/lib.jar", content);
  gameFile file = recordFor("/lib.jar", content);
  // The primary digest is now wrong and only the second alternate fits, in upper case. That shows
  // the whole list is searched and letter case does not matter.
  file.SHA1 = sha1Of("another build of the library");
  file.AlternateSHA1 = {sha1Of("yet another"), upper(sha1Of(content))};

  ASSERT_TRUE(getDownload(client, {}, downloadJob{file, destination("lib.jar"), false}));
  EXPECT_EQ(fileContent(destination("lib.jar")), content);
  EXPECT_TRUE(verifies(destination("lib.jar"), file));

  // With the fitting alternate removed, the same file on disk no longer verifies.
  file.AlternateSHA1 = {sha1Of("yet another")};
  EXPECT_FALSE(verifies(destination("lib.jar"), file));
}

TEST_F(DownloadFake, SHA512IsCheckedWhenTheRecordHasOne) {
  const std::string content = "a mod jar";
  fake.serve(gameData, "/mod.jar", content);
  gameFile file = recordFor("/mod.jar", content);

  // The SHA-1 still fits, so the refusal shows that a match there does not excuse a wrong SHA-512.
  file.SHA512 = digestHex(digestAlgorithm::sha512, "some other jar");
  auto refused = getDownload(client, {}, downloadJob{file, destination("mod.jar"), false});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, mismatchText("mod.jar"));
  EXPECT_FALSE(fs::exists(destination("mod.jar")));

  file.SHA512 = upper(digestHex(digestAlgorithm::sha512, content));
  ASSERT_TRUE(getDownload(client, {}, downloadJob{file, destination("mod.jar"), false}));
  EXPECT_TRUE(verifies(destination("mod.jar"), file));

  // The right file is already in place from the step above, but a malformed digest makes the
  // record invalid before that can count.
  file.SHA512 = "abc";
  auto invalid = getDownload(client, {}, downloadJob{file, destination("mod.jar"), false});
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().text, invalidText("mod.jar"));
}

TEST_F(DownloadFake, SHA256IsCheckedAndMayStandInForSHA1) {
  const std::string content = "the launcher's installer";
  const std::string right = digestHex(digestAlgorithm::sha256, content);
  // Keeps two failures apart: a well-formed digest that does not fit the body is a mismatch, while
  // a record with no usable digest is invalid.
  enum class outcome { lands, mismatch, invalid };
  struct digestCase {
    std::string label;
    bool withSHA1;
    std::string sha256;
    outcome expected;
  };
  // SHA-1 may be absent when a SHA-256 is present, and when both are given both must fit. With
  // neither there is nothing to verify against, so the record is refused.
  const std::vector<digestCase> cases{
      {"SHA-256 alone", false, right, outcome::lands},
      {"SHA-256 alone in upper case", false, upper(right), outcome::lands},
      {"SHA-256 and SHA-1", true, right, outcome::lands},
      {"a wrong SHA-256 alone", false, digestHex(digestAlgorithm::sha256, "another installer"),
       outcome::mismatch},
      {"a wrong SHA-256 beside a right SHA-1", true, digestHex(digestAlgorithm::sha256, "x"),
       outcome::mismatch},
      {"no digest at all", false, "", outcome::invalid},
      {"a SHA-256 that is not one", false, right.substr(1), outcome::invalid},
  };
  for (const auto& testCase : cases) {
    testFolder target;
    fake.serve(gameData, "/setup.exe", content);
    gameFile file = recordFor("/setup.exe", content);
    // Without this the record would still carry a right SHA-1, and the cases for SHA-256 alone
    // would not be tested.
    if (!testCase.withSHA1) file.SHA1.clear();
    file.SHA256 = testCase.sha256;
    fs::path final = target.path() / "setup.exe";
    auto fetched = getDownload(client, {}, downloadJob{file, final, false});
    switch (testCase.expected) {
      case outcome::lands:
        ASSERT_TRUE(fetched) << testCase.label << ": " << fetched.error().text;
        EXPECT_EQ(fileContent(final), content) << testCase.label;
        EXPECT_TRUE(verifies(final, file)) << testCase.label;
        break;
      case outcome::mismatch:
        ASSERT_FALSE(fetched) << testCase.label;
        EXPECT_EQ(fetched.error().text, mismatchText("setup.exe")) << testCase.label;
        EXPECT_FALSE(fs::exists(final)) << testCase.label;
        break;
      case outcome::invalid:
        ASSERT_FALSE(fetched) << testCase.label;
        EXPECT_EQ(fetched.error().text, invalidText("setup.exe")) << testCase.label;
        break;
    }
    EXPECT_TRUE(leftovers(target.path()).empty()) << testCase.label;
  }
  // A file on disk that only the SHA-256 could tell apart from the right one.
  testFolder kept;
  gameFile file = recordFor("/setup.exe", content);
  file.SHA1.clear();
  file.SHA256 = right;
  // Only the case of the last letter differs, so the length is the same.
  ASSERT_TRUE(atomicWrite(kept.path() / "setup.exe", "the launcher's installeR"));
  EXPECT_FALSE(verifies(kept.path() / "setup.exe", file));
}

// ---------------------------------------------------------------------------------------------
// verifies and matchesDownloadHash

TEST(DownloadHash, MatchesThePrimaryOrAnAlternateDigestInAnyCase) {
  const std::string digest = sha1Of("content");
  gameFile file;
  file.SHA1 = upper(digest);
  EXPECT_TRUE(matchesDownloadHash(digest, file));
  file.SHA1 = sha1Of("other");
  EXPECT_FALSE(matchesDownloadHash(digest, file));
  file.AlternateSHA1 = {sha1Of("third"), upper(digest)};
  EXPECT_TRUE(matchesDownloadHash(digest, file));
  // An empty alternate and the first 39 of 40 digits must both fail, so a digest has to agree in
  // full and not merely in its beginning.
  file.AlternateSHA1 = {"", digest.substr(0, 39)};
  EXPECT_FALSE(matchesDownloadHash(digest, file));
}

TEST(DownloadVerifies, AcceptsOnlyARegularFileWithTheRightSizeAndDigest) {
  // Some Windows setups do not let a test create symbolic links, and the link case below depends
  // on one.
  KESTRO_SKIP_WITHOUT_SYMBOLIC_LINKS();
  testFolder folder;
  const std::string content = "verified content";
  const fs::path file = folder.path() / "file.bin";
  writeBytes(file, content);
  fs::create_directories(folder.path() / "directory");
  makeTestLink(file, folder.path() / "link.bin");

  gameFile record;
  record.SHA1 = sha1Of(content);
  record.Size = static_cast<std::int64_t>(content.size());
  gameFile noSize = record;
  noSize.Size = 0;
  gameFile wrongSize = record;
  wrongSize.Size += 1;
  gameFile wrongDigest = record;
  wrongDigest.SHA1 = sha1Of("something else");
  // Digest of empty content and no size: a check that treated a folder as an empty file would
  // accept this record, so the file type is what must refuse it.
  gameFile directoryRecord = record;
  directoryRecord.SHA1 = sha1Of("");
  directoryRecord.Size = 0;

  struct verifyCase {
    std::string label;
    fs::path path;
    gameFile record;
    bool accepted;
  };
  // The link points at a file that fits the record in full, and it is refused all the same because
  // the path itself must be a regular file.
  const verifyCase cases[] = {
      {"right file", file, record, true},
      {"no size given", file, noSize, true},
      {"wrong size", file, wrongSize, false},
      {"wrong digest", file, wrongDigest, false},
      {"missing file", folder.path() / "missing.bin", record, false},
      {"directory", folder.path() / "directory", directoryRecord, false},
      {"symbolic link to the right file", folder.path() / "link.bin", record, false},
  };
  for (const auto& [label, path, wanted, accepted] : cases)
    EXPECT_EQ(verifies(path, wanted), accepted) << label;
}

// ---------------------------------------------------------------------------------------------
// completeDownloads

struct progressLog {
  // The reports may come from several workers at once, so both callbacks take this lock before
  // they touch the vectors.
  std::mutex mutex;
  std::vector<std::tuple<std::string, std::string, std::size_t, std::size_t>> starts;
  std::vector<std::pair<std::size_t, std::size_t>> counts;

  // The callbacks hold a pointer to this log, so it must outlive the download call they are passed
  // to.
  downloadReporter reporter() {
    return downloadReporter{
        [this](std::string_view phase, std::string_view detail, std::size_t done, std::size_t total) {
          std::lock_guard lock(mutex);
          starts.emplace_back(std::string(phase), std::string(detail), done, total);
        },
        [this](std::size_t done, std::size_t total) {
          std::lock_guard lock(mutex);
          counts.emplace_back(done, total);
        },
        {}};  // bytes are not what these tests count
  }
};

TEST_F(DownloadFake, AnEmptyListReportsZeroOfZeroAndSucceeds) {
  progressLog log;
  ASSERT_TRUE(completeDownloads(client, {}, {}, log.reporter()));
  // The opening report is made even when there is nothing to do, whereas a count is reported only
  // once files are finished.
  ASSERT_EQ(log.starts.size(), 1u);
  EXPECT_EQ(log.starts[0], std::make_tuple(std::string("download"), std::string("게임 파일 확인 및 다운로드"),
                                           std::size_t{0}, std::size_t{0}));
  EXPECT_TRUE(log.counts.empty());
  EXPECT_TRUE(fake.received().empty());
}

TEST_F(DownloadFake, ProgressIsReportedEvery32FilesAndAtTheEnd) {
  struct progressCase {
    std::size_t jobs;
    std::vector<std::size_t> reported;
  };
  // A count comes after each full 32 files and after the last one. 40 jobs give 32 and 40, while
  // 64 give 32 and 64: the last report falls together with a multiple and is not made twice.
  const progressCase cases[] = {
      {5, {5}},
      {40, {32, 40}},
      {64, {32, 64}},
  };
  // Declared outside the loop because the handlers use these by reference on the fake's threads,
  // and the highest count is taken over the three lists together.
  std::mutex flightMutex;
  int inFlight = 0;
  int mostInFlight = 0;
  for (const auto& [count, reported] : cases) {
    testFolder target;
    std::vector<downloadJob> jobs;
    for (std::size_t i = 0; i < count; ++i) {
      std::string path = "/objects/" + std::to_string(i);
      std::string content = "object number " + std::to_string(i);
      // The content is captured by value, since it belongs to one pass of the inner loop and the
      // handler is called after that pass has ended.
      fake.route(gameData, path, [&, content](const fakeRequest&) {
        {
          // The inner scope frees the lock before the pause. Held through the sleep, it would let
          // one handler at a time through, and the count could not show how many overlap.
          std::lock_guard lock(flightMutex);
          mostInFlight = std::max(mostInFlight, ++inFlight);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::lock_guard lock(flightMutex);
        --inFlight;
        return fakeResponse{200, content, {}};
      });
      jobs.push_back(
          downloadJob{recordFor(path, content), target.path() / "objects" / std::to_string(i), false});
    }
    progressLog log;
    auto done = completeDownloads(client, {}, jobs, log.reporter());
    ASSERT_TRUE(done) << count << ": " << done.error().text;

    ASSERT_EQ(log.starts.size(), 1u);
    EXPECT_EQ(std::get<3>(log.starts[0]), count);
    std::vector<std::size_t> seen;
    for (const auto& [finished, total] : log.counts) {
      EXPECT_EQ(total, count);
      seen.push_back(finished);
    }
    // Workers can deliver their reports out of order, so the values are compared as a sorted list.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, reported) << count << " jobs";
    for (std::size_t i = 0; i < count; ++i)
      EXPECT_EQ(fileContent(target.path() / "objects" / std::to_string(i)),
                "object number " + std::to_string(i));
  }
  // The fake's last answer reaches the client through a socket, which orders nothing for the
  // thread sanitizer: the count is read under its lock.
  std::lock_guard lock(flightMutex);
  EXPECT_LE(mostInFlight, 16);
}

// The byte counter of the job bar: a file already on disk counts as much as a fetched one, and
// at the end the reports add up to the list's declared sizes.
TEST_F(DownloadFake, TheBytesReportedAddUpToTheDeclaredSizes) {
  // The sizes are 12, 7 and 300,000 bytes, so the reports have to add up to 300,019.
  const std::vector<std::string> contents{"kept on disk", "fetched", std::string(300000, 'x')};
  std::vector<downloadJob> jobs;
  std::int64_t declared = 0;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const std::string path = "/bytes/" + std::to_string(i);
    fake.serve(gameData, path, contents[i]);
    jobs.push_back(
        downloadJob{recordFor(path, contents[i]), destination("bytes-" + std::to_string(i)), false});
    declared += jobs.back().file.Size;
  }
  // Puts the first file in place beforehand. It is not requested, yet its 12 bytes must appear in
  // the sum.
  writeBytes(jobs[0].destination, contents[0]);
  // The callback can run on several workers at once, so the sum is atomic.
  std::atomic<std::int64_t> reported{0};
  downloadReporter reporter;
  reporter.bytesProgress = [&](std::int64_t bytes) { reported += bytes; };
  auto done = completeDownloads(client, {}, jobs, reporter);
  ASSERT_TRUE(done) << done.error().text;
  EXPECT_EQ(fake.calls(gameData, "/bytes/0"), 0);
  EXPECT_EQ(reported.load(), declared);
}

TEST_F(DownloadFake, OneFailureIsRetriedOnce) {
  const std::string content = "flaky but fine";
  fake.failFirst(gameData, "/flaky", 1, fakeResponse{200, content, {}});
  auto done =
      completeDownloads(client, {}, {downloadJob{recordFor("/flaky", content), destination("flaky"), false}});
  ASSERT_TRUE(done) << done.error().text;
  // The failed attempt plus a good one; no further request follows once the file verifies.
  EXPECT_EQ(fake.calls(gameData, "/flaky"), 2);
  EXPECT_EQ(fileContent(destination("flaky")), content);
}

TEST_F(DownloadFake, TransientAnswersAreTriedFourTimesWithGrowingPauses) {
  struct answerCase {
    int status;
    int failures;  // answers of status before a good one
    bool succeeds;
    int calls;
  };
  // Four attempts is the limit. Three failures leave room for the good answer, four use up the
  // attempts before it is reached, and a 404 is taken as final after one request.
  const answerCase cases[] = {
      {503, 1, true, 2}, {500, 3, true, 4},  {408, 3, true, 4},
      {429, 3, true, 4}, {502, 4, false, 4}, {404, 1, false, 1},
  };
  httpSettings settings = fake.settings();
  settings.retryPause = std::chrono::milliseconds(40);
  httpClient quick(settings);
  int round = 0;
  for (const auto& [status, failures, succeeds, calls] : cases) {
    std::string path = "/flaky/" + std::to_string(++round);
    // The good answer is put behind the failures even in the cases that should fail, so one
    // attempt too many would turn up as a success.
    std::vector<fakeResponse> answers(failures, fakeResponse{status, "not now", {}});
    answers.push_back(fakeResponse{200, "fine", {}});
    fake.sequence(gameData, path, answers);
    std::string label = std::to_string(status) + " x" + std::to_string(failures);

    auto done = completeDownloads(
        quick, {},
        {downloadJob{recordFor(path, "fine"), destination("flaky-" + std::to_string(round)), false}});
    EXPECT_EQ(done.has_value(), succeeds) << label << (done ? "" : ": " + done.error().text);
    if (!succeeds && !done) {
      EXPECT_EQ(done.error().text, "다운로드 실패 (piston-data.mojang.com · flaky-" + std::to_string(round) +
                                       " · HTTP " + std::to_string(status) + ").");
    }
    EXPECT_EQ(fake.calls(gameData, path), calls) << label;

    // Each pause is at least twice the one before, starting from the first; measured between the
    // fake's arrivals, which a pause on our side can only lengthen.
    std::vector<std::chrono::steady_clock::time_point> arrivals;
    // The fake records the requests of the rounds before as well, so they are filtered by path.
    for (const auto& request : fake.received())
      if (request.path == path) arrivals.push_back(request.arrived);
    // For a file that took four attempts the three gaps must be at least 40, 80 and 160 ms.
    auto least = settings.retryPause;
    for (std::size_t i = 1; i < arrivals.size(); ++i, least *= 2)
      EXPECT_GE(arrivals[i] - arrivals[i - 1], least) << label << " pause " << i;
  }
}

TEST_F(DownloadFake, RetryAfterIsWaitedForWithinItsLimit) {
  httpSettings settings = fake.settings();
  // The usual pause is a mere 10 ms, so a gap of a whole second between the two requests can only
  // come from the Retry-After header.
  settings.retryPause = std::chrono::milliseconds(10);
  httpClient quick(settings);

  fake.sequence(gameData, "/busy",
                {fakeResponse{429, "slow down", {{"Retry-After", "1"}}}, fakeResponse{200, "fine", {}}});
  ASSERT_TRUE(getDownload(quick, {}, downloadJob{recordFor("/busy", "fine"), destination("busy"), false}));
  auto requests = fake.received();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_GE(requests[1].arrived - requests[0].arrived, std::chrono::seconds(1));

  // An hour is not waited for: the answer stands at once.
  fake.serve(gameData, "/closed", fakeResponse{503, "maintenance", {{"Retry-After", "3600"}}});
  auto refused = getDownload(quick, {}, downloadJob{recordFor("/closed", "x"), destination("closed"), false});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "다운로드 실패 (piston-data.mojang.com · closed · HTTP 503).");
  // One request: a wait beyond the limit ends the attempts instead of falling back to the short
  // pause.
  EXPECT_EQ(fake.calls(gameData, "/closed"), 1);
}

TEST_F(DownloadFake, AStalledTransferIsTriedAgainAndTheThrownAwayBytesAreTakenBack) {
  const std::string content(200'000, 's');
  // The first answer sends a little, then nothing for longer than the stall limit.
  fakeResponse stalled{200, content, {}};
  // 50,000 bytes arrive at once and the other 150,000 would follow only after two minutes, far
  // past the stall limit of 1.5 seconds set below.
  stalled.pieces = {{std::chrono::milliseconds(0), 50'000}, {std::chrono::minutes(2), 150'000}};
  fake.sequence(gameData, "/stalled", {stalled, fakeResponse{200, content, {}}});
  httpSettings settings = fake.settings();
  settings.stallLimit = std::chrono::milliseconds(1500);
  settings.retryPause = std::chrono::milliseconds(10);
  httpClient quick(settings);

  std::atomic<std::int64_t> bytes{0};
  downloadReporter reporter;
  // The counts are signed, so bytes of an abandoned attempt can be reported back as a negative
  // number.
  reporter.bytesProgress = [&](std::int64_t count) { bytes += count; };
  auto done = completeDownloads(
      quick, {}, {downloadJob{recordFor("/stalled", content), destination("s"), false}}, reporter);
  ASSERT_TRUE(done) << done.error().text;
  EXPECT_EQ(fileContent(destination("s")), content);
  EXPECT_GE(fake.calls(gameData, "/stalled"), 2);
  // 50,000 bytes of the first answer and 200,000 of the second were received, yet the sum must be
  // 200,000. Without the correction a job bar would run past its end.
  EXPECT_EQ(bytes.load(), static_cast<std::int64_t>(content.size()));
  EXPECT_TRUE(leftovers(folder.path()).empty());

  // A file kept because it verifies counts with its size too.
  ASSERT_TRUE(completeDownloads(
      quick, {}, {downloadJob{recordFor("/stalled", content), destination("s"), false}}, reporter));
  // The second list finds the file on disk and still reports its 200,000 bytes, which brings the
  // sum to 400,000.
  EXPECT_EQ(bytes.load(), 2 * static_cast<std::int64_t>(content.size()));
}

TEST_F(DownloadFake, ASlowFileOutlastsTheOverallLimitThatDocumentsKeep) {
  const std::string content(40'000, 'w');
  fakeResponse slow{200, content, {}};
  // Twenty pieces of 2,000 bytes make up the 40,000, and 50 ms before each stretch the transfer to
  // about a second.
  for (int i = 0; i < 20; ++i) slow.pieces.push_back({std::chrono::milliseconds(50), 2'000});
  fake.serve(gameData, "/slow", slow);
  httpSettings settings = fake.settings();
  settings.timeout = std::chrono::milliseconds(300);  // far less than the 20 pauses together
  // No single pause comes near this limit, so the file counts as progressing however long it takes
  // in total.
  settings.stallLimit = std::chrono::seconds(10);
  httpClient quick(settings);

  auto done = getDownload(quick, {}, downloadJob{recordFor("/slow", content), destination("slow"), false});
  ASSERT_TRUE(done) << done.error().text;
  EXPECT_EQ(fileContent(destination("slow")), content);
  EXPECT_EQ(fake.calls(gameData, "/slow"), 1);

  // The same slow answer through fetch runs into the 300 ms, which shows that the overall limit is
  // lifted for files only.
  auto document = fetch(quick, url("/slow"), content.size());
  ASSERT_FALSE(document);
  EXPECT_TRUE(document.error().is(errorKind::timedOut)) << document.error().text;
}

// A large file whose first answer breaks off after part of it; what the second request asked for
// and how the server answered it.
struct resumeCase {
  std::string label;
  std::vector<std::pair<std::string, std::string>> validators;  // of both answers
  // When false, the server ignores the Range header and sends the whole file again with status
  // 200.
  bool honoursRange;
  std::string expectedIfRange;  // "" when no Range should be sent
};

TEST_F(DownloadFake, ABrokenLargeFileContinuesWhereItBrokeOffAndVerifies) {
  // The pattern repeats every 256 bytes and also shifts by one every 4,099. A continuation joined
  // at a wrong offset, even one that is a multiple of 256, therefore gives other bytes and fails
  // the digest.
  std::string content(9 << 20, '\0');
  for (std::size_t i = 0; i < content.size(); ++i)
    content[i] = static_cast<char>((i * 131 + i / 4099) & 0xff);
  // If-Range needs a strong validator, so a weak ETag is passed over in favour of the date. With
  // no validator there is no telling whether the file changed in between, so the second request
  // asks for the whole of it.
  const resumeCase cases[] = {
      {"strong ETag",
       {{"ETag", "\"v1\""}, {"Last-Modified", "Tue, 01 Dec 2026 10:00:00 GMT"}},
       true,
       "\"v1\""},
      {"Last-Modified only",
       {{"Last-Modified", "Tue, 01 Dec 2026 10:00:00 GMT"}},
       true,
       "Tue, 01 Dec 2026 10:00:00 GMT"},
      {"weak ETag",
       {{"ETag", "W/\"v1\""}, {"Last-Modified", "Tue, 01 Dec 2026 10:00:00 GMT"}},
       true,
       "Tue, 01 Dec 2026 10:00:00 GMT"},
      {"range ignored", {{"ETag", "\"v2\""}}, false, "\"v2\""},
      {"no validator", {}, true, ""},
  };
  httpSettings settings = fake.settings();
  settings.retryPause = std::chrono::milliseconds(10);
  httpClient quick(settings);
  int round = 0;
  for (const auto& [label, validators, honoursRange, expectedIfRange] : cases) {
    std::string path = "/big/" + std::to_string(++round);
    // The counter is shared by pointer and captured by value, so copies of the handler count
    // together and it lives as long as they do.
    auto answered = std::make_shared<std::atomic<int>>(0);
    fake.route(gameData, path, [&, answered](const fakeRequest& request) {
      fakeResponse answer{200, content, validators};
      std::string range = request.header("Range");
      // Only the first request is cut off, after 3 MiB of 9.
      if (answered->fetch_add(1) == 0) {
        answer.pieces = {{std::chrono::milliseconds(0), 3 << 20}};
        answer.cut = true;
      } else if (honoursRange && range.starts_with("bytes=")) {
        // Drops the six characters of the prefix, and stoull stops at the dash: bytes=3145728-
        // gives 3145728.
        std::size_t from = std::stoull(range.substr(6));
        answer.status = 206;
        answer.body = content.substr(from);
        // The end of a Content-Range is inclusive, hence size minus one. A continuation from 3 MiB
        // reads bytes 3145728-9437183/9437184.
        answer.headers.emplace_back("Content-Range", "bytes " + std::to_string(from) + "-" +
                                                         std::to_string(content.size() - 1) + "/" +
                                                         std::to_string(content.size()));
      }
      return answer;
    });
    gameFile file = recordFor(path, content);
    // Adding a second digest checks that both cover the joined file, including the part that came
    // with the first answer.
    file.SHA512 = digestHex(digestAlgorithm::sha512, content);
    std::atomic<std::int64_t> bytes{0};
    auto done = getDownload(quick, {}, downloadJob{file, destination("big-" + std::to_string(round)), false},
                            [&](std::int64_t count) { bytes += count; });
    ASSERT_TRUE(done) << label << ": " << done.error().text;
    // Comparing inside EXPECT_TRUE keeps a failure from printing 9 MiB of content.
    EXPECT_TRUE(fileContent(destination("big-" + std::to_string(round))) == content) << label;
    // Holds for a continued file and for one sent again from the start; in the latter case the
    // bytes of the first part have to be taken back from the sum.
    EXPECT_EQ(bytes.load(), static_cast<std::int64_t>(content.size())) << label;
    EXPECT_TRUE(leftovers(folder.path()).empty()) << label;

    std::vector<fakeRequest> requests;
    for (const auto& request : fake.received())
      if (request.path == path) requests.push_back(request);
    ASSERT_EQ(requests.size(), 2u) << label;
    EXPECT_EQ(requests[0].header("Range"), "") << label;
    std::string range = requests[1].header("Range");
    if (expectedIfRange.empty()) {
      EXPECT_EQ(range, "") << label;
      continue;
    }
    ASSERT_TRUE(range.starts_with("bytes=") && range.ends_with("-")) << label << ": " << range;
    auto from = std::stoull(range.substr(6));
    // The offset is checked as a range, since the client may have stored less than the 3 MiB sent
    // before the connection broke, though not more. Zero would mean that nothing was kept.
    EXPECT_GT(from, 0u) << label;
    EXPECT_LE(from, 3u << 20) << label;
    EXPECT_EQ(requests[1].header("If-Range"), expectedIfRange) << label;
  }
}

TEST_F(DownloadFake, AContinuationThatDoesNotFitStartsTheFileOver) {
  // The server answers the range with something we cannot continue with; the file then starts
  // over from the first byte and still ends right.
  std::string content(9 << 20, 'r');
  // One odd byte breaks the uniform content, so a file put together with shifted parts would not
  // pass for the right one.
  content[12345] = 'x';
  const std::string total = std::to_string(content.size());
  struct misfitCase {
    std::string label;
    fakeResponse answer;  // to the ranged request
  };
  // The first answer is a proper 206 but begins at byte 10, not at the offset asked for, so its
  // bytes cannot be appended. The second refuses the range outright.
  const misfitCase cases[] = {
      {"continuation from another place",
       fakeResponse{206,
                    content.substr(10),
                    {{"Content-Range", "bytes 10-" + std::to_string(content.size() - 1) + "/" + total}}}},
      {"range not satisfiable", fakeResponse{416, "", {{"Content-Range", "bytes */" + total}}}},
  };
  httpSettings settings = fake.settings();
  settings.retryPause = std::chrono::milliseconds(10);
  httpClient quick(settings);
  int round = 0;
  for (const auto& [label, misfit] : cases) {
    std::string path = "/big/" + std::to_string(++round);
    auto answered = std::make_shared<std::atomic<int>>(0);
    fake.route(gameData, path, [&, answered](const fakeRequest& request) {
      // The strong ETag is what makes the client try a range at all; without a validator the
      // answers in the table would not come into play.
      fakeResponse answer{200, content, {{"ETag", "\"v1\""}}};
      if (answered->fetch_add(1) == 0) {
        answer.pieces = {{std::chrono::milliseconds(0), 1 << 20}};
        answer.cut = true;
      } else if (!request.header("Range").empty()) {
        answer = misfit;
      }
      return answer;
    });
    const fs::path target = destination("big-" + std::to_string(round) + ".jar");
    auto done = getDownload(quick, {}, downloadJob{recordFor(path, content), target, false});
    ASSERT_TRUE(done) << label << ": " << done.error().text;
    EXPECT_TRUE(fileContent(target) == content) << label;
    // The broken answer, the continuation that does not fit and the full fetch make three
    // requests.
    EXPECT_EQ(fake.calls(gameData, path), 3) << label;
    EXPECT_TRUE(leftovers(folder.path()).empty()) << label;
  }
}

TEST_F(DownloadFake, AWrongDigestIsFetchedOnceMoreFromTheStartThenReported) {
  // A broken copy once: the second fetch mends it.
  const std::string content = "the published bytes";
  // The first body has the right length and one wrong letter, so it is complete and only its
  // digest gives it away.
  fake.sequence(gameData, "/once",
                {fakeResponse{200, "the publishes bytes", {}}, fakeResponse{200, content, {}}});
  ASSERT_TRUE(getDownload(client, {}, downloadJob{recordFor("/once", content), destination("once"), false}));
  EXPECT_EQ(fileContent(destination("once")), content);
  EXPECT_EQ(fake.calls(gameData, "/once"), 2);

  // Always the wrong bytes: two fetches, then the mismatch, and nothing left behind.
  fake.serve(gameData, "/always", "not what was published");
  auto done = completeDownloads(client, {},
                                {downloadJob{recordFor("/always", content), destination("always"), false}});
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().text, mismatchText("always"));
  // A mismatch allows one more fetch, not the four attempts that a transient status gets, and the
  // list adds no attempts of its own on top.
  EXPECT_EQ(fake.calls(gameData, "/always"), 2);
  EXPECT_FALSE(fs::exists(destination("always")));
  EXPECT_TRUE(leftovers(folder.path()).empty());
}

TEST_F(DownloadFake, AFailedListNamesItsFilesByKindOfFailure) {
  std::vector<downloadJob> jobs;
  // Address and destination share the name, and the record describes the published text even where
  // the fake serves something else or nothing.
  auto add = [&](const std::string& name, const std::string& published) {
    jobs.push_back(downloadJob{recordFor("/" + name, published), destination(name), false});
  };
  add("good-1", "good");
  // The fake answers paths it has nothing for with a 404, which is what these five rely on.
  for (int i = 1; i <= 5; ++i) add("missing-" + std::to_string(i), "never served");
  add("good-2", "good");
  fake.serve(gameData, "/good-1", "good");
  fake.serve(gameData, "/good-2", "good");
  fake.serve(gameData, "/tampered-1", "other bytes");
  fake.serve(gameData, "/tampered-2", "other bytes");
  add("tampered-1", "published");
  add("tampered-2", "published");

  // Seven files fail, one fewer than the eight that stop a list, so the remaining files are still
  // tried.
  auto done = completeDownloads(client, {}, jobs);
  ASSERT_FALSE(done);
  // Five missing and two tampered files make seven. A group names at most three files and counts
  // the rest, so the first shows three and two more while the second is listed in full. The error
  // quoted at the end belongs to missing-1, the first failure in list order.
  EXPECT_EQ(done.error().text,
            "파일 7개를 받지 못했어요. 네트워크나 서버 문제로 받지 못한 파일: missing-1, missing-2, "
            "missing-3 외 2개. 공식 체크섬과 다른 내용으로 도착한 파일: tampered-1, tampered-2. 첫 오류: "
            "다운로드 실패 (piston-data.mojang.com · missing-1 · HTTP 404).");
  // Files that did verify stay in place although the list as a whole failed, so a later run need
  // not fetch them again.
  EXPECT_EQ(fileContent(destination("good-1")), "good");
  EXPECT_EQ(fileContent(destination("good-2")), "good");
}

TEST_F(DownloadFake, EightFailedFilesStopTheRestOfTheList) {
  // Eight jobs fail at once; the stalled ones behind them keep the other workers busy until the
  // list stops, so the jobs after those can only start if the failures did not stop the list.
  std::vector<downloadJob> jobs;
  for (int i = 0; i < 8; ++i)
    jobs.push_back(downloadJob{recordFor("/broken/" + std::to_string(i), "never served"),
                               destination("broken-" + std::to_string(i)), false});
  for (int i = 0; i < 40; ++i) {
    std::string path = "/stalled/" + std::to_string(i);
    // Two minutes is far longer than the test should take, so these transfers end through the stop
    // and not by an answer.
    fake.stall(gameData, path, std::chrono::minutes(2), fakeResponse{200, "late", {}});
    jobs.push_back(downloadJob{recordFor(path, "late"), destination("stalled-" + std::to_string(i)), false});
  }

  auto done = completeDownloads(client, {}, jobs);
  ASSERT_FALSE(done);
  EXPECT_EQ(
      done.error().text,
      "파일 8개를 받지 못해 나머지 다운로드를 멈췄어요. 네트워크나 서버 문제로 받지 못한 파일: broken-0, "
      "broken-1, broken-2 외 5개. 첫 오류: 다운로드 실패 (piston-data.mojang.com · broken-0 · HTTP 404).");
  int stalledCalls = 0;
  for (int i = 0; i < 40; ++i) {
    int calls = fake.calls(gameData, "/stalled/" + std::to_string(i));
    // A transfer ended by the stop must not be tried again.
    EXPECT_LE(calls, 1) << i;
    stalledCalls += calls;
  }
  // At most one job a worker besides the failed ones: the rest never started.
  EXPECT_LE(stalledCalls, static_cast<int>(downloadWorkers));
  EXPECT_TRUE(leftovers(folder.path()).empty());
}

TEST_F(DownloadFake, AFailureOutsideTheNetworkStopsTheListAtOnce) {
  // A bad record will not be the last one, so it ends the list as soon as it is met; the next
  // fifteen keep every other worker busy until they are cancelled, so the jobs after them can
  // only start if the failure did not stop the list.
  std::vector<downloadJob> jobs;
  gameFile invalid = recordFor("/invalid", "x");
  // The text is not hexadecimal, so the record fails validation without a request and the failure
  // is not one of the network.
  invalid.SHA1 = "not a digest";
  jobs.push_back(downloadJob{invalid, destination("invalid"), false});
  for (int i = 0; i < 15; ++i) {
    std::string path = "/stalled/" + std::to_string(i);
    fake.stall(gameData, path, std::chrono::minutes(2), fakeResponse{200, "late", {}});
    jobs.push_back(downloadJob{recordFor(path, "late"), destination("stalled-" + std::to_string(i)), false});
  }
  for (int i = 0; i < 10; ++i) {
    std::string path = "/later/" + std::to_string(i);
    fake.serve(gameData, path, "later");
    jobs.push_back(downloadJob{recordFor(path, "later"), destination("later-" + std::to_string(i)), false});
  }

  auto done = completeDownloads(client, {}, jobs);
  ASSERT_FALSE(done);
  // The error comes back as it is, without the summary of failed files that network failures get.
  EXPECT_EQ(done.error().text, invalidText("invalid"));
  for (int i = 0; i < 15; ++i) EXPECT_LE(fake.calls(gameData, "/stalled/" + std::to_string(i)), 1) << i;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(fake.calls(gameData, "/later/" + std::to_string(i)), 0) << i;
  EXPECT_TRUE(leftovers(folder.path()).empty());
}

TEST_F(DownloadFake, CancellingTheCallerReturnsTheCancellationWithoutARetry) {
  std::stop_source stop;
  // The server answers the first request only after the caller's job was cancelled.
  fake.route(gameData, "/cancelled", [&](const fakeRequest&) {
    // The stop is requested before the answer leaves the server. A 500 would normally be tried
    // again, so a single call shows that the cancellation wins over the retry.
    stop.request_stop();
    return fakeResponse{500, "", {}};
  });
  auto done = completeDownloads(client, jobContext(stop.get_token()),
                                {downloadJob{recordFor("/cancelled", "x"), destination("cancelled"), false}});
  ASSERT_FALSE(done);
  EXPECT_TRUE(done.error().is(errorKind::cancelled)) << done.error().text;
  EXPECT_EQ(fake.calls(gameData, "/cancelled"), 1);
}

TEST_F(DownloadFake, AnAlreadyCancelledCallerFetchesNothing) {
  std::stop_source stop;
  stop.request_stop();
  fake.serve(gameData, "/file", "x");
  // Twenty copies of one job share a destination, which does not matter here because none of them
  // may start.
  std::vector<downloadJob> jobs(20, downloadJob{recordFor("/file", "x"), destination("file"), false});
  auto done = completeDownloads(client, jobContext(stop.get_token()), jobs);
  ASSERT_FALSE(done);
  EXPECT_TRUE(done.error().is(errorKind::cancelled));
  // The file is served and would verify, so the count of zero is due to the cancellation alone.
  EXPECT_EQ(fake.calls(gameData, "/file"), 0);
}

// ---------------------------------------------------------------------------------------------
// signedJSON

TEST_F(DownloadFake, SignedJSONRefusesADocumentWithTheWrongDigest) {
  const std::string document = R"({"objects":{"a":1}})";
  fake.serve(metaHost, "/index.json", document);
  gameFile file = recordFor("/index.json", document);
  // recordFor gives an address on the game data host, so it is moved to the host that serves this
  // document. The digest and size stay valid.
  file.URL = url("/index.json", metaHost);
  const fs::path stored = folder.path() / "indexes" / "index.json";

  gameFile wrong = file;
  wrong.SHA1 = sha1Of("a different index");
  // A recognisable value, so the check below can show that a refused document does not reach the
  // caller's variable.
  jsonValue refused = "untouched";
  auto outcome = signedJSON(client, {}, stored, refused, wrong);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().text, mismatchText("index.json"));
  EXPECT_EQ(refused, "untouched");
  EXPECT_FALSE(fs::exists(stored));

  jsonValue accepted;
  ASSERT_TRUE(signedJSON(client, {}, stored, accepted, file));
  EXPECT_EQ(accepted["objects"]["a"], 1);
  // The stored file holds the bytes as served, which is what lets the same record verify it on the
  // next call.
  EXPECT_EQ(fileContent(stored), document);

  // Once stored, the document is read from disk without asking again. (The refused one was
  // asked for twice: a body that does not verify is fetched once more.)
  jsonValue again;
  ASSERT_TRUE(signedJSON(client, {}, stored, again, file));
  EXPECT_EQ(again, accepted);
  // Two requests for the refused record, one for the accepted one and none for the reading from
  // disk.
  EXPECT_EQ(fake.calls(metaHost, "/index.json"), 3);
}

// ---------------------------------------------------------------------------------------------
// cachedCatalog

struct catalog {
  std::string Name;
  // Ties the JSON key to the member, so a document whose name is not a string fails to decode.
  static constexpr auto jsonFields() { return std::tuple{jsonField("name", &catalog::Name)}; }
};

class CatalogCache : public ::testing::Test {
 protected:
  httpsFake fake;
  httpClient client{fake.settings()};
  testFolder folder;
  // The folder is declared above, as its path is needed here. The subfolder does not exist until a
  // cache is written.
  const fs::path cacheFile = folder.path() / "game-cache" / "versions.json";
  const std::string catalogURL = "https://" + metaHost + "/mc/game/version_manifest_v2.json";
  const std::string catalogPath = "/mc/game/version_manifest_v2.json";

  // Moves the file's modification time into the past, which is how the tests make a cache look
  // older without waiting.
  void writeCache(std::string_view bytes, std::chrono::hours age) {
    writeBytes(cacheFile, bytes);
    fs::last_write_time(cacheFile, fs::file_time_type::clock::now() - age);
  }
};

TEST_F(CatalogCache, AFreshCacheIsUsedWithoutARequest) {
  // 29 hours is still fresh, while the 31 hours used in the tests below is stale, so the limit
  // lies between the two.
  writeCache(R"({"name":"cached"})", std::chrono::hours(29));
  catalog out;
  ASSERT_TRUE(cachedCatalog(client, {}, catalogURL, cacheFile, out));
  EXPECT_EQ(out.Name, "cached");
  EXPECT_TRUE(fake.received().empty());
}

TEST_F(CatalogCache, AStaleOrUnreadableCacheIsRefreshedByteForByte) {
  // The odd spacing and the final line break would be lost if the catalog were decoded and written
  // out again, so an equal file shows that the raw answer is stored.
  const std::string served = "{ \"name\" :  \"fresh\" }\n";
  struct cacheCase {
    std::string label;
    std::string cached;
    std::chrono::hours age;
  };
  // The second cache is young enough but cannot be read, and it has to lead to a request just as
  // age does.
  const cacheCase cases[] = {
      {"stale", R"({"name":"old"})", std::chrono::hours(31)},
      {"fresh but not JSON", "not json", std::chrono::hours(1)},
  };
  fake.serve(metaHost, catalogPath, served);
  for (const auto& [label, cached, age] : cases) {
    writeCache(cached, age);
    catalog out;
    auto fetched = cachedCatalog(client, {}, catalogURL, cacheFile, out);
    ASSERT_TRUE(fetched) << label << ": " << fetched.error().text;
    EXPECT_EQ(out.Name, "fresh") << label;
    EXPECT_EQ(fileContent(cacheFile), served) << label;
  }
  EXPECT_EQ(fake.calls(metaHost, catalogPath), 2);
}

TEST_F(CatalogCache, ANetworkFailureFallsBackToAStaleCache) {
  // 400 days old: the fallback accepts a cache far beyond the freshness limit, because old data
  // serves better than none when the server fails.
  writeCache(R"({"name":"old"})", std::chrono::hours(24 * 400));
  fake.serve(metaHost, catalogPath, fakeResponse{500, "", {}});
  catalog out;
  ASSERT_TRUE(cachedCatalog(client, {}, catalogURL, cacheFile, out));
  EXPECT_EQ(out.Name, "old");
  // A 500 is not tried again here, unlike in a file download; the cache steps in after the first
  // failure.
  EXPECT_EQ(fake.calls(metaHost, catalogPath), 1);
}

TEST_F(CatalogCache, ANetworkFailureWithoutACacheIsReturned) {
  fake.serve(metaHost, catalogPath, fakeResponse{503, "", {}});
  catalog out;
  auto fetched = cachedCatalog(client, {}, catalogURL, cacheFile, out);
  ASSERT_FALSE(fetched);
  // The catalog has its own wording, with host and status but no file name.
  EXPECT_EQ(fetched.error().text, "게임 파일 서버 오류 (piston-meta.mojang.com · HTTP 503).");
  EXPECT_FALSE(fs::exists(cacheFile));
}

TEST_F(CatalogCache, ACancelledJobDoesNotFallBack) {
  // The same kind of cache would do as a fallback after a network failure. A cancelled job must
  // report the cancellation and leave the caller's value alone.
  writeCache(R"({"name":"old"})", std::chrono::hours(31));
  std::stop_source stop;
  stop.request_stop();
  catalog out{"untouched"};
  auto fetched = cachedCatalog(client, jobContext(stop.get_token()), catalogURL, cacheFile, out);
  ASSERT_FALSE(fetched);
  EXPECT_TRUE(fetched.error().is(errorKind::cancelled)) << fetched.error().text;
  EXPECT_EQ(out.Name, "untouched");
}

TEST_F(CatalogCache, AnAnswerThatDoesNotDecodeIsNotCached) {
  // Valid JSON with a number where a string belongs, so the answer arrives in order and fails only
  // when it is decoded.
  fake.serve(metaHost, catalogPath, R"({"name": 42})");
  for (bool hadCache : {false, true}) {
    if (hadCache) writeCache(R"({"name":"old"})", std::chrono::hours(31));
    catalog out{"untouched"};
    auto fetched = cachedCatalog(client, {}, catalogURL, cacheFile, out);
    // Holds with a readable old cache too: an answer that does not decode is an error, not a
    // network failure that falls back to the old copy.
    ASSERT_FALSE(fetched) << hadCache;
    EXPECT_EQ(out.Name, "untouched");
    if (hadCache) {
      // The old file must survive, since a bad answer written over it would take away the fallback
      // for later failures.
      EXPECT_EQ(fileContent(cacheFile), R"({"name":"old"})");
    } else {
      EXPECT_FALSE(fs::exists(cacheFile));
    }
  }
}

// The claim order: files far larger than a worker's share first, largest first (one worker
// hashes or fetches a file from start to end, so a large one claimed last holds up the list),
// then each host's stretch a folder at a time, in the list's own order within a folder.
TEST(DownloadOrder, LargeFilesFirstThenEachHostsStretchAFolderAtATime) {
  auto job = [](const std::string& host, const std::string& path, std::int64_t size) {
    downloadJob j;
    j.file.URL = "https://" + host + "/" + path;
    j.file.Size = size;
    // The destination mirrors the path of the address, so assets/aa/1 and assets/aa/2 end up in
    // one folder and assets/bb/3 in another.
    j.destination = fs::path("/data") / fs::path(path);
    return j;
  };
  const std::int64_t MiB = 1 << 20;
  const std::vector<downloadJob> jobs{
      job(gameData, "assets/aa/1", 1000),         // 0
      job(gameData, "assets/aa/2", 1000),         // 1
      job(gameData, "assets/bb/3", 1000),         // 2
      job(gameData, "assets/bb/4", 1000),         // 3
      job(gameData, "assets/cc/5", 1000),         // 4
      job(metaHost, "lib/x/6", 1000),             // 5
      job(metaHost, "lib/x/7", 30 * MiB),         // 6: large
      job(metaHost, "lib/y/8", 1000),             // 7
      job(gameData, "runtime/lib/9", 1000),       // 8: the first host again, a stretch of its own
      job(gameData, "runtime/lib/10", 90 * MiB),  // 9: large, and the largest
      job(gameData, "runtime/lib/11", 3 * MiB),   // 10: below the floor of 4 MiB
  };
  // Jobs 9 and 6 are large, 90 before 30 MiB. The first stretch then takes one file from each
  // folder in turn: 0, 2 and 4 from aa, bb and cc, then 1 and 3. The other host follows with 5 and
  // 7, and the last stretch has a single folder, so 8 and 10 keep their order.
  EXPECT_EQ(downloadOrder(jobs), (std::vector<std::size_t>{9, 6, 0, 2, 4, 1, 3, 5, 7, 8, 10}));

  // A file of the floor's size is not large when the list's bytes give every worker far more.
  std::vector<downloadJob> heavy{job(gameData, "a/1", 1000), job(gameData, "a/2", 5 * MiB),
                                 job(gameData, "b/3", 2000 * MiB)};
  // The list holds about 2005 MiB. Shared among sixteen workers that is some 125 each, a quarter
  // of which is about 31, so the file of 5 MiB stays in list order behind job 0.
  EXPECT_EQ(downloadOrder(heavy), (std::vector<std::size_t>{2, 0, 1}));
  heavy[2].file.Size = 100 * MiB;  // a quarter of a worker's share is now under 5 MiB
  // Now about 105 MiB gives a share near 6.6 and a quarter near 1.6, so the floor of 4 MiB applies
  // and the 5 MiB file moves ahead of job 0.
  EXPECT_EQ(downloadOrder(heavy), (std::vector<std::size_t>{2, 1, 0}));
  EXPECT_TRUE(downloadOrder({}).empty());
}

}  // namespace
}  // namespace kestro
