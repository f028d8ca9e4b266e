// The game's command line: the argument lists of the version metadata evaluated for this
// machine, their ${name} placeholders filled in, and the launcher's own memory and client options
// in front. Pure computation: nothing is read, written or fetched here.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "account/account.h"
#include "base/error.h"
#include "base/json.h"
#include "content/data_paths.h"
#include "content/profiles.h"
#include "install/host_platform.h"
#include "install/planning.h"
#include "net/domain_names.h"

namespace kestro {

inline constexpr std::string_view quickPlayOption = "--quickPlayMultiplayer";

// Whether a whole argument of the game part is this option, whatever the rules of its element
// say (the version's own quick-play elements sit behind feature rules the launcher never turns
// on); a text that merely contains the option does not count.
bool namesGameOption(const gameArguments& arguments, std::string_view option);

// How a version's game is told at start to join a server, read from its arguments alone:
//   quickPlay     the arguments know --quickPlayMultiplayer (the game looks the address up itself)
//   serverOption  the player's name is passed as the option --username: the game's own option
//                 parser, which came with 1.6 and reads --server and --port, until quick play
//                 replaced them
//   none          neither; the version cannot be told
enum class serverJoinWay { quickPlay, serverOption, none };
serverJoinWay serverJoinWayOf(const gameArguments& arguments);

// The game arguments that join the server at address (valid, its host in ASCII form), to be
// put after every other argument. Quick play takes the address as it is; --server skips the
// lookup the game's server list makes, so a host without a port is looked up here through
// lookUp (the SRV record, else port 25565). Fails with the refusal for a version that has
// neither way.
result<std::vector<std::string>> serverJoinArguments(const gameArguments& arguments, std::string_view address,
                                                     const srvResolver& lookUp);

// Placeholder ("${name}") and its replacement. Where two keys would match at one position, the
// earlier one wins.
using substitutionTable = std::vector<std::pair<std::string, std::string>>;

// The strings of raw argument elements, in order. An element is a JSON string, or an object with
// "rules" and "value" (a string or a list of strings) that counts only when its rules allow it on
// this platform. Placeholders are replaced in one left-to-right pass: a replacement is never
// searched again, and a ${name} the table does not hold stays as it is. An element of any other
// shape fails the whole call with the decoding error.
result<std::vector<std::string>> formatArguments(const std::vector<jsonValue>& elements,
                                                 const substitutionTable& table, const hostPlatform& platform,
                                                 std::string_view osVersion);

// The game's command line in the three parts Java tells apart: the options of the JVM, the
// main class, and the arguments main(String[]) receives.
struct gameCommand {
  std::vector<std::string> jvm;  // the memory and client options, the JVM part, the logging option
  std::string mainClass;
  std::vector<std::string> game;  // the game part

  // Everything after the Java executable: jvm, mainClass, game.
  std::vector<std::string> commandLine() const;
};

// The command line in its parts: the memory and client options, the JVM part, the logging option
// (when the plan has a logging file), the main class, the game part. Class path entries are
// relative to the profile's game folder when they are on its volume, so the game must be started
// with that folder as its working directory. paths.root must be absolute; osVersion is
// "major.minor.build" or "".
result<gameCommand> gameCommandLine(const gamePlan& plan, const dataPaths& paths,
                                    const hostPlatform& platform, std::string_view osVersion,
                                    const profile& p, const gameAccount& account);

// gameCommandLine as one list: everything after the Java executable.
result<std::vector<std::string>> arguments(const gamePlan& plan, const dataPaths& paths,
                                           const hostPlatform& platform, std::string_view osVersion,
                                           const profile& p, const gameAccount& account);

// "-Xms1G", "-Xmx<RAM>G" and, at most one of them, the client option: "-Dfabric.addMods=<the
// client runtime folder>" for a profile with the launcher's Fabric client, else
// "-javaagent:<the agent jar>=<target>" for a profile the runtime agent supports. On Windows both
// paths are written with "/" for "\".
std::vector<std::string> memoryArguments(const dataPaths& paths, const hostPlatform& platform,
                                         const profile& p);

// The memory arguments as one line for the official launcher's profile: the client option, when
// there is one, in double quotes.
std::string officialArguments(const dataPaths& paths, const hostPlatform& platform, const profile& p);

}  // namespace kestro
