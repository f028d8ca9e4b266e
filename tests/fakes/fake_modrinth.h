// Modrinth's API and CDN played on the HTTPS fake, with documents shaped as Modrinth writes them
// (keys the launcher ignores included, null version ids, "+" written as %2B in CDN URLs), and
// mod JARs made at test time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "fakes/https_fake.h"
#include "modrinth/modrinth_records.h"
#include "net/hosts.h"

namespace kestro {

// Modrinth's two hosts as the fake's routes and calls() name them.
namespace modrinthHosts {
inline const std::string api(hosts::modrinthAPI);
inline const std::string cdn(hosts::modrinthCDN);
}  // namespace modrinthHosts

// A Fabric mod JAR whose fabric.mod.json carries id, name and version; padding adds a stored
// entry of that many bytes, for size limits and memory measurements.
std::string fabricJar(const std::string& id, const std::string& name = "", const std::string& version = "1.0",
                      std::size_t padding = 0);

// A Fabric mod JAR of exactly size bytes (at least a few hundred), padded with one repeated byte,
// which is quick to make at the sizes of the download limits.
std::string fabricJarOfSize(const std::string& id, std::size_t size);

struct fakeModFile {
  std::string filename;
  std::string bytes;
  bool primary = true;
  std::string sha512;                  // the digest the API lists; empty: the bytes' own
  std::optional<std::int64_t> size{};  // the size the API lists; unset: the bytes' own
};

struct fakeModVersion {
  std::string id;
  std::string projectID;
  std::string name;  // empty: "<project> <number>"
  std::string number = "1.0.0";
  std::string type = "release";
  std::vector<std::string> games;
  std::vector<std::string> loaders{"fabric"};
  std::vector<fakeModFile> files;
  std::vector<versionDependency> dependencies;
};

class modrinthFake {
 public:
  explicit modrinthFake(httpsFake& fake);

  // The project record at /v2/project/<id>, and at /v2/project/<slug> when a slug is given.
  void project(const std::string& id, const std::string& projectType = "mod",
               const std::string& clientSide = "required", const std::string& slug = "");

  // A version: its record at /v2/version/<id>, appended to its project's version list (at the id
  // and the slug), and its files on the CDN at /data/<project>/versions/<version>/<file name>.
  // The list answers only the versions whose game versions and loaders contain the ones a
  // request's game_versions and loaders keys ask for, as Modrinth filters on its side.
  void version(const fakeModVersion& v);

  // A version as version() makes it, but put first in its project's list, where Modrinth lists
  // the newest release.
  void newestVersion(const fakeModVersion& v);

  // POST /v2/version_files/update answers as Modrinth does: for each listed hash of a file it
  // knows, the newest version of that file's project (the first of its list) whose game versions
  // and loaders contain the body's. Made by the constructor; a test may serve the path again to
  // make it fail. Several fakes on one HTTPS fake share the path: the last one made answers it.
  static inline const std::string updateLookupPath = "/v2/version_files/update";

  // /v2/search answers these hits, whatever the query.
  void searchHits(const std::vector<modProject>& hits);

  // The version's record as the API writes it.
  jsonValue versionDocument(const fakeModVersion& v) const;

  // Where a file of the version is served: the path as the fake matches it, percent-decoded,
  // and the URL as Modrinth writes it, with "+" as %2B.
  static std::string cdnPath(const std::string& projectID, const std::string& versionID,
                             const std::string& filename);
  static std::string cdnURL(const std::string& projectID, const std::string& versionID,
                            const std::string& filename);

  // The lookups by file digest: POST /v2/version_files answers, for each asked SHA-512 (or SHA-1)
  // that a file of a published version has, that version's record keyed by the asked digest, and
  // GET /v2/projects?ids=[...] lists the records of the asked projects it knows, each with the
  // icon set here (none by default, so a page drawn in a browser loads nothing from outside).
  void projectIcon(const std::string& id, const std::string& iconURL);
  // How many lookups by digest and project lists reached the API host.
  int versionFileCalls() const;
  int projectListCalls() const;

  // Requests that reached the CDN host, and the API host.
  int cdnCalls() const;
  int apiCalls() const;

  // The targets (path and query) of the requests that reached host, in arrival order.
  std::vector<std::string> requestedTargets(const std::string& host) const;

 private:
  struct catalog;
  void serveLookups();
  void serveUpdateLookup();

  httpsFake& fake_;
  std::shared_ptr<catalog> catalog_;
};

}  // namespace kestro
