#include "play/official_launcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "test_folder.h"

#ifndef _WIN32
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; posix_spawn below needs it to hand on the
// environment.
extern char** environ;
#endif

namespace kestro {
namespace {

namespace fs = std::filesystem;
using records = std::vector<std::vector<std::string>>;

TEST(CSVRecords, ReadsQuotedFieldsOfAnyCount) {
  struct readCase {
    const char* text;
    records expected;
  };
  // Records may differ in length, here two, one and three fields. Blank lines give no record,
  // commas and line breaks inside quotes belong to the field, and a doubled quote stands for one.
  const readCase cases[] = {
      {"\"MinecraftLauncher.exe\",\"4120\",\"Console\",\"1\",\"123,456 K\"\r\n",
       {{"MinecraftLauncher.exe", "4120", "Console", "1", "123,456 K"}}},
      {"a,b\n\nc\r\n\"d \"\"quoted\"\"\",,\"\"\n", {{"a", "b"}, {"c"}, {"d \"quoted\"", "", ""}}},
      {"\"two\nlines\",x", {{"two\nlines", "x"}}},
      {"INFO: No tasks are running which match the specified criteria.\r\n",
       {{"INFO: No tasks are running which match the specified criteria."}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    auto read = readCSVRecords(c.text);
    ASSERT_TRUE(read) << c.text << ": " << read.error().text;
    EXPECT_EQ(*read, c.expected) << c.text;
  }
  // In the last text the doubled quote counts as an escaped one, so the field is never closed.
  for (const char* broken : {"a\"b,c\n", "\"open,field\n", "\"closed\"junk,x\n", "ok\n\"x\"\"\n"}) {
    auto read = readCSVRecords(broken);
    ASSERT_FALSE(read) << broken;
    EXPECT_TRUE(read.error().text.starts_with("parse error on line ")) << read.error().text;
  }
  // A good first record does not save the read, and lines are counted from one.
  EXPECT_EQ(readCSVRecords("ok\nx\"y\n").error().text, "parse error on line 2: bare \" in non-quoted-field");
}

TEST(OfficialLauncherProgram, TaskListAndStartMenuOutputs) {
  struct taskCase {
    const char* output;
    bool running;
  };
  // Only the first field counts, compared whole and without regard to letter case: a ".bak" name
  // or a match in the second column is not enough.
  const taskCase tasks[] = {
      {"\"MinecraftLauncher.exe\",\"4120\",\"Console\",\"1\",\"123,456 K\"\r\n", true},
      {"\"minecraftlauncher.EXE\",\"1\"\r\n", true},
      {"\"explorer.exe\",\"88\",\"Console\",\"1\",\"9 K\"\r\n\"MinecraftLauncher.exe\",\"9\"\r\n", true},
      {"INFO: No tasks are running which match the specified criteria.\r\n", false},
      {"\"MinecraftLauncher.exe.bak\",\"1\"\r\n\"x\",\"MinecraftLauncher.exe\"\r\n", false},
      {"", false},
  };
  for (const auto& c : tasks) {
    auto running = taskListShowsOfficialLauncher(c.output);
    ASSERT_TRUE(running) << c.output;
    EXPECT_EQ(*running, c.running) << c.output;
  }
  // Malformed output gives an error, not the answer "not running".
  EXPECT_FALSE(taskListShowsOfficialLauncher("\"MinecraftLauncher.exe\"x\r\n"));

  const std::string id = "Microsoft.4297127D64EC6_8wekyb3d8bbwe!Minecraft";
  EXPECT_EQ(storeAppIDFrom(id + "\r\n"), id);
  EXPECT_EQ(storeAppIDFrom("  " + id + "  "), id);
  // Apart from surrounding whitespace the output must be exactly one ID, so two lines or extra
  // text on either side are refused.
  for (const std::string& refused :
       {std::string(), std::string("Microsoft.Other_1!App"), id + "\r\n" + id, id + " & calc", "x" + id}) {
    EXPECT_EQ(storeAppIDFrom(refused), std::nullopt) << refused;
  }
}

#ifdef _WIN32
// The task list really runs (wine's has no official launcher in it): the program starts without
// a window and its output comes back through the pipe.
TEST(OfficialLauncherProgram, TheTaskListIsAskedWithoutAWindow) {
  auto running = officialRunning();
  ASSERT_TRUE(running) << running.error().text;
  EXPECT_FALSE(*running);
}
#else
// A stand-in program under a name of the test's own, so that no real process can match.
class StandInProgram : public ::testing::Test {
 protected:
  testFolder folder;
  std::string name = "kestro-standin-" + std::to_string(::getpid());

  // The strings must all be in argv before their pointers are taken, since growth could move them.
  // The caller has to kill the child and wait for it.
  pid_t start(const fs::path& program, std::vector<std::string> arguments) {
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (auto& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    pid_t child = 0;
    EXPECT_EQ(posix_spawn(&child, pointers[0], nullptr, nullptr, pointers.data(), environ), 0);
    return child;
  }
};

TEST_F(StandInProgram, RunningIsReadFromTheProcessList) {
  const fs::path program = folder.path() / name;
  fs::copy_file("/bin/sleep", program);
  fs::permissions(program, fs::perms::owner_all);
  auto before = processRunningNamed(name);
  ASSERT_TRUE(before) << before.error().text;
  EXPECT_FALSE(*before);

  pid_t child = start(program, {"30"});
  auto during = processRunningNamed(name);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // Asserted only after the child is gone, so a failure cannot leave it running.
  ASSERT_TRUE(during) << during.error().text;
  EXPECT_TRUE(*during);
  // waitpid has already collected the child; a killed but uncollected one would still have a
  // process entry.
  EXPECT_FALSE(processRunningNamed(name).value());
  // Only the whole file name counts.
  EXPECT_FALSE(processRunningNamed(name.substr(0, name.size() - 1)).value());
}

TEST_F(StandInProgram, OpeningStartsTheProgramFoundOnThePath) {
  const fs::path bin = folder.path() / "bin";
  const fs::path marker = folder.path() / "started";
  // Copied into a string, because setenv may invalidate the pointer getenv returned.
  const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (folder.path() / "empty").string().append(":").c_str(), 1);
  auto missing = openOfficialLauncher();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, officialNotFoundText);

  writeBytes(bin / "minecraft-launcher", "#!/bin/sh\necho started > '" + marker.string() + "'\n");
  fs::permissions(bin / "minecraft-launcher", fs::perms::owner_all);
  ::setenv("PATH", ((folder.path() / "empty").string() + "::" + bin.string()).c_str(), 1);
  // The search has to get past a folder that does not exist and an empty entry before it reaches
  // bin.
  auto opened = openOfficialLauncher();
  ::setenv("PATH", savedPath.c_str(), 1);
  ASSERT_TRUE(opened) << opened.error().text;
  // The script runs as a separate process, so its marker may appear later; the loop ends as soon
  // as it does.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(fs::exists(marker));
}
#endif

}  // namespace
}  // namespace kestro
