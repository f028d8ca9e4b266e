#include "base/folder_lock.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "test_folder.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

// The lock belongs to one handle of the file: a second handle is refused even in the same
// process (this is also what the Windows build checks under wine), and the file is free again
// once the holder lets go, wherever the holder has been moved to.
TEST(FolderLock, ASecondTakeIsRefusedUntilTheHolderLetsGo) {
  testFolder folder;
  const fs::path file = folder.path() / ".kestro-lock";
  auto first = folderLock::take(file);
  ASSERT_TRUE(first) << first.error().text;
  ASSERT_TRUE(first->has_value());
  EXPECT_TRUE(fs::is_regular_file(file));

  auto second = folderLock::take(file);
  ASSERT_TRUE(second) << second.error().text;
  EXPECT_FALSE(second->has_value());

  // Moved into another value, it is still held; the value moved from lets go of nothing.
  std::optional<folderLock> holder = std::move(*first);
  first->reset();
  auto whileMoved = folderLock::take(file);
  ASSERT_TRUE(whileMoved) << whileMoved.error().text;
  EXPECT_FALSE(whileMoved->has_value());

  holder.reset();
  auto afterRelease = folderLock::take(file);
  ASSERT_TRUE(afterRelease) << afterRelease.error().text;
  EXPECT_TRUE(afterRelease->has_value());
  // The file stays where it is: removing it would let a second taker lock a new one beside it.
  afterRelease->reset();
  EXPECT_TRUE(fs::is_regular_file(file));
}

TEST(FolderLock, AFileThatCannotBeOpenedIsAnError) {
  testFolder folder;
  auto missingFolder = folderLock::take(folder.path() / "없는 폴더" / ".kestro-lock");
  ASSERT_FALSE(missingFolder);
  EXPECT_NE(missingFolder.error().text.find(".kestro-lock"), std::string::npos) << missingFolder.error().text;
}

#ifndef _WIN32
// Another process holds the lock: this one is refused; once that process is killed outright
// (no chance to let go of anything itself), the system has let go of the lock.
TEST(FolderLock, ALockHeldByAnotherProcessIsRefusedAndFreedWhenThatProcessIsKilled) {
  testFolder folder;
  const fs::path file = folder.path() / ".kestro-lock";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only system calls from here on: the take's success path allocates nothing.
    ::close(ready[0]);
    auto taken = folderLock::take(file);
    const char byte = taken && taken->has_value() ? 'y' : 'n';
    [[maybe_unused]] auto written = ::write(ready[1], &byte, 1);
    while (true) ::pause();
  }
  ::close(ready[1]);
  // However the test ends, the child does not outlive it.
  struct reaper {
    pid_t child;
    bool reaped = false;
    ~reaper() {
      if (reaped) return;
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
  } holder{child};
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(byte, 'y');

  auto whileHeld = folderLock::take(file);
  ASSERT_TRUE(whileHeld) << whileHeld.error().text;
  EXPECT_FALSE(whileHeld->has_value());

  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  holder.reaped = true;
  ASSERT_TRUE(WIFSIGNALED(status));
  auto afterKill = folderLock::take(file);
  ASSERT_TRUE(afterKill) << afterKill.error().text;
  EXPECT_TRUE(afterKill->has_value());
}
#endif

}  // namespace
}  // namespace kestro
