// Every test of this binary, and every launcher it starts, keeps its per-user files (the
// account key among them) under a temporary configuration folder, never the developer's own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace kestro {
namespace {

struct privateConfigHome {
  privateConfigHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestro-config-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary configuration folder");
    folder = pattern;
    // Set before main runs, so before any thread could read the environment.
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  }
  ~privateConfigHome() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::filesystem::path folder;
};

const privateConfigHome configHome;

TEST(PrivateConfig, TheConfigurationFolderIsTheTemporaryOne) {
  const char* configured = std::getenv("XDG_CONFIG_HOME");
  ASSERT_NE(configured, nullptr);
  EXPECT_EQ(std::filesystem::path(configured), configHome.folder);
  EXPECT_TRUE(std::filesystem::is_directory(configured));
}

}  // namespace
}  // namespace kestro
