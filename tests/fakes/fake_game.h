// Official game services played by the HTTPS fake: real version documents with every file they
// name served as made-up bytes, and each digest and size in the documents rewritten to match, so
// that planning and verified downloads run against the real shapes end to end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/json.h"
#include "fakes/https_fake.h"

namespace kestro {

struct servedFile {
  std::string url;
  std::string sha1;
  std::int64_t size = 0;
};

// An official version document of tests/fixtures/mojang/<id>.json.
jsonValue versionFixture(const std::string& id);

// The runtime's java for the system the tests run on: on Linux a script that starts the build
// machine's JVM on the stand-in jars; on Windows, where wine cannot start that JVM, the stand-in
// program that plays java.exe and javaw.exe. Served under currentPlatform()'s runtime key.
std::string testJavaProgram();

// Splits "https://host/path" into host and path.
std::pair<std::string, std::string> splitURL(const std::string& url);

// Deterministic bytes of the given size, different for each seed text.
std::string madeUpBytes(const std::string& seed, std::size_t size);

// A small jar of its own content: a manifest, and for a native jar a ".dll" and a ".so" named
// after the seed's last path element.
std::string madeUpJar(const std::string& seed, bool native);

struct fakeVersionOptions {
  int objects = 6;  // asset objects
  bool isVirtual = false;
  bool mapToResources = false;
  std::string clientJar;  // the client jar's bytes; made up when empty
};

// Legacy Fabric's own LWJGL 2 for 1.8.9, as its layer lists it: the main jar replaces the
// official one in place, and lwjgl-platform exists on its repository only as native jars.
std::vector<jsonValue> legacyFabricLWJGL();

class fakeGame {
 public:
  explicit fakeGame(httpsFake& fake) : fake_(fake) {}

  // Serves bytes at url and returns their digest and size.
  servedFile serve(const std::string& url, std::string bytes);
  // Serves made-up bytes at url.
  servedFile serveMadeUp(const std::string& url, std::size_t size = 300);

  // Takes a real version document and serves it under a made-up address with everything it
  // names: the client jar, the logging file, every library artifact and classifier file, and an
  // asset index of made-up objects in place of the real one. Adds the manifest entry. Returns the
  // served document.
  jsonValue serveVersion(jsonValue document, const fakeVersionOptions& options = {},
                         const std::string& type = "release");
  // A document served as is (for refusals), listed in the manifest under id with type.
  servedFile serveDocument(const std::string& id, const std::string& type, const jsonValue& document);
  // The version manifest of everything served so far. Call after the last version.
  void serveManifest();
  // One runtime per platform key for component (bin/java, bin/javaw.exe, a library, a folder
  // and a link inside the runtime), added to the runtime catalog. javaProgram, when given, is
  // the content of bin/java (a script that starts a real JVM) and, under "windows-x64", of
  // bin/javaw.exe and an added bin/java.exe (the Windows stand-in).
  void serveRuntime(const std::string& component,
                    const std::vector<std::string>& platformKeys = {"windows-x64", "linux"},
                    const std::string& javaProgram = "");
  // The Fabric (or Legacy Fabric) loader list and layer of a game version, built from the real
  // layer document: the first libraries carry their digest, the rest publish a ".sha1" beside
  // them. extraLibraries are appended to the layer's list (each gets its files served).
  jsonValue serveFabric(const std::string& game, bool legacy, std::vector<jsonValue> extraLibraries = {});

  // Every URL of a game file (not a document) served so far.
  const std::vector<std::string>& gameFileURLs() const { return gameFiles_; }

 private:
  void serveGameFile(jsonValue& entry, std::string bytes);

  httpsFake& fake_;
  jsonValue manifestEntries_ = jsonValue::array();
  jsonValue runtimeCatalog_ = jsonValue::object();
  std::vector<std::string> gameFiles_;
};

}  // namespace kestro
