/*
 * Checks that launcher settings survive a write and a read, that an absent file, key or value
 * means the default, and that damaged content is an error instead of a silent default.
 */
#include "content/launcher_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_folder.h"

namespace kestro {
namespace {

TEST(LauncherSettings, AMissingFileOrKeyKeepsTheDefaultAndAStoredChoiceIsReadBack) {
  struct settingsCase {
    std::string name;
    std::string file;  // empty: no file
    bool highPerformanceGPU;
  };
  // The default is true, so only the cases that store false prove that the file is read. Key names
  // match in any letter case, and null counts as not set.
  const std::vector<settingsCase> cases{
      {"no file", "", true},
      {"no key", "{}", true},
      {"off", R"({"HighPerformanceGPU":false})", false},
      {"on", R"({"HighPerformanceGPU":true})", true},
      {"the key in another letter case", R"({"highperformancegpu":false})", false},
      {"null leaves the default", R"({"HighPerformanceGPU":null})", true},
  };
  for (const auto& c : cases) {
    testFolder data;
    const dataPaths paths{data.path(), data.path() / ".minecraft"};
    if (!c.file.empty()) writeBytes(paths.settingsFile(), c.file);
    auto read = readLauncherSettings(paths);
    ASSERT_TRUE(read) << c.name << ": " << read.error().text;
    EXPECT_EQ(read->HighPerformanceGPU, c.highPerformanceGPU) << c.name;
  }
}

TEST(LauncherSettings, AWrittenChoiceIsReadBackAndADamagedFileIsAnError) {
  testFolder data;
  const dataPaths paths{data.path(), data.path() / ".minecraft"};
  ASSERT_TRUE(writeLauncherSettings(paths, launcherSettings{.HighPerformanceGPU = false}));
  // Pins the exact text, including the indentation and the final newline.
  EXPECT_EQ(fileContent(paths.settingsFile()), "{\n  \"HighPerformanceGPU\": false\n}\n");
  EXPECT_EQ(readLauncherSettings(paths).value(), launcherSettings{.HighPerformanceGPU = false});

  // Broken JSON, a value of the wrong type and a root that is no object.
  for (const std::string damaged : {"{", R"({"HighPerformanceGPU":"yes"})", "[]"}) {
    writeBytes(paths.settingsFile(), damaged);
    EXPECT_FALSE(readLauncherSettings(paths)) << damaged;
  }
}

}  // namespace
}  // namespace kestro
