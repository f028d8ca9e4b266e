// Starting the game without its secrets on the command line. Every user of a machine can read
// the command line of every process (/proc/<pid>/cmdline on Linux), and the game's arguments
// carry the player's access token, UUID and Xbox id. So Java starts the launcher's own small
// entry class instead of the game's main class, and that class reads the main class and the
// game's arguments from its standard input and calls the game's main(String[]) with them. The
// JVM options stay on the command line: the JVM needs them before any class runs.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "install/host_platform.h"
#include "play/launch_arguments.h"

namespace kestro {

// The entry class inside the carried kestro-launch.jar, and the first line of what it reads.
inline constexpr std::string_view launchEntryClass = "dev.kestro.launch.GameEntry";
inline constexpr std::string_view launchInputHeader = "kestro-launch 1\n";
inline constexpr std::string_view noClassPathText =
    "이 버전의 실행 인수에 클래스 경로가 없어 게임을 시작할 수 없어요.";

// How Java is started for a game.
struct handedOverStart {
  std::vector<std::string> arguments;  // after the Java executable: the JVM options, the entry class
  std::string input;                   // what the entry class reads on its standard input
};

// The game command as the entry class starts it. The JVM options are the command's own, with
// entryJar (as the class path names it) added at the end of the class path, after every game
// entry so that no class of the game is looked for there first; the entry class gives the game
// back the class path without it. Fails with noClassPathText when the JVM options set no class
// path ("-cp", "-classpath", "--class-path"), since the entry class could not be found then.
result<handedOverStart> handOver(const gameCommand& command, std::string_view entryJar,
                                 const hostPlatform& platform);

// The JVM option the entry class needs to call a main class that a module on the module path
// ("-p", "--module-path") holds without exporting its package to every module, as the modular
// Forge of 1.17 to 1.19 does: the java command calls main without asking, the entry class must
// be let in. "--add-exports=<module>/<package>=ALL-UNNAMED", or nothing for a main class on the
// class path, in an automatic module or in an exported package. Relative module path entries are
// read from gameDir; an entry that cannot be read is passed over, and Java says what is wrong
// with it when it starts.
std::vector<std::string> mainClassExports(const gameCommand& command, const std::filesystem::path& gameDir,
                                          const hostPlatform& platform);

// The entry class's input: the header, the number of strings (a 4-byte big-endian integer), and
// each string as its byte length (4-byte big-endian) and its bytes. The strings are the game's
// main class, the class path the game sees, and the game's arguments, in order; the lengths let
// an argument hold any character, line feeds included.
std::string launchInput(std::string_view mainClass, std::string_view classPath,
                        const std::vector<std::string>& arguments);

}  // namespace kestro
