#include "play/launch_handover.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "base/child_process.h"
#include "base/utf8_path.h"
#include "base/zip_archive.h"
#include "content/client_runtime.h"
#include "test_folder.h"
#include "test_platform.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using strings = std::vector<std::string>;

std::string bigEndian(std::uint32_t value) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
  return out;
}

// The entry class's input read the way the entry class reads it; nullopt when it is not well formed.
std::optional<strings> readInput(std::string_view input) {
  if (!input.starts_with(launchInputHeader)) return std::nullopt;
  input.remove_prefix(launchInputHeader.size());
  auto number = [&input]() -> std::optional<std::uint32_t> {
    if (input.size() < 4) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(input[i]);
    input.remove_prefix(4);
    return value;
  };
  auto count = number();
  if (!count) return std::nullopt;
  strings out;
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto length = number();
    if (!length || input.size() < *length) return std::nullopt;
    out.emplace_back(input.substr(0, *length));
    input.remove_prefix(*length);
  }
  if (!input.empty()) return std::nullopt;
  return out;
}

// The game's main class and arguments leave the command line for the input; the JVM options
// stay, with the entry's JAR at the end of the class path that Java reads.
TEST(LaunchHandover, TheEntryJarEndsTheClassPathJavaReadsAndTheGameGoesToTheInput) {
  const std::string main = "net.minecraft.client.main.Main";
  const strings game{"--username",   "Steve",     "--accessToken",
                     "access-token", "--gameDir", "/home/김 민수/game"};
  struct handOverCase {
    std::string name;
    strings jvm;
    hostPlatform platform;
    strings arguments;  // before the entry class
    std::string gameClassPath;
  };
  const std::vector<handOverCase> cases{
      {"-cp",
       {"-Xms1G", "-cp", "a.jar:b.jar", "-Dx=y"},
       linuxPlatform(),
       {"-Xms1G", "-cp", "a.jar:b.jar:entry.jar", "-Dx=y"},
       "a.jar:b.jar"},
      {"-classpath on Windows",
       {"-classpath", "..\\a.jar;C:\\b.jar"},
       windowsPlatform(),
       {"-classpath", "..\\a.jar;C:\\b.jar;entry.jar"},
       "..\\a.jar;C:\\b.jar"},
      {"--class-path with its value apart",
       {"--class-path", "a.jar"},
       linuxPlatform(),
       {"--class-path", "a.jar:entry.jar"},
       "a.jar"},
      {"--class-path with its value joined",
       {"--class-path=a.jar"},
       linuxPlatform(),
       {"--class-path=a.jar:entry.jar"},
       "a.jar"},
      {"the last class path counts, as for Java",
       {"-cp", "old.jar", "-Dy=z", "-cp", "a.jar"},
       linuxPlatform(),
       {"-cp", "old.jar", "-Dy=z", "-cp", "a.jar:entry.jar"},
       "a.jar"},
      {"a -D option that holds \"-cp\" sets no class path",
       {"-Dname=-cp", "-cp", "a.jar"},
       linuxPlatform(),
       {"-Dname=-cp", "-cp", "a.jar:entry.jar"},
       "a.jar"},
  };
  for (const auto& c : cases) {
    auto start = handOver(gameCommand{c.jvm, main, game}, "entry.jar", c.platform);
    ASSERT_TRUE(start) << c.name << ": " << start.error().text;
    strings expected = c.arguments;
    expected.emplace_back(launchEntryClass);
    EXPECT_EQ(start->arguments, expected) << c.name;
    strings input{main, c.gameClassPath};
    input.insert(input.end(), game.begin(), game.end());
    EXPECT_EQ(readInput(start->input), input) << c.name;
  }

  // Without a class path Java could not find the entry class, nor the game its own classes.
  for (const strings& jvm : {strings{}, strings{"-Xms1G", "-Dcp=a.jar"}, strings{"-Xms1G", "-cp"}}) {
    auto start = handOver(gameCommand{jvm, main, game}, "entry.jar", linuxPlatform());
    ASSERT_FALSE(start);
    EXPECT_EQ(start.error().text, noClassPathText);
  }
}

// The bytes the entry class reads, pinned: the Java side reads exactly this.
TEST(LaunchHandover, TheInputIsTheHeaderACountAndLengthPrefixedStrings) {
  EXPECT_EQ(launchInput("a.B", "x.jar", {"", "é\n"}), std::string("kestro-launch 1\n") + bigEndian(4) +
                                                          bigEndian(3) + "a.B" + bigEndian(5) + "x.jar" +
                                                          bigEndian(0) + bigEndian(3) + "é\n");
}

// Java lets the entry class call a main class of a named module only where the module exports
// its package; the java command itself never asks.
TEST(LaunchHandover, AMainClassInAModuleThatKeepsItsPackageGetsItExportedAndNoOtherDoes) {
  // The JARs inside the test folder and the platform's own separator, so that the paths are read
  // the way this build reads them.
  testFolder folder;
  const hostPlatform platform = currentPlatform();
  const std::string& s = platform.classPathSeparator;
  writeBytes(folder.path() / "mods" / "sealed.jar", fileContent(KESTRO_STANDIN_SEALED_MODULE));
  writeBytes(folder.path() / "mods" / "exported.jar", fileContent(KESTRO_STANDIN_EXPORTED_MODULE));
  writeBytes(folder.path() / "game.jar", fileContent(KESTRO_STANDIN_GAME));
  const std::string sealed = utf8Path(folder.path() / "mods" / "sealed.jar");
  const std::string exported = utf8Path(folder.path() / "mods" / "exported.jar");
  const std::string game = utf8Path(folder.path() / "game.jar");
  const std::string sealedOption = "--add-exports=kestro.standin.sealed/kestro.standin.sealed=ALL-UNNAMED";
  struct exportCase {
    std::string name;
    strings jvm;
    std::string mainClass;
    strings options;
  };
  const std::vector<exportCase> cases{
      {"a module that exports nothing",
       {"-p", sealed, "-cp", "a.jar"},
       "kestro.standin.sealed.Main",
       {sealedOption}},
      {"the module path written joined",
       {"--module-path=" + exported + s + sealed},
       "kestro.standin.sealed.Main",
       {sealedOption}},
      {"a module path entry relative to the game folder",
       {"-p", "mods/sealed.jar"},
       "kestro.standin.sealed.Main",
       {sealedOption}},
      {"entries that are missing or no JAR come first",
       {"-p", "missing.jar" + s + utf8Path(folder.path()) + s + sealed},
       "kestro.standin.sealed.Main",
       {sealedOption}},
      {"a module that exports the package", {"-p", exported}, "kestro.standin.exported.Main", {}},
      {"a JAR without a declaration is an automatic module",
       {"-p", game},
       "net.minecraft.client.main.Main",
       {}},
      {"a main class on the class path", {"-p", sealed, "-cp", game}, "net.minecraft.client.main.Main", {}},
      {"no module path", {"-cp", sealed}, "kestro.standin.sealed.Main", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mainClassExports(gameCommand{c.jvm, c.mainClass, {}}, folder.path(), platform), c.options)
        << c.name;
}

// Old game versions run on Java 8, and every game starts through the entry class.
TEST(LaunchHandover, TheCarriedEntryJarHoldsTheEntryClassAsJava8Bytecode) {
  auto jar = carriedLaunchEntry();
  ASSERT_TRUE(jar);
  auto archive = zipArchive::openBytes(std::string(*jar));
  ASSERT_TRUE(archive) << archive.error().text;
  std::string entryClass(launchEntryClass);
  std::ranges::replace(entryClass, '.', '/');
  bool entryFound = false;
  for (const auto& name : archive->entryNames()) {
    if (!name.ends_with(".class")) continue;
    entryFound = entryFound || name == entryClass + ".class";
    auto bytes = archive->readEntry(name, 1 << 20);
    ASSERT_TRUE(bytes && bytes->size() > 8) << name;
    // Class file major version: 52 is Java 8.
    int major = (static_cast<unsigned char>((*bytes)[6]) << 8) | static_cast<unsigned char>((*bytes)[7]);
    EXPECT_LE(major, 52) << name;
  }
  EXPECT_TRUE(entryFound) << entryClass;
}

// The real entry class on a real JVM: the carried JAR, started the way the game job starts it.
class LaunchEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    auto entry = carriedLaunchEntry();
    ASSERT_TRUE(entry);
    writeBytes(entryJar, *entry);
  }

  struct ended {
    status exit;
    std::string log;
  };

  ended run(const strings& arguments, const std::string& input) {
    auto log = processLog::open(logFile);
    if (!log) return {fail(log.error()), ""};
    auto process =
        quietProcess::start(processOptions{KESTRO_TEST_JAVA, arguments, folder.path(), input}, *log);
    if (!process) return {fail(process.error()), ""};
    auto exit = (*process)->wait();
    return {exit, fileContent(logFile)};
  }

  // Through the entry class, with the stand-in game on the class path.
  ended runThroughEntry(const std::string& input) {
    return run(
        {"-cp", std::string(KESTRO_STANDIN_GAME) + ":" + utf8Path(entryJar), std::string(launchEntryClass)},
        input);
  }

  // The arguments the stand-in game received, each of which it ended with a NUL byte; nullopt
  // when the record does not end with one.
  std::optional<strings> recordedArguments() const {
    std::string recorded = fileContent(folder.path() / "standin-arguments.bin");
    strings arguments;
    for (std::size_t end; (end = recorded.find('\0')) != std::string::npos; recorded.erase(0, end + 1))
      arguments.push_back(recorded.substr(0, end));
    if (!recorded.empty()) return std::nullopt;
    return arguments;
  }

  testFolder folder;
  const fs::path entryJar = folder.path() / "kestro-launch.jar";
  const fs::path logFile = folder.path() / "kestro-launch.log";
};

TEST_F(LaunchEntry, HandsTheGameItsArgumentsWhateverCharactersTheyHold) {
  KESTRO_SKIP_WITHOUT_HOST_JAVA();
  const strings game{"--username",        "김 민수", "two\nlines",    "",      "tab\there",
                     "\"quoted\" and \\", "🎮 and é", "--accessToken", "secret"};
  auto start =
      handOver(gameCommand{{"-Xmx256m", "-cp", KESTRO_STANDIN_GAME}, "net.minecraft.client.main.Main", game},
               utf8Path(entryJar), linuxPlatform());
  ASSERT_TRUE(start) << start.error().text;
  auto result = run(start->arguments, start->input);
  ASSERT_TRUE(result.exit) << result.exit.error().text << "\n" << result.log;

  EXPECT_EQ(recordedArguments(), game);
  const std::string record = fileContent(folder.path() / "standin-record.txt");
  EXPECT_TRUE(record.contains("main=net.minecraft.client.main.Main\n")) << record;
  // The game sees its own class path, without the entry's JAR.
  EXPECT_TRUE(record.contains(std::string("\nclasspath=") + KESTRO_STANDIN_GAME + "\n")) << record;
}

// An exception out of the game's main ends Java as it always did: the same report and status.
TEST_F(LaunchEntry, AnExceptionOfTheGameEndsJavaAsItDoesWithoutTheEntry) {
  KESTRO_SKIP_WITHOUT_HOST_JAVA();
  const strings game{"--one", "two"};
  strings direct{"-cp", KESTRO_STANDIN_GAME, "kestro.standin.Fails"};
  direct.insert(direct.end(), game.begin(), game.end());
  auto alone = run(direct, "");
  auto start = handOver(gameCommand{{"-cp", KESTRO_STANDIN_GAME}, "kestro.standin.Fails", game},
                        utf8Path(entryJar), linuxPlatform());
  ASSERT_TRUE(start) << start.error().text;
  auto entered = run(start->arguments, start->input);

  ASSERT_FALSE(alone.exit);
  EXPECT_EQ(alone.exit.error().text, "exit status 1");
  ASSERT_FALSE(entered.exit);
  EXPECT_EQ(entered.exit.error().text, "exit status 1");
  // The report's first two lines: the exception and the game's frame that threw it.
  auto head = [](const std::string& log) {
    auto first = log.find('\n');
    return first == std::string::npos ? log : log.substr(0, log.find('\n', first + 1));
  };
  EXPECT_TRUE(alone.log.starts_with(
      "Exception in thread \"main\" java.lang.IllegalStateException: stand-in failure with 2 arguments\n"))
      << alone.log;
  EXPECT_EQ(head(entered.log), head(alone.log)) << entered.log;
}

TEST_F(LaunchEntry, StartsAMainClassOfAModuleThatDoesNotExportIt) {
  KESTRO_SKIP_WITHOUT_HOST_JAVA();
  const strings game{"--accessToken", "secret", "two\nlines"};
  gameCommand command{
      {"-p", KESTRO_STANDIN_SEALED_MODULE, "--add-modules", "ALL-MODULE-PATH", "-cp", KESTRO_STANDIN_GAME},
      "kestro.standin.sealed.Main",
      game};
  // Java's own refusal without the export, which is why the option is there.
  auto refused = handOver(command, utf8Path(entryJar), linuxPlatform());
  ASSERT_TRUE(refused) << refused.error().text;
  auto without = run(refused->arguments, refused->input);
  ASSERT_FALSE(without.exit);
  EXPECT_TRUE(without.log.contains("Error: Main method not accessible in class kestro.standin.sealed.Main"))
      << without.log;

  auto exports = mainClassExports(command, folder.path(), linuxPlatform());
  command.jvm.insert(command.jvm.end(), exports.begin(), exports.end());
  auto start = handOver(command, utf8Path(entryJar), linuxPlatform());
  ASSERT_TRUE(start) << start.error().text;
  auto result = run(start->arguments, start->input);
  ASSERT_TRUE(result.exit) << result.exit.error().text << "\n" << result.log;
  EXPECT_TRUE(result.log.contains("started in kestro.standin.sealed")) << result.log;
  EXPECT_EQ(recordedArguments(), game);
}

TEST_F(LaunchEntry, ABrokenInputEndsJavaWithAMessageThatSaysWhatIsWrong) {
  KESTRO_SKIP_WITHOUT_HOST_JAVA();
  const std::string header(launchInputHeader);
  const std::string unreadable = "Kestro 런처가 보낸 실행 정보를 읽을 수 없어요: ";
  auto strings2 = [](const std::string& first, const std::string& second) {
    return bigEndian(static_cast<std::uint32_t>(first.size())) + first +
           bigEndian(static_cast<std::uint32_t>(second.size())) + second;
  };
  struct brokenCase {
    std::string name;
    std::string input;
    std::string message;
  };
  const std::vector<brokenCase> cases{
      {"no input at all", "", unreadable + "the input ended early"},
      {"another header", "kestro-launch 2\n" + bigEndian(2) + strings2("a.B", ""),
       unreadable + "the input does not begin with the launch header"},
      {"a single string", header + bigEndian(1) + bigEndian(3) + "a.B",
       unreadable + "the input announces 1 strings"},
      {"a string cut short", header + bigEndian(2) + bigEndian(10) + "a.B",
       unreadable + "the input ended early"},
      {"a length below zero", header + bigEndian(2) + bigEndian(0xffffffff),
       unreadable + "string 0 announces -1 bytes"},
      {"bytes after the last string", header + bigEndian(2) + strings2("a.B", "") + "x",
       unreadable + "the input goes on after its last string"},
      {"a string that is not UTF-8", header + bigEndian(2) + strings2("a.B", "\xff"),
       unreadable + "string 1 is not UTF-8"},
      {"an empty main class", header + bigEndian(2) + strings2("", ""),
       unreadable + "the main class is empty"},
      {"a main class that is not there", header + bigEndian(2) + strings2("kestro.standin.Missing", ""),
       "Error: Could not find or load main class kestro.standin.Missing\n"},
  };
  for (const auto& c : cases) {
    auto result = runThroughEntry(c.input);
    ASSERT_FALSE(result.exit) << c.name;
    EXPECT_EQ(result.exit.error().text, "exit status 1") << c.name;
    EXPECT_TRUE(result.log.contains(c.message)) << c.name << ":\n" << result.log;
    EXPECT_FALSE(fs::exists(folder.path() / "standin-record.txt")) << c.name;
  }
}

}  // namespace
}  // namespace kestro
