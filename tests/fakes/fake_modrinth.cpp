/*
 * Serves an in-memory mod catalogue over the HTTPS fake and builds the JARs that go into it.
 * Publishing calls do two things: they put finished JSON documents and file bytes on fixed paths,
 * and they record the same documents in a shared catalog. The list and lookup handlers read that
 * catalog when a request arrives, so what is published later shows up without new routes. Handlers
 * hold the catalog by shared pointer and take its mutex, as the publishing methods do. A project
 * with a slug has to be registered before its versions, because the slug's list is filled only
 * while versions are published.
 */
#include "fakes/fake_modrinth.h"

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>

#include "base/digest.h"
#include "fakes/fake_microsoft.h"
#include "fakes/libzip_archive.h"
#include "net/hosts.h"

namespace kestro {

namespace {

using modrinthHosts::api;
using modrinthHosts::cdn;

// The decoded value of a query key of the request's target; "" when absent.
std::string queryValue(const fakeRequest& request, const std::string& key) {
  auto mark = request.target.find('?');
  if (mark == std::string::npos) return "";
  auto values = decodeForm(std::string_view(request.target).substr(mark + 1));
  auto found = values.find(key);
  return found == values.end() ? "" : found->second;
}

// A filter key holds the JSON text of an array of strings; every one must be in values.
bool passes(const std::string& filter, const std::vector<std::string>& values) {
  // queryValue gives "" for an absent key, so a request without the filter gets every version.
  if (filter.empty()) return true;
  auto asked = parseJSON(filter);
  // A filter that isn't a JSON array matches nothing, so the request gets an empty list and not an
  // error. An empty array passes everything.
  if (!asked || !asked->is_array()) return false;
  // All asked values have to be present: ["1.20.1"] passes against 1.20.1 and 1.21, while
  // ["1.20.1","1.19"] does not.
  for (const auto& item : *asked)
    if (!item.is_string() || std::find(values.begin(), values.end(), item.get<std::string>()) == values.end())
      return false;
  return true;
}

fakeResponse jsonAnswer(const jsonValue& value) {
  return fakeResponse{200, value.dump(), {{"Content-Type", "application/json"}}};
}

}  // namespace

std::string fabricJar(const std::string& id, const std::string& name, const std::string& version,
                      std::size_t padding) {
  jsonValue meta = {{"schemaVersion", 1}, {"id", id}, {"version", version}, {"environment", "*"}};
  // With an empty name the key is left out of the metadata altogether, not written as "".
  if (!name.empty()) meta["name"] = name;
  std::vector<zipEntry> entries{{"fabric.mod.json", meta.dump()}, {"a/Main.class", "code of " + id}};
  if (padding > 0) {
    // Bytes that differ per mod, stored as they are so the JAR's size is what the test asked for.
    std::string filler(padding, '\0');
    // Seeding from the id makes the filler repeatable: the same id and padding give the same bytes
    // within one build of the tests.
    std::uint32_t state = static_cast<std::uint32_t>(std::hash<std::string>{}(id));
    for (auto& c : filler) {
      state = state * 1664525u + 1013904223u;
      // The top byte is taken because the low bits of such a generator, which wraps at 32 bits,
      // repeat after very few steps.
      c = static_cast<char>(state >> 24);
    }
    entries.push_back({"assets/filler.bin", std::move(filler)});
  }
  return libzipArchive(entries, [&](zip_t* archive, zip_uint64_t index) {
    // Index 2 is the filler, after the metadata at 0 and the class at 1. An entry inserted before
    // it would need this number changed.
    if (index == 2) zip_set_file_compression(archive, index, ZIP_CM_STORE, 0);
  });
}

// Measures an archive with empty padding first, then pads by the difference: if the empty one took
// 300 bytes, a request for 1000 would get 700 bytes of padding. Both builds go through the same
// lambda, so they differ in nothing but the padding.
std::string fabricJarOfSize(const std::string& id, std::size_t size) {
  auto build = [&](std::size_t padding) {
    jsonValue meta = {{"schemaVersion", 1}, {"id", id}, {"version", "1.0"}};
    std::vector<zipEntry> entries{{"fabric.mod.json", meta.dump()},
                                  {"padding.bin", std::string(padding, 'p')}};
    return libzipArchive(entries, [](zip_t* archive, zip_uint64_t index) {
      zip_set_file_compression(archive, index, ZIP_CM_STORE, 0);
    });
  };
  // Stored entries: the archive's own bytes do not depend on how much padding it carries.
  const std::size_t overhead = build(0).size();
  // Checked before the subtraction below, which is unsigned and would wrap to a huge padding. A
  // size equal to the overhead is allowed and gives an empty padding entry.
  if (size < overhead)
    throw std::invalid_argument("a JAR needs at least " + std::to_string(overhead) + " bytes");
  std::string jar = build(size - overhead);
  // Guards the assumption of a constant overhead, so a test never works with a JAR of another size
  // than it asked for.
  if (jar.size() != size)
    throw std::logic_error("the JAR came out at " + std::to_string(jar.size()) + " bytes");
  return jar;
}

// State shared between the publishing methods and the route handlers; the mutex is held around
// each use of the maps.
struct modrinthFake::catalog {
  std::mutex mutex;
  // Order matters: the update lookup takes the first match as the newest. A project with a slug
  // has its versions stored twice, once under each key.
  std::map<std::string, std::vector<jsonValue>> lists;  // by project id and slug
  std::map<std::string, std::string> slugs;             // project id -> slug
  // The lookups by digest: each published file's SHA-512 and SHA-1 to its version's record, and
  // every project's record with its icon.
  std::map<std::string, jsonValue> versionsByDigest;
  // Keyed by id alone, so the project list finds nothing for a slug.
  std::map<std::string, jsonValue> projects;
};

modrinthFake::modrinthFake(httpsFake& fake) : fake_(fake), catalog_(std::make_shared<catalog>()) {
  // Gives the search an empty result from the start, which a later searchHits call replaces.
  searchHits({});
  serveLookups();
  serveUpdateLookup();
}

void modrinthFake::serveUpdateLookup() {
  auto shared = catalog_;
  fake_.route(
      api, updateLookupPath,
      [shared](const fakeRequest& request) {
        auto body = parseJSON(request.body);
        // Only SHA-512 lookups are accepted here, unlike the version_files route, which doesn't
        // look at the algorithm.
        if (!body || !body->is_object() || !(*body)["hashes"].is_array() || (*body)["algorithm"] != "sha512")
          return fakeResponse{400, R"({"error":"invalid_input"})", {{"Content-Type", "application/json"}}};
        // A missing key or one that isn't an array gives an empty list, which containsAll accepts
        // for any version. Items that aren't strings are dropped.
        auto strings = [&](const char* key) {
          std::vector<std::string> values;
          if ((*body)[key].is_array())
            for (const auto& item : (*body)[key])
              if (item.is_string()) values.push_back(item.get<std::string>());
          return values;
        };
        const auto loaders = strings("loaders");
        const auto games = strings("game_versions");
        auto containsAll = [](const jsonValue& listed, const std::vector<std::string>& wanted) {
          auto values = listed.get<std::vector<std::string>>();
          return std::all_of(wanted.begin(), wanted.end(), [&](const std::string& one) {
            return std::find(values.begin(), values.end(), one) != values.end();
          });
        };
        std::lock_guard lock(shared->mutex);
        jsonValue answer = jsonValue::object();
        for (const auto& hash : strings("hashes")) {
          // The project whose version lists a file of that digest.
          std::string project;
          // Compares the digest the record lists, so a version published with its own sha512 text
          // is found by that text. Lists under a slug are walked too, but project_id leads back to
          // the same project.
          for (const auto& [key, list] : shared->lists)
            for (const auto& v : list)
              for (const auto& f : v["files"])
                if (f["hashes"]["sha512"] == hash) project = v["project_id"].get<std::string>();
          // An unknown hash is left out of the answer, as is one whose project has no fitting
          // version.
          if (project.empty()) continue;
          // First fit wins: with 2.0 for 1.21, then 1.5 and 1.0 for 1.20.1, a request for 1.20.1
          // gets 1.5. The answer can be the very version the hash belongs to.
          for (const auto& v : shared->lists[project]) {
            if (containsAll(v["loaders"], loaders) && containsAll(v["game_versions"], games)) {
              answer[hash] = v;
              break;
            }
          }
        }
        return jsonAnswer(answer);
      },
      "POST");
}

void modrinthFake::serveLookups() {
  auto shared = catalog_;
  fake_.route(
      api, "/v2/version_files",
      [shared](const fakeRequest& request) {
        auto body = parseJSON(request.body);
        if (!body || !body->is_object() || !body->contains("hashes") || !(*body)["hashes"].is_array())
          return fakeResponse{400, R"({"error":"invalid_input"})", {{"Content-Type", "application/json"}}};
        std::lock_guard lock(shared->mutex);
        jsonValue answer = jsonValue::object();
        for (const auto& hash : (*body)["hashes"]) {
          if (!hash.is_string()) continue;
          // One map holds both kinds of digest, so a SHA-1 and a SHA-512 can be mixed in one
          // request.
          auto found = shared->versionsByDigest.find(hash.get<std::string>());
          if (found != shared->versionsByDigest.end()) answer[hash.get<std::string>()] = found->second;
        }
        return jsonAnswer(answer);
      },
      "POST");
  fake_.route(api, "/v2/projects", [shared](const fakeRequest& request) {
    auto ids = parseJSON(queryValue(request, "ids"));
    if (!ids || !ids->is_array())
      return fakeResponse{400, R"({"error":"invalid_input"})", {{"Content-Type", "application/json"}}};
    std::lock_guard lock(shared->mutex);
    jsonValue answer = jsonValue::array();
    // Records come in the order asked; unknown ids are skipped, and an id asked twice is listed
    // twice.
    for (const auto& id : *ids)
      if (id.is_string())
        if (auto found = shared->projects.find(id.get<std::string>()); found != shared->projects.end())
          answer.push_back(found->second);
    return jsonAnswer(answer);
  });
}

// Call it after project(), which writes the whole record anew and sets the icon back to null.
void modrinthFake::projectIcon(const std::string& id, const std::string& iconURL) {
  std::lock_guard lock(catalog_->mutex);
  catalog_->projects[id]["icon_url"] = iconURL;
}

int modrinthFake::versionFileCalls() const { return fake_.calls(api, "/v2/version_files", "POST"); }

int modrinthFake::projectListCalls() const { return fake_.calls(api, "/v2/projects"); }

void modrinthFake::project(const std::string& id, const std::string& projectType,
                           const std::string& clientSide, const std::string& slug) {
  jsonValue document = {{"client_side", clientSide},
                        {"server_side", "optional"},
                        {"id", id},
                        {"slug", slug.empty() ? id : slug},
                        {"project_type", projectType},
                        {"title", "Project " + id},
                        {"license", {{"id", "MIT"}, {"url", nullptr}}},
                        {"downloads", 1234}};
  fake_.serve(api, "/v2/project/" + id, jsonAnswer(document));
  if (!slug.empty()) fake_.serve(api, "/v2/project/" + slug, jsonAnswer(document));
  {
    std::lock_guard lock(catalog_->mutex);
    if (!slug.empty()) catalog_->slugs[id] = slug;
    // Only this copy for the project list has an icon_url key; the document served for the single
    // project has none.
    jsonValue listed = document;
    listed["icon_url"] = nullptr;
    catalog_->projects[id] = std::move(listed);
  }
  for (const std::string& key : {id, slug}) {
    if (key.empty()) continue;
    auto shared = catalog_;
    // Captures key by value, since the loop variable is gone by the time a request comes.
    fake_.route(api, "/v2/project/" + key + "/version", [shared, key](const fakeRequest& request) {
      std::lock_guard lock(shared->mutex);
      jsonValue answer = jsonValue::array();
      // A project without versions answers an empty array, because the lookup creates an empty
      // list for the key.
      for (const auto& v : shared->lists[key]) {
        if (passes(queryValue(request, "game_versions"),
                   v["game_versions"].get<std::vector<std::string>>()) &&
            passes(queryValue(request, "loaders"), v["loaders"].get<std::vector<std::string>>()))
          answer.push_back(v);
      }
      return jsonAnswer(answer);
    });
  }
}

std::string modrinthFake::cdnPath(const std::string& projectID, const std::string& versionID,
                                  const std::string& filename) {
  // The fake matches a request's path after percent-decoding, so "+" stands here as itself.
  return "/data/" + projectID + "/versions/" + versionID + "/" + filename;
}

std::string modrinthFake::cdnURL(const std::string& projectID, const std::string& versionID,
                                 const std::string& filename) {
  // Only "+" is escaped: "mod-1.0+b.jar" becomes "mod-1.0%2Bb.jar". Other characters go into the
  // URL unchanged, so file names need to be valid there already.
  std::string escaped;
  for (char c : cdnPath(projectID, versionID, filename))
    escaped += c == '+' ? std::string("%2B") : std::string(1, c);
  return "https://" + cdn + escaped;
}

jsonValue modrinthFake::versionDocument(const fakeModVersion& v) const {
  jsonValue files = jsonValue::array();
  for (const auto& f : v.files) {
    // A given digest replaces the real one, which lets a test list a SHA-512 the bytes don't have.
    // The SHA-1 below is always computed from the bytes.
    std::string sha512 = f.sha512.empty() ? digestHex(digestAlgorithm::sha512, f.bytes) : f.sha512;
    files.push_back({{"id", "f" + v.id},
                     {"hashes", {{"sha1", digestHex(digestAlgorithm::sha1, f.bytes)}, {"sha512", sha512}}},
                     {"url", cdnURL(v.projectID, v.id, f.filename)},
                     {"filename", f.filename},
                     {"primary", f.primary},
                     {"size", f.size ? *f.size : static_cast<std::int64_t>(f.bytes.size())},
                     {"file_type", nullptr}});
  }
  jsonValue dependencies = jsonValue::array();
  for (const auto& d : v.dependencies) {
    // Empty ids are written as null, so a dependency can name a project without fixing a version,
    // or the reverse.
    dependencies.push_back({{"version_id", d.VersionID.empty() ? jsonValue(nullptr) : jsonValue(d.VersionID)},
                            {"project_id", d.ProjectID.empty() ? jsonValue(nullptr) : jsonValue(d.ProjectID)},
                            {"file_name", nullptr},
                            {"dependency_type", d.Type}});
  }
  // Every version carries the same publishing date, so only the position in the list tells which
  // is newer.
  return {{"game_versions", v.games},
          {"loaders", v.loaders},
          {"id", v.id},
          {"project_id", v.projectID},
          {"author_id", "AuTh0r01"},
          {"featured", false},
          {"name", v.name.empty() ? v.projectID + " " + v.number : v.name},
          {"version_number", v.number},
          {"changelog_url", nullptr},
          {"date_published", "2026-11-02T10:00:00.123456Z"},
          {"version_type", v.type},
          {"status", "listed"},
          {"files", files},
          {"dependencies", dependencies}};
}

void modrinthFake::version(const fakeModVersion& v) {
  jsonValue document = versionDocument(v);
  fake_.serve(api, "/v2/version/" + v.id, jsonAnswer(document));
  for (const auto& f : v.files)
    fake_.serve(cdn, cdnPath(v.projectID, v.id, f.filename),
                fakeResponse{200, f.bytes, {{"Content-Type", "application/java-archive"}}});
  std::lock_guard lock(catalog_->mutex);
  for (const auto& f : v.files) {
    // Keyed by the digests of the actual bytes, not by a listed sha512 that differs. When two
    // versions carry identical bytes, the one published last is found.
    catalog_->versionsByDigest[digestHex(digestAlgorithm::sha512, f.bytes)] = document;
    catalog_->versionsByDigest[digestHex(digestAlgorithm::sha1, f.bytes)] = document;
  }
  catalog_->lists[v.projectID].push_back(document);
  // The slug is looked up now, once; versions published before project() names the slug don't
  // reach the slug's list.
  if (auto slug = catalog_->slugs.find(v.projectID); slug != catalog_->slugs.end())
    catalog_->lists[slug->second].push_back(document);
}

void modrinthFake::newestVersion(const fakeModVersion& v) {
  // Has to run before the lock below, since version() takes the same mutex, which isn't recursive.
  version(v);
  std::lock_guard lock(catalog_->mutex);
  std::vector<std::string> keys{v.projectID};
  if (auto slug = catalog_->slugs.find(v.projectID); slug != catalog_->slugs.end())
    keys.push_back(slug->second);
  for (const auto& key : keys) {
    auto& list = catalog_->lists[key];
    // Moves the entry just appended to the front and keeps the rest in order: [a, b, new] becomes
    // [new, a, b]. The list can't be empty here, as version() has just added to it.
    std::rotate(list.begin(), list.end() - 1, list.end());
  }
}

// Builds one fixed answer, in which each hit's slug is its id. It doesn't touch the catalog, so
// hits needn't be published projects, and a list longer than the stated limit of 18 still goes out
// whole.
void modrinthFake::searchHits(const std::vector<modProject>& hits) {
  jsonValue list = jsonValue::array();
  for (const auto& hit : hits) {
    list.push_back({{"project_id", hit.ID},
                    {"project_type", "mod"},
                    {"slug", hit.ID},
                    {"author", hit.Author},
                    {"title", hit.Title},
                    {"description", hit.Description},
                    {"categories", {"fabric"}},
                    {"downloads", hit.Downloads},
                    {"follows", 7},
                    {"client_side", "optional"}});
  }
  fake_.serve(api, "/v2/search",
              jsonAnswer({{"hits", list}, {"offset", 0}, {"limit", 18}, {"total_hits", hits.size()}}));
}

std::vector<std::string> modrinthFake::requestedTargets(const std::string& host) const {
  std::vector<std::string> targets;
  // Reads the HTTPS fake's own record of requests, so requests to the same host meant for another
  // fake on it count too.
  for (const auto& request : fake_.received())
    if (request.host == host) targets.push_back(request.target);
  return targets;
}

int modrinthFake::cdnCalls() const { return static_cast<int>(requestedTargets(cdn).size()); }

int modrinthFake::apiCalls() const { return static_cast<int>(requestedTargets(api).size()); }

}  // namespace kestro
