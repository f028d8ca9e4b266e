#include "state_view.h"

#include "api_server.h"
#include "mods.h"
#include "servers.h"
#include "versions.h"

namespace kestro {

result<jsonValue> profileStatus(const dataPaths& paths, const profile& p) {
  jsonValue status = toJSON(p);
  status["dir"] = utf8Path(paths.gameDir(p.ID));
  // Entries in the official launcher and the install receipt are written only by parts of the
  // launcher that this build does not have, so no profile can be installed in either place yet.
  status["version"] = "";
  status["installed"] = false;
  status["direct"] = false;
  auto mods = listMods(paths, p);
  if (!mods) return fail(mods.error());
  status["mods"] = toJSON(*mods);
  status["clientFeatures"] = p.clientFeatures();
  return status;
}

result<jsonValue> state(const dataPaths& paths) {
  auto all = profiles(paths);
  if (!all) return fail(all.error());
  jsonValue statuses = jsonValue::array();
  for (const auto& p : *all) {
    auto status = profileStatus(paths, p);
    if (!status) return fail(status.error());
    statuses.push_back(std::move(*status));
  }
  auto saved = servers(paths);
  if (!saved) return fail(saved.error());
  // Keys in sorted order, as every map the page receives.
  jsonValue view = jsonValue::object();
  view["account"] = nullptr;
  view["job"] = nullptr;
  view["profiles"] = std::move(statuses);
  view["servers"] = toJSON(*saved);
  return view;
}

void registerStateRoutes(apiHandler& handler, launcher& owner) {
  handler.addJSONRoute("GET", "/api/state", [&owner](const serverRequest&) {
    return state(dataPaths{owner.root, owner.minecraft});
  });
  handler.addJSONRoute("GET", "/api/versions", [](const serverRequest&) -> result<jsonValue> {
    return toJSON(releaseCatalog());
  });
  handler.addJSONRoute("GET", "/api/profile", [&owner](const serverRequest& request) -> result<jsonValue> {
    dataPaths paths{owner.root, owner.minecraft};
    auto found = findProfile(paths, request.queryValue("id"));
    if (!found) return fail(found.error());
    return profileStatus(paths, *found);
  });
}

}  // namespace kestro
