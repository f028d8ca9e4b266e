// The actions and routes of a profile's mods: switching, the managed mods, Modrinth, the JAR
// import and the search.
#include <algorithm>

#include "app/action_table.h"
#include "app/actions.h"
#include "app/api_server.h"
#include "content/mod_holds.h"
#include "content/mod_trash.h"
#include "content/mods.h"
#include "modrinth/managed_mods.h"
#include "modrinth/mod_sources.h"
#include "modrinth/mod_updates.h"
#include "modrinth/modrinth.h"
#include "modrinth/pack_updates.h"
#include "modrinth/resource_packs.h"

namespace kestro {

namespace {

// A row about a profile's mods: only for a profile that takes mods (resource packs excepted
// where asked), and never while its game or install runs.
actionRow modRow(std::string name, actionHandler handler, modGuard mods = modGuard::customizable) {
  // The row is returned by value and not yet registered, so a caller can still change a field
  // before handing it to the table, as mod-sources does. The default guard asks for a profile that
  // can be customized; the pack rows pass modGuard::none instead.
  return actionRow{.name = std::move(name),
                   .needsProfile = true,
                   .mods = mods,
                   .job = jobGuard::profileIdle,
                   .jobRefusal = std::string(profileBusyRefusal),
                   .handler = std::move(handler)};
}

}  // namespace

// Handlers that return both fail(...) and a JSON value spell out result<jsonValue>, because a
// lambda cannot deduce one return type from two different ones; those with a single messageReply
// leave it to deduction. Work that goes to the network is wrapped in downloadingAction, which
// supplies the jobContext that the called function takes.
void addModActions(actionTable& table) {
  table.add(modRow("mod-toggle", [](actionCall& call) {
    return messageReply(toggle(call.owner().paths(), call.request.Item, call.request.Enabled,
                               call.profileOf(), call.request.WithRequired));
  }));
  table.add(modRow("mod-remove", [](actionCall& call) -> result<jsonValue> {
    // The list is copied because a single Item is put in front of it: Item "a.jar" with Items
    // "b.jar" and "c.jar" removes a, b, c in one call. An empty Item adds nothing, so a request
    // may use either field or both.
    std::vector<std::string> files = call.request.Items;
    if (!call.request.Item.empty()) files.insert(files.begin(), call.request.Item);
    auto removed = removeMods(call.owner().paths(), files, call.profileOf());
    if (!removed) return fail(removed.error());
    return toJSON(*removed);
  }));
  table.add(modRow("mod-restore", [](actionCall& call) {
    return messageReply(restoreMod(call.owner().paths(), call.request.Item, call.profileOf()));
  }));
  // The page asks this when it shows mods whose source is not known yet; the list itself only
  // ever reads what was learnt, so it never waits for Modrinth.
  // It changes no mod, so a running game does not rule it out.
  actionRow sources = modRow(
      "mod-sources", downloadingAction([](actionCall& call, const jobContext& context) -> result<jsonValue> {
        launcher& owner = call.owner();
        auto found = lookUpModSources(*owner.http, owner.paths(), call.profileOf(), context);
        if (!found) return fail(wrapError("Modrinth에서 모드 출처를 확인하지 못했어요", found.error()));
        // Each entry pairs a file with an optional source, and has_value() adds 1 or 0. With five
        // files of which three have a source, the message speaks of 5 while "known" is 3.
        std::size_t known = 0;
        for (const auto& [file, source] : *found) known += source.has_value();
        jsonValue reply =
            message(found->empty() ? std::string("출처를 확인할 모드가 없어요.")
                                   : "모드 " + std::to_string(found->size()) + "개의 출처를 확인했어요.");
        reply["known"] = known;
        return reply;
      }));
  // Replaces the profileIdle guard that modRow set. It has to happen before the next line, which
  // moves the row into the table.
  sources.job = jobGuard::none;
  table.add(std::move(sources));
  // One body serves both names: false registers mod-install, true registers mod-update. asUpdate
  // is captured by value because the handler is called long after the loop variable is gone.
  for (bool asUpdate : {false, true}) {
    table.add(modRow(asUpdate ? "mod-update" : "mod-install",
                     downloadingAction([asUpdate](actionCall& call, const jobContext& context) {
                       launcher& owner = call.owner();
                       return messageReply(installManaged(owner.paths(), *owner.http, call.request.Item,
                                                          asUpdate, call.profileOf(), context));
                     })));
  }
  table.add(modRow("mod-updates",
                   downloadingAction([](actionCall& call, const jobContext& context) -> result<jsonValue> {
                     launcher& owner = call.owner();
                     auto found = checkUpdates(owner.paths(), *owner.http, call.profileOf(), context);
                     if (!found) return fail(found.error());
                     return toJSON(*found);
                   })));
  table.add(modRow("mod-rollback", [](actionCall& call) {
    return messageReply(rollback(call.owner().paths(), call.request.Item, call.profileOf()));
  }));
  // ProjectType picks the installer, and any value other than "resourcepack" is handled as a mod.
  // The guard makes the same distinction, so a resource pack can go into a profile that takes no
  // mods; the two must keep agreeing on that value.
  table.add(modRow("mod-discover-install",
                   downloadingAction([](actionCall& call, const jobContext& context) -> result<jsonValue> {
                     launcher& owner = call.owner();
                     if (call.request.ProjectType == "resourcepack")
                       return messageReply(installResourcePack(owner.paths(), *owner.http, call.request.Item,
                                                               call.profileOf(), context));
                     return messageReply(installDiscovered(owner.paths(), *owner.http, call.request.Item,
                                                           call.profileOf(), context));
                   }),
                   modGuard::customizableUnlessResourcePack));
}

// Updates of every mod of the folder, the mods held at their version, and the way back.
void addModUpdateActions(actionTable& table) {
  // Only plans: the reply is the plan as JSON, and applying it is left to mod-update-all, which
  // receives the chosen plan through its item.
  table.add(modRow("mod-update-check",
                   downloadingAction([](actionCall& call, const jobContext& context) -> result<jsonValue> {
                     launcher& owner = call.owner();
                     auto plan = planModUpdates(owner.paths(), *owner.http, call.profileOf(), context);
                     if (!plan) return fail(plan.error());
                     return toJSON(*plan);
                   })));
  // The item names the plan the player confirmed.
  table.add(modRow("mod-update-all", downloadingAction([](actionCall& call, const jobContext& context) {
                     launcher& owner = call.owner();
                     return messageReply(applyModUpdates(owner.paths(), *owner.http, call.request.Item,
                                                         call.profileOf(), context));
                   })));
  table.add(modRow("mod-update-rollback", [](actionCall& call) {
    return messageReply(rollbackModUpdate(call.owner().paths(), call.request.Item, call.profileOf()));
  }));
  // Unlike mod-update-rollback, this reads no item and works on the profile as a whole.
  table.add(modRow("mod-update-rollback-all", [](actionCall& call) {
    return messageReply(rollbackModUpdates(call.owner().paths(), call.profileOf()));
  }));
  // Both take the row's file name as the item and the choice as "enabled".
  for (bool holding : {true, false}) {
    // holding is fixed per row when the table is filled: true makes mod-hold, false makes
    // mod-beta. Both share the lookup below and differ only in the setter at the end.
    table.add(modRow(holding ? "mod-hold" : "mod-beta", [holding](actionCall& call) -> result<jsonValue> {
      const dataPaths paths = call.owner().paths();
      const profile& p = call.profileOf();
      // The folder is listed anew for each request, so the setter gets the mod's present status
      // and not what the page last showed. The requested name is compared exactly with the listed
      // files; a mod that was renamed or removed since then, or an empty folder, ends in the
      // refusal below.
      auto rows = listMods(paths, p);
      if (!rows) return fail(rows.error());
      auto row = std::find_if(rows->begin(), rows->end(),
                              [&](const modStatus& listed) { return listed.File == call.request.Item; });
      if (row == rows->end()) return fail("선택한 모드를 찾지 못했어요.");
      return messageReply(holding ? setModHeld(paths, p.ID, *row, call.request.Enabled)
                                  : setModBeta(paths, p.ID, *row, call.request.Enabled));
    }));
  }
  // Resource packs go to every profile kind, as their install does.
  table.add(modRow(
      "pack-check", downloadingAction([](actionCall& call, const jobContext& context) -> result<jsonValue> {
        launcher& owner = call.owner();
        auto packs = checkResourcePacks(owner.paths(), *owner.http, call.profileOf(), context);
        if (!packs) return fail(packs.error());
        // A pack counts as having a newer version when its Update is not empty.
        std::size_t newer = std::count_if(packs->begin(), packs->end(),
                                          [](const packStatus& pack) { return !pack.Update.empty(); });
        jsonValue reply = jsonValue::object();
        // The empty list is tested first because newer is 0 there too, and the player would
        // otherwise read that all packs are up to date. With four packs and one Update, newer is 1
        // and the last text is used.
        reply["message"] = packs->empty() ? "설치한 리소스팩이 없어요."
                           : newer == 0   ? "리소스팩이 모두 최신 버전이에요."
                                        : "리소스팩 업데이트 " + std::to_string(newer) + "개를 찾았어요.";
        // The packs are sent in all three cases, so the page can redraw its list even when nothing
        // is newer.
        reply["packs"] = toJSON(*packs);
        return reply;
      }),
      modGuard::none));
  table.add(modRow("pack-update", downloadingAction([](actionCall& call, const jobContext& context) {
                     launcher& owner = call.owner();
                     return messageReply(updateResourcePackFile(owner.paths(), *owner.http, call.request.Item,
                                                                call.profileOf(), context));
                   }),
                   modGuard::none));
  table.add(modRow(
      "pack-rollback",
      [](actionCall& call) {
        return messageReply(rollbackResourcePack(call.owner().paths(), call.request.Item, call.profileOf()));
      },
      modGuard::none));
  table.add(modRow(
      "pack-remove",
      [](actionCall& call) -> result<jsonValue> {
        // The name in the reply comes from the entry that the move returned, not from the request.
        auto removed = movePackToTrash(call.owner().paths(), call.profileOf().ID, call.request.Item);
        if (!removed) return fail(removed.error());
        return message(removed->Name + " 리소스팩을 지웠어요. 30일 안에 되돌릴 수 있어요.");
      },
      modGuard::none));
  table.add(modRow(
      "pack-restore",
      [](actionCall& call) -> result<jsonValue> {
        const profile& p = call.profileOf();
        // The trash is read first because restoreMod also serves mod-restore and this row has no
        // mods guard; the entry's kind has to be settled before that call. Item and Kind must
        // match on the same entry, and an empty trash is refused as well, since none_of is true
        // for an empty list.
        auto listed = listModTrash(call.owner().paths(), p.ID);
        if (!listed) return fail(listed.error());
        // Only a pack comes back this way: a mod goes through its own guard.
        if (std::none_of(listed->begin(), listed->end(), [&](const removedMod& entry) {
              return entry.Item == call.request.Item && entry.Kind == "resourcePack";
            }))
          return fail("지운 리소스팩 목록에서 그 리소스팩을 찾지 못했어요.");
        return messageReply(restoreMod(call.owner().paths(), call.request.Item, p));
      },
      modGuard::none));
  table.add(modRow("mod-changelog",
                   downloadingAction([](actionCall& call, const jobContext& context) -> result<jsonValue> {
                     // The lookup depends on the item alone and uses no profile; the profile and
                     // idle conditions come with modRow.
                     auto text = versionChangelog(*call.owner().http, call.request.Item, context);
                     if (!text) return fail(text.error());
                     jsonValue reply = jsonValue::object();
                     reply["changelog"] = *text;
                     return reply;
                   })));
}

// This route does not pass through the action table, so it makes the checks of modRow itself: the
// profile exists, is idle and can be customized. owner is captured by reference and must outlive
// the handler.
void registerImportRoute(apiHandler& handler, launcher& owner) {
  handler.addJSONRoute("POST", "/api/import", [&owner](const serverRequest& request) -> result<jsonValue> {
    const dataPaths paths = owner.paths();
    auto target = findProfile(paths, request.queryValue("id"));
    if (!target) return fail(target.error());
    // Refused before a byte of the upload is read.
    if (owner.game.uses(target->ID))
      return fail("이 프로필의 게임 또는 설치가 끝난 뒤 모드를 변경해 주세요.");
    // Comes before the body is read too, so an upload for a profile that takes no mods is turned
    // away early.
    if (!canCustomize(*target)) return fail("Ulvo 클라이언트 또는 Fabric 프로필에서 모드를 추가해 주세요.");
    auto body = request.body(importLimit);
    // A failed read and an oversized body share one reply. The order matters: size() may only be
    // asked once body is known to hold a value. A body of exactly importLimit bytes is accepted.
    if (!body || body->size() > importLimit)
      return fail("JAR 파일을 읽지 못했습니다. 최대 크기는 80 MiB입니다.");
    return messageReply(importMod(paths, *body, *target));
  });
}

// Searches on behalf of one profile and changes nothing in it, so unlike the import it does not
// ask whether the game is running. As there, owner must outlive the handler.
void registerModrinthRoute(apiHandler& handler, launcher& owner) {
  handler.addJSONRoute(
      "GET", "/api/modrinth",
      [&owner](const serverRequest& request) -> result<jsonValue> {
        const dataPaths paths = owner.paths();
        auto target = findProfile(paths, request.queryValue("id"));
        if (!target) return fail(target.error());
        // Only the type "resourcepack" skips the customization check, matching what
        // mod-discover-install allows; otherwise the page would offer results that cannot be
        // installed.
        if (request.queryValue("type") != "resourcepack" && !canCustomize(*target))
          return fail("모드를 설치할 수 있는 프로필을 선택해 주세요.");
        // The profile goes along with the text and the type, so the search can take it into
        // account.
        auto hits = searchProjects(*owner.http, request.queryValue("q"), request.queryValue("type"), *target);
        if (!hits) return fail(hits.error());
        return toJSON(*hits);
      },
      // A search waits on Modrinth, so it never holds up the page's other requests.
      false);
}

}  // namespace kestro
