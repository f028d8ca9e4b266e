/*
 * Checks that stored version documents decode into gameMetadata and that normalizeArguments then
 * leaves a filled game argument list. A helper reads one fixture by name; the single test runs it
 * over three documents, then looks closer at what single ones carry.
 */
#include "install/game_metadata.h"

#include <gtest/gtest.h>

#include "base/files.h"
#include "base/patterns.h"

namespace kestro {
namespace {

// Real version documents of three eras: the single-line arguments of 1.8.9, the rule-bearing
// lists of 1.21.11 and the 26.x form.
gameMetadata fixture(const std::string& name) {
  gameMetadata meta;
  auto read = readJSON(
      std::filesystem::path(KESTRO_TEST_SOURCE_DIR) / "fixtures" / "mojang" / (name + ".json"), meta);
  // A failed read is reported without stopping the test, so the caller goes on with whatever meta
  // holds.
  EXPECT_TRUE(read) << name << ": " << (read ? "" : read.error().text);
  return meta;
}

TEST(GameMetadata, RealVersionDocumentsDecodeAndNormalize) {
  for (const std::string name : {"1.8.9", "1.21.11", "26.2"}) {
    gameMetadata meta = fixture(name);
    EXPECT_EQ(meta.ID, name);
    EXPECT_TRUE(isJavaClassName(meta.MainClass)) << name;
    EXPECT_TRUE(isSHA1Hex(meta.Downloads.Client.SHA1)) << name;
    EXPECT_GT(meta.Downloads.Client.Size, 0) << name;
    EXPECT_FALSE(meta.AssetIndex.ID.empty()) << name;
    EXPECT_FALSE(meta.JavaVersion.Component.empty()) << name;
    EXPECT_FALSE(meta.Libraries.empty()) << name;
    // Rewrites meta in place, so the argument list is read only after this succeeded.
    ASSERT_TRUE(normalizeArguments(meta)) << name;
    EXPECT_FALSE(meta.Arguments.Game.empty());
  }
  gameMetadata old = fixture("1.8.9");
  ASSERT_TRUE(normalizeArguments(old));
  EXPECT_EQ(old.Arguments.JVM.size(), 3u);
  EXPECT_EQ(old.Arguments.Game.front(), "--username");
  bool nativesRead = false;
  // Each library with a windows entry overwrites the flag, so the last one decides; with none it
  // stays false.
  for (const auto& library : old.Libraries)
    if (library.Natives.contains("windows")) nativesRead = !library.Downloads.Classifiers.empty();
  EXPECT_TRUE(nativesRead);
  EXPECT_TRUE(isSHA1Hex(fixture("1.21.11").Logging.Client.File.SHA1));
}

}  // namespace
}  // namespace kestro
