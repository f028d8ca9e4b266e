/*
 * Checks where a profile without an options.txt gets its first one. inheritGameOptions looks at
 * the built-in Fabric profile, then the built-in vanilla one, then the official game folder, and
 * copies the first usable file. Folders, links and files above gameOptionsLimit are passed over,
 * while a source that cannot be examined is an error. Whatever already stands at the target is
 * kept. The fixture supplies the paths and reads the outcome back through inherited().
 */
#include "content/game_options.h"

#include <gtest/gtest.h>

#include <optional>

#include "base/files.h"
#include "base/symbolic_links.h"
#include "base/utf8_path.h"
#include "test_folder.h"
#include "test_platform.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

// Holds a temporary data folder, the paths into it and one custom profile. The path helpers
// compute their result on each call because the table test assigns new paths for each case.
class InheritGameOptions : public ::testing::Test {
 protected:
  fs::path fabricOptions() const { return paths.gameDir("fabric") / "options.txt"; }
  fs::path vanillaOptions() const { return paths.gameDir("vanilla") / "options.txt"; }
  fs::path officialOptions() const { return paths.minecraft / "options.txt"; }
  fs::path target() const { return paths.gameDir(custom.ID) / "options.txt"; }

  std::optional<std::string> inherited() const {
    // symlink_status looks at the link itself, so a link to nowhere counts as present instead of
    // being reported as nothing inherited.
    if (!fs::exists(fs::symlink_status(target()))) return std::nullopt;
    return *readFile(target());
  }

  testFolder data;
  // Built from data.path(), so data has to be declared first: members are initialised in the order
  // of their declaration.
  dataPaths paths{data.path(), data.path() / "공식 게임" / ".minecraft"};
  profile custom{"custom-1", "새 프로필", "1.21.11", "vanilla", 4};
};

TEST_F(InheritGameOptions, TakesTheFirstUsableSourceInOrder) {
  enum class kind { none, small, exactLimit, overLimit, folder, link };
  struct sourceCase {
    std::string name;
    kind fabric, vanilla, official;
    std::optional<std::string> from;  // which source's content ends up in the profile
  };
  // The three kinds stand in the order of the search: fabric, vanilla, official. An unusable
  // source hands over to the next one and is no error, even when none is left.
  const std::vector<sourceCase> cases{
      {"all three", kind::small, kind::small, kind::small, "fabric"},
      {"no fabric", kind::none, kind::small, kind::small, "vanilla"},
      {"official only", kind::none, kind::none, kind::small, "official"},
      {"none", kind::none, kind::none, kind::none, std::nullopt},
      {"fabric over the limit", kind::overLimit, kind::small, kind::small, "vanilla"},
      {"both built-ins over the limit", kind::overLimit, kind::overLimit, kind::small, "official"},
      {"fabric exactly at the limit", kind::exactLimit, kind::small, kind::small, "fabric"},
      {"fabric is a folder", kind::folder, kind::none, kind::small, "official"},
      {"fabric is a link", kind::link, kind::none, kind::small, "official"},
      {"only unusable sources", kind::folder, kind::overLimit, kind::link, std::nullopt},
  };
  // The text before the colon names the source, so a result shows where it came from. Padding with
  // "#" brings the file to exactly the limit or one byte above it.
  auto content = [](const std::string& source, kind k) {
    std::string text = source + ":options\n";
    if (k == kind::exactLimit || k == kind::overLimit) {
      std::size_t size = k == kind::exactLimit ? gameOptionsLimit : gameOptionsLimit + 1;
      text.resize(size, '#');
    }
    return text;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool needsLink = c.fabric == kind::link || c.vanilla == kind::link || c.official == kind::link;
    if (needsLink && !symbolicLinksWork()) continue;  // no links on this system; the other cases run
    // A fresh folder for each case, since a target left by the case before would be kept and hide
    // the result.
    testFolder caseData;
    paths = dataPaths{caseData.path(), caseData.path() / ".minecraft"};
    // An ASSERT in here leaves only the lambda, not the test.
    auto make = [&](const fs::path& file, const std::string& source, kind k) {
      switch (k) {
        case kind::none: return;
        case kind::folder: ASSERT_TRUE(createPrivateDirectories(file)); return;
        case kind::link:
          // The link leads to a small regular file that would be usable by itself, so passing it
          // over shows that the link is what disqualifies it.
          ASSERT_TRUE(atomicWrite(caseData.path() / (source + "-elsewhere.txt"), content(source, k)));
          ASSERT_TRUE(createPrivateDirectories(file.parent_path()));
          makeTestLink(caseData.path() / (source + "-elsewhere.txt"), file);
          return;
        default: ASSERT_TRUE(atomicWrite(file, content(source, k)));
      }
    };
    make(fabricOptions(), "fabric", c.fabric);
    make(vanillaOptions(), "vanilla", c.vanilla);
    make(officialOptions(), "official", c.official);

    auto result = inheritGameOptions(paths, custom);
    ASSERT_TRUE(result) << result.error().text;
    // With nothing to inherit the call still succeeds, and it does not even create the profile's
    // folder.
    if (!c.from) {
      EXPECT_FALSE(inherited());
      EXPECT_FALSE(fs::exists(paths.gameDir(custom.ID)));
      continue;
    }
    // The kind is needed to rebuild the expected bytes, padding included.
    kind used = *c.from == "fabric" ? c.fabric : *c.from == "vanilla" ? c.vanilla : c.official;
    auto got = inherited();
    ASSERT_TRUE(got);
    // Compared without printing: the cases at the limit hold two megabytes.
    EXPECT_TRUE(*got == content(*c.from, used))
        << "took " << got->substr(0, got->find(':')) << ", " << got->size() << " bytes";
    KESTRO_EXPECT_MODE(target(), fs::perms::owner_read | fs::perms::owner_write);
  }
}

TEST_F(InheritGameOptions, NeverReplacesWhatTheProfileHas) {
  ASSERT_TRUE(atomicWrite(officialOptions(), "official\n"));
  ASSERT_TRUE(atomicWrite(target(), "the profile's own\n"));
  ASSERT_TRUE(inheritGameOptions(paths, custom));
  EXPECT_EQ(inherited(), "the profile's own\n");

  // A link, even one to nowhere, is something the player put there.
  if (!symbolicLinksWork()) return;
  fs::remove(target());
  // A plain exists() follows the link and reports false here, so the code has to look at the link
  // itself to know the name is taken.
  makeTestLink(data.path() / "nowhere.txt", target());
  ASSERT_TRUE(inheritGameOptions(paths, custom));
  EXPECT_EQ(*readSymbolicLink(target()), data.path() / "nowhere.txt");
  // Writing through the link would have created this file.
  EXPECT_FALSE(fs::exists(data.path() / "nowhere.txt"));
}

TEST_F(InheritGameOptions, ABuiltInProfileTakesTheOtherBuiltInsSettings) {
  const profile fabric{"fabric", "Fabric", "1.21.11", "fabric", 4};
  ASSERT_TRUE(atomicWrite(vanillaOptions(), "vanilla\n"));
  ASSERT_TRUE(atomicWrite(officialOptions(), "official\n"));
  // The first source in the order is this profile's own missing file, so the search moves on to
  // vanilla, ahead of the official folder.
  ASSERT_TRUE(inheritGameOptions(paths, fabric));
  EXPECT_EQ(*readFile(fabricOptions()), "vanilla\n");
}

TEST_F(InheritGameOptions, AFailureToLookAtASourceIsAnError) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows reports a name under a file as not found, the same as a missing folder";
#endif
  // The built-in Fabric folder is a file, so its options.txt can be neither there nor missing.
  ASSERT_TRUE(atomicWrite(paths.gameDir("fabric"), "not a folder"));
  // A usable source further down must not cover up the failure: the call stops with an error that
  // names the path and writes nothing.
  ASSERT_TRUE(atomicWrite(officialOptions(), "official\n"));
  auto result = inheritGameOptions(paths, custom);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().text.find(utf8Path(fabricOptions())), std::string::npos) << result.error().text;
  EXPECT_FALSE(inherited());
}

}  // namespace
}  // namespace kestro
