/*
 * Checks how log text becomes a crash report. analyzeCrash works on text alone and yields a cause,
 * a suggestion and mod names; readLogTail takes a bounded piece of one file; diagnose joins the
 * logs of a game folder and analyzes the result. The tests follow that path, from plain strings to
 * files in a temporary folder to the two replies: crashReadReply returns the report saved on disk,
 * and crashAnalyzeReply works out a new one without touching it. File times are set by hand where
 * a log's age decides whether it counts.
 */
#include "play/crash_analysis.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "base/files.h"
#include "base/utf8_path.h"
#include "test_folder.h"
#include "test_platform.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using mods = std::vector<std::string>;

// These sentences are compared whole with what analyzeCrash returns, so a change of wording there
// must be repeated here. unknownCause is the answer for text in which no known signature is found.
constexpr std::string_view unknownCause = "로그에서 원인을 특정하지 못했어요.";
constexpr std::string_view memoryCause = "Java 메모리 부족 가능성이 있어요.";
constexpr std::string_view javaCause = "Java와 모드의 요구 버전이 맞지 않는 것 같아요.";
constexpr std::string_view graphicsCause = "그래픽 초기화 중 오류가 발생했어요.";
constexpr std::string_view mixinCause = "모드 충돌 또는 버전 불일치 가능성이 있어요.";
constexpr std::string_view missingModCause = "필수 모드가 없거나 모드 버전이 맞지 않는 것 같아요.";

// last_write_time works in the file clock, so a moment of the system clock has to be converted
// first. The file must exist already, as this overload throws on failure.
void setModified(const fs::path& file, timePoint moment) {
  fs::last_write_time(file, std::chrono::file_clock::from_sys(moment));
}

// Covers one real log for each cause, with the mod names expected from it. The source label is
// passed in by the caller and must come back unchanged.
TEST(AnalyzeCrash, RealLogsGetTheirCauseAndMods) {
  struct {
    std::string_view file;
    std::string_view cause;
    mods blamed;
  } cases[] = {
      {"oom-heap-space-crash-report.txt", memoryCause, {}},
      {"unsupported-class-version-fabric-java17.txt", javaCause, {}},
      {"glfw-failed-to-create-window-launcher-output-1.17.txt", graphicsCause, {}},
      {"pixel-format-not-accelerated-lwjgl2.txt", graphicsCause, {}},
      {"mixin-transformation-failed-named.txt", mixinCause, {}},
      // The excerpt ends in "requires any version of fabri", which reads as one more name.
      {"fabric-incompatible-mods-fabric-api-missing.txt", missingModCause, {"fabric-api", "fabric", "fabri"}},
  };
  for (const auto& c : cases) {
    auto report = analyzeCrash(fixtureLog(c.file), "logs/latest.log");
    EXPECT_EQ(report.Cause, c.cause) << c.file;
    EXPECT_EQ(report.Mods, c.blamed) << c.file;
    EXPECT_EQ(report.Source, "logs/latest.log") << c.file;
  }
}

// When a text holds signatures of two groups, the order of the groups decides, not the place in
// the text: in the first case the mixin log stands before the memory log, yet memory wins. The
// Java, mixin and missing mod causes list mods. Memory, graphics and unknown leave the list empty
// even though modLine names one.
TEST(AnalyzeCrash, FirstMatchingGroupWinsAndOnlyModCausesNameMods) {
  // The line breaks on both ends keep this mention on a line of its own, whatever it is joined to.
  // Where names are wanted, it is the source of "lithium".
  const std::string modLine = "\n[main/WARN]: Error loading class from mod Lithium\n";
  struct {
    std::string name;
    std::string text;
    std::string_view cause;
    mods blamed;
  } cases[] = {
      {"memory before mixin, no names",
       fixtureLog("mixin-transformation-failed-named.txt") + modLine +
           fixtureLog("oom-heap-space-crash-report.txt"),
       memoryCause,
       {}},
      {"memory before graphics",
       "Could not reserve enough space for 4194304KB object heap\nGLFW error 65542",
       memoryCause,
       {}},
      {"insufficient memory",
       "There is insufficient memory for the Java Runtime Environment" + modLine,
       memoryCause,
       {}},
      {"java names mods",
       "java.lang.UnsupportedClassVersionError: x" + modLine + "Incompatible mods found!",
       javaCause,
       {"lithium"}},
      {"old java wording", "Unsupported major.minor version 52.0" + modLine, javaCause, {"lithium"}},
      {"graphics before missing mods, no names",
       fixtureLog("fabric-incompatible-mods-fabric-api-missing.txt") + "\n" +
           fixtureLog("pixel-format-not-accelerated-lwjgl2.txt"),
       graphicsCause,
       {}},
      {"graphics names no mods", "[Render thread/ERROR]: GLFW error 65542" + modLine, graphicsCause, {}},
      {"mixin before missing mods",
       fixtureLog("fabric-incompatible-mods-fabric-api-missing.txt") + "\n" +
           fixtureLog("mixin-transformation-failed-named.txt"),
       mixinCause,
       {"fabric-api", "fabric", "fabri"}},
      {"mixin apply error",
       "org.spongepowered.asm.mixin.throwables.MixinApplyError" + modLine,
       mixinCause,
       {"lithium"}},
      {"invalid mixin", "InvalidMixinException" + modLine, mixinCause, {"lithium"}},
      {"injection error", "InjectionError: Critical injection failure" + modLine, mixinCause, {"lithium"}},
      {"mod resolution",
       "net.minecraftforge.fml.ModResolutionException" + modLine,
       missingModCause,
       {"lithium"}},
      {"is incompatible",
       "Mod 'Iris' (iris) is incompatible with sodium" + modLine,
       missingModCause,
       {"lithium"}},
      {"which is missing", "needs something, which is missing!" + modLine, missingModCause, {"lithium"}},
      {"nothing known", "[main/INFO]: Stopping!" + modLine, unknownCause, {}},
  };
  for (const auto& c : cases) {
    auto report = analyzeCrash(c.text, "kestro-launch.log");
    EXPECT_EQ(report.Cause, c.cause) << c.name;
    EXPECT_EQ(report.Mods, c.blamed) << c.name;
  }
}

// The shortest text that triggers a group is enough here, without a package name or the rest of
// the log line. The last check shows that empty text still gives a report, with the advice for an
// unknown cause.
TEST(AnalyzeCrash, SuggestionGoesWithItsCause) {
  EXPECT_EQ(
      analyzeCrash("OutOfMemoryError", "").Suggestion,
      "다른 프로그램을 닫거나, RAM 여유가 있다면 설치 화면의 편집에서 프로필의 최대 RAM을 늘려 보세요.");
  EXPECT_EQ(analyzeCrash("UnsupportedClassVersionError", "").Suggestion,
            "현재 Minecraft 버전에 맞는 모드인지 확인해 주세요.");
  EXPECT_EQ(analyzeCrash("Failed to create window", "").Suggestion,
            "그래픽 드라이버와 OpenGL 지원을 확인하고, 순정 프로필에서 실행해 보세요.");
  EXPECT_EQ(analyzeCrash("Mixin transformation of x failed", "").Suggestion,
            "내 모드에서 최근 추가한 모드를 하나씩 꺼 보거나, 같은 Minecraft 버전의 호환 빌드를 찾아보세요.");
  EXPECT_EQ(analyzeCrash("Incompatible mods found!", "").Suggestion,
            "표시된 모드를 기준으로 모드 둘러보기에서 필수 모드와 호환 버전을 확인해 주세요.");
  EXPECT_EQ(analyzeCrash("", "").Suggestion, "게임 폴더에서 원본 로그의 마지막 오류를 확인해 주세요.");
}

TEST(AnalyzeCrash, StampsTheTimeOfTheAnalysis) {
  // The clock is read on both sides of the call, and the bounds are inclusive because two quick
  // readings can be equal.
  auto before = std::chrono::system_clock::now();
  auto report = analyzeCrash("", "");
  auto after = std::chrono::system_clock::now();
  EXPECT_LE(before, report.Time);
  EXPECT_LE(report.Time, after);
}

TEST(AnalyzeCrash, ModNamesFromEachWayALogNamesThem) {
  // Puts each case into the missing mod group, whose reports list names. Without it, texts with no
  // signature of their own would give the unknown cause and an empty list, and the cases that
  // expect no name would prove nothing.
  const std::string trigger = "Incompatible mods found!\n";
  std::string manyDifferent;
  // Makes the ten names moda to modj, of which the report keeps the first eight, up to modh.
  for (char letter = 'a'; letter < 'a' + 10; ++letter)
    manyDifferent += "from mod mod" + std::string(1, letter) + "\n";
  // Nine mentions are one more than the eight names a report keeps, yet they must collapse into a
  // single entry.
  std::string sameNineTimes;
  for (int i = 0; i < 9; ++i) sameNineTimes += "from mod sodium\n";
  struct {
    std::string name;
    std::string text;
    // Expected names are in lower case, once each, in order of first mention. The limits are
    // tested from both sides: 130 characters between "requires" and "of" still match and 131 do
    // not; "a" is too short and "ab" is enough. A run of 70 letters is cut to 64, not dropped.
    mods blamed;
  } cases[] = {
      {"requires and from mod",
       "Mod 'Sodium' (sodium) requires any version of fabric-api, which is missing!\n"
       "Error from mod Foo_Bar\n",
       {"fabric-api", "foo_bar"}},
      {"requires of mod", "Mod x requires version 0.5 or later of mod Lithium\n", {"lithium"}},
      {"caused by, quoted",
       "Caused by: java.lang.RuntimeException: failure in mod `Create` here\n",
       {"create"}},
      {"apostrophe and double quote", "from mod 'Iris'\nfrom mod \"Indium\"\n", {"iris", "indium"}},
      {"lead-ins ignore case", "FROM MOD SoDiUm\nCAUSED BY: x in MOD Iris\n", {"sodium", "iris"}},
      {"order of first mention, case folded",
       "from mod Sodium\nfrom mod iris\nfrom mod SODIUM\n",
       {"sodium", "iris"}},
      {"the same name nine times", sameNineTimes, {"sodium"}},
      {"ten names keep the first eight",
       manyDifferent,
       {"moda", "modb", "modc", "modd", "mode", "modf", "modg", "modh"}},
      {"requires reaches 130 characters", "requires " + std::string(130, 'x') + " of lithium\n", {"lithium"}},
      {"but not 131", "requires " + std::string(131, 'x') + " of lithium\n", {}},
      {"requires stays on its line", "requires any version\n of fabric-api\n", {}},
      {"caused by stays on its line", "Caused by: x\n mod lithium\n", {}},
      {"a name starts with a letter", "from mod 1abc\nfrom mod _abc\n", {}},
      {"a name has two characters at least", "from mod a\nfrom mod ab\n", {"ab"}},
      {"a name has 64 characters at most", "from mod " + std::string(70, 'q') + "\n", {std::string(64, 'q')}},
      {"the Kelvin sign reads as k", "from mod \u212Aotlin\nfrom mod kotlin\n", {"kotlin"}},
      {"broken UTF-8 before a name", "\xE2\x82 requires \xFF of fabric-api\n", {"fabric-api"}},
  };
  // The trigger ends in a line break, so the text of the case starts on a fresh line.
  for (const auto& c : cases) EXPECT_EQ(analyzeCrash(trigger + c.text, "").Mods, c.blamed) << c.name;
}

// The keys are compared in the order they were written, which is not alphabetical, so this also
// relies on the JSON object keeping insertion order. An empty mod list leaves out its key instead
// of writing an empty array, and the fields left at their defaults add no key either.
TEST(CrashReportJSON, WritesItsKeysAndLeavesOutNoMods) {
  crashReport report;
  report.Cause = "원인";
  report.Suggestion = "제안";
  report.Source = "logs/latest.log";
  // The 120 milliseconds matter: the decoded time is compared for equality below, so a format that
  // stopped at whole seconds would fail.
  report.Time = std::chrono::sys_days{std::chrono::year{2026} / 3 / 4} + 5h + 6min + 7s + 120ms;
  auto encoded = toJSON(report);
  std::vector<std::string> keys;
  for (const auto& [key, value] : encoded.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"cause", "suggestion", "source", "time"}));

  report.Mods = {"sodium"};
  encoded = toJSON(report);
  EXPECT_EQ(encoded["mods"], jsonValue::array({"sodium"}));
  crashReport decoded;
  ASSERT_TRUE(fromJSON(encoded, decoded));
  EXPECT_EQ(decoded.Time, report.Time);
  EXPECT_EQ(decoded.Mods, report.Mods);
  EXPECT_EQ(decoded.Cause, report.Cause);
}

// folder is declared before file because members are initialized in that order and file is built
// from its path. The log does not exist until a test writes it.
class ReadLogTail : public ::testing::Test {
 protected:
  testFolder folder;
  fs::path file = folder.path() / "latest.log";
};

TEST_F(ReadLogTail, ReadsOnlyTheLastBytesOfALargeLog) {
  const auto limit = static_cast<std::size_t>(logTailLimit);
  // The sizes sit on both sides of the limit. Up to the limit the whole file comes back; at limit
  // + 1 the expected tail starts at offset 1, and at 3 * limit + 7 it starts at 2 * limit + 7.
  for (std::size_t size : {std::size_t{1}, limit - 1, limit, limit + 1, 3 * limit + 7}) {
    std::string content(size, '\0');
    // The pattern repeats after 251 bytes, so a tail that began a few bytes off would differ from
    // the expected one. It also contains zero bytes and line break characters, which must come
    // back as they are.
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i % 251);
    writeBytes(file, content);
    auto tail = readLogTail(file, std::nullopt);
    ASSERT_TRUE(tail) << size;
    EXPECT_EQ(*tail, content.substr(size > limit ? size - limit : 0)) << size;
  }
}

// A missing file, a folder and an empty file all count as no log, even without an earliest time.
TEST_F(ReadLogTail, FindsNothingInWhatIsNotARecentRegularFile) {
  EXPECT_FALSE(readLogTail(file, std::nullopt)) << "missing";
  fs::create_directories(folder.path() / "folder.log");
  EXPECT_FALSE(readLogTail(folder.path() / "folder.log", std::nullopt)) << "folder";
  writeBytes(file, "");
  EXPECT_FALSE(readLogTail(file, std::nullopt)) << "empty";

  writeBytes(file, "GLFW error");
  // The launch time is cut to a whole second, the precision used for the file times below. The
  // bound is inclusive: a file stamped exactly at launch counts, and one stamped a second earlier
  // does not.
  auto launch = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  setModified(file, launch - 1s);
  EXPECT_FALSE(readLogTail(file, launch)) << "written before the launch";
  EXPECT_TRUE(readLogTail(file, std::nullopt)) << "any age without an earliest time";
  setModified(file, launch);
  EXPECT_TRUE(readLogTail(file, launch)) << "written in the second of the launch";
}

TEST_F(ReadLogTail, DoesNotFollowLinks) {
  KESTRO_SKIP_WITHOUT_SYMBOLIC_LINKS();
  writeBytes(file, "GLFW error");
  // The target is a regular file with content that would be read under its own name, so the link
  // is the one reason for the refusal.
  makeTestLink(file, folder.path() / "linked.log");
  EXPECT_FALSE(readLogTail(folder.path() / "linked.log", std::nullopt));
}

// Gives each test a data folder with one profile. The members are built from one another in the
// order they are declared, so that order must stay. The game folder itself is not created here;
// the first check of FindsNothingWithoutLogs depends on that.
class Diagnose : public ::testing::Test {
 protected:
  testFolder data;
  dataPaths paths{data.path(), data.path() / ".minecraft"};
  std::string id = "custom-1";
  fs::path game = paths.gameDir(id);

  // Takes a UTF-8 path relative to the game folder and relies on writeBytes to create the folders
  // in between. It returns the full path so that a test can change the file's time afterwards.
  fs::path write(std::string_view relative, std::string_view bytes) {
    fs::path file = game / pathFromUTF8(relative);
    writeBytes(file, bytes);
    return file;
  }
};

TEST_F(Diagnose, FindsNothingWithoutLogs) {
  EXPECT_FALSE(diagnose(paths, id, std::nullopt)) << "no game folder";
  fs::create_directories(game / "crash-reports");
  // Holds a memory signature, but debug.log is not one of the logs diagnose reads. The crash
  // report below has a fitting name and no content, so nothing is left to analyze.
  write("logs/debug.log", "OutOfMemoryError");
  write("crash-reports/crash-a.txt", "");
  EXPECT_FALSE(diagnose(paths, id, std::nullopt)) << "only other and empty files";
  auto reply = crashAnalyzeReply(paths, id);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().text, "분석할 게임 로그가 없어요.");
}

TEST_F(Diagnose, ReadsEveryLogAndNamesThemInOrder) {
  write("kestro-launch.log", fixtureLog("glfw-failed-to-create-window-launcher-output-1.17.txt"));
  write("logs/latest.log", fixtureLog("fabric-incompatible-mods-fabric-api-missing.txt"));
  write("crash-reports/crash-2023-03-09_20.00.57-server.txt", fixtureLog("oom-heap-space-crash-report.txt"));
  auto report = diagnose(paths, id, std::nullopt);
  ASSERT_TRUE(report);
  // The sources stand in a fixed order, and a crash report appears under the name of its folder,
  // not of its file.
  EXPECT_EQ(report->Source, "kestro-launch.log · logs/latest.log · crash-reports");
  EXPECT_EQ(report->Cause, memoryCause);  // the crash report's signature comes first in order

  // With the memory and graphics logs gone, the cause they had hidden comes out, together with its
  // mods.
  fs::remove_all(game / "crash-reports");
  fs::remove(game / "kestro-launch.log");
  report = diagnose(paths, id, std::nullopt);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->Source, "logs/latest.log");
  EXPECT_EQ(report->Cause, missingModCause);
  EXPECT_EQ(report->Mods, (mods{"fabric-api", "fabric", "fabri"}));
}

TEST_F(Diagnose, NoMentionSpansTwoLogs) {
  // The launch log ends without a line break; the next log must still start a line of its own.
  write("kestro-launch.log", "Incompatible mods found!\nCaused by: java.lang.RuntimeException: in");
  // Joined without a break, the two logs would read "Caused by: ... in mod lithium" and blame
  // lithium. The break ends the first mention, so the cause is still found and the list stays
  // empty.
  write("logs/latest.log", " mod lithium\n");
  auto report = diagnose(paths, id, std::nullopt);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->Cause, missingModCause);
  EXPECT_EQ(report->Mods, mods{});
}

// The date in the name has fixed width, so sorting by name sorts by time: 04-30 comes before
// 05-01. Choosing the older report would give the memory cause, and choosing one of the other
// names the mixin cause.
TEST_F(Diagnose, ChoosesTheNewestCrashReportByName) {
  write("crash-reports/crash-2024-04-30_23.59.59-client.txt", "java.lang.OutOfMemoryError");
  write("crash-reports/crash-2024-05-01_10.00.00-client.txt", "GLFW error 65542");
  // Names the game does not give its crash reports, all sorting after the real ones.
  write("crash-reports/crash-x.log", "MixinApplyError");
  write("crash-reports/crash-z.TXT", "MixinApplyError");
  write("crash-reports/crash-zz.txt.bak", "MixinApplyError");
  write("crash-reports/crashz.txt", "MixinApplyError");
  write("crash-reports/CRASH-x.TXT", "MixinApplyError");
  // Creates a folder whose own name looks like a crash report, which must be passed over because
  // it is not a file.
  write("crash-reports/crash-zzz.txt/inside.txt", "MixinApplyError");
  auto report = diagnose(paths, id, std::nullopt);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->Source, "crash-reports");
  EXPECT_EQ(report->Cause, graphicsCause);
}

TEST_F(Diagnose, PassesOverACrashReportThatIsEmptyOrOlderThanTheLaunch) {
  auto launch = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  write("crash-reports/crash-2024-04-30_23.59.59-client.txt", "java.lang.OutOfMemoryError");
  // The newest name is tried first. As the file is empty, the search goes on to the next older
  // report instead of giving up.
  auto newest = write("crash-reports/crash-2024-05-01_10.00.00-client.txt", "");
  auto report = diagnose(paths, id, launch);
  ASSERT_TRUE(report) << "empty newest";
  EXPECT_EQ(report->Cause, memoryCause);

  write("crash-reports/crash-2024-05-01_10.00.00-client.txt", "GLFW error 65542");
  // Has to follow the write, which would set the time to now. Ten seconds before the launch puts
  // the report out of range, while without a launch time the newest name wins again.
  setModified(newest, launch - 10s);
  report = diagnose(paths, id, launch);
  ASSERT_TRUE(report) << "old newest";
  EXPECT_EQ(report->Cause, memoryCause);
  report = diagnose(paths, id, std::nullopt);
  ASSERT_TRUE(report) << "any age";
  EXPECT_EQ(report->Cause, graphicsCause);
}

TEST_F(Diagnose, CountsOnlyLogsWrittenSinceTheLaunch) {
  auto launch = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  auto launchLog = write("kestro-launch.log", "java.lang.OutOfMemoryError");
  // An hour before the launch makes this log a leftover of an earlier run. It is neither analyzed
  // nor named as a source, otherwise its memory signature would win over the graphics one.
  setModified(launchLog, launch - 1h);
  write("logs/latest.log", "Failed to create window");
  auto report = diagnose(paths, id, launch);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->Source, "logs/latest.log");
  EXPECT_EQ(report->Cause, graphicsCause);

  fs::remove(game / "logs" / "latest.log");
  EXPECT_FALSE(diagnose(paths, id, launch));
  auto fresh = crashAnalyzeReply(paths, id);  // logs of any age count when the user asks
  ASSERT_TRUE(fresh);
  EXPECT_EQ((*fresh)["source"], "kestro-launch.log");
  EXPECT_EQ((*fresh)["cause"], memoryCause);
}

TEST_F(Diagnose, SeesOnlyTheTailOfALargeLog) {
  std::string log = "java.lang.OutOfMemoryError: Java heap space\n";
  // The filler alone is as long as the tail, so with the line after it the memory signature falls
  // outside what is read. If it were read, memory would win, as its group is checked before
  // graphics.
  log += std::string(static_cast<std::size_t>(logTailLimit), '.');
  log += "\nGLFW error 65542\n";
  write("logs/latest.log", log);
  auto report = diagnose(paths, id, std::nullopt);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->Cause, graphicsCause);
}

TEST_F(Diagnose, CrashReadGivesTheSavedReportUntouchedByAnalyze) {
  // No saved report is a successful reply holding null, not an error.
  EXPECT_EQ(*crashReadReply(paths, id), jsonValue(nullptr)) << "none saved";

  write("kestro-launch.log",
        "Caused by: java.lang.RuntimeException: Mixin transformation of x failed in mod iris\n");
  auto saved = diagnose(paths, id, std::nullopt);
  ASSERT_TRUE(saved);
  ASSERT_TRUE(writeJSON(paths.crashPath(id), *saved));
  // Keeps the exact bytes of the saved report, so that the check after the new analysis notices a
  // rewrite that changed them.
  auto before = readFile(paths.crashPath(id));
  ASSERT_TRUE(before);

  auto read = crashReadReply(paths, id);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, toJSON(*saved));
  EXPECT_EQ((*read)["mods"], jsonValue::array({"iris"}));

  // Replaces the log so that a new analysis must differ from the saved report: a graphics cause,
  // which lists no mods and so has no "mods" key.
  write("kestro-launch.log", "GLFW error");
  auto fresh = crashAnalyzeReply(paths, id);
  ASSERT_TRUE(fresh);
  EXPECT_EQ((*fresh)["cause"], graphicsCause);
  EXPECT_FALSE(fresh->contains("mods"));
  EXPECT_EQ(*readFile(paths.crashPath(id)), *before);
  EXPECT_EQ(*crashReadReply(paths, id), toJSON(*saved));
}

// Covers cut-off JSON, values that are not objects, and fields of the wrong type. Each must read
// as if no report were saved, so a bad file does not turn into an error reply.
TEST_F(Diagnose, CrashReadTreatsADamagedReportAsNone) {
  for (std::string_view stored : {"", "{", "null", "[]", "\"text\"", R"({"cause": 5})",
                                  R"({"time": "yesterday"})", R"({"mods": "sodium"})"}) {
    ASSERT_TRUE(atomicWrite(paths.crashPath(id), stored));
    auto reply = crashReadReply(paths, id);
    ASSERT_TRUE(reply) << stored;
    EXPECT_EQ(*reply, jsonValue(nullptr)) << stored;
  }
}

}  // namespace
}  // namespace kestro
