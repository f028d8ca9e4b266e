#include "play/host_paths.h"

#include <gtest/gtest.h>

#include "base/utf8_path.h"

namespace kestro {
namespace {

struct relativeCase {
  std::string base;
  std::string target;
  std::string expected;
};

void expectRelative(const std::vector<relativeCase>& cases, const hostPlatform& platform) {
  for (const auto& testCase : cases)
    EXPECT_EQ(relativePathText(pathFromUTF8(testCase.base), pathFromUTF8(testCase.target), platform),
              testCase.expected)
        << testCase.base << " → " << testCase.target;
}

TEST(RelativePathText, WindowsRulesRelateOnlyPathsOnOneVolume) {
  const std::string game = "C:\\Users\\김 민수\\AppData\\Roaming\\KestroLauncher\\instances\\p1";
  expectRelative(
      {
          {"C:\\data\\instances\\p1", "C:\\data\\game-cache\\libraries\\a.jar",
           "..\\..\\game-cache\\libraries\\a.jar"},
          {game, "C:\\Users\\김 민수\\AppData\\Roaming\\KestroLauncher\\game-cache\\libraries\\a.jar",
           "..\\..\\game-cache\\libraries\\a.jar"},
          // Drive letters are one volume in either case; "/" separates as "\" does.
          {"c:\\data\\instances\\p1", "C:\\data\\game-cache\\a.jar", "..\\..\\game-cache\\a.jar"},
          {"C:/data/instances/p1", "C:\\data/game-cache/a.jar", "..\\..\\game-cache\\a.jar"},
          {"C:\\data\\instances\\p1", "C:\\data\\instances\\p1\\mods\\x.jar", "mods\\x.jar"},
          {"C:\\data\\instances\\p1\\", "C:\\data\\instances\\p1", "."},
          {"C:\\data\\instances\\p1", "C:\\data\\instances\\p1\\..\\..\\.\\lib\\a.jar", "..\\..\\lib\\a.jar"},
          {"C:\\data\\instances\\p1", "C:\\..\\a.jar", "..\\..\\..\\a.jar"},
          // Folder names are not matched across letter case, so the way out still finds the file
          // on a case-sensitive folder.
          {"C:\\Data\\instances\\p1", "C:\\data\\lib\\a.jar", "..\\..\\..\\data\\lib\\a.jar"},
          // Another drive, or anything not absolute, stays as it is, written with "\".
          {"C:\\data\\instances\\p1", "D:\\libs\\a.jar", "D:\\libs\\a.jar"},
          {"C:\\data\\instances\\p1", "D:/libs/a.jar", "D:\\libs\\a.jar"},
          {"C:\\data\\instances\\p1", "C:libs\\a.jar", "C:libs\\a.jar"},
          {"C:\\data\\instances\\p1", "\\libs\\a.jar", "\\libs\\a.jar"},
          {"C:\\data\\instances\\p1", "libs\\a.jar", "libs\\a.jar"},
          {"data\\instances\\p1", "C:\\data\\a.jar", "C:\\data\\a.jar"},
          // A UNC share is a volume of its own; server and share names ignore case.
          {"\\\\server\\share\\data\\instances\\p1", "\\\\SERVER\\Share\\data\\lib\\a.jar",
           "..\\..\\lib\\a.jar"},
          {"\\\\server\\share\\data\\instances\\p1", "\\\\server\\other\\data\\lib\\a.jar",
           "\\\\server\\other\\data\\lib\\a.jar"},
          {"C:\\data\\instances\\p1", "\\\\server\\share\\a.jar", "\\\\server\\share\\a.jar"},
          {"\\\\server\\share\\p1", "C:\\data\\a.jar", "C:\\data\\a.jar"},
          {"\\\\server\\share\\p1", "\\\\server\\a.jar", "\\\\server\\a.jar"},
          {"\\\\?\\C:\\data\\instances\\p1", "\\\\?\\c:\\data\\lib\\a.jar", "..\\..\\lib\\a.jar"},
          {"\\\\?\\UNC\\server\\share\\p1", "\\\\?\\unc\\SERVER\\share\\a.jar", "..\\a.jar"},
          {"\\\\?\\UNC\\server\\share\\p1", "\\\\?\\UNC\\server\\other\\a.jar",
           "\\\\?\\UNC\\server\\other\\a.jar"},
          // The long form names the same disk, but we do not equate the two spellings; the
          // absolute path is always right.
          {"C:\\data\\instances\\p1", "\\\\?\\C:\\data\\a.jar", "\\\\?\\C:\\data\\a.jar"},
      },
      windowsPlatform());
}

TEST(RelativePathText, POSIXRulesPutEveryAbsolutePathOnOneVolume) {
  expectRelative(
      {
          {"/data/instances/p1", "/data/game-cache/libraries/a.jar", "../../game-cache/libraries/a.jar"},
          {"/home/김 민수/.local/share/KestroLauncher/instances/p1",
           "/home/김 민수/.local/share/KestroLauncher/game-cache/a.jar", "../../game-cache/a.jar"},
          {"/data/instances/p1", "/mnt/other/a.jar", "../../../mnt/other/a.jar"},
          {"/data/instances/p1/", "/data/instances/p1/mods/./x.jar", "mods/x.jar"},
          {"/data/instances/p1", "/data/instances/p1", "."},
          {"/Data/instances/p1", "/data/a.jar", "../../../data/a.jar"},
          // A backslash is part of a name here, not a separator.
          {"/data/instances/p1", "/data/a\\b/c.jar", "../../a\\b/c.jar"},
          {"/data/instances/p1", "C:\\data\\a.jar", "C:\\data\\a.jar"},
          {"/data/instances/p1", "lib/a.jar", "lib/a.jar"},
          {"data/instances/p1", "/data/a.jar", "/data/a.jar"},
      },
      linuxPlatform());
}

TEST(HostPathText, OnlyWindowsRewritesSlashes) {
  EXPECT_EQ(hostPathText(pathFromUTF8("C:/Users/김 민수/a"), windowsPlatform()), "C:\\Users\\김 민수\\a");
  EXPECT_EQ(hostPathText(pathFromUTF8("/home/a\\b/c"), linuxPlatform()), "/home/a\\b/c");
}

}  // namespace
}  // namespace kestro
