/*
 * Checks how a Java runtime is planned from two linked documents: a catalog that names a manifest
 * by URL, digest and size, and the manifest that lists the runtime's files. The PlanJava fixture
 * puts both on a fake HTTPS server, runs planJava against a temporary folder and keeps the outcome
 * in its plan member, where the tests read downloads, links and the Java path. A plan can succeed
 * only if serve ran before planFor. A separate table covers the rule that a link target must
 * resolve inside the runtime.
 */
#include "install/java_runtime.h"

#include <gtest/gtest.h>

#include "fakes/fake_game.h"
#include "test_folder.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

// A target resolves against the folder that holds the link. One ".." is fine for bin/java, since
// bin/../lib/x is lib/x, but not for top, which already sits at the root.
TEST(RuntimeLink, MustStayInsideTheRuntime) {
  struct link {
    std::string path, target;
    bool valid;
  };
  // Targets with a backslash, a colon, a drive letter or a device name such as CON are refused on
  // every platform. The NUL case passes its length because a string built from the bare literal
  // would end before the NUL.
  const std::vector<link> cases = {
      {"bin/java", "../lib/x", true},
      {"bin/libjli.so", "../lib/libjli.so", true},
      {"legal/java.base/LICENSE", "../java.desktop/LICENSE", true},
      {"top", "lib/x", true},
      {"legal/x", "../../x", false},
      {"top", "../x", false},
      {"bin/java", "/usr/bin/java", false},
      {"bin/java", "C:/java.exe", false},
      {"bin/java", "..\\lib\\x", false},
      {"bin/java", "lib:x", false},
      {"bin/java", std::string("x\0y", 3), false},
      {"bin/java", "", false},
      {"bin/java", "../lib/CON", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(validRuntimeLink(c.path, c.target), c.valid) << c.path << " -> " << c.target;
}

class PlanJava : public ::testing::Test {
 protected:
  // A catalog listing the given entries under windows-x64/component, and a manifest of files.
  void serve(const jsonValue& files, const std::string& firstVersion = "17.0.8",
             const std::string& platform = "windows-x64") {
    // Served first because the catalog entry has to quote the digest and size of the manifest's
    // exact bytes.
    auto manifest = game.serve("https://piston-meta.mojang.com/v1/packages/m/manifest.json",
                               jsonValue{{"files", files}}.dump());
    jsonValue entry{{"manifest", {{"url", manifest.url}, {"sha1", manifest.sha1}, {"size", manifest.size}}},
                    {"version", {{"name", firstVersion}}}};
    // Shares the manifest and differs only in its version, so a plan under 17.0.9 would show that
    // the wrong entry was taken.
    jsonValue later{{"manifest", entry["manifest"]}, {"version", {{"name", "17.0.9"}}}};
    jsonValue catalog{{platform, {{"java-runtime-gamma", {entry, later}}}},
                      {"gamecore", jsonValue::object()}};
    game.serve("https://launchermeta.mojang.com/" + std::string(javaCatalogPath), catalog.dump());
  }

  // Sets only the component; whatever planJava adds stays in plan, so a second call needs a fresh
  // gamePlan.
  status planFor(hostPlatform platform = windowsPlatform()) {
    plan.meta.JavaVersion.Component = "java-runtime-gamma";
    planningHost host{client, dataPaths{folder.path(), folder.path()}, std::move(platform), ""};
    return planJava(host, jobContext{}, plan, folder.path() / "game-cache");
  }

  // The version name becomes a folder of its own, so a name with a slash would add a level.
  fs::path runtime() const {
    return folder.path() / "game-cache" / "java" / "windows-x64" / "java-runtime-gamma" / "17.0.8";
  }

  // game and client are initialised from fake, and members are constructed in declaration order,
  // so fake has to stay above them.
  testFolder folder;
  httpsFake fake;
  fakeGame game{fake};
  httpClient client{fake.settings()};
  gamePlan plan;
};

TEST_F(PlanJava, PlansFilesAndLinksOfTheFirstRuntime) {
  auto file = game.serveMadeUp("https://piston-data.mojang.com/v1/objects/x/javaw.exe");
  serve({{"bin", {{"type", "directory"}}},
         {"bin/javaw.exe",
          {{"type", "file"},
           {"executable", true},
           {"downloads", {{"raw", {{"url", file.url}, {"sha1", file.sha1}, {"size", file.size}}}}}}},
         {"bin/java.dll", {{"type", "link"}, {"target", "../lib/java.dll"}}}});
  ASSERT_TRUE(planFor());
  EXPECT_EQ(plan.java, runtime() / "bin" / "javaw.exe");
  // The directory and the link add no download. The link is kept with its target text as written,
  // not resolved.
  ASSERT_EQ(plan.downloads.size(), 1u);
  EXPECT_EQ(plan.downloads[0].destination, runtime() / "bin" / "javaw.exe");
  EXPECT_TRUE(plan.downloads[0].executable);
  EXPECT_EQ(plan.runtimeLinks,
            (std::vector<runtimeLink>{{runtime() / "bin" / "java.dll", "../lib/java.dll"}}));
  // This file is written during planning, while javaw.exe is still only an entry in the download
  // list.
  EXPECT_TRUE(fs::exists(runtime() / ".kestro-runtime.json"));
}

TEST_F(PlanJava, Refusals) {
  struct refusal {
    std::string what;
    jsonValue files;
    std::string firstVersion, platform;
    std::string message;
  };
  const std::string notFound = "Minecraft에 필요한 공식 Java 런타임을 찾지 못했어요.";
  // The slash case fails although the second entry, 17.0.9, is well formed: only the first entry
  // is considered.
  const std::vector<refusal> cases = {
      {"listed for another platform only", jsonValue::object(), "17.0.8", "linux", notFound},
      {"first version name with a slash", jsonValue::object(), "17/0", "windows-x64", notFound},
      {"capitalised type",
       {{"bin/x", {{"type", "File"}}}},
       "17.0.8",
       "windows-x64",
       "알 수 없는 Java 런타임 파일 형식입니다."},
      {"link that climbs out",
       {{"legal/x", {{"type", "link"}, {"target", "../../x"}}}},
       "17.0.8",
       "windows-x64",
       "Java 런타임의 파일 링크가 올바르지 않습니다."},
      {"path that climbs out",
       {{"../x", {{"type", "directory"}}}},
       "17.0.8",
       "windows-x64",
       "공식 파일 목록에 지원하지 않는 경로가 있습니다."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    serve(c.files, c.firstVersion, c.platform);
    // Each case serves a different catalog at the same address, so a copy cached by the case
    // before could be read instead of it.
    fs::remove_all(folder.path() / "game-cache");
    plan = gamePlan{};
    auto refused = planFor();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, c.message);
  }
  hostPlatform unknown = windowsPlatform();
  unknown.javaRuntimeKey = "";
  auto refused = planFor(unknown);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "이 환경에 맞는 Java 런타임이 없습니다.");
}

}  // namespace
}  // namespace kestro
