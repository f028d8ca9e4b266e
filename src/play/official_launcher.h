// The official Minecraft Launcher as a program beside ours: whether it runs (its profile files
// must not change under it) and starting it. On Windows through the task list and the Start
// menu's app list, as the Store and the classic install both register it; on Linux, where it
// ships as "minecraft-launcher", through /proc and PATH.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kestro {

inline constexpr std::string_view officialLauncherImage = "MinecraftLauncher.exe";
// The Microsoft Store app's application user model ids begin with this.
inline constexpr std::string_view storeAppPrefix = "Microsoft.4297127D64EC6_";
inline constexpr std::string_view officialStateUnknownText =
    "공식 Minecraft Launcher의 실행 상태를 확인할 수 없습니다.";
inline constexpr std::string_view officialNotFoundText =
    "공식 Minecraft Launcher를 찾지 못했습니다. 시작 메뉴에서 직접 여세요.";

// Whether the official launcher runs. An error when that cannot be told.
result<bool> officialRunning();
// Starts the official launcher and does not wait for it.
status openOfficialLauncher();

// What the launcher uses to reach the official launcher's program: the platform's own
// functions, or a stand-in in tests.
struct officialLauncherProgram {
  std::function<result<bool>()> running = officialRunning;
  std::function<status()> open = openOfficialLauncher;
};

// Reads comma-separated records as the task list writes them: fields optionally in double
// quotes (a doubled quote inside one stands for a quote), records of any number of fields, line
// ends "\n" or "\r\n", empty lines skipped. A quote out of place is an error naming its line.
result<std::vector<std::vector<std::string>>> readCSVRecords(std::string_view text);

// Whether the task list's CSV output (tasklist /FO CSV /NH) names the official launcher's image
// in the first field of a record, in any letter case.
result<bool> taskListShowsOfficialLauncher(std::string_view output);

// The Store app id in the output of the Start menu query: the trimmed output when it begins with
// the Store prefix and holds no line break or space, otherwise nothing.
std::optional<std::string> storeAppIDFrom(std::string_view output);

#ifndef _WIN32
// Whether a process runs whose executable (or, when that cannot be read, its first
// argument) has this file name. Read from /proc, never through a shell.
result<bool> processRunningNamed(std::string_view executableName);
#endif

}  // namespace kestro
