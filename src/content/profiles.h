// The profile store: nine built-in profiles, the user's profiles in profiles.json, quick profiles
// for any catalog version, and the creation of new profiles.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/data_paths.h"
#include "base/error.h"
#include "net/http.h"
#include "base/json.h"

namespace kestro {

struct profile {
  std::string ID;
  std::string Name;
  std::string Game;
  std::string Kind;  // "vanilla", "fabric", "forge" or "client" (Fabric carrying our own client)
  long long RAM = 0;  // maximum Java heap in whole gigabytes

  // "fabric" for kind "client", otherwise the kind.
  std::string loader() const;
  // How much of the launcher's own client the profile gets: "full", "legacy", "hud" or "".
  std::string clientFeatures() const;
  // The runtime agent's target for this profile, or "".
  std::string clientRuntimeTarget() const;

  bool operator==(const profile&) const = default;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("id", &profile::ID), jsonField("name", &profile::Name),
                      jsonField("game", &profile::Game), jsonField("kind", &profile::Kind),
                      jsonField("ram", &profile::RAM)};
  }
};

inline constexpr std::string_view profileNotFoundText = "프로필을 찾지 못했습니다.";

const std::vector<profile>& builtInProfiles();

// The built-ins followed by the stored profiles in file order.
result<std::vector<profile>> profiles(const dataPaths& paths);

result<profile> findProfile(const dataPaths& paths, std::string_view id);
std::optional<profile> findQuickProfile(std::string_view id);

status validateLoader(std::string_view game, std::string_view kind);

// The client mod JAR and the performance set of a game version are both carried.
bool hasFabricClient(std::string_view game);
// The profile loads Fabric and its version has the launcher's client.
bool hasPerformance(const profile& p);

// A profile the user asks for, as typed: the name is trimmed here, the rest checked.
struct profileDraft {
  std::string Name;
  std::string Game;
  std::string Kind;
  long long RAM = 0;
};

// Validates the draft, stores the new profile under a fresh "custom-" id and returns it.
result<profile> create(const dataPaths& paths, httpClient& client, const profileDraft& request);

}  // namespace kestro
