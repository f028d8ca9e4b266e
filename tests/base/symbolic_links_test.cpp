/*
 * Creates symbolic links in a temporary folder and reads them back. The tests cover the stored
 * target, the kind of error given for a path that holds no link, and the refusal to replace
 * something already there. Tests that create links are skipped where the platform does not allow
 * it.
 */
#include "base/symbolic_links.h"

#include <gtest/gtest.h>

#include "base/files.h"
#include "base/utf8_path.h"
#include "test_folder.h"
#include "test_platform.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

struct linkCase {
  std::string name;
  std::string link;    // under the test folder
  std::string target;  // as a runtime manifest writes it
  bool directory;
};

TEST(SymbolicLinks, ARelativeTargetReadsBackAsItWasWritten) {
  KESTRO_SKIP_WITHOUT_SYMBOLIC_LINKS();
  testFolder folder;
  const fs::path root = folder.path();
  ASSERT_TRUE(atomicWrite(root / "lib" / "libjli.so", "jli"));
  // Targets are relative to the folder of the link, not to the test folder: from bin,
  // ../lib/libjli.so leads to lib/libjli.so. The last target does not exist, and making the link
  // must succeed all the same.
  const std::vector<linkCase> cases{
      {"a file one folder up", "bin/jli.so", "../lib/libjli.so", false},
      {"a folder beside it", "jre", "lib", true},
      {"a target not there yet", "bin/later", "../later/file", false},
  };
  for (const auto& c : cases) {
    const fs::path link = root / pathFromUTF8(c.link);
    // The folder must exist before a link can be put in it. For jre that is the test folder
    // itself, so an existing folder has to count as success.
    ASSERT_TRUE(createPrivateDirectories(link.parent_path())) << c.name;
    auto made = createSymbolicLink(pathFromUTF8(c.target), link, c.directory);
    ASSERT_TRUE(made) << c.name << ": " << made.error().text;
    auto read = readSymbolicLink(link);
    ASSERT_TRUE(read) << c.name << ": " << read.error().text;
    EXPECT_FALSE(read->is_absolute()) << c.name;
    // The generic form uses forward slashes on every platform, so one expected text serves them
    // all.
    auto stored = read->generic_u8string();
    EXPECT_EQ(std::string(stored.begin(), stored.end()), c.target) << c.name;
  }
  // The links resolve: the separators the system stored are ones it follows.
  auto throughLink = readFile(root / "bin" / "jli.so");
  ASSERT_TRUE(throughLink) << throughLink.error().text;
  EXPECT_EQ(*throughLink, "jli");
  EXPECT_TRUE(fs::is_directory(root / "jre"));
}

struct notALinkCase {
  std::string name;
  std::string path;
  errorKind kind;
};

// Needs no permission to create links, so it has no skip.
TEST(SymbolicLinks, WhatIsNoLinkIsAnErrorAndNothingThereIsNotFound) {
  testFolder folder;
  const fs::path root = folder.path();
  ASSERT_TRUE(atomicWrite(root / "file", "bytes"));
  ASSERT_TRUE(createPrivateDirectories(root / "folder"));
  const std::vector<notALinkCase> cases{
      {"a regular file", "file", errorKind::other},
      {"a folder", "folder", errorKind::other},
      {"nothing", "missing", errorKind::notFound},
      {"nothing, not even the folder", "missing/link", errorKind::notFound},
  };
  for (const auto& c : cases) {
    auto read = readSymbolicLink(root / pathFromUTF8(c.path));
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error().kind, c.kind) << c.name << ": " << read.error().text;
  }
}

TEST(SymbolicLinks, ALinkIsNeverMadeOverWhatIsThere) {
  KESTRO_SKIP_WITHOUT_SYMBOLIC_LINKS();
  testFolder folder;
  const fs::path root = folder.path();
  ASSERT_TRUE(atomicWrite(root / "file", "bytes"));
  ASSERT_TRUE(createPrivateDirectories(root / "folder"));
  // The target "elsewhere" does not exist, so the error can only come from what stands at the
  // link's own path.
  for (const char* name : {"file", "folder"}) {
    auto made = createSymbolicLink("elsewhere", root / name, false);
    ASSERT_FALSE(made) << name;
    EXPECT_TRUE(made.error().is(errorKind::alreadyExists)) << name << ": " << made.error().text;
  }
  // A refusal alone is not enough: the file must still hold its bytes and the folder must still be
  // a folder.
  auto kept = readFile(root / "file");
  ASSERT_TRUE(kept) << kept.error().text;
  EXPECT_EQ(*kept, "bytes");
  EXPECT_TRUE(fs::is_directory(root / "folder"));
}

}  // namespace
}  // namespace kestro
