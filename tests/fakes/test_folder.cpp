#include "test_folder.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "base/utf8_path.h"

namespace kestro {

testFolder::testFolder() {
  static std::atomic<int> counter{0};
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  // The counter keeps folders apart when two are made within one clock tick.
  path_ = std::filesystem::temp_directory_path() /
          pathFromUTF8("kestro 테스트 " + std::to_string(stamp) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(path_);
}

testFolder::~testFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void writeBytes(const std::filesystem::path& file, std::string_view bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  stream.close();
  // Checked after close(), so a failure while flushing buffered bytes is seen too.
  EXPECT_TRUE(stream.good()) << "could not write " << utf8Path(file);
}

std::string fileContent(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), {});
}

std::string fixtureLog(std::string_view relative) {
  const auto file =
      std::filesystem::path(KESTRO_TEST_SOURCE_DIR) / "fixtures" / "logs" / pathFromUTF8(relative);
  std::ifstream stream(file, std::ios::binary);
  if (!stream) {
    ADD_FAILURE() << "cannot read the fixture log " << relative;
    return {};
  }
  return std::string(std::istreambuf_iterator<char>(stream), {});
}

}  // namespace kestro
