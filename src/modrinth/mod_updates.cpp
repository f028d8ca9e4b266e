/*
 * Finds newer Modrinth versions for a profile's mods, applies them together and takes them back.
 * Planning hashes the unlocked files, asks Modrinth about all the hashes in one request, sorts the
 * answers into updates, breaking updates and required additions, and condenses the result into a
 * short plan ID. Applying builds the plan again and goes on only if that ID equals the one the
 * caller got earlier; non-managed files are downloaded and verified before anything is written.
 * Backups and a per-profile batch record on disk link applying to the rollbacks, which need no
 * network.
 */
#include "modrinth/mod_updates.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "base/digest.h"
#include "base/file_removal.h"
#include "base/files.h"
#include "base/korean_particles.h"
#include "base/patterns.h"
#include "base/text.h"
#include "base/utf8_path.h"
#include "content/mod_holds.h"
#include "content/mods.h"
#include "content/mods_folder.h"
#include "content/performance_sets.h"
#include "modrinth/managed_mods.h"
#include "modrinth/modrinth.h"
#include "net/hosts.h"

namespace kestro {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view updateReadLimitText = "JAR 파일을 읽지 못했습니다. 최대 크기는 80 MiB입니다.";
constexpr std::string_view nothingToRestoreText = "복구할 이전 버전이 없어요.";
// Has no full stop because it ends a longer failure sentence: some callers add the stop
// themselves, others pass the sentence to wrapError.
constexpr std::string_view leftAsItWasText = "모든 파일을 그대로 두었어요";

// Every new file of one "update all" is held in memory until all of them verified, so together
// they may take no more than this (256 MiB), as one install of discovery may.
constexpr std::int64_t updateBytesLimit = 268435456;

// The API base already ends in a slash, so paths are passed without a leading one, as in
// "v2/version_files/update".
std::string updateAPIURL(std::string_view path) {
  return hosts::https(hosts::modrinthAPI) + std::string(path);
}

// Modrinth takes these query filters as JSON arrays in text, so the value fabric becomes
// ["fabric"] before it is form-encoded.
std::string updateFilterList(std::string_view value) { return jsonValue::array({std::string(value)}).dump(); }

}  // namespace

// A matching primary file wins at once, otherwise the first matching file is taken, and null means
// there is none. Only the file name is lower-cased, so the extension must be passed in lower case.
// The pointer leads into version.Files and is void once that version is moved or destroyed.
const remoteFile* updateFile(const projectVersion& version, std::string_view extension) {
  const remoteFile* chosen = nullptr;
  for (const auto& file : version.Files) {
    if (!lowerASCII(file.Filename).ends_with(extension) || file.URL.empty()) continue;
    if (file.Primary) return &file;
    if (!chosen) chosen = &file;
  }
  return chosen;
}

// Lower-cased so it can be compared directly with computed digests. A file listed without a
// SHA-512 gives an empty string, which equals no computed digest, so it cannot pass the
// verification in applyModUpdates.
std::string listedSHA512(const remoteFile& file) {
  auto hash = file.Hashes.find("sha512");
  return hash == file.Hashes.end() ? std::string() : lowerASCII(hash->second);
}

// The ids are checked along with the game and loader because callers go on to put them into
// request URLs and the plan ID.
bool fitsGame(const projectVersion& version, const std::string& loader, const std::string& game) {
  auto has = [](const std::vector<std::string>& values, const std::string& wanted) {
    return std::find(values.begin(), values.end(), wanted) != values.end();
  };
  return isModrinthID(version.ID) && isModrinthID(version.ProjectID) && has(version.Games, game) &&
         has(version.Loaders, loader);
}

namespace {

const remoteFile* updateJar(const projectVersion& version) { return updateFile(version, ".jar"); }

bool fitsProfile(const projectVersion& version, const profile& p) {
  return fitsGame(version, p.loader(), p.Game);
}

// A pre-release is offered only to a mod the player allowed betas; alphas never are.
bool typeAllowed(const std::string& type, const modChoice& choice) {
  return type == "release" || (choice.Beta && type == "beta");
}

// A switched-off mod and the same mod switched on share one previous version.
std::string backupName(const std::string& file) {
  // The suffix is recognised in either case but cut off by length, so the rest of the name keeps
  // its spelling.
  if (lowerASCII(file).ends_with(disabledSuffix)) return file.substr(0, file.size() - disabledSuffix.size());
  return file;
}

// A file name from the batch record, read back from disk: one plain name inside the folder.
bool plainFileName(const std::string& name) {
  // The name is joined to folders in which files are then overwritten or removed, so separators of
  // both kinds are refused, whatever the platform.
  return !name.empty() && isLocalPath(name) && name.find_first_of("/\\") == std::string::npos;
}

// One planned update: the row shown to the player, together with what is needed to carry it out.
struct updateStep {
  modUpdate shown;
  projectVersion version;
  remoteFile file;
  // Digest of the file the step was planned against. It goes into the plan ID, so a file changed
  // in the meantime voids the plan.
  std::string installedSHA512;
};

// The view is what callers get to see, while the steps stay inside for applying. view.Updates and
// steps are filled together and in the same order.
struct updatePlanning {
  modUpdatePlan view;
  std::vector<updateStep> steps;
};

// The Modrinth projects of the mods the client runtime carries, which count as installed.
result<std::map<std::string, std::string>> runtimeProjects(const profile& p) {
  std::map<std::string, std::string> names;
  if (!hasPerformance(p)) return names;
  auto set = performanceMods(p.Game);
  if (!set) return fail(set.error());
  const std::string prefix = hosts::https(hosts::modrinthCDN) + "data/";
  for (const auto& mod : *set) {
    // A mod hosted elsewhere has no project id in its URL and is passed over.
    if (!mod.URL.starts_with(prefix)) continue;
    // The project id is the path part right after "data/": from ".../data/ABCDEFGH/versions/..."
    // the eight characters ABCDEFGH are taken. A shorter or malformed part is caught by the id
    // check that follows.
    std::string project = mod.URL.substr(prefix.size(), 8);
    if (isModrinthID(project)) names[project] = mod.Name;
  }
  return names;
}

// Two plans get the same ID when they replace the same installed bytes by the same versions and
// files and add the same projects, in the same order. Additions count by project alone, since
// their versions are not chosen until they are installed. Left-out updates and their reasons do
// not change the ID. The 16 hexadecimal digits kept are 64 bits of the SHA-256.
std::string planDigest(const std::vector<updateStep>& steps, const std::vector<addedMod>& adds) {
  std::string text;
  for (const auto& step : steps)
    text += step.shown.File + "\n" + step.installedSHA512 + "\n" + step.version.ID + "\n" +
            listedSHA512(step.file) + "\n";
  for (const auto& add : adds) text += "+" + add.ProjectID + "\n";
  return digestHex(digestAlgorithm::sha256, text).substr(0, 16);
}

// Modrinth's failures come back under modrinthFailure, so the player reads which side failed;
// the folder's own (a file that cannot be read) keep their text.
result<updatePlanning> buildPlan(const dataPaths& paths, httpClient& client, const profile& p,
                                 const jobContext& context, std::string_view modrinthFailure) {
  auto rows = listMods(paths, p);
  if (!rows) return fail(rows.error());
  auto choices = readModChoices(paths, p.ID);
  if (!choices) return fail(choices.error());

  struct installedFile {
    modStatus row;
    std::string sha512;
  };
  std::vector<installedFile> files;
  for (const auto& row : *rows) {
    // Locked rows are neither hashed nor asked about, so they can appear neither as updates nor as
    // held mods.
    if (row.Locked) continue;
    auto bytes =
        readFile(paths.modsDir(p.ID) / pathFromUTF8(row.File), modrinthFileLimit, updateReadLimitText);
    // One unreadable file fails the whole plan: without its hash, its project would count as not
    // installed and could be added a second time.
    if (!bytes) return fail(bytes.error());
    files.push_back({row, digestHex(digestAlgorithm::sha512, *bytes)});
  }
  updatePlanning planning;
  for (const auto& file : files)
    if (choices->of(file.row).Held) planning.view.Held.push_back(file.row.File);
  // Returning here spares Modrinth a request with an empty hash list.
  if (files.empty()) {
    planning.view.Message = "업데이트할 모드가 없어요.";
    planning.view.ID = planDigest({}, {});
    return planning;
  }

  // Held mods are asked about too: what Modrinth knows of them tells which projects are
  // installed, so an update is not planned to pull in a second copy of one.
  std::vector<std::string> hashes;
  hashes.reserve(files.size());
  for (const auto& file : files) hashes.push_back(file.sha512);
  auto newest = newestVersionsByHash(client, context, hashes, p.loader(), p.Game);
  if (!newest) return fail(wrapError(modrinthFailure, newest.error()));

  auto carried = runtimeProjects(p);
  if (!carried) return fail(carried.error());
  // Starts with the mods the client runtime carries. A file in the folder that belongs to the same
  // project then replaces the name with its own.
  std::map<std::string, std::string> installedNames = *carried;  // project -> name
  // The version each project will be at once the plan is applied, used to check requirements that
  // name an exact version.
  std::map<std::string, std::string> versionAfter;               // project -> version id, when known
  for (const auto& file : files) {
    auto found = newest->find(file.sha512);
    if (found == newest->end() || !isModrinthID(found->second.ProjectID)) continue;
    installedNames[found->second.ProjectID] = file.row.Name;
    const remoteFile* jar = updateJar(found->second);
    // The answer describes the newest version, not the installed one. Its id holds for the
    // installed file only when the digests match; otherwise the installed version stays unknown
    // and the project gets no entry here.
    if (jar && listedSHA512(*jar) == file.sha512) versionAfter[found->second.ProjectID] = found->second.ID;
  }

  std::vector<updateStep> candidates;
  for (const auto& file : files) {
    auto found = newest->find(file.sha512);
    // A file Modrinth does not know, or whose answer does not match the profile's game version and
    // loader, is left alone.
    if (found == newest->end() || !fitsProfile(found->second, p)) continue;
    modChoice choice = choices->of(file.row);
    if (choice.Held) continue;
    // A managed mod is updated through its own install, which takes releases only.
    if (file.row.Managed) choice.Beta = false;
    // A copy, because it may be replaced below by an older release.
    projectVersion version = found->second;
    const remoteFile* jar = updateJar(version);
    // Equal digests mean the newest version is already installed.
    if (!jar || listedSHA512(*jar) == file.sha512) continue;
    if (!typeAllowed(version.Type, choice)) {
      // This second request is made only for a mod whose newest version is of a type it may not
      // take. With a beta 3 on top of a release 2 and release 1 installed, the mod is offered
      // release 2.
      auto release =
          newestReleaseAfter(client, context, version.ProjectID, file.sha512, p.loader(), p.Game, ".jar");
      if (!release) return fail(wrapError(modrinthFailure, release.error()));
      if (!release->release) continue;
      version = std::move(*release->release);
      // The earlier pointer led into the files of the version just replaced, so it must be looked
      // up again. It cannot be null here, as newestReleaseAfter returns only releases that have a
      // matching file.
      jar = updateJar(version);
    }
    updateStep step{.shown = {.File = file.row.File,
                              .ID = file.row.ID,
                              .Name = file.row.Name,
                              .From = file.row.Version,
                              .To = version.Version,
                              .VersionID = version.ID,
                              .ProjectID = version.ProjectID,
                              .Type = version.Type,
                              .Managed = file.row.Managed},
                    .version = version,
                    .file = *jar,
                    .installedSHA512 = file.sha512};
    // Entered for all candidates before the first one is checked below, so the outcome does not
    // depend on the order of the files.
    versionAfter[version.ProjectID] = version.ID;
    candidates.push_back(std::move(step));
  }

  // An update that would break an installed mod is left out, with the reason; what the others
  // require and the profile lacks is installed with them.
  for (auto& step : candidates) {
    std::optional<std::string> reason;
    for (const auto& dependency : step.version.Dependencies) {
      // Entries without a usable project id cannot be matched to an installed mod, and a version
      // that names its own project cannot conflict with itself.
      if (!isModrinthID(dependency.ProjectID) || dependency.ProjectID == step.version.ProjectID) continue;
      auto installed = installedNames.find(dependency.ProjectID);
      // A project that is not installed cannot conflict. If it is required, the second loop adds
      // it.
      if (installed == installedNames.end()) continue;
      if (dependency.Type == "incompatible") {
        reason = step.shown.Name + "의 새 버전은 " + withParticle(installed->second, particle::with) +
                 " 함께 쓸 수 없어요.";
        break;
      }
      // A requirement without a version id is met by whatever version is installed.
      if (dependency.Type != "required" || dependency.VersionID.empty()) continue;
      auto after = versionAfter.find(dependency.ProjectID);
      // If a mod requires version X of a library and the library is at X after the plan, the
      // update passes; if the library is at Y, it is left out. A library whose version is unknown
      // has no entry and does not block the update.
      if (after != versionAfter.end() && after->second != dependency.VersionID) {
        reason = step.shown.Name + "의 새 버전에는 " + installed->second + "의 다른 버전이 필요해요.";
        break;
      }
    }
    if (reason) {
      // Leaving the loop here, before the additions are gathered, keeps an update that is left out
      // from pulling in mods of its own.
      planning.view.Breaks.push_back({.File = step.shown.File, .Reason = *reason});
      continue;
    }
    for (const auto& dependency : step.version.Dependencies) {
      if (dependency.Type != "required" || !isModrinthID(dependency.ProjectID)) continue;
      if (installedNames.contains(dependency.ProjectID)) continue;
      // Two updates may require the same project. It is added once, credited to the first mod that
      // asked for it.
      if (std::any_of(planning.view.Adds.begin(), planning.view.Adds.end(),
                      [&](const addedMod& added) { return added.ProjectID == dependency.ProjectID; }))
        continue;
      planning.view.Adds.push_back({.ProjectID = dependency.ProjectID, .For = step.shown.Name});
    }
    // Must come before the move on the next line, which empties the step.
    planning.view.Updates.push_back(step.shown);
    planning.steps.push_back(std::move(step));
  }

  // Computed last, because it covers the final lists of steps and additions.
  planning.view.ID = planDigest(planning.steps, planning.view.Adds);
  if (planning.steps.empty())
    planning.view.Message = "모든 모드가 최신 버전이에요.";
  else
    planning.view.Message = "업데이트 " + std::to_string(planning.steps.size()) + "개를 찾았어요.";
  return planning;
}

// What the last "update all" changed, so that one action takes it all back.
struct updatedFile {
  // The name in the mods folder, by which a non-managed file is restored; a managed mod is
  // restored by its ID instead.
  std::string File;
  std::string ID;
  bool Managed = false;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("file", &updatedFile::File), jsonField("id", &updatedFile::ID),
                      jsonField("managed", &updatedFile::Managed)};
  }
};

// Stored as one file per profile, so a newer batch overwrites the record of the one before.
struct updateBatch {
  std::string ID;
  std::vector<updatedFile> Updated;
  std::vector<std::string> Added;

  static constexpr auto jsonFields() {
    return std::tuple{jsonField("id", &updateBatch::ID), jsonField("updated", &updateBatch::Updated),
                      jsonField("added", &updateBatch::Added)};
  }
};

// The mods folder's current names, taken before and after an install to tell which files it
// brought.
std::set<std::string> ownFileNames(const dataPaths& paths, const profile& p) {
  std::set<std::string> names;
  if (auto rows = ownMods(paths, p))
    for (const auto& row : *rows) names.insert(row.File);
  return names;
}

// Restores a non-managed file's previous version; false when it has none.
result<bool> restoreBackup(const dataPaths& paths, const profile& p, const std::string& file) {
  const fs::path backup = paths.updateBackups(p.ID) / pathFromUTF8(backupName(file));
  auto bytes = readFile(backup, modrinthFileLimit, updateReadLimitText);
  if (!bytes) {
    // A missing backup is an ordinary answer rather than an error, so the batch rollback can pass
    // over a mod already taken back on its own.
    if (bytes.error().is(errorKind::notFound)) return false;
    return fail(bytes.error());
  }
  // The backup is removed only after this write succeeds, so a failed write can be tried again.
  // The file goes back under its current name, while the backup is looked up without the disabled
  // suffix.
  if (auto written = atomicWrite(paths.modsDir(p.ID) / pathFromUTF8(file), *bytes); !written)
    return fail(written.error());
  // One step back only, as the managed mods keep it.
  if (auto removed = removeFile(backup); !removed) return fail(removed.error());
  return true;
}

}  // namespace

// The batch answer of Modrinth: for each hash it knows, the newest version of that file's
// project for the game version and loader.
result<std::map<std::string, projectVersion>> newestVersionsByHash(httpClient& client,
                                                                   const jobContext& context,
                                                                   const std::vector<std::string>& hashes,
                                                                   const std::string& loader,
                                                                   const std::string& game) {
  const std::string url = updateAPIURL("v2/version_files/update");
  auto request = newRequest(url);
  if (!request) return fail(request.error());
  request->method = "POST";
  jsonValue body = {{"hashes", hashes},
                    {"algorithm", "sha512"},
                    {"loaders", jsonValue::array({loader})},
                    {"game_versions", jsonValue::array({game})}};
  request->body = body.dump();
  request->headers.emplace_back("Content-Type", "application/json");
  const std::string host = urlHost(url);
  auto response = client.send(*request, context, updateAnswerLimit);
  if (!response) return fail(wrapError("서버 연결 실패 (" + host + ")", response.error()));
  if (response->status != 200)
    return fail(host + " 응답 오류 (HTTP " + std::to_string(response->status) + ")");
  // Refused before decoding, with the tooLarge kind so that callers can tell it from other
  // failures.
  if (response->body.size() > updateAnswerLimit)
    return fail("다운로드 크기가 허용 범위를 초과했습니다.", errorKind::tooLarge);
  std::map<std::string, projectVersion> answer;
  if (auto decoded = decodeJSON(response->body, answer); !decoded) return fail(decoded.error());
  // Keys are compared as lower-case hexadecimal, however Modrinth writes them.
  std::map<std::string, projectVersion> byHash;
  for (auto& [hash, version] : answer) byHash[lowerASCII(hash)] = std::move(version);
  return byHash;
}

// The newest release of a project that is newer than the installed file, for a mod whose newest
// version is a pre-release it may not take. The list comes newest first, so reaching the
// installed file first means no release is newer than it.
result<releaseAfter> newestReleaseAfter(httpClient& client, const jobContext& context,
                                        const std::string& projectID, const std::string& installedSHA512,
                                        const std::string& loader, const std::string& game,
                                        std::string_view extension) {
  // projectID goes into the path as it is, so the caller must have checked its shape; buildPlan
  // does so through fitsProfile.
  const std::string url = updateAPIURL("v2/project/" + projectID + "/version?") +
                          formEncode({{"game_versions", updateFilterList(game)},
                                      {"include_changelog", "false"},
                                      {"loaders", updateFilterList(loader)}});
  std::vector<projectVersion> versions;
  if (auto fetched = fetchJSON(client, context, url, versions); !fetched) return fail(fetched.error());
  releaseAfter found;
  for (auto& version : versions) {
    const bool installed =
        std::any_of(version.Files.begin(), version.Files.end(),
                    [&](const remoteFile& file) { return listedSHA512(file) == installedSHA512; });
    // Tested before the release conditions, so the installed file ends the search whatever its
    // type. For beta 3, release 2, installed 1 the result is release 2; for beta 3, installed 2,
    // release 1 there is none.
    if (installed) {
      found.installed = version.Version;
      break;
    }
    // Only the first fitting release is kept, yet the loop runs on to learn the installed file's
    // version. The file check lets callers use updateFile on the result without a null test.
    if (found.release || version.Type != "release" || version.ProjectID != projectID ||
        !fitsGame(version, loader, game) || !updateFile(version, extension))
      continue;
    found.release = std::move(version);
  }
  return found;
}

result<modUpdatePlan> planModUpdates(const dataPaths& paths, httpClient& client, const profile& p,
                                     const jobContext& context) {
  auto planning = buildPlan(paths, client, p, context, "Modrinth에서 업데이트를 확인하지 못했어요");
  if (!planning) return fail(planning.error());
  // Only the view leaves; the steps are dropped and worked out afresh when the plan is applied.
  return std::move(planning->view);
}

result<std::string> applyModUpdates(const dataPaths& paths, httpClient& client, const std::string& planID,
                                    const profile& p, const jobContext& context) {
  auto planning = buildPlan(paths, client, p, context,
                            "Modrinth에서 업데이트를 확인하지 못해 " + std::string(leftAsItWasText));
  if (!planning) return fail(planning.error());
  // The IDs differ when a file in the folder changed or Modrinth answers differently since the
  // player saw the plan, so nothing is installed that was not shown.
  if (planning->view.ID != planID)
    return fail("업데이트할 내용이 바뀌었어요. 업데이트를 다시 확인해 주세요.");
  if (planning->steps.empty()) return std::string("모든 모드가 최신 버전이에요.");

  // Every new file is fetched and verified before the first one is written: a wrong digest or a
  // failed download leaves the whole folder as it was.
  const fs::path folder = paths.modsDir(p.ID);
  // A downloaded file waiting to be written, with the bytes it replaces. step points into
  // planning->steps, which must stay unchanged until the last write.
  struct verifiedFile {
    const updateStep* step;
    std::string previous;
    std::string bytes;
  };
  std::vector<verifiedFile> verified;
  std::int64_t held = 0;
  for (const auto& step : planning->steps) {
    // Managed mods are downloaded and backed up by installManaged later, so they do not count
    // towards the limit here.
    if (step.shown.Managed) continue;
    // With 200 MiB already held, 56 MiB are left. The listed size is tested first to avoid a
    // pointless download, and the fetch is capped as well because the listed size is only a claim.
    const std::int64_t left = updateBytesLimit - held;
    if (step.file.Size > left) return fail("한 번에 받을 수 있는 모드 파일 전체 크기를 초과했어요.");
    auto bytes = fetchFile(client, context, step.file.URL,
                           std::min(modrinthFileLimit, static_cast<std::uint64_t>(left)));
    if (!bytes)
      return fail(wrapError(step.shown.Name + "의 새 버전을 받지 못해 " + std::string(leftAsItWasText),
                            bytes.error()));
    if (digestHex(digestAlgorithm::sha512, *bytes) != listedSHA512(step.file))
      return fail(step.shown.Name + "의 새 파일 SHA-512가 일치하지 않아 " + std::string(leftAsItWasText) +
                  ".");
    auto meta = readModMetaFromBytes(*bytes);
    // A matching digest proves the download is the listed file, not that it is the same mod, so
    // the mod id inside the JAR is compared too. A mod listed without an id skips this test.
    if (!step.shown.ID.empty() && (!meta || meta->ID != step.shown.ID))
      return fail(step.shown.Name + "의 새 파일이 같은 모드가 아니어서 " + std::string(leftAsItWasText) +
                  ".");
    // Read now rather than just before writing, so an unreadable old file stops the update while
    // the folder is still untouched.
    auto previous = readFile(folder / pathFromUTF8(step.shown.File), modrinthFileLimit, updateReadLimitText);
    if (!previous) return fail(previous.error());
    // Counts the bytes actually received, not the listed size; the previous versions kept beside
    // them are not counted.
    held += static_cast<std::int64_t>(bytes->size());
    verified.push_back({&step, std::move(*previous), std::move(*bytes)});
  }

  updateBatch batch{.ID = planID, .Updated = {}, .Added = {}};
  auto record = [&]() -> status {
    // With nothing changed, the record of an earlier batch stays in place and can still be taken
    // back.
    if (batch.Updated.empty() && batch.Added.empty()) return {};
    return writeJSON(paths.updateBatchFile(p.ID), batch);
  };
  // What a failure halfway leaves changed stays recorded, so it can still be taken back.
  auto stop = [&](const error& cause) -> result<std::string> {
    (void)record();
    // The original cause is reported even if saving the record fails as well.
    return fail(cause);
  };

  // The mods the new versions require, through discovery's own install, which writes its whole
  // tree or nothing.
  if (!planning->view.Adds.empty()) {
    // What the installs brought is worked out as the names not in this snapshot, so it must be
    // taken before the first of them.
    const auto before = ownFileNames(paths, p);
    for (const auto& add : planning->view.Adds) {
      auto installed = installDiscovered(paths, client, add.ProjectID, p, context);
      if (!installed) {
        // An earlier addition may have succeeded before this one failed, so the files it brought
        // are removed again. No update has been written at this point, hence the plain failure
        // without a batch record.
        for (const auto& name : ownFileNames(paths, p))
          if (!before.contains(name)) (void)removeFile(folder / pathFromUTF8(name));
        return fail(
            wrapError("필요한 모드를 설치하지 못해 " + std::string(leftAsItWasText), installed.error()));
      }
    }
    for (const auto& name : ownFileNames(paths, p))
      if (!before.contains(name)) batch.Added.push_back(name);
  }

  for (const auto& step : planning->steps) {
    if (!step.shown.Managed) continue;
    // The true asks for an update, which keeps the replaced bytes as the backup that rollback
    // uses.
    auto updated = installManaged(paths, client, step.shown.ID, true, p, context);
    if (!updated) return stop(updated.error());
    // Entered only after success, so the record never names a mod whose update failed.
    batch.Updated.push_back({.File = step.shown.File, .ID = step.shown.ID, .Managed = true});
  }
  for (const auto& file : verified) {
    // The previous version goes first: should the new file fail to be written, the old one is
    // still in place and already has its copy.
    const std::string& name = file.step->shown.File;
    if (auto kept = atomicWrite(paths.updateBackups(p.ID) / pathFromUTF8(backupName(name)), file.previous);
        !kept)
      return stop(kept.error());
    // The new bytes keep the old file name, even if Modrinth names the file differently, so a
    // switched-off mod stays switched off and its backup can be found.
    if (auto written = atomicWrite(folder / pathFromUTF8(name), file.bytes); !written)
      return stop(written.error());
    batch.Updated.push_back({.File = name, .ID = file.step->shown.ID, .Managed = false});
  }
  if (auto recorded = record(); !recorded) return fail(recorded.error());

  std::string notice = "모드 " + std::to_string(batch.Updated.size()) + "개를 업데이트했어요.";
  if (!batch.Added.empty())
    notice += " 필요한 모드 " + std::to_string(batch.Added.size()) + "개를 함께 설치했어요.";
  return notice;
}

result<std::string> rollbackModUpdate(const dataPaths& paths, const std::string& file, const profile& p) {
  auto rows = ownMods(paths, p);
  if (!rows) return fail(rows.error());
  // The name must equal one in the listing, and the listed name is used from there on, so the
  // caller's text never becomes a path by itself.
  auto row =
      std::find_if(rows->begin(), rows->end(), [&](const modStatus& listed) { return listed.File == file; });
  if (row == rows->end()) return fail(std::string(nothingToRestoreText));
  if (row->Managed) return rollback(paths, row->ID, p);
  auto restored = restoreBackup(paths, p, row->File);
  if (!restored) return fail(restored.error());
  if (!*restored) return fail(std::string(nothingToRestoreText));
  return row->Name + " 이전 버전으로 되돌렸어요.";
}

result<std::string> rollbackModUpdates(const dataPaths& paths, const profile& p) {
  updateBatch batch;
  if (auto read = readJSON(paths.updateBatchFile(p.ID), batch); !read) {
    if (read.error().is(errorKind::notFound)) return fail("되돌릴 업데이트가 없어요.");
    return fail(read.error());
  }
  int restored = 0;
  for (const auto& entry : batch.Updated) {
    if (!plainFileName(entry.File)) continue;
    if (entry.Managed) {
      // Taken back already, one mod at a time, when its backup is gone.
      auto rows = ownMods(paths, p);
      // Listed again for each managed entry, because the rollback before it may have changed the
      // rows.
      if (!rows) return fail(rows.error());
      const bool kept = std::any_of(rows->begin(), rows->end(),
                                    [&](const modStatus& row) { return row.ID == entry.ID && row.Rollback; });
      if (!kept) continue;
      if (auto back = rollback(paths, entry.ID, p); !back) return fail(back.error());
      ++restored;
      continue;
    }
    auto back = restoreBackup(paths, p, entry.File);
    if (!back) return fail(back.error());
    // A file without a backup was taken back earlier and is not counted.
    if (*back) ++restored;
  }
  int removed = 0;
  for (const auto& name : batch.Added) {
    if (!plainFileName(name)) continue;
    const fs::path added = paths.modsDir(p.ID) / pathFromUTF8(name);
    auto standing = entryType(added);
    // An added file the player has since removed or renamed is passed over.
    if (!standing) continue;
    if (auto gone = removeFile(added); !gone) return fail(gone.error());
    ++removed;
  }
  // Removed last: if a step above fails, the record remains and the action can be repeated. Files
  // already restored have no backup any more and are skipped the second time.
  if (auto gone = removeFile(paths.updateBatchFile(p.ID)); !gone) return fail(gone.error());
  std::string notice = "모드 " + std::to_string(restored) + "개를 업데이트 전 버전으로 되돌렸어요.";
  if (removed > 0) notice += " 함께 설치한 모드 " + std::to_string(removed) + "개를 뺐어요.";
  return notice;
}

result<std::string> versionChangelog(httpClient& client, const std::string& versionID,
                                     const jobContext& context) {
  // Checked before it becomes part of the URL path.
  if (!isModrinthID(versionID)) return fail("Modrinth 버전 ID가 올바르지 않아요.");
  struct changelogRecord {
    std::string Changelog;
    static constexpr auto jsonFields() {
      return std::tuple{jsonField("changelog", &changelogRecord::Changelog)};
    }
  };
  changelogRecord record;
  if (auto fetched = fetchJSON(client, context, updateAPIURL("v2/version/" + versionID), record); !fetched)
    return fail(wrapError("변경 내역을 받지 못했어요", fetched.error()));
  return record.Changelog;
}

jsonValue modUpdatesView(const dataPaths& paths, const profile& p, const std::vector<modStatus>& rows) {
  jsonValue view = jsonValue::object();
  auto choices = readModChoices(paths, p.ID);
  // Choices that cannot be read are shown as none, so the view is still built.
  view["choices"] = choices ? toJSON(choices->Mods) : jsonValue::object();
  jsonValue rollback = jsonValue::array();
  std::error_code code;
  for (const auto& row : rows)
    if (!row.Locked && !row.Managed &&
        fs::exists(paths.updateBackups(p.ID) / pathFromUTF8(backupName(row.File)), code))
      rollback.push_back(row.File);
  view["rollback"] = std::move(rollback);
  // Tells whether there is a batch record, without which rollbackModUpdates has nothing to take
  // back.
  view["batch"] = fs::exists(paths.updateBatchFile(p.ID), code);
  return view;
}

}  // namespace kestro
