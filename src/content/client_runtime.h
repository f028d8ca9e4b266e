// The in-game parts the launcher carries: the Kestro client mod for Fabric, one JAR per game
// version, the ulvo runtime, a Java agent for the games it knows, and the launch entry every
// game starts with (see cmake/artifacts.cmake for how they are built).
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace kestro {

// The client JAR's name under the carried "clients/" folder: "kestro-client.jar" for 1.21.11,
// "kestro-client-<game>.jar" for every other version.
std::string bundledClientPath(std::string_view game);

// The carried client JAR for a game version, or nullopt when we have none for it.
std::optional<std::string_view> bundledClient(std::string_view game);

// The targets the carried runtime knows: one per game/<target>.properties entry of its JAR.
// Read once; empty when the JAR cannot be read.
const std::set<std::string>& runtimeTargets();

// The carried runtime agent JAR.
std::optional<std::string_view> runtimeAgentJar();

// The carried JAR of the entry class that every game is started with (see play/launch_handover).
std::optional<std::string_view> carriedLaunchEntry();

// The runtime target for a game started with a loader: "<game>-<loader>" when the runtime has
// one for that pair, else "<game>" when it has one for the version, else "". Only the vanilla
// and Forge games take the runtime; any other loader gives "".
std::string runtimeTargetFor(std::string_view game, std::string_view loader);

}  // namespace kestro
