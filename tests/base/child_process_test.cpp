#include "base/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <signal.h>
#include <unistd.h>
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

// A helper tied to the launcher ends when the launcher is killed: here the launcher is a death
// test's own process, which starts the helper (a shell that records its process id and becomes
// a long sleep) and then kills itself.
TEST(QuietProcess, AProcessTiedToTheLauncherEndsWhenTheLauncherIsKilled) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The death test's process runs this test anew up to the statement, so the folder both share
  // is named after the test's own process, and only that process makes and removes it.
  const bool launcher = !GTEST_FLAG_GET(internal_run_death_test).empty();
  const fs::path folder =
      fs::temp_directory_path() / ("kestro tied " + std::to_string(launcher ? getppid() : getpid()));
  if (!launcher) fs::create_directories(folder);
  const fs::path record = folder / "pid";
  auto startAndDie = [&] {
    auto log = processLog::open(folder / "tied.log");
    if (!log) std::_Exit(2);
    processOptions options{
        "/bin/sh", {"-c", "echo $$ > pid.part && mv pid.part pid && exec sleep 300"}, folder};
    options.endsWithLauncher = true;
    auto process = quietProcess::start(options, *log);
    if (!process) std::_Exit(3);
    while (!fs::exists(record)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::raise(SIGKILL);
  };
  EXPECT_EXIT(startAndDie(), ::testing::KilledBySignal(SIGKILL), "");
  const std::string pid = fileContent(record).substr(0, fileContent(record).find('\n'));
  ASSERT_FALSE(pid.empty());
  // The sleep is gone, or a zombie nobody has reaped yet: either way it no longer runs.
  auto running = [&] {
    const std::string stat = fileContent("/proc/" + pid + "/stat");
    const auto state = stat.rfind(") ");
    return state != std::string::npos && stat[state + 2] != 'Z';
  };
  for (int wait = 0; wait < 3000 && running(); ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(running()) << "the tied process " << pid << " outlived the launcher";
  if (running()) ::kill(std::stoi(pid), SIGKILL);
  fs::remove_all(folder);
}
// Whether a process id still names a process that runs (a zombie nobody reaped yet does not).
bool processStillRuns(const std::string& pid) {
  const std::string stat = fileContent("/proc/" + pid + "/stat");
  const auto state = stat.rfind(") ");
  return state != std::string::npos && stat[state + 2] != 'Z';
}

// Waits for a process to be gone, the way the system takes its time to finish a kill.
bool endsSoon(const std::string& pid) {
  for (int wait = 0; wait < 3000 && processStillRuns(pid); ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return !processStillRuns(pid);
}

std::string recordedPid(const fs::path& file) {
  while (!fs::exists(file)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::string text = fileContent(file);
  return text.substr(0, text.find('\n'));
}

// A shell leading its own tree that has started a helper; both record their process ids, moved
// into place whole, so a reader never sees half a number.
std::unique_ptr<quietProcess> treeWithHelper(const testFolder& folder, const processLog& log,
                                             const std::string& prelude) {
  processOptions options{"/bin/sh",
                         {"-c", prelude + "; sleep 300 & echo $! > helper.part && mv helper.part helper; "
                                          "echo $$ > leader.part && mv leader.part leader; wait"},
                         folder.path()};
  options.ownTree = true;
  auto process = quietProcess::start(options, log);
  EXPECT_TRUE(process) << process.error().text;
  return process ? std::move(*process) : nullptr;
}

// Ending the tree ends the process and the helper it started, whether the two end at SIGTERM or
// ignore it (a hung game); either way the wait reports the end.
TEST(QuietProcess, EndingATreeEndsTheProcessAndItsHelperEvenWhenTheyIgnoreSIGTERM) {
  struct treeCase {
    std::string name;
    std::string prelude;
    std::string ending;
  };
  for (const treeCase& tree : {treeCase{"ends at SIGTERM", "true", "signal: terminated"},
                               treeCase{"ignores SIGTERM", "trap '' TERM", "signal: killed"}}) {
    SCOPED_TRACE(tree.name);
    testFolder folder;
    auto log = processLog::open(folder.path() / "tree.log");
    ASSERT_TRUE(log);
    auto process = treeWithHelper(folder, *log, tree.prelude);
    ASSERT_TRUE(process);
    const std::string leader = recordedPid(folder.path() / "leader");
    const std::string helper = recordedPid(folder.path() / "helper");
    EXPECT_EQ(std::to_string(process->identity().pid), leader);
    std::thread waiter;
    status ended = ok;
    waiter = std::thread([&] { ended = process->wait(); });
    process->endTree();
    waiter.join();
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error().text, tree.ending);
    EXPECT_TRUE(endsSoon(helper)) << "the helper " << helper << " outlived its tree";
    if (processStillRuns(helper)) ::kill(std::stoi(helper), SIGKILL);
  }
}

// A launcher that quits lets go of its game: the wait returns and the process runs on, and a
// later launcher finds it again by its identity, but never a process that merely got its id.
TEST(QuietProcess, AReleasedProcessRunsOnAndIsAdoptedOnlyByItsExactIdentity) {
  testFolder folder;
  auto log = processLog::open(folder.path() / "tree.log");
  ASSERT_TRUE(log);
  auto process = treeWithHelper(folder, *log, "true");
  ASSERT_TRUE(process);
  const std::string leader = recordedPid(folder.path() / "leader");
  const processIdentity identity = process->identity();
  EXPECT_NE(identity.started, 0u);
  process->release();
  auto left = process->wait();
  ASSERT_FALSE(left);
  EXPECT_TRUE(left.error().is(errorKind::cancelled));
  EXPECT_TRUE(processStillRuns(leader));

  auto other = quietProcess::adopt(processIdentity{identity.pid, identity.started + 1});
  ASSERT_FALSE(other);
  EXPECT_TRUE(other.error().is(errorKind::notFound));
  EXPECT_TRUE(processStillRuns(leader));

  auto adopted = quietProcess::adopt(identity);
  ASSERT_TRUE(adopted) << adopted.error().text;
  EXPECT_EQ((*adopted)->identity(), identity);
  const std::string helper = recordedPid(folder.path() / "helper");
  std::thread waiter;
  status ended = fail("not waited");
  waiter = std::thread([&] { ended = (*adopted)->wait(); });
  (*adopted)->endTree();
  waiter.join();
  // An adopted process's exit status belonged to the launcher that started it.
  EXPECT_TRUE(ended) << ended.error().text;
  EXPECT_TRUE(endsSoon(helper));
  // The test is the leader's parent, so it is left a zombie here: ended, yet still there.
  EXPECT_TRUE(endsSoon(leader));

  auto gone = quietProcess::adopt(identity);
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().is(errorKind::notFound));
}
#endif

}  // namespace
}  // namespace kestro
