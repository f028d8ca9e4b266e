/*
 * Checks what planLibrary adds to a plan for one library entry: class path, native jars and
 * downloads with their digests. Each test writes the entry as JSON, puts any checksum files it
 * needs on the fake server and reads the result from the fixture's plan. A digest comes from the
 * entry itself or from a .sha1 file in a repository, and the requests counted by the fake tell
 * which way was taken. The plan starts with librariesDir set, because destinations are built under
 * it.
 */
#include "install/libraries.h"

#include <gtest/gtest.h>

#include "base/digest.h"
#include "base/utf8_path.h"
#include "fakes/fake_game.h"
#include "test_folder.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

// Goes through JSON text so that the real field decoding takes part. A failed decode is recorded
// without stopping, and the caller goes on with whatever was filled in.
gameLibrary libraryFrom(const jsonValue& document) {
  gameLibrary library;
  EXPECT_TRUE(decodeJSON(document.dump(), library));
  return library;
}

class PlanLibrary : public ::testing::Test {
 protected:
  // Adds to the fixture's plan without clearing it, so a test that plans twice has to assign a new
  // gamePlan in between.
  status planOne(const jsonValue& document, hostPlatform platform = windowsPlatform()) {
    planningHost host{client, dataPaths{folder.path(), folder.path()}, std::move(platform), ""};
    return planLibrary(host, jobContext{}, plan, libraryFrom(document));
  }

  // Entries relative to the libraries folder with forward slashes, so that one expectation holds
  // on Windows and Linux.
  std::vector<std::string> classpath() const {
    std::vector<std::string> out;
    for (const auto& entry : plan.classpath) {
      // generic_u8string returns char8_t text in C++20, which does not convert to std::string, so
      // the bytes are copied over.
      auto relative = entry.lexically_relative(plan.librariesDir).generic_u8string();
      out.emplace_back(relative.begin(), relative.end());
    }
    return out;
  }

  testFolder folder;
  httpsFake fake;
  fakeGame game{fake};
  httpClient client{fake.settings()};
  // Uses folder in its initialiser, so folder has to be declared above it.
  gamePlan plan{.librariesDir = folder.path() / "libraries"};
};

TEST_F(PlanLibrary, OldForgeChecksumsGiveTheDigestAndTheWellFormedAlternates) {
  auto third = game.serveMadeUp("https://libraries.minecraft.net/a/b/c/1.0/c-1.0.jar");
  // Of the three checksums the first becomes SHA1, the malformed one is dropped and the last is
  // the only alternate left.
  ASSERT_TRUE(planOne({{"name", "a.b:c:1.0"},
                       {"url", "https://libraries.minecraft.net/"},
                       {"checksums", {std::string(40, 'a'), "not-a-digest", third.sha1}}}));
  ASSERT_EQ(plan.downloads.size(), 1u);
  const auto& file = plan.downloads[0].file;
  EXPECT_EQ(file.SHA1, std::string(40, 'a'));
  EXPECT_EQ(file.AlternateSHA1, std::vector<std::string>{third.sha1});
  EXPECT_EQ(file.URL, "https://libraries.minecraft.net/a/b/c/1.0/c-1.0.jar");
  // No checksum lookup was needed, and the file that matches the third checksum is accepted.
  EXPECT_EQ(fake.received().size(), 0u);
  EXPECT_TRUE(completeDownloads(client, jobContext{}, plan.downloads));
  EXPECT_EQ(classpath(), std::vector<std::string>{"a/b/c/1.0/c-1.0.jar"});
}

TEST_F(PlanLibrary, WithoutADigestTheArtifactComesFromTheFirstMirrorThatPublishesOne) {
  auto central = game.serveMadeUp("https://repo1.maven.org/maven2/a/b/c/1.0/c-1.0.jar");
  // The digest is followed by the file name, as sha1sum prints it; only the digest may reach the
  // plan.
  game.serve(central.url + ".sha1", central.sha1 + "  c-1.0.jar\n");
  // The doubled slash at the end of the address must not reach the request: the paths counted
  // below start with a single one.
  ASSERT_TRUE(planOne({{"name", "a.b:c:1.0"}, {"url", "https://libraries.minecraft.net//"}}));
  ASSERT_EQ(plan.downloads.size(), 1u);
  EXPECT_EQ(plan.downloads[0].file.URL, central.url);
  EXPECT_EQ(plan.downloads[0].file.SHA1, central.sha1);
  // Nothing is served on these two hosts, so each is asked once and the search goes on to Maven
  // Central.
  EXPECT_EQ(fake.calls("libraries.minecraft.net", "/a/b/c/1.0/c-1.0.jar.sha1"), 1);
  EXPECT_EQ(fake.calls("maven.minecraftforge.net", "/a/b/c/1.0/c-1.0.jar.sha1"), 1);
}

TEST_F(PlanLibrary, RepositoryNativesAreDerivedFromTheArtifactWithTheArchitecture) {
  auto native = game.serveMadeUp("https://maven.fabricmc.net/x/y/z/2/z-2-natives-windows-64.jar");
  game.serve(native.url + ".sha1", native.sha1);
  // The digest and size here describe z-2.jar alone. The native is another file, so its digest
  // comes from its own .sha1 file and its size stays 0, which means not declared. On the Windows
  // test platform ${arch} turns into 64.
  ASSERT_TRUE(planOne({{"name", "x.y:z:2"},
                       {"url", "https://maven.fabricmc.net"},
                       {"sha1", std::string(40, 'b')},
                       {"size", 10},
                       {"natives", {{"windows", "natives-windows-${arch}"}, {"linux", "natives-linux"}}}}));
  ASSERT_EQ(plan.natives.size(), 1u);
  EXPECT_EQ(plan.natives[0], plan.librariesDir / "x/y/z/2/z-2-natives-windows-64.jar");
  ASSERT_EQ(plan.downloads.size(), 2u);
  // The artifact is planned first and the native second, hence index 1.
  EXPECT_EQ(plan.downloads[1].file.URL, native.url);
  EXPECT_EQ(plan.downloads[1].file.SHA1, native.sha1);
  EXPECT_EQ(plan.downloads[1].file.Size, 0);
  // Native jars never join the class path.
  EXPECT_EQ(classpath(), std::vector<std::string>{"x/y/z/2/z-2.jar"});
}

TEST_F(PlanLibrary, OfficialNativesOnlyLibraryAddsNothingToTheClassPath) {
  jsonValue file{{"path", "n/n/1/n-1-natives-windows.jar"},
                 {"url", "https://libraries.minecraft.net/n/n/1/n-1-natives-windows.jar"},
                 {"sha1", std::string(40, 'c')},
                 {"size", 5}};
  // The downloads block has classifiers but no artifact, so there is no main jar for the class
  // path. Unlike a native found in a repository, this one brings its own size.
  ASSERT_TRUE(planOne({{"name", "n:n:1"},
                       {"natives", {{"windows", "natives-windows"}}},
                       {"downloads", {{"classifiers", {{"natives-windows", file}}}}}}));
  EXPECT_TRUE(plan.classpath.empty());
  ASSERT_EQ(plan.natives.size(), 1u);
  EXPECT_EQ(plan.downloads.size(), 1u);
  EXPECT_EQ(plan.downloads[0].file.Size, 5);
  // The same library on a platform it has no native for plans nothing at all.
  plan = gamePlan{.librariesDir = plan.librariesDir};
  ASSERT_TRUE(planOne({{"name", "n:n:1"},
                       {"natives", {{"windows", "natives-windows"}}},
                       {"downloads", {{"classifiers", {{"natives-windows", file}}}}}},
                      linuxPlatform()));
  EXPECT_TRUE(plan.downloads.empty());
}

TEST_F(PlanLibrary, ANativeWithNoFileAnywhereIsAnError) {
  // The entry has neither a downloads block nor a repository address, so the native it names for
  // Windows has no source. The error quotes the library's name to identify it.
  auto refused = planOne({{"name", "n:n:1"}, {"natives", {{"windows", "natives-windows"}}}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "네이티브 라이브러리 파일이 없어요 (n:n:1).");
}

TEST_F(PlanLibrary, PathsThatClimbOutAreRefused) {
  // Two levels above the libraries folder is outside the test folder altogether. The refusal has
  // to come before anything is appended, so both lists are still empty afterwards.
  auto refused = planOne({{"name", "a:b:1"},
                          {"downloads",
                           {{"artifact",
                             {{"path", "../../escape.jar"},
                              {"url", "https://libraries.minecraft.net/x.jar"},
                              {"sha1", std::string(40, 'd')}}}}}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "공식 파일 목록에 지원하지 않는 경로가 있습니다.");
  EXPECT_TRUE(plan.downloads.empty());
  EXPECT_TRUE(plan.classpath.empty());
}

TEST_F(PlanLibrary, ModernForgeLibrariesWithoutAnAddressAreLeftToTheInstaller) {
  // With forge set, a library that has a path and a digest but no address is recorded in
  // forge->generated instead of being downloaded. It still joins the class path, so the class path
  // can name a file that does not exist yet.
  plan.forge = std::make_shared<forgeSetup>();
  jsonValue produced{
      {"path", "net/minecraftforge/forge/1/forge-1-client.jar"}, {"url", ""}, {"sha1", std::string(40, 'e')}};
  ASSERT_TRUE(
      planOne({{"name", "net.minecraftforge:forge:1:client"}, {"downloads", {{"artifact", produced}}}}));
  EXPECT_TRUE(plan.downloads.empty());
  ASSERT_EQ(plan.forge->generated.size(), 1u);
  EXPECT_EQ(classpath(), std::vector<std::string>{"net/minecraftforge/forge/1/forge-1-client.jar"});
}

}  // namespace
}  // namespace kestro
