/*
 * Serves profiles from two sources, a constant built-in table and a JSON file of stored ones, and
 * decides which version, loader and memory settings are acceptable. A change to the file reads the
 * whole list, alters it in memory and writes the whole list back. A new profile passes checkDraft
 * first, then gets an id and is appended. Lookup by id tries the combined list, then builds a
 * profile from a quick id that no list holds.
 */
#include "content/profiles.h"

#include <algorithm>
#include <chrono>

#include "base/files.h"
#include "base/patterns.h"
#include "base/text.h"
#include "content/client_runtime.h"
#include "content/performance_sets.h"
#include "content/versions.h"

namespace kestro {

namespace {

// The kinds a player may choose when creating a profile; client comes only with the built-ins
// and the quick profiles of versions that have our client.
bool isLoaderChoice(profileKind kind) {
  return kind == profileKind::vanilla || kind == profileKind::fabric || kind == profileKind::forge;
}

constexpr std::pair<profileKind, std::string_view> kindNames[] = {
    {profileKind::vanilla, "vanilla"},
    {profileKind::fabric, "fabric"},
    {profileKind::forge, "forge"},
    {profileKind::client, "client"},
};

}  // namespace

// The gate for entries read from disk, both from the stored list and from trash records. The
// prefix keeps stored ids apart from built-in and quick ones, and the id must be a safe token
// because it becomes part of folder names.
bool storedProfileIsValid(const profile& p) {
  if (!p.ID.starts_with("custom-") || !isSafeToken(p.ID)) return false;
  if (!isGameVersion(p.Game)) return false;
  // A player cannot choose the client kind, yet it gets stored: editProfile keeps it and
  // duplicating a built-in client profile copies it. It holds only for versions that have our
  // client.
  bool kindKnown = isLoaderChoice(p.kind()) || (p.kind() == profileKind::client && hasFabricClient(p.Game));
  if (!p.Account.empty() && !isPlayerID(p.Account)) return false;
  return kindKnown && p.RAM >= 2 && p.RAM <= 24;
}

profileKind profileKindNamed(std::string_view name) {
  for (const auto& [kind, kindName] : kindNames)
    if (kindName == name) return kind;
  return profileKind::unknown;
}

std::string_view profileKindName(profileKind kind) {
  for (const auto& [known, kindName] : kindNames)
    if (known == kind) return kindName;
  return "";
}

profileKind profile::loaderKind() const {
  return kind() == profileKind::client ? profileKind::fabric : kind();
}

// Unlike loaderKind, this returns the Kind text as it stands for everything but client, even when
// the text names no known kind.
std::string profile::loader() const {
  return kind() == profileKind::client ? std::string(profileKindName(profileKind::fabric)) : Kind;
}

std::string profile::clientRuntimeTarget() const { return runtimeTargetFor(Game, loader()); }

// The performance test comes first, so a profile that also has a runtime target gets the fuller
// answer. "hud" is for profiles with only a runtime target.
std::string profile::clientFeatures() const {
  if (hasPerformance(*this)) {
    auto release = lookupRelease(Game);
    return release && release->LegacyFabric ? "legacy" : "full";
  }
  if (!clientRuntimeTarget().empty()) return "hud";
  return "";
}

bool hasFabricClient(std::string_view game) {
  return bundledClient(game).has_value() && hasPerformanceSet(game);
}

// Plain Fabric profiles count as well as client ones, since loaderKind reports both as Fabric.
bool hasPerformance(const profile& p) {
  return p.loaderKind() == profileKind::fabric && hasFabricClient(p.Game);
}

namespace {

// The order matters: findQuickProfile returns entries 0 and 2 by index.
const std::vector<profile>& builtInProfiles() {
  static const std::vector<profile> builtIns{
      {"client", "Ulvo 클라이언트", "1.21.11", "client", 4},
      {"fabric", "Fabric", "1.21.11", "fabric", 4},
      {"vanilla", "바닐라", "1.21.11", "vanilla", 3},
      {"quick-26.3", "26.3", "26.3", "vanilla", 4},
      {"quick-26.2", "26.2", "26.2", "vanilla", 4},
      {"quick-1.20.1", "1.20.1", "1.20.1", "vanilla", 3},
      {"quick-1.16.5", "1.16.5", "1.16.5", "vanilla", 3},
      {"quick-1.12.2", "1.12.2", "1.12.2", "vanilla", 3},
      {"quick-1.8.9", "1.8.9", "1.8.9", "vanilla", 3},
  };
  return builtIns;
}

}  // namespace

// A missing file means no profiles yet, but any other read error or a single invalid entry fails
// the whole call. Dropping bad entries instead would lose them at the next write, which replaces
// the full list.
result<std::vector<profile>> storedProfiles(const dataPaths& paths) {
  std::vector<profile> stored;
  if (auto read = readJSON(paths.profilesFile(), stored); !read) {
    if (read.error().is(errorKind::notFound)) return std::vector<profile>{};
    return fail(read.error());
  }
  for (const auto& p : stored)
    if (!storedProfileIsValid(p)) return fail("저장된 Ulvo 프로필 설정에 잘못된 항목이 있습니다.");
  return stored;
}

status writeStoredProfiles(const dataPaths& paths, const std::vector<profile>& stored) {
  return writeJSON(paths.profilesFile(), stored);
}

std::string newProfileID(const std::vector<profile>& stored) {
  auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  // Two profiles made within one tick of a coarse clock must still get ids of their own.
  for (;; ++nanoseconds) {
    // If custom-100 is taken, custom-101 is tried next; the list is finite, so the loop ends.
    std::string id = "custom-" + std::to_string(nanoseconds);
    if (std::none_of(stored.begin(), stored.end(), [&](const profile& p) { return p.ID == id; })) return id;
  }
}

// Surrounding space and ASCII case are ignored, so " FABRIC" clashes with "Fabric". The profile
// with exceptID is skipped, which lets an edit keep its own name.
bool nameTaken(const std::vector<profile>& all, std::string_view name, std::string_view exceptID) {
  const std::string wanted = lowerASCII(trimSpace(name));
  return std::any_of(all.begin(), all.end(), [&](const profile& p) {
    return p.ID != exceptID && lowerASCII(trimSpace(p.Name)) == wanted;
  });
}

result<std::vector<profile>> profiles(const dataPaths& paths) {
  auto stored = storedProfiles(paths);
  if (!stored) return fail(stored.error());
  std::vector<profile> all = builtInProfiles();
  all.insert(all.end(), stored->begin(), stored->end());
  return all;
}

namespace {

// The text after the prefix is a version, or a loader and a version split at the first dash:
// "quick-1.20.1" asks for vanilla, "quick-forge-1.20.1" for Forge.
std::optional<profile> findQuickProfile(std::string_view id) {
  if (!id.starts_with("quick-")) return std::nullopt;
  std::string_view rest = id.substr(6);
  profileKind loader = profileKind::vanilla;
  std::string_view version = rest;
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    loader = profileKindNamed(rest.substr(0, dash));
    version = rest.substr(dash + 1);
    // Vanilla is refused when spelled out, so it has just the short form of id.
    if (loader != profileKind::fabric && loader != profileKind::forge) return std::nullopt;
  }
  auto release = lookupRelease(version);
  if (!release || !release->hasLoader(profileKindName(loader))) return std::nullopt;
  // These two return the built-in profile under its own id, so the quick id shares that profile's
  // game folder rather than getting another.
  if (version == "1.21.11" && loader == profileKind::fabric) return builtInProfiles()[0];
  if (version == "1.21.11" && loader == profileKind::vanilla) return builtInProfiles()[2];
  profileKind kind = loader == profileKind::fabric && hasFabricClient(version) ? profileKind::client : loader;
  return profile{std::string(id), std::string(version), std::string(version),
                 std::string(profileKindName(kind)), 4};
}

}  // namespace

// The list is searched before quick ids are parsed, so "quick-1.20.1" yields the built-in entry
// with 3 GB, not the 4 GB that findQuickProfile would give.
result<profile> findProfile(const dataPaths& paths, std::string_view id) {
  if (id == "performance") id = "client";
  auto all = profiles(paths);
  if (!all) return fail(all.error());
  for (const auto& p : *all)
    if (p.ID == id) return p;
  if (auto quick = findQuickProfile(id)) return *quick;
  return fail(std::string(profileNotFoundText));
}

namespace {

status validateLoader(std::string_view game, std::string_view kind) {
  if (!isLoaderChoice(profileKindNamed(kind))) return fail("바닐라, Fabric 또는 Forge를 선택해 주세요.");
  // A release that lookupRelease does not know passes here; checkDraft then looks for it in the
  // manifest.
  if (auto release = lookupRelease(game); release && !release->hasLoader(kind))
    return fail("이 버전에는 선택한 로더의 정식 빌드가 없어요.");
  return ok;
}

}  // namespace

// Local checks run before the manifest is read, so a malformed draft is refused without that step.
result<profile> checkDraft(const dataPaths& paths, httpClient& client, const profileDraft& request,
                           std::string_view exceptID) {
  std::string name = trimSpace(request.Name);
  // Length is counted in code points, not bytes: 30 Hangul syllables take 90 bytes in UTF-8 and
  // still fit.
  auto points = codePoints(name);
  bool badCharacter = name.find_first_of("\r\n\t") != std::string::npos;
  if (points.empty() || points.size() > 30 || badCharacter) return fail("이름을 1~30글자로 입력해 주세요.");
  if (!isGameVersion(request.Game) || request.RAM < 2 || request.RAM > 24)
    return fail("Minecraft 정식 버전, 로더, RAM을 확인해 주세요.");
  if (auto valid = validateLoader(request.Game, request.Kind); !valid) return fail(valid.error());
  if (!lookupRelease(request.Game)) {
    auto manifest = readVersionsManifest(client, jobContext{}, paths);
    if (!manifest) return fail(manifest.error());
    if (!manifest->release(request.Game)) return fail("공식 Minecraft 정식 버전을 찾지 못했습니다.");
  }
  auto all = profiles(paths);
  if (!all) return fail(all.error());
  // A profile from before names had to differ keeps its own name through an edit.
  bool keepsOwnName = std::any_of(all->begin(), all->end(), [&](const profile& p) {
    return !exceptID.empty() && p.ID == exceptID && lowerASCII(trimSpace(p.Name)) == lowerASCII(name);
  });
  if (!keepsOwnName && nameTaken(*all, name, exceptID)) return fail(std::string(nameTakenText));
  // The draft carries no account, so it stays empty here; editProfile fills it in from the stored
  // entry. For a new profile the id is empty too, until create sets it.
  return profile{std::string(exceptID), name, request.Game, request.Kind, request.RAM};
}

// The stored list is read after the check, and the new id is chosen against the same list that is
// written back.
result<profile> create(const dataPaths& paths, httpClient& client, const profileDraft& request) {
  auto checked = checkDraft(paths, client, request, "");
  if (!checked) return fail(checked.error());
  auto stored = storedProfiles(paths);
  if (!stored) return fail(stored.error());
  profile created = *checked;
  created.ID = newProfileID(*stored);
  stored->push_back(created);
  if (auto written = writeStoredProfiles(paths, *stored); !written) return fail(written.error());
  return created;
}

}  // namespace kestro
