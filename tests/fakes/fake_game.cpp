/*
 * Builds documents whose addresses, digests and sizes agree with bytes made up on the spot, and
 * publishes both through the HTTPS fake. The work runs from the leaves up: files are served first,
 * their digests go into the document that names them, and only then is that document dumped,
 * hashed and served. Versions and bare documents add to the entries that serveManifest publishes,
 * so the manifest has to come last, whereas serveRuntime republishes its growing catalog by
 * itself. Addresses of made-up game files collect in a list of their own, apart from the
 * documents.
 */
#include "fakes/fake_game.h"

#include <fstream>
#include <iterator>

#include "base/digest.h"
#include "base/zip_archive.h"
#include "install/maven.h"
#include "test_folder.h"

namespace kestro {

namespace {

std::string sha1Of(std::string_view bytes) { return digestHex(digestAlgorithm::sha1, bytes); }

// A missing fixture reads as empty text, so it shows up as a JSON parse error and not as a file
// error.
jsonValue readFixture(const std::string& relative) {
  std::ifstream in(std::string(KESTRO_TEST_SOURCE_DIR) + "/fixtures/" + relative, std::ios::binary);
  std::string text(std::istreambuf_iterator<char>(in), {});
  return jsonValue::parse(text);
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text. serveFabric for 1.21.4 replaces
  // "intermediary:1.21.4" with itself, and searching again from the same place would never end.
  // The text to find must not be empty.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

jsonValue versionFixture(const std::string& id) { return readFixture("mojang/" + id + ".json"); }

std::string testJavaProgram() {
#ifdef _WIN32
  return fileContent(KESTRO_STANDIN_JAVA);
#else
  // exec puts the JVM in the shell's own process, so its exit code and signals reach the launcher
  // directly. The quoted "$@" keeps arguments with spaces whole.
  return std::string("#!/bin/sh\nexec '") + KESTRO_TEST_JAVA + "' \"$@\"\n";
#endif
}

std::pair<std::string, std::string> splitURL(const std::string& url) {
  std::string rest = url.substr(url.find("://") + 3);
  auto slash = rest.find('/');
  return {rest.substr(0, slash), slash == std::string::npos ? "/" : rest.substr(slash)};
}

std::string madeUpBytes(const std::string& seed, std::size_t size) {
  std::string bytes;
  // The loop adds whole blocks of 40 hex digits and may run past the size before it is cut back:
  // 100 bytes are reached at 120. The spare 64 bytes hold that overshoot without a reallocation.
  bytes.reserve(size + 64);
  std::string block = sha1Of(seed);
  while (bytes.size() < size) {
    bytes += block;
    // Each block is the digest of the one before it, so the seed alone fixes all the bytes and a
    // longer file does not just repeat its first block.
    block = sha1Of(block);
  }
  bytes.resize(size);
  return bytes;
}

std::string madeUpJar(const std::string& seed, bool native) {
  std::vector<zipEntry> entries{{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"}};
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole seed is taken.
  // "org/lwjgl/lwjgl-3.3.3.jar" becomes "lwjgl-3.3.3", since only the last dot cuts.
  std::string stem = seed.substr(seed.find_last_of('/') + 1);
  if (auto dot = stem.rfind('.'); dot != std::string::npos) stem.resize(dot);
  if (native) {
    // Both systems' libraries go into one jar, whatever its classifier says, and the seed suffixes
    // give the two different bytes.
    entries.push_back({"windows/x64/" + stem + ".dll", madeUpBytes(seed + " dll", 64)});
    entries.push_back({"lib" + stem + ".so", madeUpBytes(seed + " so", 64)});
  } else {
    // Under META-INF, which names no Java package: jars on a module path (modern Forge puts some
    // there) must not all claim one package.
    entries.push_back({"META-INF/kestro/" + stem + ".txt", madeUpBytes(seed, 32)});
  }
  return writeZip(entries).value();
}

std::vector<jsonValue> legacyFabricLWJGL() {
  // Neither entry has a "sha1", which sends both down serveFabric's path of publishing the digest
  // beside the jar. The second one's name together with its "natives" is what makes serveFabric
  // leave out its main jar.
  return {jsonValue{{"name", "org.lwjgl.lwjgl:lwjgl:2.9.4+legacyfabric.8"},
                    {"url", "https://maven.legacyfabric.net/"}},
          jsonValue{{"name", "org.lwjgl.lwjgl:lwjgl-platform:2.9.4+legacyfabric.8"},
                    {"url", "https://maven.legacyfabric.net/"},
                    {"natives", {{"linux", "natives-linux"}, {"windows", "natives-windows"}}}}};
}

servedFile fakeGame::serve(const std::string& url, std::string bytes) {
  auto [host, path] = splitURL(url);
  // The digest and size must be taken before the bytes are moved into the fake on the next line.
  servedFile served{url, sha1Of(bytes), static_cast<std::int64_t>(bytes.size())};
  fake_.serve(host, path, std::move(bytes));
  return served;
}

servedFile fakeGame::serveMadeUp(const std::string& url, std::size_t size) {
  gameFiles_.push_back(url);
  return serve(url, madeUpBytes(url, size));
}

void fakeGame::serveGameFile(jsonValue& entry, std::string bytes) {
  // The entry must already have its address, which stays as it is. Only digest and size change, in
  // place, so the caller's document is up to date on return.
  auto url = entry.at("url").get<std::string>();
  gameFiles_.push_back(url);
  auto served = serve(url, std::move(bytes));
  entry["sha1"] = served.sha1;
  entry["size"] = served.size;
}

jsonValue fakeGame::serveVersion(jsonValue document, const fakeVersionOptions& assets,
                                 const std::string& type) {
  const auto id = document.at("id").get<std::string>();
  serveGameFile(document["downloads"]["client"],
                assets.clientJar.empty() ? madeUpJar(id + " client", false) : assets.clientJar);
  // Versions share logging files: one content per address.
  if (document.contains("logging")) {
    auto& logging = document["logging"]["client"]["file"];
    serveGameFile(logging, madeUpBytes(logging.at("url").get<std::string>() + " logging", 300));
  }
  // Library files keep one content per path, as a repository does, whichever version names them.
  for (auto& library : document["libraries"]) {
    auto& downloads = library["downloads"];
    if (downloads.contains("artifact"))
      serveGameFile(downloads["artifact"],
                    madeUpJar(downloads["artifact"].at("path").get<std::string>(), false));
    if (downloads.contains("classifiers"))
      for (auto& [classifier, file] : downloads["classifiers"].items())
        serveGameFile(file, madeUpJar(file.at("path").get<std::string>(), true));
  }

  jsonValue index = jsonValue::object();
  if (assets.isVirtual) index["virtual"] = true;
  if (assets.mapToResources) index["map_to_resources"] = true;
  index["objects"] = jsonValue::object();
  // With six objects, i = 5 takes content 0 again: six names in the index, five files on the
  // server.
  for (int i = 0; i < assets.objects; ++i) {
    // The last object repeats the first one's content under another name, as real indexes do.
    int content = i + 1 == assets.objects && i > 0 ? 0 : i;
    // The version id is part of the seed, so two versions share no objects. Sizes grow with the
    // content number: 100, 137, 174 and so on.
    auto bytes = madeUpBytes(id + " asset " + std::to_string(content), 100 + 37 * content);
    auto hash = sha1Of(bytes);
    auto url = "https://resources.download.minecraft.net/" + hash.substr(0, 2) + "/" + hash;
    // A repeated content is neither served nor recorded a second time, so the list of game files
    // holds its address once.
    if (content == i) {
      gameFiles_.push_back(url);
      serve(url, bytes);
    }
    // Indexes are lower-case, but nothing says they must be.
    std::string listed = hash;
    // Only the second object is listed in upper case, while its file was served under the
    // lower-case hash. A client has to normalise the hash before it builds the address.
    if (i == 1)
      for (char& c : listed) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    index["objects"]["minecraft/sounds/sound" + std::to_string(i) + ".ogg"] = {{"hash", listed},
                                                                               {"size", bytes.size()}};
  }
  auto indexBytes = index.dump();
  auto indexURL = "https://piston-meta.mojang.com/v1/packages/" + sha1Of(indexBytes) + "/" +
                  document["assetIndex"]["id"].get<std::string>() + ".json";
  auto servedIndex = serve(indexURL, indexBytes);
  // Unlike the other files the index also gets a new address, because its path contains the digest
  // of its content.
  document["assetIndex"]["url"] = indexURL;
  document["assetIndex"]["sha1"] = servedIndex.sha1;
  document["assetIndex"]["size"] = servedIndex.size;

  // This has to stay last: the document's own digest covers every address, digest and size
  // rewritten above.
  serveDocument(id, type, document);
  return document;
}

servedFile fakeGame::serveDocument(const std::string& id, const std::string& type,
                                   const jsonValue& document) {
  auto bytes = document.dump();
  auto url = "https://piston-meta.mojang.com/v1/packages/" + sha1Of(bytes) + "/" + id + ".json";
  auto served = serve(url, bytes);
  manifestEntries_.push_back({{"id", id}, {"type", type}, {"url", url}, {"sha1", served.sha1}});
  return served;
}

void fakeGame::serveManifest() {
  // The latest release is a fixed id, whatever was served. The entries are those present now; a
  // version served later is missing until the next call.
  jsonValue manifest{{"latest", {{"release", "26.2"}}}, {"versions", manifestEntries_}};
  serve("https://piston-meta.mojang.com/mc/game/version_manifest_v2.json", manifest.dump());
}

void fakeGame::serveRuntime(const std::string& component, const std::vector<std::string>& platformKeys,
                            const std::string& javaProgram) {
  for (const auto& key : platformKeys) {
    jsonValue files = jsonValue::object();
    auto file = [&](const std::string& path, bool executable) {
      // Platform and component are part of the address, and made-up bytes are seeded by the
      // address, so the same path in two runtimes differs in both.
      auto url = "https://piston-data.mojang.com/v1/objects/" + sha1Of(key + component + path) + "/" + path;
      // A program to start: bin/java on Linux; on Windows the console java.exe and javaw.exe.
      const bool program =
          path == (key == "windows-x64" ? "bin/javaw.exe" : "bin/java") || path == "bin/java.exe";
      // With a program given, "linux" gets it as bin/java and keeps a made-up bin/javaw.exe;
      // "windows-x64" gets it as bin/javaw.exe and bin/java.exe and keeps a made-up bin/java.
      auto served = program && !javaProgram.empty() ? serve(url, javaProgram) : serveMadeUp(url, 120);
      files[path] = {
          {"type", "file"},
          {"executable", executable},
          {"downloads", {{"raw", {{"sha1", served.sha1}, {"size", served.size}, {"url", served.url}}}}}};
    };
    files["bin"] = {{"type", "directory"}};
    file("bin/java", true);
    file("bin/javaw.exe", true);
    if (key == "windows-x64" && !javaProgram.empty()) file("bin/java.exe", true);
    file("lib/libjli.so", false);
    files["legal"] = {{"type", "directory"}};
    // The target is relative to the link's own folder: from bin, "../lib/libjli.so" is the
    // lib/libjli.so listed above.
    files["bin/libjli.so"] = {{"type", "link"}, {"target", "../lib/libjli.so"}};
    auto manifestBytes = jsonValue{{"files", files}}.dump();
    auto manifest =
        serve("https://piston-meta.mojang.com/v1/packages/" + sha1Of(manifestBytes) + "/manifest.json",
              manifestBytes);
    // This replaces one component on one platform; what earlier calls added for others stays in
    // the catalog.
    runtimeCatalog_[key][component] = jsonValue::array(
        {{{"availability", {{"group", 1}, {"progress", 100}}},
          {"manifest", {{"sha1", manifest.sha1}, {"size", manifest.size}, {"url", manifest.url}}},
          {"version", {{"name", "21.0.7"}, {"released", "2025-04-15T13:51:06+00:00"}}}}});
  }
  serve(
      "https://launchermeta.mojang.com/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/"
      "all.json",
      runtimeCatalog_.dump());
}

jsonValue fakeGame::serveFabric(const std::string& game, bool legacy, std::vector<jsonValue> extraLibraries) {
  const std::string base = legacy ? "https://meta.legacyfabric.net/v2/versions/loader/"
                                  : "https://meta.fabricmc.net/v2/versions/loader/";
  const std::string loader = "0.16.10";
  jsonValue list = jsonValue::array();
  // The unstable loader comes first and has the higher build, yet only the stable one gets a
  // profile below. A client that takes the first entry asks for a layer this method does not
  // serve.
  list.push_back(
      {{"loader", {{"separator", "+"}, {"build", 11}, {"version", "0.17.0-beta.1"}, {"stable", false}}},
       {"intermediary", {{"version", game}, {"stable", true}}}});
  list.push_back({{"loader", {{"separator", "."}, {"build", 10}, {"version", loader}, {"stable", true}}},
                  {"intermediary", {{"version", game}, {"stable", true}}}});
  serve(base + game, list.dump());

  jsonValue layer = readFixture("fabric/fabric-loader-0.16.10-1.21.4.installed.json");
  layer["id"] = "fabric-loader-" + loader + "-" + game;
  layer["inheritsFrom"] = game;
  auto& libraries = layer["libraries"];
  // The extra libraries join before the loop, so they are renamed, served and given digests like
  // the layer's own.
  for (auto& library : extraLibraries) libraries.push_back(std::move(library));
  for (auto& library : libraries) {
    auto name = library.at("name").get<std::string>();
    replaceAll(name, "intermediary:1.21.4", "intermediary:" + game);
    library["name"] = name;
    if (legacy && library.at("url").get<std::string>().starts_with("https://maven.fabricmc.net"))
      library["url"] = "https://maven.legacyfabric.net/";
    std::string root = library.at("url").get<std::string>();
    auto path = mavenArtifact(name).value();
    // The layer goes on naming maven.legacyfabric.net while the files are served under the
    // repository address, so the client has to map one to the other.
    if (root.starts_with("https://maven.legacyfabric.net/"))
      root = "https://repo.legacyfabric.net/legacyfabric/";
    bool nativeOnly = name.starts_with("org.lwjgl.lwjgl:lwjgl-platform:") && library.contains("natives");
    if (!nativeOnly) {
      gameFiles_.push_back(root + path);
      auto served = serve(root + path, madeUpJar(path, false));
      if (library.contains("sha1")) {
        library["sha1"] = served.sha1;
        library["size"] = served.size;
      } else {
        // This digest file has the "digest, two spaces, file name" form, while the one for natives
        // below is the bare digest. A reader has to accept both.
        serve(root + path + ".sha1", served.sha1 + "  " + path.substr(path.rfind('/') + 1) + "\n");
      }
    }
    if (library.contains("natives")) {
      for (auto& [platform, value] : library["natives"].items()) {
        std::string classifier = value.get<std::string>();
        replaceAll(classifier, "${arch}", "64");
        // The classifier goes in front of the extension, so the four characters of ".jar" are cut
        // and added again: "x-1.jar" with "natives-linux" becomes "x-1-natives-linux.jar".
        auto nativePath = path.substr(0, path.size() - 4) + "-" + classifier + ".jar";
        gameFiles_.push_back(root + nativePath);
        auto served = serve(root + nativePath, madeUpJar(nativePath, true));
        serve(root + nativePath + ".sha1", served.sha1);
      }
    }
  }
  serve(base + game + "/" + loader + "/profile/json", layer.dump());
  return layer;
}

}  // namespace kestro
