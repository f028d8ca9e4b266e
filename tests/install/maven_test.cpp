/*
 * Checks three steps in handling Maven names: turning a coordinate into a repository path,
 * reducing it to a key that ignores the version, and finding a published SHA-1 by asking
 * repositories in turn. The first two are plain text functions; the third runs against a fake
 * server whose answers are replaced between calls.
 */
#include "install/maven.h"

#include <gtest/gtest.h>

#include "https_fake.h"

namespace kestro {
namespace {

TEST(MavenArtifact, CoordinatesBecomeRepositoryPaths) {
  struct pathCase {
    std::string name;
    std::string expected;  // path, or the refusal text
    bool accepted;
  };
  // Dots in the group become folders, and the file is named artifact-version, then the classifier,
  // then the extension given after @. A wrong number of parts or an unusable extension is refused
  // with the name quoted, while a bad part inside a well-shaped name gets a fixed text.
  const std::vector<pathCase> cases{
      {"a:b:c", "a/b/c/b-c.jar", true},
      {"a.b:c:1.0", "a/b/c/1.0/c-1.0.jar", true},
      {"a.b:c:1.0:natives-windows", "a/b/c/1.0/c-1.0-natives-windows.jar", true},
      {"a.b:c:1.0@zip", "a/b/c/1.0/c-1.0.zip", true},
      {"a.b:c:1.0@", "a/b/c/1.0/c-1.0.jar", true},
      {"x.y:lib:2.0:natives-windows@zip", "x/y/lib/2.0/lib-2.0-natives-windows.zip", true},
      {"a:b", "라이브러리 이름을 읽을 수 없어요 (a:b).", false},
      {"a:b:c:d:e", "라이브러리 이름을 읽을 수 없어요 (a:b:c:d:e).", false},
      {"a:b:c@../x", "라이브러리 이름을 읽을 수 없어요 (a:b:c@../x).", false},
      {"a/b:c:1", "라이브러리 이름이 올바르지 않아요.", false},
      {"a:..:1", "라이브러리 이름이 올바르지 않아요.", false},
      {"a::1", "라이브러리 이름이 올바르지 않아요.", false},
  };
  for (const auto& testCase : cases) {
    auto path = mavenArtifact(testCase.name);
    if (testCase.accepted) {
      ASSERT_TRUE(path) << testCase.name;
      EXPECT_EQ(*path, testCase.expected);
    } else {
      ASSERT_FALSE(path) << testCase.name;
      EXPECT_EQ(path.error().text, testCase.expected);
    }
  }
}

TEST(LibraryKey, IgnoresTheVersionButKeepsTheClassifier) {
  // The second colon stays even without a classifier, so both versions give exactly a:b: and
  // compare equal.
  EXPECT_EQ(libraryKey("a:b:1"), "a:b:");
  EXPECT_EQ(libraryKey("a:b:2"), "a:b:");
  EXPECT_EQ(libraryKey("a:b:1:x"), "a:b:x");
  // The last part counts as a classifier only in a name of four parts; with five, both extra parts
  // are dropped.
  EXPECT_EQ(libraryKey("a:b:1:x:y"), "a:b:");
  EXPECT_EQ(libraryKey("a:b"), "a:b");
}

TEST(MavenChecksum, TriesTheMirrorsInOrderAndDownloadsFromTheFirstThatPublishes) {
  const std::string digest = "0123456789abcdef0123456789abcdef01234567";
  const std::string path = "org/x/lib/1.0/lib-1.0.jar";
  httpsFake fake;
  // Two different failures come first, a 404 and an answer that is not a digest. Either one has to
  // move the search on.
  fake.serve("libraries.minecraft.net", "/" + path + ".sha1", fakeResponse{404, "missing", {}});
  fake.serve("maven.minecraftforge.net", "/" + path + ".sha1", "not a digest\n");
  fake.serve("repo1.maven.org", "/maven2/" + path + ".sha1", digest + "  lib-1.0.jar\n");
  httpClient client(fake.settings());
  auto found = mavenChecksum(client, {}, "https://libraries.minecraft.net/" + path, path);
  ASSERT_TRUE(found) << found.error().text;
  // The address is built for the mirror that published the digest, with Central's /maven2 prefix,
  // so file and digest come from the same place.
  EXPECT_EQ(found->url, "https://repo1.maven.org/maven2/" + path);
  EXPECT_EQ(found->sha1, digest);

  // From the Forge Maven the game libraries host is never asked; a bad answer everywhere fails.
  auto forge = mavenChecksum(client, {}, "https://maven.minecraftforge.net/" + path, path);
  ASSERT_TRUE(forge);
  // The count covers both searches: the single request belongs to the first one.
  EXPECT_EQ(fake.calls("libraries.minecraft.net", "/" + path + ".sha1"), 1);
  // Replaces the earlier answer, so now neither the Forge Maven nor Central gives a readable
  // digest.
  fake.serve("repo1.maven.org", "/maven2/" + path + ".sha1", "zzz");
  auto none = mavenChecksum(client, {}, "https://maven.minecraftforge.net/" + path, path);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text, "라이브러리의 공식 SHA-1 체크섬을 읽을 수 없어요.");
  // Another host has no mirrors.
  auto other = mavenChecksum(client, {}, "https://maven.fabricmc.net/" + path, path);
  ASSERT_FALSE(other);
  // Nothing is served for this host, and the status of the failed request shows through in the
  // error.
  EXPECT_NE(other.error().text.find("HTTP 404"), std::string::npos);
}

}  // namespace
}  // namespace kestro
