/*
 * Exercises the file helpers on real folders: resolving a relative path under a root, replacing a
 * file atomically, creating one that must be new, sweeping old temporaries, and reading with a
 * limit. Tests that touch the disk each make their own testFolder, so they share no state and can
 * run in any order. Failures are checked by error kind or text and also by what is left on disk:
 * old content must survive, and half-made files must be gone. Links, pipes and POSIX error texts
 * are tested just where the platform has them.
 */
#include "base/files.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <system_error>

#include "test_folder.h"
#include "test_platform.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

struct safeChildCase {
  std::string relative;
  std::string expected;  // the cleaned child, or the refusal text
  bool accepted;
};

TEST(SafeChild, AcceptsLocalPathsAndRefusesEveryEscape) {
  const std::string unsupported = "공식 파일 목록에 지원하지 않는 경로가 있습니다.";
  const std::string empty = "파일 경로가 비어 있습니다.";
  const std::string outside = "파일 경로가 다운로드 폴더 밖을 가리킵니다.";
  // The three refusals are told apart. A path that climbs above its start, such as "a/../../x", is
  // unsupported, while "a/../b" stays below it and is still refused, with the outside text. "."
  // and "./" clean down to nothing and count as empty, yet "" itself is unsupported. Device names
  // are refused in any component, in either case and with an extension ("con.txt"), but "com10"
  // and "lpt0" are ordinary names.
  const std::vector<safeChildCase> cases{
      {"libraries/a/b.jar", "libraries/a/b.jar", true},
      {"./a//b/./c.txt", "a/b/c.txt", true},
      {"a/../b", outside, false},
      {"./", empty, false},
      {".", empty, false},
      {"a\\b", unsupported, false},
      {"C:name", unsupported, false},
      {"c:/windows", unsupported, false},
      {"/etc/passwd", unsupported, false},
      {"//server/share", unsupported, false},
      {"", unsupported, false},
      {"natives/NUL", unsupported, false},
      {"con.txt", unsupported, false},
      {"a/com1/b", unsupported, false},
      {"CONOUT$", unsupported, false},
      {"../x", unsupported, false},
      {"a/../../x", unsupported, false},
      {std::string("a\0b", 3), unsupported, false},
      {"com10/lpt0", "com10/lpt0", true},
  };
  fs::path root = "/games/root";
  for (const auto& testCase : cases) {
    auto child = safeChild(root, testCase.relative);
    if (testCase.accepted) {
      ASSERT_TRUE(child) << testCase.relative << ": " << child.error().text;
      // The child is compared in its cleaned form: "./a//b/./c.txt" must come back as root /
      // "a/b/c.txt".
      EXPECT_EQ(*child, root / testCase.expected) << testCase.relative;
    } else {
      ASSERT_FALSE(child) << testCase.relative;
      EXPECT_EQ(child.error().text, testCase.expected) << testCase.relative;
    }
  }
}

TEST(AtomicWrite, ReplacesContentAndLeavesNoTemporaryFile) {
  testFolder folder;
  // Neither "nested" nor the folder below it exists yet, so the first write has to make both; the
  // second then meets an existing file.
  fs::path target = folder.path() / "nested" / "새 폴더" / "file.json";
  ASSERT_TRUE(atomicWrite(target, "first"));
  ASSERT_TRUE(atomicWrite(target, "second"));
  EXPECT_EQ(*readFile(target), "second");
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(target.parent_path())) {
    ++entries;
    EXPECT_FALSE(entry.path().filename().string().starts_with(".kestro-"));
  }
  // With a single entry left, it can be nothing but file.json, so this also catches a leftover
  // whose name lacks the prefix checked above.
  EXPECT_EQ(entries, 1);
  KESTRO_EXPECT_MODE(target, fs::perms::owner_read | fs::perms::owner_write);
  KESTRO_EXPECT_MODE(target.parent_path(), fs::perms::owner_all);
}

// The folder is made only once the file cannot be; a file standing in its place is still named
// as the folder that could not be made, not as a temporary file the user never sees.
TEST(AtomicWrite, AFileInPlaceOfTheFolderIsNamedAsTheFolder) {
  testFolder folder;
  ASSERT_TRUE(atomicWrite(folder.path() / "blocker", "a file"));
  auto written = atomicWrite(folder.path() / "blocker" / "file.json", "bytes");
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().text.find("mkdir"), std::string::npos) << written.error().text;
  EXPECT_EQ(written.error().text.find(".kestro-"), std::string::npos) << written.error().text;
  // The failed write must not have replaced or emptied the file that stood in the way.
  EXPECT_EQ(*readFile(folder.path() / "blocker"), "a file");
}

TEST(AtomicWrite, FailedRenameKeepsTheOldTargetAndRemovesTheTemporaryFile) {
  testFolder folder;
  // A non-empty folder under the target name cannot be replaced by a file.
  fs::path target = folder.path() / "target";
  fs::create_directories(target / "inside");
  auto written = atomicWrite(target, "bytes");
  ASSERT_FALSE(written);
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  // The scan covers the folder holding the target, the same place where the successful write is
  // checked for leftovers.
  for (const auto& entry : fs::directory_iterator(folder.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".kestro-")) << entry.path();
}

TEST(RemoveStaleTemporaries, RemovesOnlyOldPlainFilesNamedLikeOurTemporaries) {
  testFolder folder;
  const auto now = fs::file_time_type::clock::now();
  const auto old = now - std::chrono::hours(2);
  // The cutoff lies an hour from both times used below, so coarse file timestamps cannot tip a
  // case to the wrong side.
  const auto cutoff = now - std::chrono::hours(1);
  enum class entryKind { file, folder };
  struct leftoverCase {
    std::string name;
    entryKind kind;
    fs::file_time_type written;
    bool removed;
  };
  // A name counts when a prefix is followed by digits and nothing else, and the entry is a plain
  // file older than the cutoff. The longest accepted number here is 18446744073709551615, the
  // largest 64-bit value with 20 digits; 21 digits are refused. Each kept entry breaks one of
  // these conditions, so a loosened rule shows up under the name that relied on it.
  const std::vector<leftoverCase> cases{
      {".kestro-1234567890", entryKind::file, old, true},
      {".kestro-download-18446744073709551615", entryKind::file, old, true},
      {".kestro-42", entryKind::file, now, false},  // a write may still be under way
      {".kestro-download-7", entryKind::file, now, false},
      {".kestro-natives", entryKind::folder, old, false},
      {".kestro-install.json", entryKind::file, old, false},
      {".kestro-runtime.json", entryKind::file, old, false},
      {".kestro-", entryKind::file, old, false},
      {".kestro-download-", entryKind::file, old, false},
      {".kestro-12a", entryKind::file, old, false},
      {".kestro-download-7.jar", entryKind::file, old, false},
      {".kestro-123456789012345678901", entryKind::file, old, false},  // longer than any number of ours
      {".kestro--5", entryKind::file, old, false},
      {".kestro-99", entryKind::folder, old, false},
      {"kestro-123", entryKind::file, old, false},
      {"a.kestro-123", entryKind::file, old, false},
      {".Kestro-123", entryKind::file, old, false},
  };
  for (const auto& c : cases) {
    const fs::path path = folder.path() / c.name;
    if (c.kind == entryKind::folder)
      fs::create_directories(path / "inside");
    else
      ASSERT_TRUE(createNewFile(path, [](std::FILE*) { return ok; })) << c.name;
    // The time is set last, because making "inside" would refresh the folder's own modification
    // time and the folder cases would no longer be old.
    setModificationTime(path, c.written);
  }
  const std::array prefixes{std::string_view(".kestro-"), std::string_view(".kestro-download-")};
  removeStaleTemporaries(folder.path(), prefixes, cutoff);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(folder.path() / c.name), !c.removed) << c.name;

  // Only the prefixes asked for count.
  ASSERT_TRUE(createNewFile(folder.path() / ".kestro-download-8", [](std::FILE*) { return ok; }));
  setModificationTime(folder.path() / ".kestro-download-8", old);
  // The name does begin with ".kestro-", but what follows is "download-8", which is not all
  // digits, so this prefix alone must not claim it.
  removeStaleTemporaries(folder.path(), std::array{std::string_view(".kestro-")}, cutoff);
  EXPECT_TRUE(fs::exists(folder.path() / ".kestro-download-8"));

  // A folder that does not exist has nothing to remove.
  removeStaleTemporaries(folder.path() / "absent", prefixes, cutoff);
}

TEST(RemoveStaleTemporaries, NeverFollowsALinkThatWearsTheName) {
  KESTRO_SKIP_WITHOUT_SYMBOLIC_LINKS();
  testFolder folder;
  const fs::path target = folder.path() / "precious.jar";
  ASSERT_TRUE(atomicWrite(target, "keep"));
  makeTestLink(target, folder.path() / ".kestro-55");
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
  // The target is dated an hour before the cutoff used below. Judged by its target, the link would
  // look like a stale plain file and be swept.
  setModificationTime(target, old);
  removeStaleTemporaries(folder.path(), std::array{std::string_view(".kestro-")},
                         old + std::chrono::hours(1));
  EXPECT_TRUE(fs::is_symlink(folder.path() / ".kestro-55"));
  EXPECT_EQ(*readFile(target), "keep");
}

TEST(WriteJSON, EndsWithExactlyOneLineFeedAndReadsBack) {
  testFolder folder;
  fs::path target = folder.path() / "value.json";
  std::map<std::string, std::vector<int>> value{{"b", {1, 2}}, {"a", {}}};
  ASSERT_TRUE(writeJSON(target, value));
  auto text = *readFile(target);
  // The map sorts its keys, so "a" comes first although "b" was listed first. An empty array stays
  // on one line, while a filled one takes a line per element.
  EXPECT_EQ(text, "{\n  \"a\": [],\n  \"b\": [\n    1,\n    2\n  ]\n}\n");
  std::map<std::string, std::vector<int>> back;
  ASSERT_TRUE(readJSON(target, back));
  EXPECT_EQ(back, value);
}

TEST(ReadFile, LimitIsInclusiveAndMissingFilesAreNotFound) {
  testFolder folder;
  fs::path file = folder.path() / "ten";
  ASSERT_TRUE(atomicWrite(file, "0123456789"));
  EXPECT_TRUE(readFile(file, 10));
  // Ten bytes pass a limit of 10 and fail a limit of 9, and the third argument becomes the text of
  // the error.
  auto over = readFile(file, 9, "too big");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().text, "too big");
  EXPECT_TRUE(over.error().is(errorKind::tooLarge));
  auto missing = readFile(folder.path() / "absent");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is(errorKind::notFound));
}

TEST(ReadFile, OnlyARegularFileIsReadAndAPipeNeverHoldsTheReadUp) {
  testFolder folder;
  ASSERT_TRUE(atomicWrite(folder.path() / "file", "x"));
  // An ASSERT inside a lambda leaves just the lambda, so after one failed refusal the remaining
  // ones are still checked.
  auto expectRefused = [](const result<std::string>& read, const std::string& text) {
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(read.error().text, text);
    EXPECT_TRUE(read.error().is(errorKind::notAFile)) << text;
  };
  expectRefused(readFile(folder.path()), "read " + utf8Path(folder.path()) + ": is a directory");
  auto stream = openForReading(folder.path());
  ASSERT_FALSE(stream);
  EXPECT_TRUE(stream.error().is(errorKind::notAFile));
#ifndef _WIN32
  // A device reads as something, never as a file of ours: /dev/null as empty, /dev/zero forever.
  expectRefused(readFile("/dev/null"), "open /dev/null: not a regular file");
  expectRefused(readFile("/dev/zero", 1), "open /dev/zero: not a regular file");
#endif
  // A plain condition instead of the skipping macro, since a skip would end the test here and lose
  // the pipe checks below.
  if (symbolicLinksWork()) {
    makeTestLink(folder.path() / "file", folder.path() / "link to file");
    EXPECT_EQ(readFile(folder.path() / "link to file").value_or(""), "x");  // a link is followed
    makeTestLink(folder.path(), folder.path() / "link to folder", true);
    expectRefused(readFile(folder.path() / "link to folder"),
                  "read " + utf8Path(folder.path() / "link to folder") + ": is a directory");
  }

  KESTRO_SKIP_WITHOUT_PIPES();
  const fs::path pipe = folder.path() / "launcher_profiles.json";
  makeTestPipe(pipe);
  // Opening a pipe for reading normally waits until somebody opens it for writing, and nobody does
  // here; the read is handed over as a callable so that the helper can run it.
  expectRefused(readsWithoutBlockingOn(pipe, [&] { return readFile(pipe); }),
                "open " + utf8Path(pipe) + ": not a regular file");
  // Reading JSON must pass on the same error kind, not turn the refusal into a parse error.
  auto document = readsWithoutBlockingOn(pipe, [&] {
    jsonValue value;
    return readJSON(pipe, value);
  });
  ASSERT_FALSE(document);
  EXPECT_TRUE(document.error().is(errorKind::notAFile)) << document.error().text;
}

TEST(ReadFile, AFailureToOpenCarriesTheSystemsOwnReason) {
  testFolder folder;
  ASSERT_TRUE(atomicWrite(folder.path() / "file", "x"));
  const fs::path belowAFile = folder.path() / "file" / "child.json";
  auto below = readFile(belowAFile);
  ASSERT_FALSE(below);
  const std::string prefix = "open " + utf8Path(belowAFile) + ": ";
  ASSERT_TRUE(below.error().text.starts_with(prefix)) << below.error().text;
  // The wording after the prefix differs between systems, so the shared check asks merely that
  // some reason follows it.
  EXPECT_GT(below.error().text.size(), prefix.size());
#ifndef _WIN32
  // Windows calls this a path not found; here nothing is missing, a file is in the way.
  EXPECT_EQ(below.error().text, prefix + std::generic_category().message(ENOTDIR));
  EXPECT_FALSE(below.error().is(errorKind::notFound));
  if (symbolicLinksWork()) {
    const fs::path loop = folder.path() / "account.key";
    // The link's target is its own name, so resolving it never arrives anywhere and the system
    // gives up with ELOOP.
    makeTestLink("account.key", loop);
    auto looped = readFile(loop);
    ASSERT_FALSE(looped);
    EXPECT_EQ(looped.error().text, "open " + utf8Path(loop) + ": " + std::generic_category().message(ELOOP));
  }
#endif
}

TEST(CreateNewFile, WritesOnlyANewFileAndRemovesItWhenFillingFails) {
  testFolder folder;
  fs::path file = folder.path() / "새 파일.txt";
  // Builds the callback that createNewFile calls with the open handle. It captures a view, not a
  // copy, so the bytes must outlive the callback; the string literals passed here do.
  auto fill = [](std::string_view bytes) {
    return [bytes](std::FILE* handle) { return writeAll(handle, bytes, "x"); };
  };
  ASSERT_TRUE(createNewFile(file, fill("first")));
  EXPECT_EQ(*readFile(file), "first");
  KESTRO_EXPECT_MODE(file, fs::perms::owner_read | fs::perms::owner_write);

  // The name is taken now, so the call must fail before "second" reaches the file.
  auto taken = createNewFile(file, fill("second"));
  ASSERT_FALSE(taken);
  EXPECT_TRUE(taken.error().is(errorKind::alreadyExists)) << taken.error().text;
  EXPECT_EQ(*readFile(file), "first");

  fs::path broken = folder.path() / "broken.txt";
  // This callback fails after writing part of the content. Its own error has to come back
  // unchanged, and the half-written file must not stay, or a later attempt would find the name
  // taken.
  auto failed = createNewFile(broken, [](std::FILE* handle) -> status {
    std::fputs("half of it", handle);
    return fail("read source: input/output error");
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text, "read source: input/output error");
  EXPECT_FALSE(fs::exists(broken));
}

TEST(EntryType, LooksAtTheEntryItselfAndReportsMissingOnesAsNotFound) {
  KESTRO_SKIP_WITHOUT_SYMBOLIC_LINKS();
  testFolder folder;
  ASSERT_TRUE(atomicWrite(folder.path() / "file", "x"));
  makeTestLink(folder.path() / "file", folder.path() / "link");
  // "nowhere" is never created. The link is an entry all the same and must be reported as a
  // symlink, whereas following it would give not found.
  makeTestLink(folder.path() / "nowhere", folder.path() / "dangling");
  EXPECT_EQ(*entryType(folder.path() / "file"), fs::file_type::regular);
  EXPECT_EQ(*entryType(folder.path() / "link"), fs::file_type::symlink);
  EXPECT_EQ(*entryType(folder.path() / "dangling"), fs::file_type::symlink);
  EXPECT_EQ(*entryType(folder.path()), fs::file_type::directory);
  auto missing = entryType(folder.path() / "absent");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is(errorKind::notFound));
  // Below a file is neither missing nor there: that is an error of its own.
  auto below = entryType(folder.path() / "file" / "child");
  // Callers can therefore take notFound to mean that the name is free, which is not so when a file
  // stands where a folder is needed.
  ASSERT_FALSE(below);
  EXPECT_FALSE(below.error().is(errorKind::notFound)) << below.error().text;
}

}  // namespace
}  // namespace kestro
