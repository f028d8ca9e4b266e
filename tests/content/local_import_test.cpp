/*
 * Checks the import of options, server list and worlds from the official game folder into a
 * profile. copyNewGameFile brings over single files, copyWorld builds a world under a temporary
 * name inside saves, and importLocalGame runs the whole import and words the reply. Names already
 * taken in the profile win over the official ones, and links are not followed. The tests compare
 * whole folder trees, so an unexpected file fails them as surely as a missing one. samePath is
 * checked by itself, on path text alone.
 */
#include "content/local_import.h"

#include <gtest/gtest.h>

#include <map>

#include "base/files.h"
#include "base/utf8_path.h"
#include "test_folder.h"
#include "test_platform.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

// Every entry below a folder by relative path: "link", "folder" or the file's bytes. Links are
// listed, never followed.
std::map<std::string, std::string> treeOf(const fs::path& folder) {
  std::map<std::string, std::string> tree;
  for (auto walk = fs::recursive_directory_iterator(folder); walk != fs::recursive_directory_iterator();
       ++walk) {
    // The generic form uses forward slashes on each platform, so expected keys such as
    // "region/r.0.0.mca" hold on Windows too.
    const std::string name = walk->path().lexically_relative(folder).generic_string();
    // status() would follow a link and report the type of its target.
    auto type = walk->symlink_status().type();
    tree[name] = type == fs::file_type::symlink     ? "link"
                 : type == fs::file_type::directory ? "folder"
                                                    : fileContent(walk->path());
  }
  return tree;
}

// Lists working copies left in a saves folder, known by their name prefix; after an import or a
// failed copy there should be none. The folder has to exist, or the iterator throws.
std::vector<std::string> copyFoldersIn(const fs::path& saves) {
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(saves))
    if (utf8Path(entry.path().filename()).starts_with(worldCopyPrefix))
      left.push_back(utf8Path(entry.path()));
  return left;
}

TEST(CopyNewGameFile, CopiesOnlyRegularFilesToNamesNotYetTaken) {
  testFolder folder;
  const fs::path source = folder.path() / "servers.dat";
  // The explicit length keeps the two zero bytes, where a plain literal would end at the first.
  // The 200 KiB behind them make the copy more than a handful of bytes.
  const std::string bytes = std::string("\x0a\x00\x00", 3) + std::string(200 * 1024, 's');
  writeBytes(source, bytes);
  const fs::path copy = folder.path() / "profile" / "servers.dat";
  ASSERT_TRUE(createPrivateDirectories(copy.parent_path()));

  auto copied = copyNewGameFile(source, copy);
  ASSERT_TRUE(copied) << copied.error().text;
  EXPECT_EQ(fileContent(copy), bytes);
  KESTRO_EXPECT_MODE(copy, fs::perms::owner_read | fs::perms::owner_write);

  writeBytes(copy, "the profile's own");
  // A taken name gives an error of its own kind, so a caller can tell it from a real failure, and
  // the existing file keeps its content.
  auto again = copyNewGameFile(source, copy);
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().is(errorKind::alreadyExists)) << again.error().text;
  EXPECT_EQ(fileContent(copy), "the profile's own");

  // Folders and links are passed over without a word.
  fs::create_directory(folder.path() / "saves");
  std::vector<const char*> passedOver{"saves"};
  if (symbolicLinksWork()) {
    makeTestLink(source, folder.path() / "linked.dat");
    passedOver.push_back("linked.dat");
  }
  for (const char* name : passedOver) {
    const fs::path target = folder.path() / "profile" / name;
    EXPECT_TRUE(copyNewGameFile(folder.path() / name, target)) << name;
    // Looks at the name without following it, so a copied link would be noticed as well.
    EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << name;
  }

  // Unlike a folder or link, an absent source is reported, and no empty target may be left behind.
  auto missing = copyNewGameFile(folder.path() / "options.txt", folder.path() / "profile" / "options.txt");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is(errorKind::notFound));
  EXPECT_FALSE(fs::exists(folder.path() / "profile" / "options.txt"));
}

// The data folder has a space and letters outside ASCII in its name, so each import also runs
// through such a path.
class ImportLocalGame : public ::testing::Test {
 protected:
  testFolder folder;
  dataPaths paths{folder.path() / "데이터 폴더", folder.path() / "official game"};
  profile target{"custom-1", "야생", "1.21.11", "fabric", 4};
  fs::path profileDir() const { return paths.gameDir(target.ID); }
};

TEST_F(ImportLocalGame, CopiesWhatTheProfileLacksAndNeverTouchesTheOfficialFolder) {
  const fs::path official = paths.minecraft;
  writeBytes(official / "options.txt", "lang:ko_kr\n");
  writeBytes(official / "servers.dat", std::string("\x0a\x00\x00\x09", 4));
  writeBytes(official / "saves" / "A world" / "level.dat", "A level");
  // Lock files lie at two depths, here and in DIM-1, and neither may reach the copy.
  writeBytes(official / "saves" / "A world" / "session.lock", "held");
  writeBytes(official / "saves" / "A world" / "region" / "r.0.0.mca", std::string(70 * 1024, 'r'));
  writeBytes(official / "saves" / "A world" / "DIM-1" / "session.lock", "held too");
  writeBytes(official / "saves" / "B" / "level.dat", "official B");
  writeBytes(official / "saves" / "readme.txt", "not a world");
  // An empty folder still counts as a world, while the plain file beside it does not.
  fs::create_directories(official / "saves" / "C empty");
  const bool links = symbolicLinksWork();
  if (links) {
    writeBytes(folder.path() / "elsewhere" / "secret.dat", "outside");
    // A link inside a world and a link standing for a world: neither is followed.
    makeTestLink(folder.path() / "elsewhere" / "secret.dat", official / "saves" / "A world" / "linked.dat");
    makeTestLink(folder.path() / "elsewhere", official / "saves" / "D linked", true);
  }
  // The profile has its own options and its own world B already.
  writeBytes(profileDir() / "options.txt", "mine\n");
  writeBytes(profileDir() / "saves" / "B" / "level.dat", "profile B");
  // Snapshot of the official folder, compared after the import to show that nothing in it was
  // changed, added or removed.
  const auto before = treeOf(official);

  auto reply = importLocalGame(paths, target);
  ASSERT_TRUE(reply) << reply.error().text;
  // The two are "A world" and "C empty". B is already in the profile, "D linked" is a link and
  // readme.txt is no folder.
  EXPECT_EQ(*reply, "로컬 설정·서버 목록을 확인했고, 싱글플레이 월드 2개를 가져왔어요.");

  EXPECT_EQ(fileContent(profileDir() / "options.txt"), "mine\n");
  EXPECT_EQ(fileContent(profileDir() / "servers.dat"), std::string("\x0a\x00\x00\x09", 4));
  // The full comparison also shows that both lock files and the link inside the world were left
  // out, while the emptied DIM-1 folder was kept.
  EXPECT_EQ(treeOf(profileDir() / "saves" / "A world"),
            (std::map<std::string, std::string>{{"DIM-1", "folder"},
                                                {"level.dat", "A level"},
                                                {"region", "folder"},
                                                {"region/r.0.0.mca", std::string(70 * 1024, 'r')}}));
  EXPECT_TRUE(fs::is_directory(profileDir() / "saves" / "C empty"));
  EXPECT_EQ(fileContent(profileDir() / "saves" / "B" / "level.dat"), "profile B");
  EXPECT_FALSE(fs::exists(fs::symlink_status(profileDir() / "saves" / "D linked")));
  EXPECT_FALSE(fs::exists(profileDir() / "saves" / "readme.txt"));
  EXPECT_TRUE(copyFoldersIn(profileDir() / "saves").empty());
  EXPECT_EQ(treeOf(official), before);

  // Nothing is refreshed on a second run: only what is missing is copied.
  writeBytes(official / "servers.dat", "changed");
  // Removing one imported world gives the second run exactly one to bring back. The reply counts
  // only worlds copied in that run, hence 1.
  fs::remove_all(profileDir() / "saves" / "C empty");
  auto again = importLocalGame(paths, target);
  ASSERT_TRUE(again) << again.error().text;
  EXPECT_EQ(*again, "로컬 설정·서버 목록을 확인했고, 싱글플레이 월드 1개를 가져왔어요.");
  // Still the bytes of the first run, although the official file now reads "changed".
  EXPECT_EQ(fileContent(profileDir() / "servers.dat"), std::string("\x0a\x00\x00\x09", 4));
}

TEST_F(ImportLocalGame, WithoutWorldsStillBringsOptionsAndServers) {
  writeBytes(paths.minecraft / "options.txt", "fov:0.5\n");
  auto reply = importLocalGame(paths, target);
  ASSERT_TRUE(reply) << reply.error().text;
  EXPECT_EQ(*reply, "기본 Minecraft 폴더에서 찾은 설정·서버 목록을 가져왔어요. 가져올 월드 폴더는 없어요.");
  EXPECT_EQ(fileContent(profileDir() / "options.txt"), "fov:0.5\n");
  // A list that the official folder lacks is neither an error nor a reason to create an empty one.
  EXPECT_FALSE(fs::exists(profileDir() / "servers.dat"));
  KESTRO_EXPECT_MODE(profileDir(), fs::perms::owner_all);

  // No official folder at all is the same answer.
  fs::remove_all(paths.minecraft);
  // The profile now has its own options.txt, yet the reply is the same: it does not depend on
  // whether a file was copied.
  auto nothing = importLocalGame(paths, target);
  ASSERT_TRUE(nothing) << nothing.error().text;
  EXPECT_EQ(*nothing, *reply);
}

TEST_F(ImportLocalGame, AnOfficialSavesFileIsAnErrorAndCopiesNoWorld) {
  writeBytes(paths.minecraft / "saves", "not a folder");
  auto reply = importLocalGame(paths, target);
  ASSERT_FALSE(reply);
  // The failure comes before the profile gets a saves folder.
  EXPECT_FALSE(fs::exists(profileDir() / "saves"));
}

TEST_F(ImportLocalGame, AWorldThatCannotBeCopiedIsNamedLeavesNothingAndTheNextWorldsStillCome) {
#ifdef _WIN32
  GTEST_SKIP() << "built around the 4096-byte path limit of Linux";
#endif
  // The profile's folder lies deeper than the official one, so a world whose deepest folder just
  // fits the system's path limit in the official folder passes it in the copy.
  const fs::path deep = paths.minecraft / "saves" / "A Deep Mine";
  fs::path inside = deep;
  // Names of at most 200 bytes stay below the usual limit of 255 for one name. Each step also adds
  // a separator, so the loop ends at 3840 or 3841 bytes. From 3841 the last folder gets 4090 -
  // 3841 - 1 = 248 letters, and its separator makes the total 4090.
  for (std::size_t size = utf8Path(inside).size(); size < 3840; size = utf8Path(inside).size())
    inside /= std::string(std::min<std::size_t>(200, 3840 - size), 'd');
  // A last folder that brings the whole path to 4090 bytes, within the limit of 4096.
  fs::create_directories(inside / std::string(4090 - utf8Path(inside).size() - 1, 'f'));
  writeBytes(deep / "level.dat", "deep");
  writeBytes(paths.minecraft / "saves" / "B fine" / "level.dat", "B level");
  writeBytes(paths.minecraft / "saves" / "C fine" / "level.dat", "C level");

  auto reply = importLocalGame(paths, target);
  // One failed world makes the whole result an error, even though the two others arrived; the text
  // reports both facts.
  ASSERT_FALSE(reply);
  const std::string& text = reply.error().text;
  EXPECT_TRUE(text.starts_with("월드 A Deep Mine을 복사하지 못했어요: ")) << text;
  EXPECT_NE(text.find("다른 월드 2개는 가져왔어요."), std::string::npos) << text;
  // The message must not carry the raw wording of a std::filesystem exception.
  EXPECT_EQ(text.find("filesystem error"), std::string::npos) << text;
  EXPECT_EQ(fileContent(profileDir() / "saves" / "B fine" / "level.dat"), "B level");
  EXPECT_EQ(fileContent(profileDir() / "saves" / "C fine" / "level.dat"), "C level");
  // Neither the final name nor a working copy may remain, or a half-copied world could pass for a
  // complete one.
  EXPECT_FALSE(fs::exists(profileDir() / "saves" / "A Deep Mine"));
  EXPECT_TRUE(copyFoldersIn(profileDir() / "saves").empty());
}

TEST(CopyWorld, ATargetThatAppearedMeanwhileIsKeptAndTheCopyIsRemoved) {
  testFolder folder;
  const fs::path saves = folder.path() / "saves";
  writeBytes(folder.path() / "source" / "level.dat", "new");
  writeBytes(saves / "World" / "level.dat", "already here");

  // The target already exists, so the finished copy cannot take its name. The error gives only the
  // folder's name, and the working copy is removed again.
  auto copied = copyWorld(folder.path() / "source", saves / "World", saves);
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().text, "대상 월드 폴더가 이미 있어요 (World).");
  EXPECT_EQ(fileContent(saves / "World" / "level.dat"), "already here");
  EXPECT_TRUE(copyFoldersIn(saves).empty());

  // A world that cannot be read leaves nothing behind either.
  auto missing = copyWorld(folder.path() / "no such world", saves / "Other", saves);
  ASSERT_FALSE(missing);
  EXPECT_FALSE(fs::exists(saves / "Other"));
  EXPECT_TRUE(copyFoldersIn(saves).empty());
}

TEST(SamePath, ComparesByWindowsRules) {
  struct comparison {
    const char* first;
    const char* second;
    bool same;
  };
  // Letter case, the kind of slash, and doubled or trailing separators make no difference, and "."
  // and ".." are resolved in the text. A ".." above a drive's root is dropped, so "C:\..\Games"
  // equals "C:\Games". At the start of a relative path it has nothing to cancel and stays, so
  // "../x" differs from "x" while "instances/../x" equals it. A shared beginning is not enough, as
  // "fabric" and "fabric2" show.
  const comparison cases[] = {
      {"C:\\Games\\X", "c:/games/x/", true},
      {"C:\\Games\\X", "C:\\Games\\Y", false},
      {"C:\\Games\\.\\old\\..\\X", "C:\\Games\\X", true},
      {"C:\\Games\\\\X\\\\", "C:\\Games\\X", true},
      {"C:\\..\\Games", "C:\\Games", true},
      {"D:\\Games\\X", "C:\\Games\\X", false},
      {"\\\\server\\share\\X", "//SERVER/share/x/", true},
      {"/home/player/data/instances/fabric", "/home/player/data/instances/fabric/", true},
      {"/home/player/data/instances/fabric", "/home/player/data/instances/fabric2", false},
      {"instances/../x", "x", true},
      {"../x", "x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(samePath(c.first, c.second), c.same) << c.first << " | " << c.second;
}

}  // namespace
}  // namespace kestro
