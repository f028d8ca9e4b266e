/*
 * Removes trees, links and missing entries from one prepared folder, and after each removal reads
 * back a file outside the removed path that the links lead to. That file is the witness: had a
 * removal followed a link, its content would be gone. The cases share the folder and run in order,
 * so damage done by one is reported under its own name.
 */
#include "base/file_removal.h"

#include <gtest/gtest.h>

#include "base/files.h"
#include "base/symbolic_links.h"
#include "base/utf8_path.h"
#include "test_folder.h"
#include "test_platform.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

struct removalCase {
  std::string name;
  std::string path;  // under the test folder
  bool tree;         // removeTree, else removeFile
};

TEST(Removal, LinksGoWithoutWhatTheyPointToAndNothingThereIsDone) {
  KESTRO_SKIP_WITHOUT_SYMBOLIC_LINKS();
  testFolder folder;
  const fs::path root = folder.path();
  ASSERT_TRUE(atomicWrite(root / "kept" / "file", "kept"));
  ASSERT_TRUE(atomicWrite(root / "tree" / "inner" / "file", "gone"));
  // A relative target is resolved from the link's own folder: from tree/inner, two steps up reach
  // the root, where "kept" lies.
  ASSERT_TRUE(createSymbolicLink("../../kept", root / "tree" / "inner" / "folder-link", true));
  ASSERT_TRUE(createSymbolicLink("../kept/file", root / "tree" / "file-link", false));
  ASSERT_TRUE(createSymbolicLink("kept", root / "folder-link", true));
  ASSERT_TRUE(createSymbolicLink("kept/file", root / "file-link", false));
  const std::vector<removalCase> cases{
      {"a tree with links in it", "tree", true},     {"a link to a folder", "folder-link", false},
      {"a link to a file", "file-link", false},      {"a file that is not there", "missing", false},
      {"a tree that is not there", "missing", true},
  };
  for (const auto& c : cases) {
    const fs::path path = root / pathFromUTF8(c.path);
    auto removed = c.tree ? removeTree(path) : removeFile(path);
    ASSERT_TRUE(removed) << c.name << ": " << removed.error().text;
    // symlink_status looks at the entry itself; a plain exists would follow a link, and one left
    // dangling would pass for removed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << c.name;
    auto kept = readFile(root / "kept" / "file");
    ASSERT_TRUE(kept) << c.name << ": " << kept.error().text;
    EXPECT_EQ(*kept, "kept") << c.name;
  }
}

}  // namespace
}  // namespace kestro
