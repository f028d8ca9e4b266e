// A temporary folder for one test, removed afterwards. Its path holds Hangul and a space, as
// many of our players' Windows user folders do.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kestro {

class testFolder {
 public:
  testFolder();
  ~testFolder();
  testFolder(const testFolder&) = delete;
  testFolder& operator=(const testFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Writes bytes to file as a test's setup, making its folders; a failure fails the test.
void writeBytes(const std::filesystem::path& file, std::string_view bytes);

// The whole content of a file a test looks at; "" when it cannot be read.
std::string fileContent(const std::filesystem::path& file);

// A real game log of tests/fixtures/logs (relative path in UTF-8, "/" between folders); a log
// that cannot be read fails the test and reads as "".
std::string fixtureLog(std::string_view relative);

}  // namespace kestro
