#include "play/game_layout.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include "base/windows_api.h"
#else
#include <sys/stat.h>
#endif
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <stop_token>

#include "base/files.h"
#include "base/symbolic_links.h"
#include "base/utf8_path.h"
#include "base/zip_archive.h"
#include "content/client_runtime.h"
#include "fakes/libzip_archive.h"
#include "little_endian.h"
#include "test_folder.h"
#include "test_platform.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

// A failed read marks the test as failed but returns an empty string, so the caller runs on. The
// recorded failure keeps an unreadable file from passing for an empty one.
std::string contentOf(const fs::path& file) {
  auto bytes = readFile(file);
  EXPECT_TRUE(bytes) << utf8Path(file) << ": " << (bytes ? "" : bytes.error().text);
  return bytes ? *bytes : "";
}

// ASSERT_TRUE returns from this helper, not from its caller: after a failed write the test is
// marked failed but goes on. Many callers pass a path whose parent folders do not exist yet and
// count on atomicWrite to make them.
void put(const fs::path& file, std::string_view bytes) {
  ASSERT_TRUE(atomicWrite(file, bytes)) << utf8Path(file);
}

// The files directly in a folder with their content; a folder shows as "<folder>".
std::map<std::string, std::string> listing(const fs::path& folder) {
  // The map sorts by name, so the unspecified order of directory_iterator cannot affect a
  // comparison.
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::directory_iterator(folder))
    found[utf8Path(entry.path().filename())] = entry.is_directory() ? "<folder>" : contentOf(entry.path());
  return found;
}

// The file system's identity of the entry itself (a link, not what it points to): equal
// before and after means it was left in place.
std::uint64_t identityOf(const fs::path& path) {
#ifdef _WIN32
  // OPEN_REPARSE_POINT opens the link instead of following it, and BACKUP_SEMANTICS is what lets
  // CreateFileW open a folder at all.
  HANDLE entry =
      CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  EXPECT_NE(entry, INVALID_HANDLE_VALUE) << path;
  BY_HANDLE_FILE_INFORMATION info{};
  EXPECT_TRUE(GetFileInformationByHandle(entry, &info)) << path;
  CloseHandle(entry);
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // High 1 and low 2 give 0x100000002.
  return (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
#else
  struct stat info {};
  // lstat reports the link's own inode; stat would follow it and report the target's.
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_ino;
#endif
}

// An archive whose last entry carries Unix file mode bits, as zip tools store links.
std::string withUnixMode(const std::vector<zipEntry>& entries, zip_uint32_t mode) {
  // Expects at least one entry: with none, the subtraction wraps to the largest value and no index
  // can match.
  const zip_uint64_t last = entries.size() - 1;
  return libzipArchive(entries, [&](zip_t* archive, zip_uint64_t index) {
    // Unix zip tools keep the file mode in the upper 16 bits of the external attributes, so
    // 0100644 (0x81A4) is stored as 0x81A40000. ZIP_OPSYS_UNIX tells a reader to interpret them
    // that way.
    if (index == last) zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, mode << 16);
  });
}

std::string zipOf(const std::vector<zipEntry>& entries) {
  auto bytes = writeZip(entries);
  // The streamed text is evaluated only when the check fails, so error() is not reached on a
  // result that holds a value.
  EXPECT_TRUE(bytes) << bytes.error().text;
  return bytes ? *bytes : "";
}

// Selection goes by the suffix of the last path component, whatever its case, and that component
// becomes the file name unchanged. So "libz.so.1" is skipped for its last suffix, "sub.so/readme"
// because only its folder looks like a library, and "foo.dll/" because it is a folder entry. A
// backslash separates folders just as a slash does.
TEST(ExtractNatives, UnpacksNativeLibrariesFlatAndSkipsEverythingElse) {
  testFolder folder;
  const fs::path jar = folder.path() / "lwjgl natives.jar";
  put(jar, zipOf({
               {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"},
               {"lwjgl.dll", "root dll"},
               {"windows/x64/org/lwjgl/glfw.dll", "nested dll"},
               {"LIBRARY.DLL", "upper case"},
               {"liblwjgl.so", "shared object"},
               {"macos/libopenal.dylib", "dylib"},
               {"old/liblwjgl.jnilib", "jnilib"},
               {"x86\\jinput-dx8.dll", "backslash path"},
               {"foo.dll/", ""},
               {"org/lwjgl/Version.class", "class"},
               {"libz.so.1", "versioned name"},
               {"notes.dll.txt", "text"},
               {"trailing.", "no extension"},
               {"sub.so/readme", "a folder named like a library"},
           }));
  const fs::path natives = folder.path() / "natives";
  ASSERT_TRUE(createPrivateDirectories(natives));
  auto extracted = extractNatives(jar, natives);
  ASSERT_TRUE(extracted) << extracted.error().text;
  const std::map<std::string, std::string> expected{
      {"lwjgl.dll", "root dll"},
      {"glfw.dll", "nested dll"},
      {"LIBRARY.DLL", "upper case"},
      {"liblwjgl.so", "shared object"},
      {"libopenal.dylib", "dylib"},
      {"liblwjgl.jnilib", "jnilib"},
      {"jinput-dx8.dll", "backslash path"},
  };
  EXPECT_EQ(listing(natives), expected);
}

// Both paths flatten to "a.so", so the entry stored second in the jar overwrites the first instead
// of causing an error.
TEST(ExtractNatives, ALaterEntryOfTheSameNameWinsAndAJarWithoutNativesWritesNothing) {
  testFolder folder;
  const fs::path natives = folder.path() / "natives";
  ASSERT_TRUE(createPrivateDirectories(natives));
  put(folder.path() / "twice.jar", zipOf({{"linux/x64/a.so", "first"}, {"linux/arm64/a.so", "second"}}));
  ASSERT_TRUE(extractNatives(folder.path() / "twice.jar", natives));
  EXPECT_EQ(listing(natives), (std::map<std::string, std::string>{{"a.so", "second"}}));

  // Starting again from an empty folder makes the last check speak for classes.jar alone, without
  // the "a.so" of the first jar.
  fs::remove_all(natives);
  ASSERT_TRUE(createPrivateDirectories(natives));
  put(folder.path() / "classes.jar", zipOf({{"META-INF/", ""}, {"org/Main.class", "class"}}));
  ASSERT_TRUE(extractNatives(folder.path() / "classes.jar", natives));
  EXPECT_TRUE(listing(natives).empty());
}

// A link entry is skipped, not treated as an error: the call succeeds and the other entries are
// still unpacked. Neither a link nor a file holding the target's path may appear.
TEST(ExtractNatives, AnEntryThatIsALinkIsNotUnpacked) {
  testFolder folder;
  const fs::path natives = folder.path() / "natives";
  ASSERT_TRUE(createPrivateDirectories(natives));
  // Mode 0120777 has the file type bits of a symbolic link, and the data of such an entry is the
  // link's target. The mode goes on the last entry, so "real.so" stays an ordinary file.
  put(folder.path() / "links.jar",
      withUnixMode({{"real.so", "library"}, {"link.so", "/etc/passwd"}}, 0120777));
  ASSERT_TRUE(extractNatives(folder.path() / "links.jar", natives));
  EXPECT_EQ(listing(natives), (std::map<std::string, std::string>{{"real.so", "library"}}));

  // A regular Unix mode is a file like any other.
  put(folder.path() / "modes.jar", withUnixMode({{"mode.so", "with mode"}}, 0100644));
  ASSERT_TRUE(extractNatives(folder.path() / "modes.jar", natives));
  EXPECT_EQ(contentOf(natives / "mode.so"), "with mode");
}

TEST(ExtractNatives, BrokenMissingAndHostileJarsFailWithoutWritingOutside) {
  testFolder folder;
  const fs::path natives = folder.path() / "natives";
  ASSERT_TRUE(createPrivateDirectories(natives));

  // The text opens with the signature of a zip entry but lacks the central directory that ends an
  // archive, so it cannot be opened as one.
  put(folder.path() / "corrupt.jar", "PK\x03\x04 this was cut off during the download");
  auto corrupt = extractNatives(folder.path() / "corrupt.jar", natives);
  ASSERT_FALSE(corrupt);
  // The message has to name the jar, so that a failure among many libraries can be traced to its
  // file.
  EXPECT_NE(corrupt.error().text.find("corrupt.jar"), std::string::npos) << corrupt.error().text;

  auto missing = extractNatives(folder.path() / "missing.jar", natives);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is(errorKind::notFound)) << missing.error().text;

  // A name that Windows would read as another drive's folder never leaves the natives folder.
  put(folder.path() / "drive.jar", zipOf({{"natives/C:evil.dll", "bad"}}));
  // Taking the last component leaves "C:evil.dll", which still holds a drive prefix. Unlike a link
  // entry, this fails the whole call instead of being skipped.
  EXPECT_FALSE(extractNatives(folder.path() / "drive.jar", natives));
  // All three cases share this folder, so one look at the end covers them together.
  EXPECT_TRUE(listing(natives).empty());
}

TEST(ExtractNatives, AnEntryOver64MiBIsRefusedByItsRecordAndByItsData) {
  testFolder folder;
  const fs::path natives = folder.path() / "natives";
  ASSERT_TRUE(createPrivateDirectories(natives));
  // 64 << 20 is 67,108,864, so this is 67,108,865 bytes, one more than 64 MiB.
  const std::uint32_t over = (64u << 20) + 1;

  // A small entry that claims too much is refused before anything is inflated.
  put(folder.path() / "claims.jar", withRecordedSize(zipOf({{"big.dll", "tiny"}}), over));
  auto claims = extractNatives(folder.path() / "claims.jar", natives);
  ASSERT_FALSE(claims);
  EXPECT_EQ(claims.error().text, "네이티브 라이브러리 파일 크기가 너무 커요.");

  // A large entry that claims one byte is stopped by what the reading brings. Zeros compress to
  // a few kilobytes, so the jar stays small on disk.
  put(folder.path() / "hides.jar", withRecordedSize(zipOf({{"big.so", std::string(over, '\0')}}), 1));
  // Confirms the premise: the jar itself stays under 1 MiB, so the refusal must come from the
  // inflated size.
  EXPECT_LT(fs::file_size(folder.path() / "hides.jar"), 1u << 20);
  auto hides = extractNatives(folder.path() / "hides.jar", natives);
  ASSERT_FALSE(hides);
  EXPECT_EQ(hides.error().text, "네이티브 라이브러리 파일 크기가 너무 커요.");
  // Bytes already inflated when the limit is hit must not stay behind as a partial "big.so".
  EXPECT_TRUE(listing(natives).empty());
}

// The plan starts with a folder path for the natives, which is not created here, and a real file
// as plan.java. Without that file each preparation would fail on the Java check, whatever the test
// is about.
class PrepareNativeFiles : public ::testing::Test {
 protected:
  // A constructor cannot use ASSERT macros directly because they return a value-less statement;
  // put can be called here as the return happens inside it.
  PrepareNativeFiles() {
    plan.nativeDir = game / ".kestro-natives";
    plan.java = runtime / "bin" / "java";
    put(plan.java, "java launcher");
  }

  // Writes the jar and returns its path, ready to be listed in plan.natives. The order in that
  // list decides which jar wins, not the file name.
  fs::path jar(const std::string& name, const std::vector<zipEntry>& entries) {
    fs::path file = folder.path() / "libraries" / name;
    put(file, zipOf(entries));
    return file;
  }

  // Must stay declared before game and runtime: members are initialised in declaration order, and
  // both paths are built from folder.path().
  testFolder folder;
  fs::path game = folder.path() / "instances" / "custom-1";
  fs::path runtime = folder.path() / "runtime" / "java-runtime-delta";
  gamePlan plan;
};

TEST_F(PrepareNativeFiles, RunningTwiceLeavesOnlyTheCurrentNatives) {
  // Both jars yield "shared.dll". Jars are unpacked in list order, so the copy from b.jar replaces
  // the one from a.jar.
  plan.natives = {jar("a.jar", {{"a.dll", "a1"}, {"shared.dll", "from a"}}),
                  jar("b.jar", {{"x/shared.dll", "from b"}})};
  ASSERT_TRUE(prepareNativeFiles(jobContext{}, plan));
  EXPECT_EQ(listing(plan.nativeDir),
            (std::map<std::string, std::string>{{"a.dll", "a1"}, {"shared.dll", "from b"}}));

  // The natives folder is emptied on each run, including files and folders that came from no jar.
  put(plan.nativeDir / "left by the game.tmp", "stale");
  ASSERT_TRUE(createPrivateDirectories(plan.nativeDir / "old folder"));
  plan.natives = {jar("c.jar", {{"c.so", "c"}})};
  auto prepared = prepareNativeFiles(jobContext{}, plan);
  ASSERT_TRUE(prepared) << prepared.error().text;
  EXPECT_EQ(listing(plan.nativeDir), (std::map<std::string, std::string>{{"c.so", "c"}}));

  // With no jars the folder is still emptied and made, open to its owner alone, so the game finds
  // it in place.
  plan.natives.clear();
  ASSERT_TRUE(prepareNativeFiles(jobContext{}, plan));
  EXPECT_TRUE(fs::is_directory(plan.nativeDir));
  EXPECT_TRUE(listing(plan.nativeDir).empty());
  KESTRO_EXPECT_MODE(plan.nativeDir, fs::perms::owner_all);
}

// Jars come in list order and asset copies after them, so an error in the second jar leaves both
// the third jar and the copy undone.
TEST_F(PrepareNativeFiles, TheFirstBrokenJarStopsThePreparation) {
  put(folder.path() / "broken.jar", "not a zip at all");
  plan.natives = {jar("a.jar", {{"a.dll", "a"}}), folder.path() / "broken.jar",
                  jar("c.jar", {{"c.dll", "c"}})};
  plan.assetDirCopies = {{folder.path() / "object", game / "resources" / "sound.ogg"}};
  // The source exists, so a missing "sound.ogg" can only mean that the copy step was not reached.
  put(folder.path() / "object", "sound");
  auto prepared = prepareNativeFiles(jobContext{}, plan);
  ASSERT_FALSE(prepared);
  EXPECT_NE(prepared.error().text.find("broken.jar"), std::string::npos) << prepared.error().text;
  EXPECT_FALSE(fs::exists(plan.nativeDir / "c.dll"));
  EXPECT_FALSE(fs::exists(game / "resources" / "sound.ogg"));
}

// Whether the destination exists is all that decides: contents are not compared, so a file that
// differs from its object is left alone. Missing parent folders such as "newsound" are made along
// the way.
TEST_F(PrepareNativeFiles, AssetCopiesAreMadeWhenMissingAndNeverOverwritten) {
  const fs::path objects = folder.path() / "assets" / "objects";
  put(objects / "ab" / "ab01", "new sound");
  put(objects / "cd" / "cd02", "object text");
  const fs::path fresh = game / "resources" / "newsound" / "a.ogg";
  const fs::path kept = game / "resources" / "lang" / "en_US.lang";
  put(kept, "changed by the player");
  plan.assetDirCopies = {{objects / "ab" / "ab01", fresh}, {objects / "cd" / "cd02", kept}};

  ASSERT_TRUE(prepareNativeFiles(jobContext{}, plan));
  EXPECT_EQ(contentOf(fresh), "new sound");
  EXPECT_EQ(contentOf(kept), "changed by the player");

  // A copy of the first run stays as the game left it too.
  put(fresh, "edited");
  ASSERT_TRUE(prepareNativeFiles(jobContext{}, plan));
  EXPECT_EQ(contentOf(fresh), "edited");

  // A missing source is an error once a copy is needed.
  plan.assetDirCopies = {{objects / "ef" / "missing", game / "resources" / "other.ogg"}};
  auto missing = prepareNativeFiles(jobContext{}, plan);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is(errorKind::notFound)) << missing.error().text;
}

// Covers a link that is right, one that points elsewhere and one that is absent along with its
// folders. Targets are relative to the folder holding the link: "../../lib/libjli.so" climbs from
// legal/java.base to the runtime's root.
TEST_F(PrepareNativeFiles, RuntimeLinksAreKeptWhenRightAndReplacedWhenWrong) {
  KESTRO_SKIP_WITHOUT_SYMBOLIC_LINKS();
  put(runtime / "lib" / "libjli.so", "jli");
  const fs::path right = runtime / "lib" / "jli" / "libjli.so";
  const fs::path wrong = runtime / "bin" / "jli.so";
  const fs::path absent = runtime / "legal" / "java.base" / "LICENSE";
  ASSERT_TRUE(createPrivateDirectories(right.parent_path()));
  makeTestLink("../libjli.so", right);
  // The old target does not exist, so the wrong link must be noticed by reading the link itself; a
  // check that follows it would find nothing there.
  makeTestLink("../lib/elsewhere.so", wrong);
  // A link deleted and made again with the same target would read the same, so its identity is
  // taken to show that it was left in place.
  const std::uint64_t rightBefore = identityOf(right);
  plan.runtimeLinks = {{right, "../libjli.so"}, {wrong, "../lib/libjli.so"}, {absent, "../../lib/libjli.so"}};

  auto prepared = prepareNativeFiles(jobContext{}, plan);
  ASSERT_TRUE(prepared) << prepared.error().text;
  EXPECT_EQ(identityOf(right), rightBefore);
  EXPECT_EQ(readSymbolicLink(right)->generic_string(), "../libjli.so");
  EXPECT_EQ(readSymbolicLink(wrong)->generic_string(), "../lib/libjli.so");
  EXPECT_EQ(readSymbolicLink(absent)->generic_string(), "../../lib/libjli.so");
  // Reading through the links shows that their targets resolve, beyond the stored text being
  // right.
  EXPECT_EQ(contentOf(wrong), "jli");
  EXPECT_EQ(contentOf(absent), "jli");

  // A link to a folder is made and kept the same way.
  const fs::path folderLink = runtime / "jre";
  plan.runtimeLinks = {{folderLink, "lib"}};
  ASSERT_TRUE(prepareNativeFiles(jobContext{}, plan));
  EXPECT_EQ(readSymbolicLink(folderLink)->generic_string(), "lib");
  // is_directory follows the link, so this holds only if "lib" resolves to the runtime's own lib
  // folder.
  EXPECT_TRUE(fs::is_directory(folderLink));
}

// Only a wrong link may be replaced. Anything with content of its own is reported as
// alreadyExists, which keeps a real file from being lost.
TEST_F(PrepareNativeFiles, ARegularFileWhereALinkBelongsIsAnErrorAndStays) {
  KESTRO_SKIP_WITHOUT_SYMBOLIC_LINKS();
  const fs::path path = runtime / "bin" / "keytool";
  put(path, "a real file");
  plan.runtimeLinks = {{path, "../lib/keytool"}};
  auto prepared = prepareNativeFiles(jobContext{}, plan);
  ASSERT_FALSE(prepared);
  EXPECT_TRUE(prepared.error().is(errorKind::alreadyExists)) << prepared.error().text;
  EXPECT_EQ(contentOf(path), "a real file");
}

// An absent file gives notFound with its path, while a folder or a link in its place gives the
// message about an invalid executable. The link is refused even though it leads to a regular file,
// so the check must look at the entry itself.
TEST_F(PrepareNativeFiles, TheJavaExecutableMustBeARegularFile) {
  fs::remove(plan.java);
  auto missing = prepareNativeFiles(jobContext{}, plan);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is(errorKind::notFound));
  EXPECT_NE(missing.error().text.find(utf8Path(plan.java)), std::string::npos) << missing.error().text;

  ASSERT_TRUE(createPrivateDirectories(plan.java));
  auto folderJava = prepareNativeFiles(jobContext{}, plan);
  ASSERT_FALSE(folderJava);
  EXPECT_EQ(folderJava.error().text, "Java 실행 파일이 올바르지 않습니다.");

  if (!symbolicLinksWork()) return;  // the last case needs a link; the ones above ran
  // fs::remove also deletes an empty folder, which frees the path for the link.
  fs::remove(plan.java);
  put(runtime / "bin" / "real-java", "java launcher");
  makeTestLink("real-java", plan.java);
  auto linked = prepareNativeFiles(jobContext{}, plan);
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().text, "Java 실행 파일이 올바르지 않습니다.");
}

// The stop is requested before the call, so the job has to look at its token before it empties the
// natives folder. Otherwise the old library would be gone with nothing to replace it.
TEST_F(PrepareNativeFiles, ACancelledJobTouchesNothing) {
  put(plan.nativeDir / "from before.dll", "old");
  plan.natives = {jar("a.jar", {{"a.dll", "a"}})};
  std::stop_source stop;
  stop.request_stop();
  auto prepared = prepareNativeFiles(jobContext(stop.get_token()), plan);
  ASSERT_FALSE(prepared);
  EXPECT_TRUE(prepared.error().is(errorKind::cancelled));
  EXPECT_EQ(listing(plan.nativeDir), (std::map<std::string, std::string>{{"from before.dll", "old"}}));
}

class InstallBuiltInRuntime : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so the tests may dereference
  // runtimeAgentJar() without checking it again. The options file written here is the one a new
  // profile inherits.
  void SetUp() override {
    ASSERT_TRUE(runtimeAgentJar());
    put(paths.minecraft / "options.txt", "lang:ko_kr\n");
  }

  // Declared before paths, which is built from data.path().
  testFolder data;
  dataPaths paths{data.path(), data.path() / ".minecraft"};
};

TEST_F(InstallBuiltInRuntime, AProfileWithoutATargetGetsNothingWritten) {
  const std::vector<profile> without{
      {"client", "Ulvo 클라이언트", "1.21.11", "client", 4},
      {"fabric", "Fabric", "1.21.11", "fabric", 4},
      {"quick-1.20.1", "1.20.1", "1.20.1", "vanilla", 3},
      {"custom-7", "Forge 1.20.1", "1.20.1", "forge", 4},
  };
  for (const auto& p : without) {
    // Checks the premise first, so that an absent folder below is not credited to the wrong cause.
    ASSERT_EQ(p.clientRuntimeTarget(), "") << p.ID;
    ASSERT_TRUE(installBuiltInRuntime(paths, p)) << p.ID;
    EXPECT_FALSE(fs::exists(paths.gameDir(p.ID))) << p.ID;
  }
}

TEST_F(InstallBuiltInRuntime, WritesTheAgentAndInheritsOptionsIntoANewProfile) {
  const profile forge{"custom-9", "Forge", "1.21.11", "forge", 4};
  ASSERT_EQ(forge.clientRuntimeTarget(), "1.21.11-forge");
  auto installed = installBuiltInRuntime(paths, forge);
  ASSERT_TRUE(installed) << installed.error().text;
  EXPECT_EQ(contentOf(paths.builtInRuntimePath(forge.ID)), *runtimeAgentJar());
  EXPECT_EQ(contentOf(paths.gameDir(forge.ID) / "options.txt"), "lang:ko_kr\n");
  KESTRO_EXPECT_MODE(paths.builtInRuntimePath(forge.ID).parent_path(), fs::perms::owner_all);
}

TEST_F(InstallBuiltInRuntime, AnIdenticalAgentLeavesTheGameFolderAlone) {
  const profile vanilla{"vanilla", "바닐라", "1.21.11", "vanilla", 3};
  const fs::path agent = paths.builtInRuntimePath(vanilla.ID);
  put(agent, *runtimeAgentJar());
  // Read back: a system may keep the time less precisely than it was set.
  fs::last_write_time(agent, fs::file_time_type::clock::now() - std::chrono::hours(48));
  const auto old = fs::last_write_time(agent);

  ASSERT_TRUE(installBuiltInRuntime(paths, vanilla));
  // A rewrite would move the time from two days ago to now, a gap too wide for coarse file times
  // to hide.
  EXPECT_EQ(fs::last_write_time(agent), old);
  // The options are not inherited either when the agent is already in place, even though the
  // profile has none.
  EXPECT_FALSE(fs::exists(paths.gameDir(vanilla.ID) / "options.txt"));

  // A different file there is replaced, and the profile's own options stay.
  put(agent, "an older agent");
  put(paths.gameDir(vanilla.ID) / "options.txt", "mine\n");
  ASSERT_TRUE(installBuiltInRuntime(paths, vanilla));
  EXPECT_EQ(contentOf(agent), *runtimeAgentJar());
  EXPECT_EQ(contentOf(paths.gameDir(vanilla.ID) / "options.txt"), "mine\n");
}

}  // namespace
}  // namespace kestro
