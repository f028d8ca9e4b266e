#include "app/state_view.h"

#include "account/skin_heads.h"
#include "app/api_server.h"
#include "content/launcher_settings.h"
#include "content/mod_trash.h"
#include "content/mods.h"
#include "content/profile_edits.h"
#include "content/profile_trash.h"
#include "content/saved_servers.h"
#include "content/versions.h"
#include "modrinth/mod_updates.h"
#include "modrinth/pack_updates.h"
#include "play/game_job.h"
#include "play/play_records.h"

namespace kestro {

namespace {

// The official launcher's profile files for a view: a file that cannot be read only means that
// no profile shows as installed there.
std::vector<officialDocument> officialDocumentsForView(const dataPaths& paths) {
  auto documents = officialDocuments(paths.minecraft);
  if (!documents) return {};
  return std::move(*documents);
}

// What the page needs to judge a memory size: the machine's memory in mebibytes (0 when unknown),
// what a new profile should ask for, and the most a profile may ask for before it is warned.
jsonValue memoryView(std::uint64_t physicalBytes) {
  jsonValue memory = jsonValue::object();
  memory["physicalMB"] = physicalBytes >> 20;
  memory["suggestedGB"] = suggestedRAM(physicalBytes, profile{}, 0);
  memory["warnAboveGB"] = warnAboveRAM(physicalBytes);
  return memory;
}

}  // namespace

result<jsonValue> profileStatus(const dataPaths& paths, const std::vector<officialDocument>& documents,
                                const profile& p, std::uint64_t physicalBytes) {
  jsonValue status = toJSON(p);
  status["dir"] = utf8Path(paths.gameDir(p.ID));
  auto official = officialVersion(documents, paths, p);
  status["version"] = official.value_or("");
  status["installed"] = official.has_value();
  status["direct"] = isInstalled(paths, p);
  auto mods = listMods(paths, p);
  if (!mods) return fail(mods.error());
  status["mods"] = toJSON(*mods);
  status["modUpdates"] = modUpdatesView(paths, p, *mods);
  auto packs = listResourcePacks(paths, p);
  if (!packs) return fail(packs.error());
  status["resourcePacks"] = toJSON(*packs);
  status["clientFeatures"] = p.clientFeatures();
  // The page asks these rather than knowing which kinds take mods and run which loader.
  status["canCustomize"] = canCustomize(p);
  status["loader"] = p.loader();
  // Only a profile that has been played has a play time to show.
  if (auto played = readPlayTime(paths, p.ID)) status["playTime"] = toJSON(*played);
  status["suggestedRam"] = suggestedRAM(physicalBytes, p, mods->size());
  // The mods and resource packs removed from this profile, to put back (packs belong to every
  // kind of profile). A trash that can't be read holds nothing the page could restore and must
  // not take the page down.
  auto removed = listModTrash(paths, p.ID);
  status["modTrash"] = removed ? toJSON(*removed) : jsonValue::array();
  return status;
}

result<jsonValue> state(launcher& owner) {
  const dataPaths paths = owner.paths();
  auto all = profiles(paths);
  if (!all) return fail(all.error());
  const auto documents = officialDocumentsForView(paths);
  const std::uint64_t physicalBytes = owner.physicalMemory();
  jsonValue statuses = jsonValue::array();
  for (const auto& p : *all) {
    auto status = profileStatus(paths, documents, p, physicalBytes);
    if (!status) return fail(status.error());
    statuses.push_back(std::move(*status));
  }
  auto saved = servers(paths);
  if (!saved) return fail(saved.error());
  // Entries past their time go here, so the trash never shows what it no longer keeps. A trash
  // that cannot be read keeps nothing the page could restore, and must not take the page down.
  auto trash = listTrash(paths);
  // Keys in sorted order, as every map the page receives.
  jsonValue view = jsonValue::object();
  view["account"] = accountView(owner.account);
  view["job"] = toJSON(owner.game.view());
  view["memory"] = memoryView(physicalBytes);
  view["profiles"] = std::move(statuses);
  view["selected"] = rememberedSelection(paths);
  view["servers"] = toJSON(*saved);
  // Unreadable settings show as the defaults; saving one setting writes the file anew.
  view["settings"] = toJSON(readLauncherSettings(paths).value_or(launcherSettings{}));
  view["trash"] = trash ? toJSON(*trash) : jsonValue::array();
  view["update"] = owner.update.view(programVersion, owner.updates.enabled());
  return view;
}

void registerStateRoutes(apiHandler& handler, launcher& owner) {
  handler.addJSONRoute("GET", "/api/state", [&owner](const serverRequest&) { return state(owner); });
  // The page polls this while a job or a sign-in runs, also while an action holds the request
  // lock for a long download; it reads only the account and play states, which have their own
  // locks, so it never waits for that action.
  handler.addJSONRoute(
      "GET", "/api/status",
      [&owner](const serverRequest&) -> result<jsonValue> {
        jsonValue view = jsonValue::object();
        view["account"] = accountView(owner.account);
        view["job"] = toJSON(owner.game.view());
        return view;
      },
      false);
  // A signed-in player's skin, for the face the page draws. Only the kept file of an account in
  // the store is ever read; the request names the account, never a path.
  handler.addFileRoute("/api/account-skin",
                       [&owner](const serverRequest& request) -> result<apiHandler::servedFile> {
                         auto skin = keptSkin(owner.account, owner.paths(), request.queryValue("id"));
                         if (!skin) return fail(skin.error());
                         return apiHandler::servedFile{"image/png", std::move(*skin)};
                       });
  handler.addJSONRoute("GET", "/api/versions",
                       [](const serverRequest&) -> result<jsonValue> { return toJSON(releaseCatalog()); });
  handler.addJSONRoute("GET", "/api/profile", [&owner](const serverRequest& request) -> result<jsonValue> {
    const dataPaths paths = owner.paths();
    auto found = findProfile(paths, request.queryValue("id"));
    if (!found) return fail(found.error());
    return profileStatus(paths, officialDocumentsForView(paths), *found, owner.physicalMemory());
  });
}

}  // namespace kestro
