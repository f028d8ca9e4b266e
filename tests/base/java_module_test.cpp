#include "base/java_module.h"

#include <gtest/gtest.h>

#include "base/zip_archive.h"

namespace kestro {
namespace {

std::string entryOf(const char* jar, const char* name) {
  auto archive = zipArchive::openFile(jar);
  EXPECT_TRUE(archive) << archive.error().text;
  if (!archive) return "";
  auto bytes = archive->readEntry(name, 1 << 20);
  EXPECT_TRUE(bytes) << name << ": " << bytes.error().text;
  return bytes ? *bytes : "";
}

// Declarations as javac writes them, from the test's two stand-in modules.
TEST(JavaModule, ReadsTheNameAndThePackagesExportedToEveryModule) {
  auto sealed = readModuleDescriptor(entryOf(KESTRO_STANDIN_SEALED_MODULE, "module-info.class"));
  ASSERT_TRUE(sealed) << sealed.error().text;
  EXPECT_EQ(sealed->name, "kestro.standin.sealed");
  EXPECT_TRUE(sealed->exported.empty());

  // The package exported to java.base alone is exported to no other module.
  auto exported = readModuleDescriptor(entryOf(KESTRO_STANDIN_EXPORTED_MODULE, "module-info.class"));
  ASSERT_TRUE(exported) << exported.error().text;
  EXPECT_EQ(exported->name, "kestro.standin.exported");
  EXPECT_EQ(exported->exported, std::vector<std::string>{"kestro.standin.exported"});
}

// The declaration comes from a downloaded JAR: whatever its bytes, reading them ends in an error
// that says so, and never reads past them.
TEST(JavaModule, RefusesWhatIsNoWholeModuleDeclaration) {
  const std::string whole = entryOf(KESTRO_STANDIN_EXPORTED_MODULE, "module-info.class");
  ASSERT_GT(whole.size(), 40u);
  for (std::size_t length = 0; length < whole.size(); ++length) {
    auto cut = readModuleDescriptor(std::string_view(whole).substr(0, length));
    ASSERT_FALSE(cut) << "cut at " << length;
    EXPECT_TRUE(cut.error().text.starts_with("module-info.class: ")) << cut.error().text;
  }
  auto longer = readModuleDescriptor(whole + "x");
  ASSERT_FALSE(longer);
  EXPECT_EQ(longer.error().text, "module-info.class: bytes after the end of the class");
  auto ordinary =
      readModuleDescriptor(entryOf(KESTRO_STANDIN_EXPORTED_MODULE, "kestro/standin/exported/Main.class"));
  ASSERT_FALSE(ordinary);
  EXPECT_EQ(ordinary.error().text, "module-info.class: not a module declaration");
  auto other = readModuleDescriptor("PK\x03\x04 not a class at all");
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().text, "module-info.class: not a class file");
}

}  // namespace
}  // namespace kestro
