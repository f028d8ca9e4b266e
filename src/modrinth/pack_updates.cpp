/*
 * Recognises the ZIP files of a profile's resourcepacks folder by the SHA-512 of their bytes, so a
 * renamed pack is still matched to its Modrinth project. Checking and updating take the same path:
 * list the folder, hash each file, ask Modrinth about the digests. An update then downloads one
 * release, verifies it and swaps the file. No state is held between calls; the packs and their
 * kept copies on disk are all there is, and a rollback depends on the copy an earlier update left.
 */
#include "modrinth/pack_updates.h"

#include <algorithm>
#include <system_error>

#include "base/digest.h"
#include "base/file_removal.h"
#include "base/files.h"
#include "base/text.h"
#include "base/utf8_path.h"
#include "modrinth/mod_updates.h"
#include "modrinth/modrinth_records.h"
#include "modrinth/resource_packs.h"

namespace kestro {

namespace fs = std::filesystem;

namespace {

// Modrinth lists packs under the "minecraft" loader.
constexpr std::string_view packLoader = "minecraft";
// The 80 MiB in this text is modrinthFileLimit (80 × 1024 × 1024 = 83886080) written out by hand,
// so the two must change together.
constexpr std::string_view packReadLimitText = "리소스팩 파일을 읽지 못했어요. 최대 크기는 80 MiB예요.";

// The digest is the key that joins a pack to Modrinth's answer; it describes the bytes as they
// were when readPacks ran.
struct packFile {
  packStatus status;
  std::string sha512;
};

// The folder's packs with their digests.
result<std::vector<packFile>> readPacks(const dataPaths& paths, const profile& p) {
  auto listed = listResourcePacks(paths, p);
  if (!listed) return fail(listed.error());
  std::vector<packFile> packs;
  for (auto& status : *listed) {
    // One pack that cannot be read within the limit ends the whole reading with its error; no
    // partial list is returned.
    auto bytes = readFile(paths.resourcePacksDir(p.ID) / pathFromUTF8(status.File), modrinthFileLimit,
                          packReadLimitText);
    if (!bytes) return fail(bytes.error());
    packs.push_back({std::move(status), digestHex(digestAlgorithm::sha512, *bytes)});
  }
  return packs;
}

// What Modrinth says of each pack; the newer release, when there is one, as a version.
result<std::vector<std::optional<projectVersion>>> askAboutPacks(httpClient& client,
                                                                 const jobContext& context,
                                                                 std::vector<packFile>& packs,
                                                                 const profile& p) {
  // Runs parallel to packs: updates[i] belongs to packs[i]. An entry stays empty when the pack is
  // unknown, does not fit the game version, is current or has no newer release.
  std::vector<std::optional<projectVersion>> updates(packs.size());
  if (packs.empty()) return updates;
  std::vector<std::string> hashes;
  hashes.reserve(packs.size());
  for (const auto& pack : packs) hashes.push_back(pack.sha512);
  auto newest = newestVersionsByHash(client, context, hashes, std::string(packLoader), p.Game);
  if (!newest) return fail(newest.error());
  for (std::size_t i = 0; i < packs.size(); ++i) {
    auto found = newest->find(packs[i].sha512);
    // Skipped packs keep an empty ProjectID, which marks them as unknown to Modrinth.
    if (found == newest->end() || !fitsGame(found->second, std::string(packLoader), p.Game)) continue;
    const projectVersion& version = found->second;
    packs[i].status.ProjectID = version.ProjectID;
    const remoteFile* zip = updateFile(version, ".zip");
    // The newest version holds the very file on disk, so the version list need not be walked. Of
    // three packs, one current, one unknown and one old, only the old one reaches
    // newestReleaseAfter.
    if (zip && listedSHA512(*zip) == packs[i].sha512) {
      packs[i].status.Version = version.Version;
      continue;
    }
    auto walked = newestReleaseAfter(client, context, version.ProjectID, packs[i].sha512,
                                     std::string(packLoader), p.Game, ".zip");
    if (!walked) return fail(walked.error());
    // Set even when the walk finds no release to offer, so the installed number still shows while
    // Update stays empty.
    packs[i].status.Version = walked->installed;
    if (walked->release) {
      packs[i].status.Update = walked->release->Version;
      packs[i].status.UpdateID = walked->release->ID;
      updates[i] = std::move(walked->release);
    }
  }
  return updates;
}

}  // namespace

result<std::vector<packStatus>> listResourcePacks(const dataPaths& paths, const profile& p) {
  std::vector<packStatus> packs;
  const fs::path folder = paths.resourcePacksDir(p.ID);
  std::error_code code;
  fs::directory_iterator walk(folder, code);
  if (code) {
    // A folder that does not exist yet counts as an empty list, not as a failure.
    if (code == std::errc::no_such_file_or_directory) return packs;
    return fail(fileError("open", folder, code));
  }
  for (; walk != fs::directory_iterator(); walk.increment(code)) {
    if (code) return fail(fileError("readdir", folder, code));
    const std::string name = utf8Path(walk->path().filename());
    // Only plain ZIP files: the game also reads unpacked folders, which are the player's own.
    if (!lowerASCII(name).ends_with(".zip") || walk->is_symlink(code) || !walk->is_regular_file(code))
      continue;
    packStatus pack;
    pack.File = name;
    // On failure file_size returns the largest uintmax_t, so the code is tested before the entry
    // is stored.
    pack.Size = static_cast<std::int64_t>(walk->file_size(code));
    if (code) return fail(fileError("stat", walk->path(), code));
    // The file name alone ties a pack to its kept copy. An error while looking counts as no copy.
    pack.Rollback = fs::exists(paths.packBackups(p.ID) / pathFromUTF8(name), code);
    packs.push_back(std::move(pack));
  }
  // Directory order is unspecified. Names compare byte by byte, so "B.zip" comes before "a.zip".
  std::sort(packs.begin(), packs.end(),
            [](const packStatus& a, const packStatus& b) { return a.File < b.File; });
  return packs;
}

result<std::vector<packStatus>> checkResourcePacks(const dataPaths& paths, httpClient& client,
                                                   const profile& p, const jobContext& context) {
  auto packs = readPacks(paths, p);
  if (!packs) return fail(packs.error());
  // askAboutPacks fills in the statuses in place; the versions it returns matter only to an update
  // and are dropped here.
  if (auto asked = askAboutPacks(client, context, *packs, p); !asked)
    return fail(wrapError("Modrinth에서 리소스팩을 확인하지 못했어요", asked.error()));
  std::vector<packStatus> statuses;
  for (auto& pack : *packs) statuses.push_back(std::move(pack.status));
  return statuses;
}

// Asks Modrinth afresh instead of taking a version from the caller. Every check on the download
// comes before the first write, so a refusal leaves the folder untouched.
result<std::string> updateResourcePackFile(const dataPaths& paths, httpClient& client,
                                           const std::string& file, const profile& p,
                                           const jobContext& context) {
  auto packs = readPacks(paths, p);
  if (!packs) return fail(packs.error());
  // The name must be one of the folder's own packs, so it never reaches outside the folder.
  auto chosen = std::find_if(packs->begin(), packs->end(),
                             [&](const packFile& pack) { return pack.status.File == file; });
  if (chosen == packs->end()) return fail("선택한 리소스팩을 찾지 못했어요.");
  // A list of one pack gives a list of one answer, which is why index 0 below is valid.
  std::vector<packFile> one{*chosen};
  auto asked = askAboutPacks(client, context, one, p);
  if (!asked)
    return fail(wrapError("Modrinth에서 리소스팩을 확인하지 못해 파일을 그대로 두었어요", asked.error()));
  if (!(*asked)[0]) return std::string("리소스팩이 최신 버전이에요.");
  const projectVersion& release = *(*asked)[0];
  const remoteFile* zip = updateFile(release, ".zip");

  auto bytes = fetchFile(client, context, zip->URL, modrinthFileLimit);
  if (!bytes) return fail(wrapError("새 리소스팩을 받지 못해 파일을 그대로 두었어요", bytes.error()));
  if (digestHex(digestAlgorithm::sha512, *bytes) != listedSHA512(*zip))
    return fail("리소스팩 파일의 SHA-512가 일치하지 않아 파일을 그대로 두었어요.");
  if (!hasTopLevelPackMeta(*bytes)) return fail("리소스팩 ZIP의 최상위에 pack.mcmeta가 없어요.");

  // The new bytes go under the old file name, whatever the release calls its file, so the kept
  // copy can still be found by name.
  const fs::path target = paths.resourcePacksDir(p.ID) / pathFromUTF8(file);
  // Each update overwrites the kept copy, so only one step back exists: after 1.0, 1.1 and 1.2 the
  // copy is 1.1.
  auto previous = readFile(target, modrinthFileLimit, packReadLimitText);
  if (!previous) return fail(previous.error());
  // The previous file goes first, so a failed write leaves the old pack in place with its copy.
  if (auto kept = atomicWrite(paths.packBackups(p.ID) / pathFromUTF8(file), *previous); !kept)
    return fail(kept.error());
  if (auto written = atomicWrite(target, *bytes); !written) return fail(written.error());
  return "리소스팩을 " + release.Version + " 버전으로 업데이트했어요.";
}

result<std::string> rollbackResourcePack(const dataPaths& paths, const std::string& file, const profile& p) {
  auto packs = listResourcePacks(paths, p);
  if (!packs) return fail(packs.error());
  // The pack must still be in the folder; a kept copy whose pack was deleted is not offered.
  auto chosen = std::find_if(packs->begin(), packs->end(),
                             [&](const packStatus& pack) { return pack.File == file && pack.Rollback; });
  if (chosen == packs->end()) return fail("복구할 이전 버전이 없어요.");
  const fs::path backup = paths.packBackups(p.ID) / pathFromUTF8(chosen->File);
  auto bytes = readFile(backup, modrinthFileLimit, packReadLimitText);
  if (!bytes) return fail(bytes.error());
  // The copy is removed only after this write succeeds, so a failed write can be tried again. The
  // version being replaced is not kept, so a rollback cannot itself be undone.
  if (auto written = atomicWrite(paths.resourcePacksDir(p.ID) / pathFromUTF8(chosen->File), *bytes); !written)
    return fail(written.error());
  if (auto removed = removeFile(backup); !removed) return fail(removed.error());
  return std::string("리소스팩을 이전 버전으로 되돌렸어요.");
}

}  // namespace kestro
