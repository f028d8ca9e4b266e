#include "test_folder.h"

#include <atomic>
#include <chrono>
#include <string>

#include "base/utf8_path.h"

namespace kestro {

testFolder::testFolder() {
  static std::atomic<int> counter{0};
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  path_ = std::filesystem::temp_directory_path() /
          pathFromUTF8("kestro 테스트 " + std::to_string(stamp) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(path_);
}

testFolder::~testFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace kestro
