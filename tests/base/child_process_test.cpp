#include "base/child_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "test_folder.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
// Every byte value, and more than a pipe holds, so that the child reads while the launcher
// writes.
std::string largeInput() {
  std::string out;
  for (int round = 0; round < 4096; ++round)
    for (int byte = 0; byte < 256; ++byte) out += static_cast<char>(byte);
  return out;
}

struct shellRun {
  status exit;
  std::string log;
};

shellRun runShell(const testFolder& folder, const std::string& script, std::string input) {
  const fs::path logFile = folder.path() / "child.log";
  auto log = processLog::open(logFile);
  if (!log) return {fail(log.error()), ""};
  auto process =
      quietProcess::start(processOptions{"/bin/sh", {"-c", script}, folder.path(), std::move(input)}, *log);
  if (!process) return {fail(process.error()), ""};
  auto exit = (*process)->wait();
  return {exit, fileContent(logFile)};
}

TEST(QuietProcess, TheChildReadsItsWholeInputAndThenItsEnd) {
  testFolder folder;
  const std::string input = largeInput();
  auto read = runShell(folder, "cat; echo '<end>'", input);
  ASSERT_TRUE(read.exit) << read.exit.error().text;
  EXPECT_TRUE(read.log == input + "<end>\n") << read.log.size() << " bytes in the log";

  // Without an input the child's standard input is at its end from the start.
  auto none = runShell(folder, "cat; echo '<end>'", "");
  ASSERT_TRUE(none.exit) << none.exit.error().text;
  EXPECT_EQ(none.log, "<end>\n");
}

// A game that fails before it reads its input closes the pipe under the writer. Where nobody
// holds SIGPIPE back, that signal ends the writing process: here, the launcher.
TEST(QuietProcess, AChildThatEndsWithoutReadingItsInputEndsTheWritingNotTheLauncher) {
  testFolder folder;
  auto previous = std::signal(SIGPIPE, SIG_DFL);
  auto ended = runShell(folder, "exit 3", largeInput());
  std::signal(SIGPIPE, previous);
  ASSERT_FALSE(ended.exit);
  EXPECT_EQ(ended.exit.error().text, "exit status 3");
}
#endif

}  // namespace
}  // namespace kestro
