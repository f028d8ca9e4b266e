/*
 * Turns a version's asset index into work for the plan: one download per listed object, plus
 * copies under readable names when the index asks for them. The copies read the stored objects, so
 * they can only be made once the downloads are in place. An error partway returns at once and
 * leaves the entries already added in the plan.
 */
#include "install/assets.h"

#include <map>
#include <string>

#include "base/patterns.h"
#include "base/text.h"
#include "base/utf8_path.h"
#include "net/hosts.h"

namespace kestro {

namespace {

struct assetObject {
  std::string Hash;
  std::int64_t Size = 0;
  static constexpr auto jsonFields() {
    return std::tuple{jsonField("hash", &assetObject::Hash), jsonField("size", &assetObject::Size)};
  }
};

struct assetIndex {
  bool Virtual = false;
  bool MapToResources = false;
  std::map<std::string, assetObject> Objects;
  static constexpr auto jsonFields() {
    return std::tuple{jsonField("virtual", &assetIndex::Virtual),
                      jsonField("map_to_resources", &assetIndex::MapToResources),
                      jsonField("objects", &assetIndex::Objects)};
  }
};

}  // namespace

status planAssets(const planningHost& host, const jobContext& context, gamePlan& plan,
                  const std::filesystem::path& gameDir) {
  const auto& indexFile = plan.meta.AssetIndex;
  assetIndex index;
  auto indexPath = plan.assetsDir / "indexes" / pathFromUTF8(indexFile.ID + ".json");
  if (auto fetched = signedJSON(host.http, context, indexPath, index, indexFile); !fetched) return fetched;
  plan.virtualAssets = index.Virtual;

  auto objectsDir = plan.assetsDir / "objects";
  auto virtualDir = plan.assetsDir / "virtual" / pathFromUTF8(indexFile.ID);
  auto resourcesDir = gameDir / "resources";
  const std::string objectsURL = hosts::https(hosts::assetObjects);
  plan.downloads.reserve(plan.downloads.size() + index.Objects.size());
  for (const auto& [name, object] : index.Objects) {
    // Checked first because the hash becomes part of both a URL and a file path.
    if (!isSHA1Hex(object.Hash)) return fail("Minecraft 에셋 체크섬이 올바르지 않아요.");
    // Lower case gives an object one path however the index spells its hash: AB12... is stored as
    // ab/ab12....
    std::string hash = lowerASCII(object.Hash);
    std::string prefix = hash.substr(0, 2);
    gameFile file;
    file.URL = objectsURL + prefix + "/" + hash;
    file.SHA1 = hash;
    file.Size = object.Size;
    auto stored = objectsDir / prefix / hash;
    plan.downloads.push_back(downloadJob{std::move(file), stored, false});
    // The two flags are independent; with both set, each object gets two copies.
    if (index.Virtual) {
      // The name comes from the index, and one that safeChild refuses ends the planning.
      auto destination = safeChild(virtualDir, name);
      if (!destination) return fail(destination.error());
      plan.assetDirCopies.push_back(assetCopy{stored, std::move(*destination)});
    }
    if (index.MapToResources) {
      auto destination = safeChild(resourcesDir, name);
      if (!destination) return fail(destination.error());
      plan.assetDirCopies.push_back(assetCopy{stored, std::move(*destination)});
    }
  }
  return ok;
}

}  // namespace kestro
