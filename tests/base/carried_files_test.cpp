/*
 * Compares files carried inside the program byte for byte with their sources on disk, then checks
 * lookup by name and the sorted listing.
 */
#include "base/carried_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace kestro {
namespace {

TEST(CarriedFiles, HoldTheExactBytesOfTheSourceFiles) {
  for (const char* name : {"web/index.html", "web/app.js", "web/app.css", "web/hero.webp",
                           "web/ulvo-icon.webp", "web/modules/html.js"}) {
    auto carried = carriedFile(name);
    ASSERT_TRUE(carried) << name;
    // Binary mode stops Windows from translating line ends, which would make equal files differ.
    std::ifstream source(std::string(KESTRO_TEST_SOURCE_DIR) + "/../" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << source.rdbuf();
    EXPECT_EQ(*carried, bytes.str()) << name;
  }
  EXPECT_FALSE(carriedFile("web/missing.js"));
  // The web/ prefix is part of the name.
  EXPECT_FALSE(carriedFile("index.html"));
  auto web = carriedFilesUnder("web/");
  EXPECT_TRUE(std::is_sorted(web.begin(), web.end()));
  EXPECT_NE(std::find(web.begin(), web.end(), "web/app.js"), web.end());
}

}  // namespace
}  // namespace kestro
