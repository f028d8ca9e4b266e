/*
 * Checks the jars carried inside the binary: a client mod for each supported game version, and the
 * runtime agent with the table of targets it knows. The jars are opened as archives and their
 * metadata is read, so a jar stored under the wrong version is noticed here. The last test goes
 * further and starts the agent in a real Java process through runJava, then searches the output
 * for the property the agent leaves. The lists of games, targets and versions are written out here
 * and have to change together with the carried files.
 */
#include "content/client_runtime.h"

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "base/carried_files.h"
#include "base/json.h"
#include "base/utf8_path.h"
#include "base/zip_archive.h"
#include "test_folder.h"

#ifndef _WIN32
// Handed to posix_spawn below so that Java inherits this process's environment. POSIX leaves the
// declaration to the program.
extern char** environ;
#endif

namespace kestro {
namespace {

// The size of this list counts too: it must equal the number of files under "clients/", so a jar
// for a version not listed here fails the test as well.
const char* const supportedGames[] = {
    "1.8.9",   "1.9.4",   "1.10.2", "1.11.2", "1.12.2", "1.13.2", "1.20.5", "1.20.6", "1.21",
    "1.21.1",  "1.21.2",  "1.21.3", "1.21.4", "1.21.5", "1.21.6", "1.21.7", "1.21.8", "1.21.9",
    "1.21.10", "1.21.11", "26.1",   "26.1.1", "26.1.2", "26.2",   "26.3",
};

TEST(ClientRuntime, TheRuntimeKnowsExactlyItsSevenTargets) {
  std::set<std::string> expected{"1.21.11-forge", "1.21.11-vanilla", "26.1", "26.1.1", "26.1.2", "26.2",
                                 "26.3"};
  EXPECT_EQ(runtimeTargets(), expected);
}

TEST(ClientRuntime, RuntimeTargetPrefersTheLoaderPairThenTheVersion) {
  struct targetCase {
    const char* game;
    const char* loader;
    const char* target;
  };
  // 1.21.11 has a target for each of two loaders, so the pair decides. For 26.1 no pair is known
  // and the version alone matches, with vanilla and forge. Fabric and neoforge get an empty target
  // even where the version is known.
  const targetCase cases[] = {
      {"1.21.11", "vanilla", "1.21.11-vanilla"},
      {"1.21.11", "forge", "1.21.11-forge"},
      {"26.1", "forge", "26.1"},
      {"26.1", "vanilla", "26.1"},
      {"26.3", "vanilla", "26.3"},
      {"1.20.1", "vanilla", ""},
      {"26.1", "fabric", ""},
      {"1.21.11", "fabric", ""},
      {"1.21.11", "neoforge", ""},
  };
  for (const auto& [game, loader, target] : cases)
    EXPECT_EQ(runtimeTargetFor(game, loader), target) << game << " " << loader;
}

TEST(ClientRuntime, ClientJarNames) {
  // The newest 1.21 version has the plain name, without its number; the other versions carry
  // theirs.
  EXPECT_EQ(bundledClientPath("1.21.11"), "kestro-client.jar");
  EXPECT_EQ(bundledClientPath("1.21.1"), "kestro-client-1.21.1.jar");
  EXPECT_EQ(bundledClientPath("26.1"), "kestro-client-26.1.jar");
}

TEST(ClientRuntime, EverySupportedGameHasAClientModForExactlyThatVersion) {
  for (const char* game : supportedGames) {
    SCOPED_TRACE(game);
    auto jar = bundledClient(game);
    ASSERT_TRUE(jar);
    auto archive = zipArchive::openBytes(std::string(*jar));
    ASSERT_TRUE(archive) << archive.error().text;
    auto metadata = archive->readEntry("fabric.mod.json", 64 * 1024);
    ASSERT_TRUE(metadata) << metadata.error().text;
    auto parsed = parseJSON(*metadata);
    ASSERT_TRUE(parsed) << parsed.error().text;
    const jsonValue& mod = *parsed;
    EXPECT_EQ(mod.value("schemaVersion", 0), 1);
    EXPECT_EQ(mod.value("id", ""), "kestro_client");
    EXPECT_EQ(mod.value("version", ""), "0.4.0");
    EXPECT_FALSE(mod.value("name", "").empty());
    // The lines below index into "depends", so a missing or misshapen one ends the test here.
    ASSERT_TRUE(mod.contains("depends") && mod["depends"].is_object());
    // Equality with the bare version means that a range such as ">=1.21" would fail, even if it
    // covered the game.
    EXPECT_EQ(mod["depends"].value("minecraft", ""), game);
    EXPECT_TRUE(mod["depends"].contains("fabricloader"));
  }
  EXPECT_EQ(carriedFilesUnder("clients/").size(), std::size(supportedGames));
  EXPECT_FALSE(bundledClient("1.20.1"));
  EXPECT_FALSE(bundledClient("1.21.12"));
}

// The manifest value of one main attribute (none of ours is long enough to be folded).
std::string manifestValue(const std::string& manifest, std::string_view key) {
  std::istringstream lines(manifest);
  for (std::string line; std::getline(lines, line);) {
    // Manifest lines may end in CRLF, and getline takes away only the line feed; the carriage
    // return would otherwise stay in the value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The separator is part of the match, so a longer attribute that merely begins with the key is
    // passed over.
    if (line.starts_with(key) && line.substr(key.size()).starts_with(": "))
      return line.substr(key.size() + 2);
  }
  return "";
}

TEST(ClientRuntime, TheAgentJarNamesItsPremainClassAndRunsOnJava8) {
  auto jar = runtimeAgentJar();
  ASSERT_TRUE(jar);
  auto archive = zipArchive::openBytes(std::string(*jar));
  ASSERT_TRUE(archive) << archive.error().text;
  auto manifest = archive->readEntry("META-INF/MANIFEST.MF", 64 * 1024);
  ASSERT_TRUE(manifest) << manifest.error().text;
  std::string premain = manifestValue(*manifest, "Premain-Class");
  ASSERT_FALSE(premain.empty()) << *manifest;
  // The manifest writes the class with dots, the archive with slashes: a.b.C is looked for as
  // a/b/C.class.
  std::ranges::replace(premain, '.', '/');

  int classes = 0;
  bool premainFound = false;
  for (const auto& name : archive->entryNames()) {
    if (!name.ends_with(".class")) continue;
    ++classes;
    premainFound = premainFound || name == premain + ".class";
    auto bytes = archive->readEntry(name, 1 << 20);
    // The version sits in bytes 6 and 7, high byte first, so a shorter entry must stop the test
    // before they are read.
    ASSERT_TRUE(bytes && bytes->size() > 8) << name;
    // Class file major version: 52 is Java 8.
    int major = (static_cast<unsigned char>((*bytes)[6]) << 8) | static_cast<unsigned char>((*bytes)[7]);
    EXPECT_LE(major, 52) << name;
  }
  // With no classes at all the loop would check nothing and still pass.
  EXPECT_GT(classes, 0);
  EXPECT_TRUE(premainFound) << premain;
}

struct javaRun {
  // Stays -1 when the process could not be started, a value that no finished run gives.
  int exitCode = -1;
  std::string output;  // standard output and standard error together
};

#ifndef _WIN32
// Runs the build's java with the arguments, waiting for it to end.
javaRun runJava(const std::vector<std::string>& arguments, const std::filesystem::path& outputFile) {
  std::vector<std::string> argv{KESTRO_TEST_JAVA};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> pointers;
  // These point into the strings of argv, so argv must not grow or change from here until the
  // spawn. The null pointer added after the loop marks the end of the list.
  for (auto& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  std::string outputPath = utf8Path(outputFile);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The order counts: standard output is opened on the file first, then standard error is made a
  // copy of it. The other way round, errors would go where standard output pointed before.
  // Truncating drops the output of an earlier run.
  posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t child = -1;
  int code = posix_spawn(&child, argv[0].c_str(), &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  javaRun run;
  if (code != 0) {
    run.output = "posix_spawn failed";
    return run;
  }
  int raw = 0;
  // The output is read only after the process has ended, so it is complete.
  waitpid(child, &raw, 0);
  // An end by signal is reported the way shells do it: signal 9 gives 137, which cannot pass for
  // success.
  run.exitCode = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  std::ifstream stream(outputFile, std::ios::binary);
  std::stringstream bytes;
  bytes << stream.rdbuf();
  run.output = bytes.str();
  return run;
}
#endif

TEST(ClientRuntime, TheAgentStartsOnARealJavaAndRecordsOnlyKnownTargets) {
#ifdef _WIN32
  GTEST_SKIP() << "the build's Java is the Debian host's; the Windows build under wine has no Windows Java";
#else
  testFolder folder;
  auto agent = folder.path() / "ulvo-runtime.jar";
  auto jar = runtimeAgentJar();
  ASSERT_TRUE(jar);
  // The temporary stream closes here, so the whole jar is on disk before Java opens it.
  std::ofstream(agent, std::ios::binary) << *jar;

  struct agentCase {
    const char* argument;  // nullptr: -javaagent without "="
    const char* recorded;  // the target the agent records, nullptr: none
  };
  // An unknown target, a path in place of a name and no argument at all must leave the property
  // unset, and Java must still start and end with 0.
  const agentCase cases[] = {
      {"1.21.11-vanilla", "1.21.11-vanilla"},
      {"26.1", "26.1"},
      {"1.20.1-vanilla", nullptr},
      {"../game/26.1", nullptr},
      {nullptr, nullptr},
  };
  for (const auto& [argument, recorded] : cases) {
    std::string option = "-javaagent:" + utf8Path(agent);
    if (argument) option += std::string("=") + argument;
    SCOPED_TRACE(option);
    // The settings are shown after the agents ran, so they show what premain left behind.
    auto run = runJava({option, "-XshowSettings:properties", "-version"}, folder.path() / "java output.txt");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Shows that the settings were really printed; without this, a run with no output would pass
    // the check that the target is absent.
    EXPECT_NE(run.output.find("java.version"), std::string::npos) << run.output;
    if (recorded)
      EXPECT_NE(run.output.find(std::string("ulvo.runtime.target = ") + recorded), std::string::npos)
          << run.output;
    else
      EXPECT_EQ(run.output.find("ulvo.runtime.target"), std::string::npos) << run.output;
  }
#endif
}

}  // namespace
}  // namespace kestro
