// What differs between the systems the tests run on, so that a test checks what its system
// has and says plainly what it skips.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

// The stand-in game and the stand-in Forge installer run on the build machine's Java, through a
// runtime whose java is a shell script; the Windows build under wine can start neither.
#ifdef _WIN32
#define KESTRO_SKIP_WITHOUT_HOST_JAVA() \
  GTEST_SKIP() << "the stand-ins need the build machine's Java, which wine cannot start"
#else
#define KESTRO_SKIP_WITHOUT_HOST_JAVA() static_cast<void>(0)
#endif

namespace kestro {

// POSIX owner-only modes; on Windows a file's access comes from its folder's ACL and the mode
// bits the C++ library shows say nothing about it.
#ifdef _WIN32
inline constexpr bool unixModes = false;
#else
inline constexpr bool unixModes = true;
#endif

// True where the system makes symbolic links that resolve (probed once). Wine 8's
// CreateSymbolicLinkW reports success and makes nothing.
bool symbolicLinksWork();

// Makes a symbolic link through the launcher's own platform function; throws on failure.
void makeTestLink(const std::filesystem::path& target, const std::filesystem::path& link,
                  bool directory = false);

// Sets a file's or a folder's modification time (the C++ library of mingw cannot do it for a
// folder).
void setModificationTime(const std::filesystem::path& path, std::filesystem::file_time_type time);

}  // namespace kestro

#define KESTRO_SKIP_WITHOUT_SYMBOLIC_LINKS()                                                  \
  do {                                                                                        \
    if (!::kestro::symbolicLinksWork())                                                       \
      GTEST_SKIP() << "this system makes no symbolic links (wine's CreateSymbolicLinkW is a " \
                      "stub that creates nothing)";                                           \
  } while (false)

// Compares the permission bits where they mean something (POSIX).
#define KESTRO_EXPECT_MODE(path, mode) \
  if (!::kestro::unixModes) {          \
  } else                               \
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all, (mode)) << (path)
