#include "content/profile_edits.h"

#include <algorithm>

#include "base/file_removal.h"
#include "base/files.h"
#include "base/korean_particles.h"
#include "base/patterns.h"
#include "base/text.h"
#include "content/local_import.h"
#include "content/mods.h"

namespace kestro {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t profileNameLimit = 30;
constexpr std::string_view profileCopyPrefix = ".kestro-copy-";

// The first count code points of a UTF-8 text.
std::string firstCodePointsOf(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t seen = 0; at < text.size(); ++at) {
    bool starts = (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
    if (starts && seen++ == count) break;
  }
  return std::string(text.substr(0, at));
}

// What a copy of a game folder leaves out at its top: the logs and crash reports of the games
// played there, and our own files (receipts, launch and install logs, the client runtime, the
// natives, the agent), which belong to that profile and are laid out again for the copy.
bool leftOutOfProfileCopy(const fs::path& relative) {
  auto parts = std::distance(relative.begin(), relative.end());
  if (parts != 1) return false;
  const std::string name = utf8Path(relative);
  return name == "logs" || name == "crash-reports" || name == ".ulvo" || name.starts_with("kestro-") ||
         name.starts_with(".kestro-");
}

// The mods a profile's game may load from its mods folder (the client runtime's are laid out
// for whatever the profile runs).
std::size_t modsLoadedFromFolder(const dataPaths& paths, const profile& p) {
  auto mods = listMods(paths, p);
  if (!mods) return 0;
  return static_cast<std::size_t>(std::count_if(
      mods->begin(), mods->end(), [](const modStatus& row) { return !row.Locked && row.Enabled; }));
}

struct keptSelection {
  std::string Profile;
  static constexpr auto jsonFields() { return std::tuple{jsonField("profile", &keptSelection::Profile)}; }
};

}  // namespace

result<profileEdit> editProfile(const dataPaths& paths, httpClient& client, const profile& current,
                                const profileDraft& request) {
  if (!current.ID.starts_with("custom-")) return fail(std::string(builtInEditRefusal));
  auto checked = checkDraft(paths, client, request, current.ID);
  if (!checked) return fail(checked.error());
  auto stored = storedProfiles(paths);
  if (!stored) return fail(stored.error());
  auto found =
      std::find_if(stored->begin(), stored->end(), [&](const profile& p) { return p.ID == current.ID; });
  if (found == stored->end()) return fail(std::string(profileNotFoundText));
  profileEdit done{*checked};
  // The player picks among vanilla, Fabric and Forge; a copy of our client that stays on Fabric
  // for a version with our client stays our client.
  if (found->kind() == profileKind::client && done.edited.kind() == profileKind::fabric &&
      hasFabricClient(done.edited.Game))
    done.edited.Kind = std::string(profileKindName(profileKind::client));
  // Mods are files the player chose for the game and loader they had; the folder stays, and the
  // notice says how many may no longer fit.
  if (found->Game != done.edited.Game || found->loader() != done.edited.loader())
    done.modsMayNotLoad = modsLoadedFromFolder(paths, *found);
  // The draft says nothing of the account: the profile keeps playing with the one it had.
  done.edited.Account = found->Account;
  *found = done.edited;
  if (auto written = writeStoredProfiles(paths, *stored); !written) return fail(written.error());
  return done;
}

result<profile> bindAccount(const dataPaths& paths, const profile& current, const std::string& playerID) {
  if (!current.ID.starts_with("custom-")) return fail(std::string(builtInEditRefusal));
  if (!playerID.empty() && !isPlayerID(playerID)) return fail("계정 id가 올바르지 않아요.");
  auto stored = storedProfiles(paths);
  if (!stored) return fail(stored.error());
  auto found =
      std::find_if(stored->begin(), stored->end(), [&](const profile& p) { return p.ID == current.ID; });
  if (found == stored->end()) return fail(std::string(profileNotFoundText));
  found->Account = playerID;
  if (auto written = writeStoredProfiles(paths, *stored); !written) return fail(written.error());
  return *found;
}

std::string editNotice(const profileEdit& done) {
  std::string notice = "프로필을 저장했어요.";
  if (done.modsMayNotLoad > 0)
    notice += " 모드 폴더의 모드 " + std::to_string(done.modsMayNotLoad) +
              "개는 이전 버전이나 로더용이라 불러오지 못할 수 있어요.";
  return notice;
}

std::string copyName(const std::vector<profile>& all, std::string_view name) {
  const std::string base = trimSpace(name);
  for (int number = 1;; ++number) {
    const std::string suffix = number == 1 ? " 사본" : " 사본 " + std::to_string(number);
    const std::size_t room = profileNameLimit - codePoints(suffix).size();
    std::string candidate = trimSpace(firstCodePointsOf(base, room)) + suffix;
    if (!nameTaken(all, candidate)) return candidate;
  }
}

result<profileCopy> duplicateProfile(const dataPaths& paths, const profile& source) {
  auto all = profiles(paths);
  if (!all) return fail(all.error());
  auto stored = storedProfiles(paths);
  if (!stored) return fail(stored.error());
  profileCopy done{
      profile{newProfileID(*stored), copyName(*all, source.Name), source.Game, source.Kind, source.RAM}};

  const fs::path from = paths.gameDir(source.ID);
  const fs::path to = paths.gameDir(done.created.ID);
  // A game folder that is a link is not followed: the copy must not pull another place in.
  auto type = entryType(from);
  bool copied = false;
  if (!type && !type.error().is(errorKind::notFound)) return fail(type.error());
  if (type && *type == fs::file_type::directory) {
    if (auto made = createPrivateDirectories(paths.instances()); !made) return fail(made.error());
    auto folder = createTemporaryFolder(paths.instances(), profileCopyPrefix);
    if (!folder) return fail(folder.error());
    auto filled = [&]() -> result<std::size_t> {
      try {
        return copyTreeInto(from, *folder, leftOutOfProfileCopy);
      } catch (const fs::filesystem_error& e) {
        return fail(e.what());
      }
    }();
    if (filled) {
      done.linksLeftOut = *filled;
      std::error_code code;
      fs::rename(*folder, to, code);
      if (code) filled = fail(fileError("rename", *folder, code));
    }
    // After a successful rename there is nothing left to remove.
    (void)removeTree(*folder);
    if (!filled) return fail(wrapError("게임 폴더를 복사하지 못했어요", filled.error()));
    copied = true;
  }
  stored->push_back(done.created);
  if (auto written = writeStoredProfiles(paths, *stored); !written) {
    if (copied) (void)removeTree(to);
    return fail(written.error());
  }
  return done;
}

std::string duplicateNotice(const profileCopy& done) {
  std::string notice = withParticle(done.created.Name, particle::object) + " 만들었어요.";
  if (done.linksLeftOut > 0)
    notice += " 바로 가기 링크 " + std::to_string(done.linksLeftOut) + "개는 따라가지 않고 복사에서 뺐어요.";
  return notice;
}

long long suggestedRAM(std::uint64_t physicalBytes, const profile& p, std::size_t modCount) {
  if (physicalBytes == 0) return 4;
  const long long gigabytes = static_cast<long long>(physicalBytes >> 30);
  // Many Fabric mods fill the heap with their own classes and caches.
  const bool heavy = p.loaderKind() == profileKind::fabric && modCount >= 20;
  return std::clamp(heavy ? gigabytes / 2 : gigabytes / 4, 2LL, 8LL);
}

long long warnAboveRAM(std::uint64_t physicalBytes) {
  if (physicalBytes == 0) return 24;
  // The game's heap beyond this leaves the system and the game's own native memory too little.
  return std::min<long long>(static_cast<long long>((physicalBytes / 4 * 3) >> 30), 24);
}

status rememberSelection(const dataPaths& paths, std::string_view profileID) {
  return writeJSON(paths.selectionFile(), keptSelection{std::string(profileID)});
}

std::string rememberedSelection(const dataPaths& paths) {
  keptSelection kept;
  if (!readJSON(paths.selectionFile(), kept)) return "";
  return kept.Profile;
}

}  // namespace kestro
