#include "play/official_profiles.h"

#include <array>
#include <chrono>
#include <functional>

#include "base/files.h"
#include "base/patterns.h"
#include "base/utf8_path.h"
#include "content/local_import.h"
#include "content/performance.h"
#include "content/versions.h"
#include "install/fabric.h"
#include "play/game_layout.h"
#include "play/launch_arguments.h"

namespace kestro {

namespace fs = std::filesystem;

namespace {

// The keys of a version document that tell what it is, matched in any letter case.
struct officialVersionHeader {
  std::string ID;
  std::string InheritsFrom;
  std::string MainClass;
  static constexpr auto jsonFields() {
    return std::tuple{jsonField("id", &officialVersionHeader::ID),
                      jsonField("inheritsFrom", &officialVersionHeader::InheritsFrom),
                      jsonField("mainClass", &officialVersionHeader::MainClass)};
  }
};

// The id serves as both folder and file name: "fabric-loader-0.16.0-1.21" gives
// versions/fabric-loader-0.16.0-1.21/fabric-loader-0.16.0-1.21.json.
fs::path officialVersionFile(const fs::path& minecraft, std::string_view versionID) {
  // Only safe tokens get here, so the id is one plain name.
  const fs::path name = pathFromUTF8(versionID);
  return minecraft / "versions" / name / pathFromUTF8(std::string(versionID) + ".json");
}

std::string fabricVersionID(std::string_view loader, std::string_view game) {
  return "fabric-loader-" + std::string(loader) + "-" + std::string(game);
}

bool fabricVersionInPlace(const fs::path& minecraft, std::string_view versionID, std::string_view game) {
  if (!isSafeToken(versionID) || !versionID.starts_with("fabric-loader-") ||
      !versionID.ends_with(std::string("-").append(game)))
    return false;
  auto bytes = readFile(officialVersionFile(minecraft, versionID), officialVersionFileLimit);
  if (!bytes) return false;
  officialVersionHeader header;
  if (!decodeJSON(*bytes, header)) return false;
  return header.ID == versionID && header.InheritsFrom == game;
}

// The profile's entry of one document, when it decodes as an entry of ours.
std::optional<installation> entryOf(const officialDocument& document, const profile& p) {
  auto found = document.Profiles.find(profileKey(p.ID));
  // A missing entry and an undecodable one look the same to callers; prepare answers both by
  // registering anew.
  if (found == document.Profiles.end()) return std::nullopt;
  installation entry;
  if (!fromJSON(found->second, entry)) return std::nullopt;
  return entry;
}

// Rounding down to whole seconds keeps fractions out of the stored text: 12:30:45.9 counts as
// 12:30:45.
std::string nowUTCSeconds() {
  return formatRFC3339UTC(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
}

}  // namespace

std::string profileKey(std::string_view profileID) { return "kestro-launcher-" + std::string(profileID); }

result<std::vector<officialDocument>> officialDocuments(const fs::path& minecraft) {
  std::vector<officialDocument> documents;
  for (std::string_view name : {storeProfilesName, classicProfilesName}) {
    officialDocument document;
    document.Path = minecraft / pathFromUTF8(name);
    auto readFailed = [&](const error& cause) {
      return fail(wrapError("공식 런처 설정 " + std::string(name) + " 읽기 실패", cause));
    };
    auto bytes = readFile(document.Path);
    if (!bytes) {
      if (bytes.error().is(errorKind::notFound)) continue;
      return readFailed(bytes.error());
    }
    auto parsed = parseRawJSON(*bytes);
    if (!parsed) return readFailed(parsed.error());
    if (parsed->isNull()) return fail("공식 런처 설정 " + std::string(name) + "에 JSON 객체가 필요합니다.");
    if (auto decoded = fromJSON(*parsed, document.Data); !decoded) return readFailed(decoded.error());
    if (auto listed = document.Data.find("profiles"); listed != document.Data.end()) {
      if (auto decoded = fromJSON(listed->second, document.Profiles); !decoded)
        return fail(wrapError("공식 런처의 프로필을 읽을 수 없습니다", decoded.error()));
    }
    documents.push_back(std::move(document));
  }
  return documents;
}

// Vanilla needs no file check, only the game's own version id. Every other kind has to pass the
// Fabric check.
bool resolves(const fs::path& minecraft, std::string_view versionID, const profile& p) {
  if (p.kind() == profileKind::vanilla) return versionID == p.Game;
  return fabricVersionInPlace(minecraft, versionID, p.Game);
}

result<std::string> installFabric(httpClient& client, const fs::path& minecraft, std::string_view game) {
  const std::string base = fabricEndpoint(game) + std::string(game);
  std::vector<fabricLoaderEntry> loaders;
  if (auto listed = fetchJSON(client, base, loaders); !listed) return fail(listed.error());
  // Only the first stable loader is tried, as for our own Fabric installs: another one would be
  // a different game than the one the player gets here.
  const fabricLoaderInfo* chosen = firstStableLoader(loaders);
  if (!chosen) return fail("이 버전에 맞는 정식 Fabric Loader를 찾지 못했습니다.");
  const std::string id = fabricVersionID(chosen->Version, game);
  // A version file already in place spares the download; the loader list is still fetched, because
  // the id depends on it.
  if (fabricVersionInPlace(minecraft, id, game)) return id;

  auto bytes = fetch(client, base + "/" + chosen->Version + "/profile/json", officialVersionFileLimit);
  if (!bytes) return fail(bytes.error());
  officialVersionHeader header;
  // The document must name exactly the id and game it is stored under. Otherwise
  // fabricVersionInPlace would reject the file after it was written, and the entry would never
  // resolve.
  if (!decodeJSON(*bytes, header) || header.ID != id || header.InheritsFrom != game ||
      header.MainClass != fabricMainClass)
    return fail("공식 Fabric 프로필의 메타데이터가 올바르지 않습니다.");
  // The official launcher reads the document as the service published it.
  if (auto written = atomicWrite(officialVersionFile(minecraft, id), *bytes); !written)
    return fail(written.error());
  return id;
}

namespace {

// Rewrites one official file through change, which gets its "profiles" map: the file read anew,
// every other key kept with its value's text as it was, the file's first state backed up once.
status rewriteOfficialFile(const dataPaths& paths, const fs::path& file,
                           const std::function<void(std::map<std::string, rawJSON>& profiles)>& change) {
  // Read anew: the official launcher may have changed the file since it was listed.
  auto bytes = readFile(file);
  if (!bytes) return fail(bytes.error());
  // Every value we do not rebuild goes back with its own text: the official launcher's numbers,
  // escapes and odd bytes are its business, and the backup only ever holds the first state.
  auto parsed = parseRawJSON(*bytes);
  if (!parsed) return fail(parsed.error());
  if (parsed->isNull()) return fail("공식 런처에 올바른 JSON 설정이 필요합니다.");
  std::map<std::string, rawJSON> document;
  if (auto decoded = fromJSON(*parsed, document); !decoded) return decoded;
  std::map<std::string, rawJSON> profiles;
  if (auto listed = document.find("profiles"); listed != document.end()) {
    if (auto decoded = fromJSON(listed->second, profiles); !decoded) return decoded;
  }
  change(profiles);
  document["profiles"] = toRawJSON(profiles);

  // The file as the official launcher last left it before we ever touched it.
  const fs::path backup = paths.launcherBackups() / file.filename();
  if (auto present = entryType(backup); !present) {
    if (!present.error().is(errorKind::notFound)) return fail(present.error());
    if (auto saved = atomicWrite(backup, *bytes); !saved) return saved;
  }
  return writeJSON(file, toRawJSON(document));
}

// Writes the profile's entry into one official file, the entry's own extra keys and "created"
// kept.
status registerEntry(const officialHost& host, const fs::path& file, std::string_view versionID,
                     const profile& p) {
  const std::string key = profileKey(p.ID);
  return rewriteOfficialFile(host.paths, file, [&](std::map<std::string, rawJSON>& profiles) {
    std::map<std::string, rawJSON> entry;
    std::string created;
    if (auto existing = profiles.find(key); existing != profiles.end()) {
      // Whatever else the entry got wrong, its "created" is still its own.
      installation previous;
      static_cast<void>(fromJSON(existing->second, previous, decodeOptions{.skipFieldsInError = true}));
      created = previous.Created;
      // Keys the official launcher added to our entry stay. An entry under our key that is no
      // object at all is ours to replace.
      if (!fromJSON(existing->second, entry)) entry.clear();
    }
    if (created.empty()) created = nowUTCSeconds();

    const installation fresh{.Name = "Ulvo · " + p.Name,
                             .Type = "custom",
                             .Icon = "Grass",
                             .Dir = utf8Path(host.paths.gameDir(p.ID)),
                             .Version = std::string(versionID),
                             .Args = officialArguments(host.paths, host.platform, p),
                             .Created = created};
    const jsonValue ours = toJSON(fresh);
    for (const auto& [name, value] : ours.items()) entry[name] = toRawJSON(value);
    profiles[key] = toRawJSON(entry);
  });
}

}  // namespace

status prepare(const officialHost& host, const profile& p) {
  if (p.kind() == profileKind::forge) return fail("Forge는 Ulvo 클라이언트의 플레이 버튼으로 실행해 주세요.");
  auto documents = officialDocuments(host.paths.minecraft);
  if (!documents) return fail(documents.error());
  if (documents->empty())
    return fail(
        "공식 Minecraft Launcher를 설치한 뒤 한 번 열고 닫아 주세요. Ulvo 설정에서 공식 다운로드를 열 수 "
        "있어요.");

  const std::string folder = utf8Path(host.paths.gameDir(p.ID));
  const std::string arguments = officialArguments(host.paths, host.platform, p);
  // Hand-edited arguments are the player's business, except where our client needs its own.
  const bool argumentsMatter = !p.clientFeatures().empty();
  std::string retained;
  // One outdated entry, or two current entries with different versions, is enough to rewrite all
  // files, which brings them back to the same version.
  bool registrationNeeded = false;
  for (const officialDocument& document : *documents) {
    auto entry = entryOf(document, p);
    bool current = entry && resolves(host.paths.minecraft, entry->Version, p) &&
                   samePath(entry->Dir, folder) && (!argumentsMatter || entry->Args == arguments);
    if (!current) {
      registrationNeeded = true;
      break;
    }
    // Empty means no current entry seen yet, as an entry that resolves has a version. If the first
    // file has a current entry and the second has none, the first one's version is retained and
    // goes into both.
    if (retained.empty()) {
      retained = entry->Version;
    } else if (entry->Version != retained) {
      registrationNeeded = true;
      break;
    }
  }

  // The official launcher rewrites its files when it closes: a change made while it runs would
  // be lost, or would clobber the player's own.
  auto officialClosed = [&]() -> status {
    auto running = host.program.running();
    if (!running) return fail(running.error());
    if (*running) return fail("공식 Minecraft Launcher 창을 종료한 뒤 설치를 다시 눌러 주세요.");
    return ok;
  };
  // Asked before the downloads, so the player is not kept waiting for an install that could not be
  // registered.
  if (registrationNeeded) {
    if (auto closed = officialClosed(); !closed) return closed;
  }

  if (auto made = createPrivateDirectories(host.paths.gameDir(p.ID)); !made) return made;
  std::string versionID = p.Game;
  if (p.kind() != profileKind::vanilla) {
    // A retained version keeps the player on the loader already in use, even when a newer stable
    // one is listed.
    if (!retained.empty()) {
      versionID = retained;
    } else {
      auto installed = installFabric(host.client, host.paths.minecraft, p.Game);
      if (!installed) return fail(installed.error());
      versionID = *installed;
    }
  }
  if (hasPerformance(p)) {
    if (auto filled = installPerformance(host.client, jobContext{}, host.paths, p); !filled) return filled;
  }
  if (auto agent = installBuiltInRuntime(host.paths, p); !agent) return agent;

  // With all entries current, the performance files and the runtime above were still brought up to
  // date.
  if (!registrationNeeded) return ok;
  // Asked again because the official launcher may have been opened during the downloads.
  if (auto closed = officialClosed(); !closed) return closed;
  // A failure stops here and leaves earlier files registered; the next run finds the later one
  // outdated and rewrites them all.
  for (const officialDocument& document : *documents) {
    if (auto registered = registerEntry(host, document.Path, versionID, p); !registered) return registered;
  }
  return ok;
}

status removeOfficialEntries(const dataPaths& paths, const officialLauncherProgram& program,
                             std::string_view profileID) {
  // A file that cannot be read holds no entry the official launcher could show.
  auto documents = officialDocuments(paths.minecraft);
  if (!documents) return ok;
  const std::string key = profileKey(profileID);
  std::vector<fs::path> holding;
  for (const officialDocument& document : *documents)
    if (document.Profiles.contains(key)) holding.push_back(document.Path);
  if (holding.empty()) return ok;
  // The official launcher writes its files back when it closes and would bring the entry back.
  auto running = program.running();
  if (!running) return fail(running.error());
  if (*running) return fail("공식 Minecraft Launcher 창을 종료한 뒤 다시 삭제해 주세요.");
  for (const fs::path& file : holding) {
    auto removed = rewriteOfficialFile(
        paths, file, [&](std::map<std::string, rawJSON>& profiles) { profiles.erase(key); });
    if (!removed) return removed;
  }
  return ok;
}

std::optional<std::string> officialVersion(const std::vector<officialDocument>& documents,
                                           const dataPaths& paths, const profile& p) {
  const std::string folder = utf8Path(paths.gameDir(p.ID));
  // Arguments are not compared here, unlike in prepare, so an entry with outdated arguments still
  // yields its version.
  for (const officialDocument& document : documents) {
    auto entry = entryOf(document, p);
    if (entry && resolves(paths.minecraft, entry->Version, p) && samePath(entry->Dir, folder))
      return entry->Version;
  }
  return std::nullopt;
}

}  // namespace kestro
