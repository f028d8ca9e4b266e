// The profile store: nine built-in profiles, the user's profiles in profiles.json, quick profiles
// for any catalog version, and the creation of new profiles.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "content/data_paths.h"
#include "net/http.h"

namespace kestro {

// What a profile runs: the game alone, one of the loaders, or Fabric carrying our own client.
// Files and the page know a kind by its name ("vanilla", "fabric", "forge", "client"); code that
// branches on it takes the value, so a misspelt name is a compile error rather than a branch
// never taken. unknown stands for any other name a file may hold.
enum class profileKind { vanilla, fabric, forge, client, unknown };

// The kind a name stands for, matched exactly; unknown for any other text.
profileKind profileKindNamed(std::string_view name);
// The name of a kind as files and the page know it; "" for unknown.
std::string_view profileKindName(profileKind kind);

struct profile {
  std::string ID;
  std::string Name;
  std::string Game;
  std::string Kind;   // the kind's name, as stored and sent
  long long RAM = 0;  // maximum Java heap in whole gigabytes
  // The PlayerID of the account the profile plays with; empty: whoever is signed in now. Files
  // of older versions lack it, and older versions pass it over.
  std::string Account{};

  profileKind kind() const { return profileKindNamed(Kind); }
  // The loader the game starts with: fabric for kind client, otherwise the kind.
  profileKind loaderKind() const;
  // The loader's name as the page knows it: "fabric" for kind "client", otherwise the kind.
  std::string loader() const;
  // How much of the launcher's own client the profile gets: "full", "legacy", "hud" or "".
  std::string clientFeatures() const;
  // The runtime agent's target for this profile, or "".
  std::string clientRuntimeTarget() const;

  bool operator==(const profile&) const = default;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("id", &profile::ID),     jsonField("name", &profile::Name),
                      jsonField("game", &profile::Game), jsonField("kind", &profile::Kind),
                      jsonField("ram", &profile::RAM),   jsonField("account", &profile::Account, omitEmpty)};
  }
};

inline constexpr std::string_view profileNotFoundText = "프로필을 찾지 못했습니다.";

// The built-ins followed by the stored profiles in file order.
result<std::vector<profile>> profiles(const dataPaths& paths);

result<profile> findProfile(const dataPaths& paths, std::string_view id);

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

// The refusal of a name another profile already has.
inline constexpr std::string_view nameTakenText =
    "이미 같은 이름의 프로필이 있어요. 다른 이름을 입력해 주세요.";

// Whether a profile other than the one with exceptID is called name: the names compared after
// trimming and without regard to the letter case of Latin letters.
bool nameTaken(const std::vector<profile>& all, std::string_view name, std::string_view exceptID = "");

// Checks a draft as create checks it, a name taken by another profile than exceptID included,
// and returns the profile it describes under that id (the name trimmed).
result<profile> checkDraft(const dataPaths& paths, httpClient& client, const profileDraft& request,
                           std::string_view exceptID);

// The stored profiles alone, in file order, each checked as profiles checks them.
result<std::vector<profile>> storedProfiles(const dataPaths& paths);
// Whether a profile may stand in profiles.json.
bool storedProfileIsValid(const profile& p);
// Replaces profiles.json with these profiles.
status writeStoredProfiles(const dataPaths& paths, const std::vector<profile>& stored);
// A "custom-" id that no stored profile has yet: the current time in Unix nanoseconds.
std::string newProfileID(const std::vector<profile>& stored);

}  // namespace kestro
