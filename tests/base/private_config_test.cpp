// Every test of this binary, and every launcher it starts, keeps its per-user files (the
// account key among them) under a temporary configuration folder, never the developer's own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace kestro {
namespace {

// The variable userConfigDir() reads first.
#ifdef _WIN32
constexpr const char* configVariable = "APPDATA";
#else
constexpr const char* configVariable = "XDG_CONFIG_HOME";
#endif

struct privateConfigHome {
  privateConfigHome() {
    // An ASCII name, unlike testFolder's: getenv on Windows answers in the ANSI code page.
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    folder = std::filesystem::temp_directory_path() / ("kestro-config-" + std::to_string(stamp));
    if (!std::filesystem::create_directory(folder))
      throw std::runtime_error("cannot make a temporary configuration folder");
      // Set before main runs, so before any thread could read the environment. On Windows the
      // C runtime's copy and the process environment are set together by _wputenv_s.
#ifdef _WIN32
    _wputenv_s(L"APPDATA", folder.wstring().c_str());
#else
    setenv(configVariable, folder.c_str(), 1);
#endif
  }
  ~privateConfigHome() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::filesystem::path folder;
};

const privateConfigHome configHome;

TEST(PrivateConfig, TheConfigurationFolderIsTheTemporaryOne) {
  const char* configured = std::getenv(configVariable);
  ASSERT_NE(configured, nullptr);
  EXPECT_EQ(std::filesystem::path(configured), configHome.folder);
  EXPECT_TRUE(std::filesystem::is_directory(configured));
}

}  // namespace
}  // namespace kestro
