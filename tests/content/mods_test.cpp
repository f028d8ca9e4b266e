/*
 * Drives the mod functions against real files: JARs are built in memory, written into a profile's
 * mods folder, and then read, listed, imported, switched, removed or restored by file name.
 * Results are judged by the returned rows and exact user-facing sentences, so rewording a message
 * breaks tests here, and in several places by what the folder holds afterwards. One derived
 * fixture sends uploads through the request handler over the same data folder. Another lays out a
 * small graph of mods that need each other, linked partly by the JARs' own metadata and partly by
 * records in the source cache. Those records are tied to file digests, so a file must be in the
 * folder before its record is made.
 */
#include "content/mods.h"

#include <gtest/gtest.h>

#include <set>

#include "app/actions.h"
#include "app/api_server.h"
#include "base/files.h"
#include "base/zip_archive.h"
#include "content/mod_source_cache.h"
#include "content/mod_trash.h"
#include "little_endian.h"
#include "test_folder.h"
#include "test_launcher.h"
#include "test_platform.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

std::string jar(const std::string& id, const std::string& name = "", const std::string& version = "1.0",
                const std::string& entry = "fabric.mod.json") {
  jsonValue meta = {{"schemaVersion", 1}, {"id", id}, {"version", version}};
  // An empty name leaves the key out altogether instead of writing an empty string, which is how a
  // test gets a mod whose id has to serve as its name.
  if (!name.empty()) meta["name"] = name;
  std::vector<zipEntry> entries{{entry, meta.dump()}, {"a/Main.class", "bytes"}};
  return *writeZip(entries);
}

// The archive with one entry's uncompressed size stated as something else, in its central
// directory record and its local header alike; the data stays as it was.
std::string withDeclaredSize(std::string zip, const std::string& name, std::uint32_t size) {
  // The end record is 22 bytes long only when the archive has no trailing comment, so this works
  // on archives like those built here. Offset 16 in it holds the start of the central directory
  // and offset 10 the number of entries.
  std::size_t end = zip.size() - 22;
  std::size_t at = readLittle(zip, end + 16, 4);
  for (std::uint32_t i = 0, count = readLittle(zip, end + 10, 2); i < count; ++i) {
    std::uint32_t nameLength = readLittle(zip, at + 28, 2);
    if (zip.substr(at + 46, nameLength) == name) {
      // Offset 24 is the uncompressed size in the central record. Offset 42 gives the position of
      // the entry's local header, where the same size stands at offset 22; changing just one would
      // leave the two headers disagreeing.
      writeLittle32(zip, at + 24, size);
      writeLittle32(zip, readLittle(zip, at + 42, 4) + 22, size);
    }
    // A central record is 46 fixed bytes followed by the name, the extra field and the comment,
    // whose lengths stand at 28, 30 and 32. Leaving one out would put the next read in the middle
    // of a record.
    at += 46 + nameLength + readLittle(zip, at + 30, 2) + readLittle(zip, at + 32, 2);
  }
  return zip;
}

// Gives each test its own folder and the paths built from it. The folder has to stay declared
// before the paths, because members are initialized in the order of their declaration.
class Mods : public ::testing::Test {
 protected:
  testFolder data;
  dataPaths paths{data.path(), data.path() / ".minecraft"};
  // A Fabric profile without the launcher's client, so its list holds only the folder.
  profile plain{"custom-1", "plain", "1.19.2", "fabric", 4};
  // The list of this profile starts with eleven locked rows, so the first file of its folder is
  // row 11.
  profile withRuntime{"fabric", "Fabric", "1.21.11", "fabric", 4};

  // A failed ASSERT leaves only this function, not the test that called it; the test is marked
  // failed but carries on without the file.
  void put(const profile& p, const std::string& file, const std::string& bytes) {
    ASSERT_TRUE(atomicWrite(paths.modsDir(p.ID) / pathFromUTF8(file), bytes));
  }
};

TEST_F(Mods, MetadataIsReadFromTheTopLevelEntryWithinItsLimit) {
  testFolder folder;
  // Each call writes over the same x.jar, so the results are independent of one another. EXPECT is
  // used because ASSERT needs a function returning void, and this one returns the metadata.
  auto check = [&](const std::string& bytes) {
    fs::path file = folder.path() / "x.jar";
    EXPECT_TRUE(atomicWrite(file, bytes));
    return readModMeta(file);
  };
  auto meta = check(jar("sodium", "", "0.5"));
  ASSERT_TRUE(meta) << meta.error().text;
  EXPECT_EQ(meta->Name, "sodium");  // no name: the id stands in

  std::string base = R"({"id":"big","version":"1","pad":")";
  // The padding brings the JSON to the limit exactly: 33 bytes of opening, 131037 of filler and 2
  // to close the string and object make 131072.
  std::string exact = base + std::string(131072 - base.size() - 2, 'x') + "\"}";
  ASSERT_EQ(exact.size(), 131072u);
  std::vector<zipEntry> fits{{"fabric.mod.json", exact}};
  EXPECT_TRUE(check(*writeZip(fits)));
  // A trailing space is still valid JSON, so at 131073 bytes it can only be the size that refuses
  // this entry.
  std::vector<zipEntry> over{{"fabric.mod.json", exact + " "}};
  EXPECT_EQ(check(*writeZip(over)).error().text, "Fabric 모드 메타데이터가 너무 큽니다.");
  // The declared size alone refuses an entry, whatever it really holds.
  auto declaredOver = check(withDeclaredSize(jar("small"), "fabric.mod.json", 131073));
  ASSERT_FALSE(declaredOver);
  EXPECT_EQ(declaredOver.error().text, "Fabric 모드 메타데이터가 너무 큽니다.");
  EXPECT_TRUE(check(withDeclaredSize(jar("small"), "a/Main.class", 131073)));  // another entry's says nothing

  // Metadata inside a subfolder counts as absent, just as if the JAR had none.
  EXPECT_EQ(check(jar("x", "", "1", "sub/fabric.mod.json")).error().text,
            "Fabric 모드 정보를 찾지 못했습니다.");
  EXPECT_EQ(check("not a zip").error().text, "올바른 JAR 압축 파일이 아닙니다.");
  // An id that could act as a path is refused here. The import builds a file name from the id, so
  // a looser check would let an upload choose where it lands.
  EXPECT_EQ(check(jar("../x")).error().text, "Fabric 모드 ID 또는 버전이 올바르지 않습니다.");
  // A version made only of spaces counts as no version.
  EXPECT_EQ(check(jar("x", "", "  ")).error().text, "Fabric 모드 ID 또는 버전이 올바르지 않습니다.");
}

// Of the seven things put in the folder five are listed: notes.txt has the wrong ending and
// folder.jar is a directory. With the eleven locked rows that makes 16. A JAR without readable
// metadata keeps its row, so the player can still see it.
TEST_F(Mods, TheListHasLockedRowsFirstThenTheFolderInNameOrder) {
  put(withRuntime, "zeta.jar", jar("zeta", "Zeta"));
  put(withRuntime, "Mod.JAR", jar("upper"));
  put(withRuntime, "Off.JAR.DISABLED", jar("off"));
  put(withRuntime, "broken.jar", "damaged");
  put(withRuntime, "notes.txt", "ignored");
  put(withRuntime, "nested.jar", jar("nested", "", "1", "sub/fabric.mod.json"));
  fs::create_directories(paths.modsDir(withRuntime.ID) / "folder.jar");
  auto rows = listMods(paths, withRuntime);
  ASSERT_TRUE(rows) << rows.error().text;
  ASSERT_EQ(rows->size(), 16u);
  for (int i = 0; i < 11; ++i) EXPECT_TRUE((*rows)[i].Locked) << i;
  EXPECT_EQ((*rows)[10].ID, "kestro_client");
  std::vector<std::string> folder;
  for (std::size_t i = 11; i < rows->size(); ++i) folder.push_back((*rows)[i].File);
  // The order goes by character code, not by dictionary: capitals come before small letters, so
  // Mod.JAR and Off.JAR.DISABLED precede broken.jar.
  EXPECT_EQ(folder, (std::vector<std::string>{"Mod.JAR", "Off.JAR.DISABLED", "broken.jar", "nested.jar",
                                              "zeta.jar"}));
  EXPECT_TRUE((*rows)[11].Enabled);
  // The disabled ending is recognized in capitals too, as in Off.JAR.DISABLED.
  EXPECT_FALSE((*rows)[12].Enabled);
  const auto& broken = (*rows)[13];
  // With no metadata the id stays empty and the file name stands in for the name, so code that
  // matches mods by id must expect rows without one.
  EXPECT_EQ(broken.ID, "");
  EXPECT_EQ(broken.Name, "broken.jar");
  EXPECT_EQ(broken.Version, "메타데이터 없음");
  EXPECT_EQ((*rows)[14].Version, "메타데이터 없음");

  // Vanilla profiles have no rows; a missing folder gives only the locked rows.
  EXPECT_TRUE(listMods(paths, profile{"vanilla", "v", "1.21.11", "vanilla", 3})->empty());
  EXPECT_TRUE(listMods(paths, plain)->empty());
  EXPECT_EQ(listMods(paths, profile{"client", "c", "1.21.11", "client", 4})->size(), 11u);
  // The reply is fixed as exact text, key order and final newline included. An empty id is still
  // sent, while a row without a known source or requirements carries no keys for them.
  EXPECT_EQ(encodeReply(toJSON(broken)),
            "{\"id\":\"\",\"name\":\"broken.jar\",\"version\":\"메타데이터 없음\",\"file\":\"broken.jar\","
            "\"enabled\":true,\"managed\":false,\"rollback\":false,\"locked\":false}\n");
}

TEST_F(Mods, LinksInTheModsFolderAreNotListed) {
  KESTRO_SKIP_WITHOUT_SYMBOLIC_LINKS();
  // Real JARs and a folder outside the mods folder, each reached through a link under a mod's name.
  testFolder outside;
  ASSERT_TRUE(atomicWrite(outside.path() / "real.jar", jar("linked")));
  ASSERT_TRUE(atomicWrite(outside.path() / "off.jar", jar("linkedoff")));
  fs::create_directories(outside.path() / "folder");
  // The ordinary file goes in first because writing it also creates the mods folder that the links
  // are then made in.
  put(plain, "own.jar", jar("own"));
  const fs::path folder = paths.modsDir(plain.ID);
  makeTestLink(outside.path() / "real.jar", folder / "linked.jar");
  makeTestLink(outside.path() / "off.jar", folder / "linked.jar.disabled");
  // A linked folder is tried as well, under a name that would pass for a mod if only the ending
  // were looked at.
  makeTestLink(outside.path() / "folder", folder / "folder.jar", true);
  auto rows = listMods(paths, plain);
  ASSERT_TRUE(rows) << rows.error().text;
  std::vector<std::string> files;
  for (const auto& row : *rows) files.push_back(row.File);
  EXPECT_EQ(files, std::vector<std::string>{"own.jar"});
}

TEST_F(Mods, ManagedNeedsTheCatalogIdUnderItsExactFileNameAndRollbackItsBackup) {
  put(plain, "sodium.jar", jar("sodium"));
  put(plain, "Sodium.jar", jar("sodium"));
  put(plain, "modmenu.jar.disabled", jar("modmenu"));
  put(plain, "other.jar", jar("other"));
  // The backup lies under the enabled name although the mod itself is switched off. Rollback
  // therefore has to drop the disabled ending before it looks for the backup.
  ASSERT_TRUE(atomicWrite(paths.modBackups(plain.ID) / "modmenu.jar", "old"));
  std::map<std::string, std::pair<bool, bool>> managedRollback;
  auto rows = listMods(paths, plain);
  ASSERT_TRUE(rows);
  for (const auto& row : *rows) managedRollback[row.File] = {row.Managed, row.Rollback};
  EXPECT_EQ(managedRollback["sodium.jar"], std::pair(true, false));
  // The same id under a differently cased file name is not managed: the id and the exact name have
  // to agree.
  EXPECT_EQ(managedRollback["Sodium.jar"], std::pair(false, false));
  EXPECT_EQ(managedRollback["modmenu.jar.disabled"], std::pair(true, true));
  // A valid mod whose id the catalog does not know is left to the player, so it is neither managed
  // nor open to rollback.
  EXPECT_EQ(managedRollback["other.jar"], std::pair(false, false));
}

TEST_F(Mods, ImportRefusesDuplicatesInAnyCaseAndWritesUnderALocalName) {
  put(withRuntime, "mine.jar.disabled", jar("MyMod", "My Mod"));
  struct importCase {
    std::string id;
    std::string text;
  };
  // The sentence names the mod already present, not the uploaded one. The uploads have no name and
  // differ in case, yet "mymod" is met by My Mod, which is switched off, and the other two by
  // locked rows.
  const std::vector<importCase> cases{
      {"mymod", "My Mod 모드가 이미 있어요. 중복 설치를 막았습니다."},
      {"LITHIUM", "Lithium 모드가 이미 있어요. 중복 설치를 막았습니다."},
      {"Kestro_Client", "Ulvo 클라이언트 모드가 이미 있어요. 중복 설치를 막았습니다."},
  };
  for (const auto& testCase : cases) {
    auto refused = importMod(paths, jar(testCase.id), withRuntime);
    ASSERT_FALSE(refused) << testCase.id;
    EXPECT_EQ(refused.error().text, testCase.text);
  }
  auto added = importMod(paths, jar("NewMod", "새 모드"), withRuntime);
  ASSERT_TRUE(added) << added.error().text;
  EXPECT_EQ(*added, "새 모드 모드를 추가했어요.");
  // The file name comes from the id in small letters behind "local-", not from the display name,
  // which may be in any script.
  EXPECT_TRUE(fs::is_regular_file(paths.modsDir(withRuntime.ID) / "local-newmod.jar"));
  // A file already standing under the local name is never overwritten.
  fs::rename(paths.modsDir(withRuntime.ID) / "local-newmod.jar", paths.modsDir(withRuntime.ID) / "keep.txt");
  // This file has no readable id, so the duplicate check by id cannot catch it; what stops the
  // import is the check that the target name is free.
  put(withRuntime, "local-again.jar", "not a jar");
  EXPECT_EQ(importMod(paths, jar("again"), withRuntime).error().text, "같은 이름의 JAR이 이미 있어요.");
  EXPECT_EQ(*readFile(paths.modsDir(withRuntime.ID) / "local-again.jar"), "not a jar");
}

TEST_F(Mods, ToggleRenamesAndKeepsTheFabricApiAndModMenuRules) {
  put(plain, "fabric-api.jar", jar("fabric-api"));
  put(plain, "modmenu.jar", jar("modmenu"));
  put(plain, "Mod.JAR.DISABLED", jar("upper"));
  put(plain, "x.jar", jar("x"));
  put(plain, "x.jar.disabled", jar("x2"));

  EXPECT_EQ(toggle(paths, "fabric-api.jar", false, plain).error().text,
            "Mod Menu를 먼저 끈 뒤 Fabric API를 끌 수 있어요.");
  // Asking for the state a mod already has succeeds with a sentence of its own and renames
  // nothing.
  EXPECT_EQ(*toggle(paths, "modmenu.jar", true, plain), "모드 설정을 확인했어요.");
  // Mod Menu has to go off before Fabric API, since the opposite order was refused just above.
  // With both off, switching Mod Menu on alone is refused in turn.
  ASSERT_TRUE(toggle(paths, "modmenu.jar", false, plain));
  ASSERT_TRUE(toggle(paths, "fabric-api.jar", false, plain));
  EXPECT_EQ(toggle(paths, "modmenu.jar.disabled", true, plain).error().text,
            "이 모드를 켜려면 Fabric API가 필요해요.");
  EXPECT_EQ(*toggle(paths, "Mod.JAR.DISABLED", true, plain), "모드 설정을 저장했어요.");
  // Only the disabled ending is cut off; the rest of the name keeps its capitals.
  EXPECT_TRUE(fs::exists(paths.modsDir(plain.ID) / "Mod.JAR"));
  // Both forms of the name exist, so either rename would replace another mod. Each direction has
  // to be refused.
  EXPECT_EQ(toggle(paths, "x.jar", false, plain).error().text, "대상 이름의 모드가 이미 있어요.");
  EXPECT_EQ(toggle(paths, "x.jar.disabled", true, plain).error().text, "대상 이름의 모드가 이미 있어요.");
  // The file is looked up among the listed names, so a path leading out of the folder simply
  // matches nothing.
  EXPECT_EQ(toggle(paths, "../x.jar", false, plain).error().text, "모드를 찾지 못했습니다.");
  // A name that only a locked row has is not a file of the mods folder.
  EXPECT_EQ(toggle(paths, "lithium.jar", false, withRuntime).error().text, "모드를 찾지 못했습니다.");
  // With the client runtime, its Fabric API counts as active for Mod Menu.
  put(withRuntime, "modmenu.jar.disabled", jar("modmenu"));
  // The file stands in the client's runtime folder and is mere filler, so its presence there is
  // what satisfies Mod Menu, with no metadata read from it and no Fabric API in the mods folder.
  ASSERT_TRUE(
      atomicWrite(paths.clientRuntimeDir(withRuntime.ID) / "fabric-api.jar", std::string(2426039, 'x')));
  EXPECT_TRUE(toggle(paths, "modmenu.jar.disabled", true, withRuntime));
}

// Runs imports through the request handler, which picks the profile and limits the body before the
// import sees a byte.
class ImportRoute : public Mods {
 protected:
  serverResponse upload(const std::string& id, std::uint64_t size, bool& bodyRead,
                        std::uint64_t& handedOver) {
    serverRequest request = test.request("POST", "/api/import");
    request.query = {{"id", id}};
    request.readBody = [&, size](std::uint64_t limit) -> result<std::string> {
      bodyRead = true;
      handedOver = std::min(size, limit + 1);
      return std::string(static_cast<std::size_t>(handedOver), 'j');
    };
    return test.handler->handle(request);
  }

  // Built after the base fixture's members, so the data folder already exists and the handler
  // works on the same one.
  testLauncher test{data.path()};
};

TEST_F(ImportRoute, RefusesOtherProfilesUnreadAndBodiesOverEightyMebibytes) {
  bool read = false;
  std::uint64_t handed = 0;
  auto vanilla = upload("vanilla", 10, read, handed);
  EXPECT_EQ(vanilla.body, "{\"error\":\"Ulvo 클라이언트 또는 Fabric 프로필에서 모드를 추가해 주세요.\"}\n");
  // This has to be checked before any fabric upload, because the flag is never reset. A refused
  // profile must not cost the reading of up to 80 MiB.
  EXPECT_FALSE(read);
  EXPECT_EQ(upload("nobody", 10, read, handed).body, "{\"error\":\"프로필을 찾지 못했습니다.\"}\n");

  auto over = upload("fabric", importLimit + 1, read, handed);
  EXPECT_EQ(over.body, "{\"error\":\"JAR 파일을 읽지 못했습니다. 최대 크기는 80 MiB입니다.\"}\n");
  // Exactly the limit is read whole and handed to the import, which finds it is no JAR.
  auto exact = upload("fabric", importLimit, read, handed);
  // Here the reader had room for one byte more but the body ended at the limit, so it passes the
  // size check and fails only later, as a JAR.
  EXPECT_EQ(handed, importLimit);
  EXPECT_EQ(exact.body, "{\"error\":\"올바른 JAR 압축 파일이 아닙니다.\"}\n");
}

}  // namespace
}  // namespace kestro

namespace kestro {
namespace {

// A JAR whose fabric.mod.json names what it needs ("depends"), what it answers to besides its id
// ("provides") and the modules it carries as nested JARs ("jars").
std::string linkedJar(const std::string& id, const std::string& name, const jsonValue& depends,
                      const std::vector<std::string>& provides = {},
                      const std::vector<std::string>& nested = {}) {
  jsonValue meta = {{"schemaVersion", 1}, {"id", id}, {"name", name}, {"version", "1.0"}};
  // A null leaves "depends" out. Any other value is written as given, so a test can also store a
  // shape that is not an object.
  if (!depends.is_null()) meta["depends"] = depends;
  if (!provides.empty()) meta["provides"] = provides;
  if (!nested.empty()) {
    // The nested JARs are only named here, not packed into the archive. Whatever is learned about
    // them has to come from their paths.
    meta["jars"] = jsonValue::array();
    for (const auto& file : nested) meta["jars"].push_back({{"file", file}});
  }
  std::vector<zipEntry> entries{{"fabric.mod.json", meta.dump()}, {"a/Main.class", "bytes of " + id}};
  return *writeZip(entries);
}

// All tests here work in the plain profile, whose list has no locked rows, so each requirement
// found comes from the folder or the source cache.
class ModRequirements : public Mods {
 protected:
  // What a lookup would have stored for a file of the profile's folder: its project, and the
  // projects its version requires (id and title).
  void remember(const std::string& file, const std::string& projectID,
                const std::vector<std::pair<std::string, std::string>>& needed = {}) {
    // The stored cache is read, added to and written back, so records from earlier calls stay.
    // Starting from an empty one would lose lib.jar's project as soon as beta.jar is remembered.
    sourceCache cache = readSourceCache(paths);
    const fs::path folder = paths.modsDir(plain.ID);
    auto& stamps = cache.Folders[sourceFolderKey(paths, folder)];
    // The stamp carries the digest of the file as it is now, so the file has to be put first, and
    // remembered again if its bytes change.
    auto fresh = stampFiles(folder, {file}, {});
    ASSERT_TRUE(fresh);
    stamps[file] = fresh->at(file);
    cachedLookup entry{true, std::chrono::system_clock::now(), {}};
    entry.Source.SHA512 = stamps[file].SHA512;
    entry.Source.ProjectID = projectID;
    entry.Source.ProjectTitle = "Project " + projectID;
    entry.Source.ProjectURL = "https://modrinth.com/mod/" + projectID;
    for (const auto& [id, title] : needed)
      entry.Source.Dependencies.push_back({id, "", "required", title, ""});
    // An optional dependency never counts.
    entry.Source.Dependencies.push_back({"OpTi0001", "", "optional", "Optional", ""});
    // The lookup goes in two steps: the folder's stamps lead from file name to digest, and the
    // digest leads to the project. Both halves must hold the same digest or the file appears to
    // have no source.
    cache.Digests[entry.Source.SHA512] = entry;
    ASSERT_TRUE(writeSourceCache(paths, cache));
  }
  modStatus row(const std::string& file) {
    auto rows = listMods(paths, plain);
    if (!rows) ADD_FAILURE() << rows.error().text;
    // ADD_FAILURE does not stop the function, so a failed listing falls back to an empty one here
    // and ends in an empty row instead of reading a missing value.
    for (const auto& each : rows.value_or(std::vector<modStatus>{}))
      if (each.File == file) return each;
    ADD_FAILURE() << file << " is not listed";
    return {};
  }
  std::vector<std::string> names(const std::vector<modLink>& links) {
    std::vector<std::string> out;
    // A link without a file stands for a required project that is not installed, which the tests
    // mark so that it cannot be taken for an installed mod.
    for (const auto& link : links) out.push_back(link.Name + (link.File.empty() ? " (missing)" : ""));
    return out;
  }
  // A set makes the comparison independent of the order the directory gives. Switching a mod
  // renames its file, so it shows up here just as a removal does.
  std::set<std::string> folder() {
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(paths.modsDir(plain.ID)))
      files.insert(utf8Path(entry.path().filename()));
    return files;
  }

  // Alpha needs Lib by an id Lib provides, Fabric API's nested module and the game and loader;
  // Beta needs Lib and Trail Core by Modrinth's records; Lib needs Base.
  void library() {
    put(plain, "lib.jar", linkedJar("lib", "Lib", {{"base", "*"}}, {"lib-alias"}));
    put(plain, "base.jar", linkedJar("base", "Base", nullptr));
    // Alpha asks for fabric-key-binding-api-v1, which appears only in a nested path. The id has to
    // be taken from "fabric-key-binding-api-v1-1.0.37+561530ec77.jar" by cutting before the
    // version, not at the first digit, since the id itself ends in v1.
    put(plain, "fabric-api.jar",
        linkedJar("fabric-api", "Fabric API", nullptr, {"fabric"},
                  {"META-INF/jars/fabric-api-base-0.4.31+1802ada577.jar",
                   "META-INF/jars/fabric-key-binding-api-v1-1.0.37+561530ec77.jar"}));
    put(plain, "alpha.jar",
        linkedJar("alpha", "Alpha",
                  {{"minecraft", "1.19.2"},
                   {"fabricloader", ">=0.15"},
                   {"java", ">=17"},
                   {"lib-alias", "*"},
                   {"fabric-key-binding-api-v1", "*"},
                   {"ghost", "*"},
                   {"alpha", "*"}}));
    put(plain, "beta.jar", linkedJar("beta", "Beta", nullptr));
    remember("lib.jar", "LiBp0001");
    // Beta's own metadata names no requirement, so these links exist only through the cache. Its
    // own project is among them to show that a mod is not listed as needing itself.
    remember("beta.jar", "BeTa0001",
             {{"LiBp0001", "Lib on Modrinth"}, {"CoRe0001", "Trail Core"}, {"BeTa0001", "Beta"}});
  }
};

TEST_F(ModRequirements, TheListSaysWhatEachModRequiresAndWhatRequiresIt) {
  library();
  auto alpha = row("alpha.jar");
  // The game, Java, the loader and the mod itself are no requirement; an id nothing provides is
  // left unsaid, since a mod may carry it in a way the folder does not show.
  EXPECT_EQ(names(alpha.Requires), (std::vector<std::string>{"Lib", "Fabric API"}));
  // Alpha was never remembered, so it has no source, yet its requirements are known from its
  // metadata.
  EXPECT_EQ(alpha.Source, "");
  auto beta = row("beta.jar");
  EXPECT_EQ(beta.Source, "modrinth");
  EXPECT_EQ(beta.ProjectURL, "https://modrinth.com/mod/BeTa0001");
  // Modrinth's required project not installed is named by its title.
  EXPECT_EQ(names(beta.Requires), (std::vector<std::string>{"Lib", "Trail Core (missing)"}));
  // RequiredBy is the reverse of Requires and joins both kinds of link: Alpha reaches Lib through
  // the alias, Beta through the project id.
  EXPECT_EQ(names(row("lib.jar").RequiredBy), (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(names(row("lib.jar").Requires), (std::vector<std::string>{"Base"}));
  // Only direct links are listed. Alpha and Beta need Base through Lib, but Base names Lib alone.
  EXPECT_EQ(names(row("base.jar").RequiredBy), (std::vector<std::string>{"Lib"}));
  EXPECT_EQ(names(row("fabric-api.jar").RequiredBy), (std::vector<std::string>{"Alpha"}));
  EXPECT_TRUE(row("alpha.jar").RequiredBy.empty());

  // A "depends" of another shape lists the mod all the same, needing nothing.
  put(plain, "odd.jar", linkedJar("odd", "Odd", jsonValue::array({"lib"})));
  EXPECT_TRUE(row("odd.jar").Requires.empty());
  EXPECT_EQ(row("odd.jar").Name, "Odd");
}

TEST_F(ModRequirements, TheGuardRefusesSwitchingOffOrRemovingWhatAnEnabledModNeeds) {
  struct guardCase {
    std::string name;
    std::vector<std::pair<std::string, std::string>> extra;  // more files to put first
    bool remove;
    // Removal takes all of these in one call; switching off uses just the first.
    std::vector<std::string> files;
    std::string refusal;  // empty: allowed
  };
  // A refusal names the enabled mods that need the file directly, so Base is held by Lib and not
  // by Alpha. Mods leaving in the same call do not count as needing anything.
  const std::vector<guardCase> cases{
      {"a library two enabled mods need",
       {},
       false,
       {"lib.jar"},
       "Alpha, Beta를 먼저 끈 뒤 Lib를 끌 수 있어요."},
      {"removed, the same", {}, true, {"lib.jar"}, "Alpha, Beta를 먼저 끈 뒤 Lib를 삭제할 수 있어요."},
      {"a library of a library", {}, false, {"base.jar"}, "Lib를 먼저 끈 뒤 Base를 끌 수 있어요."},
      {"a module carried inside Fabric API",
       {},
       true,
       {"fabric-api.jar"},
       "Alpha를 먼저 끈 뒤 Fabric API를 삭제할 수 있어요."},
      {"what needs it is off",
       {{"alpha.jar.disabled", ""}, {"beta.jar.disabled", ""}},
       false,
       {"lib.jar"},
       ""},
      {"another enabled mod provides the same id and project",
       {{"lib2.jar", "lib2"}},
       false,
       {"lib.jar"},
       ""},
      {"removed together with all that need it", {}, true, {"lib.jar", "alpha.jar", "beta.jar"}, ""},
      {"nothing needs it", {}, false, {"alpha.jar"}, ""},
  };
  for (const auto& testCase : cases) {
    // Each case starts from the full library. The cache goes too, or the record made for lib2.jar
    // would carry over into later cases.
    fs::remove_all(paths.modsDir(plain.ID));
    fs::remove(paths.modSourcesFile());
    library();
    for (const auto& [file, kind] : testCase.extra) {
      if (kind == "lib2") {
        put(plain, file, linkedJar("lib-two", "Lib Two", {{"base", "*"}}, {"lib-alias"}));
        // The second library must answer to both links: the alias satisfies Alpha and the shared
        // project id satisfies Beta. With either one lacking, Lib would still be held.
        remember(file, "LiBp0001");
      } else {
        // Cutting the 9 characters of ".disabled" gives the name the library wrote, so
        // "alpha.jar.disabled" is made by renaming alpha.jar. This is why the extras follow
        // library().
        fs::rename(paths.modsDir(plain.ID) / pathFromUTF8(file.substr(0, file.size() - 9)),
                   paths.modsDir(plain.ID) / pathFromUTF8(file));
      }
    }
    const auto before = folder();
    std::string refusal;
    if (testCase.remove) {
      auto removed = removeMods(paths, testCase.files, plain);
      if (!removed) refusal = removed.error().text;
    } else {
      auto switched = toggle(paths, testCase.files.front(), false, plain);
      if (!switched) refusal = switched.error().text;
    }
    EXPECT_EQ(refusal, testCase.refusal) << testCase.name;
    // A refusal must leave the folder as it was, and a permitted call must really change it, so a
    // success that did nothing fails too.
    if (!testCase.refusal.empty())
      EXPECT_EQ(folder(), before) << testCase.name;
    else
      EXPECT_NE(folder(), before) << testCase.name;
  }
}

// Requirements are followed through chains when a mod comes on. Beta is switched on although Trail
// Core is not installed, so a missing project does not block it; only installed mods that are off
// do.
TEST_F(ModRequirements, SwitchingOnOffersWhatItNeedsAndSwitchesThemTogether) {
  library();
  // Switched off from the top of the chain down, since the guard would refuse Lib or Base while
  // something enabled still needs it.
  ASSERT_TRUE(toggle(paths, "alpha.jar", false, plain));
  ASSERT_TRUE(toggle(paths, "beta.jar", false, plain));
  ASSERT_TRUE(toggle(paths, "lib.jar", false, plain));
  ASSERT_TRUE(toggle(paths, "base.jar", false, plain));
  const auto before = folder();
  // Asked plainly, it says what is off and changes nothing.
  EXPECT_EQ(toggle(paths, "alpha.jar.disabled", true, plain).error().text,
            "Alpha를 켜려면 Lib, Base도 켜야 해요.");
  EXPECT_EQ(folder(), before);
  // Asked with them, the whole chain comes on.
  auto switched = toggle(paths, "alpha.jar.disabled", true, plain, true);
  ASSERT_TRUE(switched) << switched.error().text;
  EXPECT_EQ(*switched, "모드 설정을 저장했어요. Lib, Base도 함께 켰어요.");
  // Only Alpha's chain came on: Beta needs Lib too but stays off, since mods that need a library
  // are not switched on with it.
  EXPECT_EQ(folder(), (std::set<std::string>{"alpha.jar", "base.jar", "beta.jar.disabled", "fabric-api.jar",
                                             "lib.jar"}));
  // What is on already needs nothing more.
  EXPECT_EQ(*toggle(paths, "beta.jar.disabled", true, plain), "모드 설정을 저장했어요.");

  // Mod Menu keeps its own sentence, and is offered Fabric API like any requirement.
  put(plain, "modmenu.jar.disabled", jar("modmenu", "Mod Menu"));
  // Alpha has to go first because it still needs Fabric API. This Mod Menu JAR names no
  // requirement, so its need for Fabric API comes from a rule of the switch itself.
  ASSERT_TRUE(toggle(paths, "alpha.jar", false, plain));
  ASSERT_TRUE(toggle(paths, "fabric-api.jar", false, plain));
  EXPECT_EQ(toggle(paths, "modmenu.jar.disabled", true, plain).error().text,
            "이 모드를 켜려면 Fabric API가 필요해요.");
  EXPECT_EQ(*toggle(paths, "modmenu.jar.disabled", true, plain, true),
            "모드 설정을 저장했어요. Fabric API도 함께 켰어요.");
}

TEST_F(ModRequirements, RemovedModsWaitInTheTrashAndComeBackAsTheyWere) {
  library();
  const std::string alphaBytes = *readFile(paths.modsDir(plain.ID) / "alpha.jar");
  auto removed = removeMods(paths, {"alpha.jar"}, plain);
  ASSERT_TRUE(removed) << removed.error().text;
  EXPECT_EQ(removed->Message, "Alpha 모드를 삭제했어요. 지운 모드 목록에서 되돌릴 수 있어요.");
  // Fabric API is still needed by nothing but Alpha; Lib is needed by Beta too.
  EXPECT_EQ(names(removed->Orphans), (std::vector<std::string>{"Fabric API"}));
  EXPECT_FALSE(fs::exists(paths.modsDir(plain.ID) / "alpha.jar"));
  auto trash = listModTrash(paths, plain.ID);
  ASSERT_TRUE(trash);
  ASSERT_EQ(trash->size(), 1u);
  EXPECT_EQ((*trash)[0].File, "alpha.jar");
  EXPECT_EQ((*trash)[0].Name, "Alpha");
  EXPECT_TRUE(fs::path(paths.modTrash(plain.ID)).string().starts_with(paths.root.string()));

  // Its name taken, or its id installed under another name: it stays in the trash.
  put(plain, "alpha.jar", jar("other", "Other"));
  EXPECT_EQ(restoreMod(paths, (*trash)[0].Item, plain).error().text,
            "같은 이름의 모드 파일이 있어 되돌리지 못했어요.");
  // The file in the way is taken out so that the next refusal can only come from the id. "Alpha"
  // then clashes with "alpha", so ids are compared without regard to case here too.
  fs::remove(paths.modsDir(plain.ID) / "alpha.jar");
  put(plain, "alpha-copy.jar", jar("Alpha", "Alpha Copy"));
  EXPECT_EQ(restoreMod(paths, (*trash)[0].Item, plain).error().text,
            "Alpha Copy 모드가 이미 있어 되돌리지 못했어요.");
  fs::remove(paths.modsDir(plain.ID) / "alpha-copy.jar");

  EXPECT_EQ(*restoreMod(paths, (*trash)[0].Item, plain), "Alpha 모드를 되돌렸어요.");
  EXPECT_EQ(*readFile(paths.modsDir(plain.ID) / "alpha.jar"), alphaBytes);
  EXPECT_TRUE(listModTrash(paths, plain.ID)->empty());
  // A restored item leaves the trash, so its old identifier finds nothing the second time.
  EXPECT_EQ(restoreMod(paths, (*trash)[0].Item, plain).error().text,
            "지운 모드 목록에서 그 모드를 찾지 못했어요.");

  // A library removed with what needs it: the mods only they needed are offered, through chains.
  auto together = removeMods(paths, {"alpha.jar", "beta.jar"}, plain);
  ASSERT_TRUE(together) << together.error().text;
  EXPECT_EQ(together->Message, "모드 2개를 삭제했어요. 지운 모드 목록에서 되돌릴 수 있어요.");
  // With Alpha and Beta gone nothing needs Lib, and with Lib counted out nothing needs Base, so
  // the offer follows the chain. These mods are only named, not removed.
  EXPECT_EQ(names(together->Orphans), (std::vector<std::string>{"Fabric API", "Lib", "Base"}));
  // Thirty days on, the trash is emptied.
  EXPECT_EQ(listModTrash(paths, plain.ID)->size(), 2u);
  // The last argument takes the place of the current time, so the thirty days can pass without
  // waiting: at 31 days both entries are gone.
  EXPECT_TRUE(
      listModTrash(paths, plain.ID, std::chrono::system_clock::now() + std::chrono::days(31))->empty());
  EXPECT_EQ(removeMods(paths, {"gone.jar"}, plain).error().text, "모드를 찾지 못했습니다.");
}

// A resource pack goes to the same trash and back into the resourcepacks folder, the mods beside
// it untouched; its name taken, or a name that is not a pack file of that folder, changes nothing.
TEST_F(ModRequirements, RemovedResourcePacksComeBackIntoTheirOwnFolder) {
  library();
  const fs::path packs = paths.resourcePacksDir(plain.ID);
  fs::create_directories(packs);
  // These bytes are not a real archive, so moving and restoring a pack cannot depend on opening
  // it.
  const std::string packBytes = "PK a pack's bytes";
  ASSERT_TRUE(atomicWrite(packs / "faithful.zip", packBytes));
  const auto modsBefore = folder();

  auto removed = movePackToTrash(paths, plain.ID, "faithful.zip");
  ASSERT_TRUE(removed) << removed.error().text;
  EXPECT_EQ(removed->Kind, "resourcePack");
  EXPECT_FALSE(fs::exists(packs / "faithful.zip"));
  EXPECT_EQ(folder(), modsBefore);
  // In turn: a pack already moved, a path to a mod that does exist, a hidden name and an empty
  // one. All get the same answer, and the mod's file must still be there afterwards.
  for (const char* refused : {"faithful.zip", "../mods/alpha.jar", ".hidden.zip", ""})
    EXPECT_EQ(movePackToTrash(paths, plain.ID, refused).error().text, "리소스팩을 찾지 못했어요.") << refused;
  EXPECT_TRUE(fs::exists(paths.modsDir(plain.ID) / "alpha.jar"));

  auto trash = listModTrash(paths, plain.ID);
  ASSERT_TRUE(trash);
  ASSERT_EQ(trash->size(), 1u);
  EXPECT_EQ((*trash)[0].Kind, "resourcePack");
  // Another pack now holds the name. Restoring goes through the same call as for mods, and the
  // stored kind decides the folder and the wording.
  ASSERT_TRUE(atomicWrite(packs / "faithful.zip", "another pack"));
  EXPECT_EQ(restoreMod(paths, (*trash)[0].Item, plain).error().text,
            "같은 이름의 리소스팩 파일이 있어 되돌리지 못했어요.");
  fs::remove(packs / "faithful.zip");
  EXPECT_EQ(*restoreMod(paths, (*trash)[0].Item, plain), "faithful.zip 리소스팩을 되돌렸어요.");
  EXPECT_EQ(*readFile(packs / "faithful.zip"), packBytes);
  EXPECT_FALSE(fs::exists(paths.modsDir(plain.ID) / "faithful.zip"));
  EXPECT_TRUE(listModTrash(paths, plain.ID)->empty());
}

}  // namespace
}  // namespace kestro
