#include "install/fabric.h"

#include "base/patterns.h"
#include "content/versions.h"
#include "net/downloads.h"

namespace kestro {

const fabricLoaderInfo* firstStableLoader(const std::vector<fabricLoaderEntry>& loaders) {
  for (const auto& entry : loaders) {
    if (entry.Loader.Stable && isSafeToken(entry.Loader.Version)) return &entry.Loader;
  }
  return nullptr;
}

result<gameMetadata> fabricLayer(httpClient& client, const jobContext& context,
                                 const std::filesystem::path& versionFolder, const profile& p) {
  std::string listURL = fabricEndpoint(p.Game) + p.Game;
  std::vector<fabricLoaderEntry> loaders;
  if (auto listed = cachedCatalog(client, context, listURL, versionFolder / "fabric-loaders.json", loaders);
      !listed)
    return fail(listed.error());

  const fabricLoaderInfo* chosen = firstStableLoader(loaders);
  if (!chosen) return fail("이 Minecraft 버전의 정식 Fabric Loader를 찾지 못했어요.");

  gameMetadata layer;
  auto layerURL = listURL + "/" + chosen->Version + "/profile/json";
  if (auto fetched = cachedCatalog(client, context, layerURL,
                                   versionFolder / ("fabric-" + chosen->Version + ".json"), layer);
      !fetched)
    return fail(fetched.error());
  // Only the chosen loader is tried: a bad layer is the service's fault, not a reason to run
  // another loader than the one the list recommends.
  if (layer.InheritsFrom != p.Game || layer.MainClass != fabricMainClass)
    return fail("Fabric Loader 실행 정보가 올바르지 않아요.");
  return layer;
}

}  // namespace kestro
