/*
 * Checks the findings drawn from crash logs: each has a kind, the mods involved, a subject and the
 * log lines that serve as evidence. Real logs are compared loosely, because their expected results
 * use another vocabulary and sometimes only part of a name. Logs written here are compared
 * exactly, with an index of two small mod JARs that ties class names and mixin configs to
 * installed files. The last tests follow the findings through analyzeCrash, diagnose and the
 * report saved as JSON.
 */
#include "play/crash_findings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <set>

#include "base/files.h"
#include "base/json.h"
#include "base/text.h"
#include "base/utf8_path.h"
#include "base/zip_archive.h"
#include "play/crash_analysis.h"
#include "test_folder.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

// Wraps one text as the single log to search. The label comes back in the evidence of a finding,
// and without jars there is no index of installed mods to look names up in.
std::vector<crashFinding> findingsOf(std::string text, const std::vector<modJarInfo>& jars = {},
                                     std::string label = "logs/latest.log") {
  return findCrashCauses({crashLog{std::move(label), std::move(text)}}, jars);
}

// Names as a player compares them: letters and digits only, any case.
std::string folded(std::string_view name) {
  // "Fabric-API" and "fabric_api" both become "fabricapi". The cast is needed because isalnum is
  // undefined for negative values, which bytes of UTF-8 text can be. In the C locale such bytes
  // are dropped, so a name without ASCII letters or digits folds to nothing.
  std::string out;
  for (char c : name)
    if (std::isalnum(static_cast<unsigned char>(c))) out += lowerASCII(c);
  return out;
}

// The ID has to match in full, while the display name and the file may go on after the wanted
// name: "Example Mod" folds to "examplemod", which begins "examplemod120jar", the folded form of
// example-mod-1.2.0.jar.
bool namesMod(const crashModRef& ref, std::string_view name) {
  std::string wanted = folded(name);
  // Every string starts with an empty one, so without this check a name that folds to nothing
  // would match any mod.
  if (wanted.empty()) return false;
  return folded(ref.ID) == wanted || folded(ref.Name) == wanted || folded(ref.Name).starts_with(wanted) ||
         folded(ref.File).starts_with(wanted);
}

// Accepts a name found in one of the mods or anywhere inside the subject. A name that folds to
// nothing would be found in any subject, so callers sort those out with captureSlip first.
bool namedIn(const crashFinding& finding, std::string_view name) {
  if (std::any_of(finding.Mods.begin(), finding.Mods.end(),
                  [&](const auto& ref) { return namesMod(ref, name); }))
    return true;
  // An entity, a block or a game version is what the finding is about, not a mod.
  return folded(finding.Subject).find(folded(name)) != std::string::npos;
}

// The collector's kinds, in our names. Its catch-alls (other, fatal-error) are met by any
// finding that names what it names; it calls one block entity a ticking entity.
std::set<std::string> ourKinds(const std::string& theirs) {
  // Returns the set of kinds that may answer an expected one. An empty set means that the kind is
  // not compared.
  if (theirs == "dependency-wrong-version") return {std::string(crashKind::wrongDependencyVersion)};
  if (theirs == "ticking-entity" || theirs == "ticking-block")
    return {std::string(crashKind::tickingEntity), std::string(crashKind::tickingBlockEntity)};
  if (theirs == "datapack-missing-mod") return {std::string(crashKind::worldModMissing)};
  if (theirs == "other" || theirs == "fatal-error") return {};
  // Other kinds are taken to have the same name on both sides. One that matches no kind of ours
  // makes the corpus test fail instead of being skipped.
  return {theirs};
}

// Bits of the collector's sentences that its patterns captured in place of names.
bool captureSlip(std::string_view name) {
  // The two fragments are compared unfolded, because they contain letters and would otherwise pass
  // as names.
  return folded(name).empty() || name == " and " || name == " is missing the required mod ";
}

// One log and the problems expected in it. The same kind may appear several times, once for each
// problem.
struct corpusCase {
  std::string file;
  std::vector<std::pair<std::string, std::vector<std::string>>> problems;  // kind, names
};

std::vector<corpusCase> corpus() {
  std::vector<corpusCase> cases;
  auto expected = parseJSON(fixtureLog("codex/expected.json"));
  // ASSERT cannot be used in a function that returns a value, so the failure is recorded here and
  // the next line leaves with an empty list before the JSON is used.
  EXPECT_TRUE(expected && expected->is_array());
  if (!expected || !expected->is_array()) return cases;
  for (const auto& entry : *expected) {
    corpusCase c{"codex/" + entry.at("file").get<std::string>(), {}};
    for (const auto& problem : entry.at("problems"))
      c.problems.emplace_back(problem.at("kind").get<std::string>(),
                              problem.at("named").get<std::vector<std::string>>());
    cases.push_back(std::move(c));
  }
  // The earlier logs, with what a player reads in each.
  cases.push_back({"oom-heap-space-crash-report.txt", {{"out-of-memory", {}}}});
  cases.push_back({"unsupported-class-version-fabric-java17.txt", {{"java-version", {}}}});
  cases.push_back({"glfw-failed-to-create-window-launcher-output-1.17.txt", {{"graphics-driver", {}}}});
  cases.push_back({"pixel-format-not-accelerated-lwjgl2.txt", {{"graphics-driver", {}}}});
  cases.push_back({"mixin-transformation-failed-named.txt",
                   {{"mixin-failed", {"net.minecraft.server.world.ServerWorld"}}}});
  // The three problems share a kind but differ in names. Each pair must be found together in one
  // finding, so a finding about Ad Astra cannot stand in for the one about Resourceful Lib.
  cases.push_back({"fabric-incompatible-mods-fabric-api-missing.txt",
                   {{"missing-dependency", {"Ad Astra", "fabric-api"}},
                    {"missing-dependency", {"Resourceful Lib", "fabric"}},
                    {"missing-dependency", {"Architectury", "fabric-api"}}}});
  return cases;
}

// Runs without installed JARs, so the names have to come from the logs alone. Each expected
// problem needs one finding that fits it, and each finding is then checked for names the log does
// not support.
TEST(CrashFindings, RealLogsGiveTheExpectedKindsAndNameTheMods) {
  int kindsExpected = 0, kindsFound = 0, namesExpected = 0, namesFound = 0, wrongNames = 0;
  for (const auto& c : corpus()) {
    std::string text = fixtureLog(c.file);
    auto findings = findingsOf(text);
    std::string shown = toJSON(findings).dump(1);
    for (const auto& [kind, names] : c.problems) {
      auto kinds = ourKinds(kind);
      // Kind and names must fit the same finding; names spread over several findings do not count.
      // When neither a kind nor a name is left to compare, any finding will do.
      auto fits = [&](const crashFinding& f) {
        if (!kinds.empty() && !kinds.contains(f.Kind)) return false;
        return std::all_of(names.begin(), names.end(),
                           [&](const std::string& n) { return captureSlip(n) || namedIn(f, n); });
      };
      ++kindsExpected;
      bool found = std::any_of(findings.begin(), findings.end(), fits);
      kindsFound += found;
      EXPECT_TRUE(found) << c.file << ": no " << kind << " finding naming every one of its names in\n"
                         << shown;
      // A looser count than the check above: a name is found if any finding has it, whatever its
      // kind. It feeds the summary and fails nothing by itself.
      for (const auto& name : names) {
        if (captureSlip(name)) continue;
        ++namesExpected;
        namesFound +=
            std::any_of(findings.begin(), findings.end(), [&](const auto& f) { return namedIn(f, name); });
      }
    }
    // A mod a finding names is one the log itself names, and never the game, Java or a loader.
    std::string foldedText = lowerASCII(text);
    // This direction catches what the expected list cannot: findings without a cause, an advice or
    // evidence, and mods that are wrongly blamed.
    for (const auto& f : findings) {
      EXPECT_FALSE(f.Cause.empty() || f.Fix.empty() || f.Evidence.empty()) << c.file << "\n" << shown;
      for (const auto& ref : f.Mods) {
        // Both sides are put in lower case because the log may spell an ID differently. An ID that
        // does not occur in the text was not taken from it.
        bool wrong = isNotAMod(ref.ID) || foldedText.find(lowerASCII(ref.ID)) == std::string::npos;
        wrongNames += wrong;
        EXPECT_FALSE(wrong) << c.file << ": " << ref.ID;
      }
    }
  }
  // Printed on success too, so that a change in the patterns can be judged by its totals and not
  // only by pass or fail.
  std::cout << "corpus: kinds " << kindsFound << "/" << kindsExpected << ", names " << namesFound << "/"
            << namesExpected << ", wrong names " << wrongNames << "\n";
}

// A mod JAR as the loaders read it: its metadata file and a class in each package.
std::string modJar(std::vector<zipEntry> entries) {
  // If writing fails, the failure is recorded and an empty string is returned, which avoids
  // reading a result that is not there.
  auto bytes = writeZip(entries);
  EXPECT_TRUE(bytes);
  return bytes ? *bytes : std::string();
}

// 0 gives a Fabric mod that lists one mixin config as a plain string and one as an object, the two
// forms the index must read. Any other number gives a Forge mod whose version is a placeholder.
// The class files hold a single letter, as the tests use their paths and not their content.
std::string installedJarBytes(int which) {
  if (which == 0)
    return modJar({{"fabric.mod.json",
                    R"({"schemaVersion":1,"id":"examplemod","name":"Example Mod","version":"1.2.0",)"
                    R"("mixins":["examplemod.mixins.json",{"config":"examplemod.client.mixins.json"}]})"},
                   {"com/example/mod/ExampleMod.class", "x"},
                   {"com/example/mod/mixin/WorldMixin.class", "x"}});
  return modJar({{"META-INF/mods.toml",
                  "modLoader=\"javafml\"\n[[mods]]\nmodId=\"othermod\"\n"
                  "version=\"${file.jarVersion}\"\ndisplayName=\"Other Mod\"\n"},
                 {"net/other/world/Thing.class", "x"}});
}

// The order matters to the tests that use jars[0] and jars[1]. The file names passed here are the
// ones expected later in the mods of a finding.
std::vector<modJarInfo> installedJars() {
  return {indexModJarBytes(installedJarBytes(0), "example-mod-1.2.0.jar"),
          indexModJarBytes(installedJarBytes(1), "othermod-3.0.jar")};
}

TEST(ModJarIndex, ReadsEachLoadersMetadataAndFindsTheOwnerOfAClass) {
  auto jars = installedJars();
  ASSERT_EQ(jars.size(), 2u);
  EXPECT_EQ(jars[0].ID, "examplemod");
  EXPECT_EQ(jars[0].Name, "Example Mod");
  EXPECT_EQ(jars[0].MixinConfigs,
            (std::vector<std::string>{"examplemod.mixins.json", "examplemod.client.mixins.json"}));
  // Packages come from the folders of the class files, with dots for slashes, and a package inside
  // another is listed separately.
  EXPECT_EQ(jars[0].Packages, (std::vector<std::string>{"com.example.mod", "com.example.mod.mixin"}));
  EXPECT_EQ(jars[1].ID, "othermod");
  EXPECT_EQ(jars[1].Name, "Other Mod");
  EXPECT_EQ(jars[1].Version, "") << "a placeholder version says nothing";

  // Class names may be written with dots or slashes, and an inner class belongs to the mod of its
  // outer class. An empty owner stands for a null result, as for the game's own classes.
  struct {
    std::string_view className;
    std::string_view owner;
  } cases[] = {
      {"com.example.mod.ExampleMod", "examplemod"},
      {"com/example/mod/mixin/WorldMixin", "examplemod"},
      {"net.other.world.Thing$Inner", "othermod"},
      {"com.example.modding.Other", ""},  // a package that only begins the same
      {"net.minecraft.world.World", ""},
  };
  for (const auto& c : cases) {
    const auto* owner = modOwningClass(jars, c.className);
    EXPECT_EQ(owner ? owner->ID : "", c.owner) << c.className;
  }
  // A mixin config listed in object form leads to its JAR just as a class name does.
  const auto* config = modOwningMixinConfig(jars, "examplemod.client.mixins.json");
  EXPECT_EQ(config ? config->File : "", "example-mod-1.2.0.jar");

  // Bytes that are not an archive give an entry without packages instead of an error.
  EXPECT_TRUE(indexModJarBytes("not a zip", "broken.jar").Packages.empty());
}

TEST(ModJarIndex, ListsTheEnabledJarsOfAFolder) {
  testFolder folder;
  // Written out of order on purpose, as the result must be sorted by file name.
  writeBytes(folder.path() / "b-other.jar", installedJarBytes(1));
  writeBytes(folder.path() / "a-example.jar", installedJarBytes(0));
  // The extra ending marks a mod that is switched off. Its content is a valid JAR, so the name
  // alone keeps it out, while the broken JAR below stays in the list with an empty ID.
  writeBytes(folder.path() / "c-off.jar.disabled", installedJarBytes(0));
  writeBytes(folder.path() / "d-broken.jar", "not a zip");
  auto jars = indexModJars(folder.path());
  std::vector<std::string> seen;
  for (const auto& jar : jars) seen.push_back(jar.File + "=" + jar.ID);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"a-example.jar=examplemod", "b-other.jar=othermod", "d-broken.jar="}));
}

// The kinds the shared logs lack, each in the words the loader or the JVM writes.
TEST(CrashFindings, NamesTheModsBehindMixinsStacksAndClassVersions) {
  struct {
    std::string name;
    std::string log;
    // A Java requirement counts as javaVersion even when Fabric words it like a missing
    // dependency, and Java itself is not listed among the mods.
    std::string_view kind;
    std::vector<std::string> mods;  // id=file
    // The class the finding is about, written with dots even if the log uses slashes:
    // com/example/mod/ExampleMod becomes com.example.mod.ExampleMod. It is empty where the finding
    // has no such class.
    std::string subject;
  } cases[] = {
      {"mixin with its owner and its target",
       "[12:00:01] [main/ERROR]: Mixin apply for mod examplemod failed examplemod.mixins.json:WorldMixin "
       "from mod "
       "examplemod -> net.other.world.Thing: "
       "org.spongepowered.asm.mixin.injection.throwables.InvalidInjectionException",
       crashKind::mixinFailed,
       {"examplemod=example-mod-1.2.0.jar", "othermod=othermod-3.0.jar"},
       "net.other.world.Thing"},
      {"mixin owner found from its config",
       "Mixin [examplemod.client.mixins.json:HudMixin] from phase [DEFAULT] in config "
       "[examplemod.client.mixins.json] "
       "FAILED during APPLY",
       crashKind::mixinFailed,
       {"examplemod=example-mod-1.2.0.jar"},
       ""},
      {"exception from a mod's code",
       "[12:00:02] [Render thread/ERROR]: Unreported exception thrown!\n"
       "java.lang.NullPointerException: Cannot invoke \"Object.toString()\"\n"
       "\tat net.minecraft.client.MinecraftClient.render(MinecraftClient.java:1) ~[client.jar:?]\n"
       "\tat com.example.mod.ExampleMod.onRender(ExampleMod.java:42) ~[example-mod-1.2.0.jar:?]\n",
       crashKind::modException,
       {"examplemod=example-mod-1.2.0.jar"},
       ""},
      {"a class built for a newer Java",
       "java.lang.UnsupportedClassVersionError: com/example/mod/ExampleMod has been compiled by a more "
       "recent version "
       "of the Java Runtime (class file version 65.0), this version of the Java Runtime only recognizes "
       "class file "
       "versions up to 61.0",
       crashKind::javaVersion,
       {"examplemod=example-mod-1.2.0.jar"},
       "com.example.mod.ExampleMod"},
      {"Fabric asking for a newer Java",
       "\t - Mod 'Example Mod' (examplemod) 1.2.0 requires version 21 or later of 'OpenJDK 64-Bit Server VM' "
       "(java), "
       "but only the wrong version is present: 17!",
       crashKind::javaVersion,
       {"examplemod=example-mod-1.2.0.jar"},
       ""},
      {"a loader that needs Java 8",
       "java.lang.ClassCastException: class jdk.internal.loader.ClassLoaders$AppClassLoader cannot be cast "
       "to class "
       "java.net.URLClassLoader (jdk.internal.loader.ClassLoaders$AppClassLoader and java.net.URLClassLoader "
       "are in "
       "module java.base of loader 'bootstrap')",
       crashKind::javaVersion,
       {},
       ""},
      {"a game jar that is not a zip",
       "Error: Could not find or load main class net.fabricmc.loader.impl.launch.knot.KnotClient",
       crashKind::brokenInstall,
       {},
       "net.fabricmc.loader.impl.launch.knot.KnotClient"},
      {"a forge dependency at the wrong version",
       "\tMod ID: 'othermod', Requested by: 'examplemod', Expected range: '[4.0,)', Actual version: '3.0'",
       crashKind::wrongDependencyVersion,
       {"examplemod=example-mod-1.2.0.jar", "othermod=othermod-3.0.jar"},
       ""},
  };
  auto jars = installedJars();
  for (const auto& c : cases) {
    auto findings = findingsOf(c.log, jars);
    ASSERT_FALSE(findings.empty()) << c.name;
    // The described problem has to come first; more findings after it are allowed. The mods are
    // compared in order, so in the first case the owner of the mixin precedes the owner of the
    // class it targets.
    const auto& first = findings.front();
    EXPECT_EQ(first.Kind, c.kind) << c.name;
    std::vector<std::string> mods;
    for (const auto& ref : first.Mods) mods.push_back(ref.ID + "=" + ref.File);
    EXPECT_EQ(mods, c.mods) << c.name;
    EXPECT_EQ(first.Subject, c.subject) << c.name;
    EXPECT_EQ(first.Evidence.front().Log, "logs/latest.log") << c.name;
  }
}

TEST(CrashFindings, NamesTheDriverOnlyWhenTheJvmCrashedInsideOne) {
  const std::string header =
      "#\n# A fatal error has been detected by the Java Runtime Environment:\n#\n"
      "#  EXCEPTION_ACCESS_VIOLATION (0xc0000005) at pc=0x00007ffb1c2d5e4a, pid=11212, tid=9876\n#\n"
      "# Problematic frame:\n";
  // A native frame, marked C, is not enough to blame graphics: lwjgl.dll has that mark too and
  // must give no driver. The expected name ends before the library suffix, so
  // libnvidia-glcore.so.535.54.03 becomes libnvidia-glcore.
  struct {
    std::string frame;
    std::string driver;  // empty: no graphics finding
  } cases[] = {
      {"# C  [atio6axx.dll+0x1c5e4a]", "atio6axx"},
      {"# C  [nvoglv64.dll+0xdb2f1a]", "nvoglv64"},
      {"# C  [ig9icd64.dll+0x2a1b3]", "ig9icd64"},
      {"# C  [libnvidia-glcore.so.535.54.03+0x10f2a30]", "libnvidia-glcore"},
      {"# V  [jvm.dll+0x3a1b2c]", ""},
      {"# C  [lwjgl.dll+0x1234]", ""},
  };
  for (const auto& c : cases) {
    auto findings = findingsOf(header + c.frame + "\n", {}, "hs_err_pid11212.log");
    // A frame outside a driver may still lead to findings of another kind, so the kind of the
    // first one is checked and not whether the list is empty.
    bool graphics = !findings.empty() && findings.front().Kind == crashKind::graphicsDriver;
    EXPECT_EQ(graphics, !c.driver.empty()) << c.frame;
    if (graphics) {
      EXPECT_EQ(findings.front().Subject, c.driver) << c.frame;
      EXPECT_EQ(findings.front().Evidence.front().Line, 7) << c.frame;
    }
  }
}

// Mods look for optional companions and log the class they did not find; only a trace logged
// as an error is a failure.
TEST(CrashFindings, ATraceCountsOnlyWhenLoggedAsAnError) {
  // Holds two possible findings, the class that was not found and the mod whose code appears in
  // the stack.
  const std::string trace =
      "java.lang.ClassNotFoundException: dev.emi.emi.api.EmiPlugin\n"
      "\tat com.example.mod.ExampleMod.onInitialize(ExampleMod.java:42) ~[example-mod-1.2.0.jar:?]\n";
  struct {
    std::string header;
    // The trace takes the level of the log line above it: DEBUG and WARN give none, ERROR gives
    // both. A trace without such a line counts as an error too.
    std::size_t findings;
  } cases[] = {
      {"[12:00:00] [main/DEBUG]: EMI is not installed\n", 0},
      {"[12:00:00] [main/WARN]: EMI is not installed\n", 0},
      {"[12:00:00] [main/ERROR]: Failed to start the game\n", 2},  // the missing class and the mod's trace
      {"", 2},
  };
  auto jars = installedJars();
  for (const auto& c : cases) {
    auto found = findingsOf(c.header + trace, jars);
    EXPECT_EQ(found.size(), c.findings) << c.header << toJSON(found).dump(1);
  }
}

TEST(CrashFindings, OneProblemLoggedTwiceIsOneFindingWithBothLines) {
  std::string line = "net.minecraftforge.fml.common.MissingModsException: Mod a (A) requires [b@[1.0,)]\n";
  auto findings = findingsOf("[FATAL] " + line + "other\n" + line);
  ASSERT_EQ(findings.size(), 1u);
  ASSERT_EQ(findings[0].Evidence.size(), 2u);
  EXPECT_EQ(findings[0].Evidence[0].Line, 1);
  EXPECT_EQ(findings[0].Evidence[1].Line, 3);
}

// A clean run needs the "Stopping!" line, no crash report header and no finding. Each of the other
// cases breaks one of these conditions; a log that just ends without an error is not clean.
TEST(CrashFindings, ACleanShutdownIsACleanRun) {
  const std::string stopped =
      fixtureLog("vanilla-1.21.5-startup.text.log") + "[14:02:11] [Render thread/INFO]: Stopping!\n";
  struct {
    std::string name;
    std::string text;
    bool clean;
  } cases[] = {
      {"stopped as asked", stopped, true},
      {"a start that never stopped", fixtureLog("vanilla-1.21.5-startup.text.log"), false},
      {"stopped after a crash", stopped + "---- Minecraft Crash Report ----\n", false},
      {"stopped with a finding", stopped + "java.lang.OutOfMemoryError: Java heap space\n", false},
  };
  for (const auto& c : cases) {
    auto report = analyzeCrash(c.text, "logs/latest.log");
    EXPECT_EQ(report.Clean, c.clean) << c.name;
    if (c.clean) {
      EXPECT_TRUE(report.Findings.empty()) << c.name;
    }
  }
}

TEST(AnalyzeCrash, ModsNeverListTheGameJavaOrALoader) {
  // A real missing mod added to a text that names the loader or Java. Getting exactly fabric-api
  // back shows that the other name was dropped while the list still works.
  const std::string missing =
      "\n - Mod 'Sodium' (sodium) 0.5.8 requires any version of fabric-api, which is missing!\n";
  struct {
    std::string name;
    std::string text;
    std::vector<std::string> mods;
  } cases[] = {
      {"the game as a dependency",
       fixtureLog("codex/Vanilla__Fabric__fabric-incompatible-minecraft-version.log"),
       {}},
      {"the loader's own sentence",
       "Caused by: net.fabricmc.loader.impl.discovery.ModResolutionException: Mod resolution encountered an "
       "incompatible mod set!" +
           missing,
       {"fabric-api"}},
      {"Java as a dependency",
       " - Mod 'Example' (examplemod) 1.0 requires version 21 or later of java, which is missing!" + missing,
       {"fabric-api"}},
  };
  for (const auto& c : cases) EXPECT_EQ(analyzeCrash(c.text, "logs/latest.log").Mods, c.mods) << c.name;
}

// Combines the launch log, several JVM crash logs and an installed JAR in one diagnosis, with file
// times set around the launch.
TEST(DiagnoseFindings, ReadsTheNewestJvmCrashLogAndTheModsFolder) {
  using namespace std::chrono_literals;
  testFolder data;
  dataPaths paths{data.path(), data.path() / ".minecraft"};
  fs::path game = paths.gameDir("custom-1");
  auto launch = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  // The time is set after writing, because the write itself would replace it with the current
  // time.
  auto writeAt = [&](std::string_view name, std::string_view bytes, timePoint when) {
    writeBytes(game / pathFromUTF8(name), bytes);
    fs::last_write_time(game / pathFromUTF8(name), std::chrono::file_clock::from_sys(when));
  };
  writeAt("kestro-launch.log",
          "java.lang.IllegalStateException: broken\n"
          "\tat com.example.mod.ExampleMod.onRender(ExampleMod.java:42) ~[example-mod-1.2.0.jar:?]\n",
          launch);
  // Just one of the three JVM logs may be used. The second is the newest since the launch; the
  // third sorts last by name but is five seconds too old, so the choice goes by file time.
  writeAt("hs_err_pid1.log", "# Problematic frame:\n# C  [atio6axx.dll+0x1c5e4a]\n", launch + 1s);
  writeAt("hs_err_pid2.log", "# Problematic frame:\n# C  [nvoglv64.dll+0xdb2f1a]\n", launch + 2s);
  writeAt("hs_err_pid3.log", "# Problematic frame:\n# C  [ig9icd64.dll+0x2a1b3]\n", launch - 5s);
  // This JAR holds the package com.example.mod, which matches the class in the trace of the launch
  // log.
  writeBytes(paths.modsDir("custom-1") / "example-mod-1.2.0.jar", installedJarBytes(0));

  auto report = diagnose(paths, "custom-1", launch);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->Source, "kestro-launch.log") << "the JVM's log adds findings, not sources";
  // The cause comes from the fixed signature groups, none of which match this exception. The
  // findings can therefore name a mod while the cause stays unknown.
  EXPECT_EQ(report->Cause, "로그에서 원인을 특정하지 못했어요.");
  std::vector<std::string> seen;
  // A finding without mods is shown by its subject instead. Comparing the whole list also proves
  // that the first and third JVM logs added nothing.
  for (const auto& f : report->Findings)
    seen.push_back(f.Kind + ":" + f.Evidence.front().Log + ":" +
                   (f.Mods.empty() ? f.Subject : f.Mods[0].File));
  EXPECT_EQ(seen, (std::vector<std::string>{"graphics-driver:hs_err_pid2.log:nvoglv64",
                                            "mod-exception:kestro-launch.log:example-mod-1.2.0.jar"}));
}

TEST(DiagnoseFindings, ASavedReportKeepsItsFindingsAndChanges) {
  testFolder data;
  dataPaths paths{data.path(), data.path() / ".minecraft"};
  crashReport report =
      analyzeCrash(fixtureLog("codex/Vanilla__Forge__forge-1-20-1-duplicate-mods.log"), "logs/latest.log");
  // The analysis sees only log text, so the changes since an earlier launch are added to the
  // report here: a moment, the changed mods, and other settings with their old and new values.
  report.Changes = launchChanges{report.Time,
                                 {modChange{"added", "embeddium", "Embeddium", "embeddium.jar", "", ""}},
                                 {launchChange{"memory", "4GB", "6GB"}}};
  // Must hold before the checks below look at the first entry of "findings".
  ASSERT_FALSE(report.Findings.empty());
  ASSERT_TRUE(writeJSON(paths.crashPath("custom-1"), report));
  auto read = crashReadReply(paths, "custom-1");
  ASSERT_TRUE(read);
  // Comparing the whole JSON shows that findings and changes survive being written, read back and
  // encoded again.
  EXPECT_EQ(*read, toJSON(report));
  EXPECT_EQ((*read)["findings"][0]["kind"], "duplicate");
  EXPECT_EQ((*read)["changes"]["other"][0]["what"], "memory");
}

}  // namespace
}  // namespace kestro
