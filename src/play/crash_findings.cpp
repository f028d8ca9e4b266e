/*
 * Turns the text of a game's logs into findings with a likely cause, a fix, the mods involved and
 * the log lines that show it. Each line is tried against a table of rules; a rule whose pattern
 * matches hands its captures to a build function, which words the sentences and adds a finding to
 * a shared sink. The sink fills in mod names from the JAR index, merges repeats and finally orders
 * by confidence. The sink must be pointed at a log before rules run on it, and emptied once after
 * the last log. A separate check tells whether the logs show an ordinary shutdown.
 */
#include "play/crash_findings.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "base/korean_particles.h"
#include "base/text.h"

namespace kestro {

namespace {

// Per finding: once a finding has six evidence lines, further repeats are still merged into it but
// leave no trace.
constexpr std::size_t maxEvidenceLines = 6;
// Counted in bytes, after the line's outer blanks are cut off.
constexpr std::size_t evidenceTextLimit = 300;
// How far below a section header or an exception its details are looked for.
constexpr std::size_t sectionReach = 16;
// Counted in lines. It also bounds the search for a mixin config below a failed transformation,
// and four times this is how far loggedAsFailure looks upward.
constexpr std::size_t stackReach = 60;

using logLineList = std::vector<std::string_view>;

// The lines are views into text, so the text must outlive them. Blank lines are kept because the
// index in this list becomes the line number shown as evidence; a newline at the very end adds no
// extra line, so "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Logs written on Windows end lines with \r\n; a leftover \r would end up in the evidence text
    // and in captures that run to the end of the line.
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

// Strips spaces and tabs only. The result is a view into the same text.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Accepts both slashes, since the path comes out of a log and not from this system:
// "C:\mods\a.jar" and "/mods/a.jar" both give "a.jar". A path without a slash is returned whole.
std::string fileNameOf(std::string_view path) {
  auto slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Parts are trimmed and empty ones dropped, so "a, ,b" split at "," gives "a" and "b". The
// separator must not be empty: the list would never get shorter and the loop would not end.
std::vector<std::string> splitList(std::string_view list, std::string_view separator) {
  std::vector<std::string> out;
  while (true) {
    auto at = list.find(separator);
    std::string_view part = trimmed(list.substr(0, at));
    if (!part.empty()) out.emplace_back(part);
    if (at == std::string_view::npos) break;
    list.remove_prefix(at + separator.size());
  }
  return out;
}

// Lower sorts first. "low" and any word not known here share the last rank.
int confidenceRank(std::string_view confidence) {
  if (confidence == "high") return 0;
  if (confidence == "medium") return 1;
  return 2;
}

// Where the analysis stands while it reads one log: the rules add findings through it, and the
// same problem reported twice (Forge logs an exception and then its crash) becomes one finding
// with both lines as evidence.
class findingSink {
 public:
  // Keeps a reference to the jars, not a copy; they have to live as long as the sink.
  findingSink(const std::vector<modJarInfo>& jars) : jars_(jars) {}

  // Must run before logLines or add, which follow these pointers without a check. Neither argument
  // is copied, so both have to stay alive until the rules are done with this log.
  void startLog(const std::string& label, const logLineList& logLines) {
    label_ = &label;
    lines_ = &logLines;
  }

  const logLineList& logLines() const { return *lines_; }
  const std::vector<modJarInfo>& jars() const { return jars_; }

  // A mod as the log names it, completed from the JAR that declares the same id.
  crashModRef mod(std::string_view id, std::string_view name = {}, std::string_view file = {}) const {
    // The id keeps the spelling of the log even when the JAR writes it in another case.
    crashModRef ref{std::string(id), std::string(name), std::string(file)};
    for (const auto& jar : jars_)
      if (!jar.ID.empty() && equalsIgnoringCase(jar.ID, id)) {
        // What the log said wins; the JAR only fills gaps. The duplicate rule relies on this: it
        // passes a file for each copy, and each reference has to keep its own file.
        if (ref.Name.empty()) ref.Name = jar.Name;
        if (ref.File.empty()) ref.File = jar.File;
        break;
      }
    // Fabric API's id was "fabric" until 2023, and older loaders still say so.
    if (ref.Name.empty() && (ref.ID == "fabric" || ref.ID == "fabric-api")) ref.Name = "Fabric API";
    return ref;
  }

  // A JAR that declares no id goes by its file name, because add drops references with an empty id
  // and the mod would vanish from the finding.
  crashModRef modOfJar(const modJarInfo& jar) const {
    return crashModRef{jar.ID.empty() ? jar.File : jar.ID, jar.Name, jar.File};
  }

  // The line is an index into the current log, counted from 0. When a finding with the same kind,
  // subject and mods is already there, only the new evidence is kept: cause, fix and confidence
  // stay those of the first report.
  void add(crashFinding finding, std::size_t line) {
    // This affects the mod list, not the sentences, which were worded before. A finding about a
    // mod needing an absent "java" still says so in its cause but lists only the mod.
    std::erase_if(finding.Mods, [](const crashModRef& ref) { return ref.ID.empty() || isNotAMod(ref.ID); });
    std::vector<crashModRef> unique;
    for (auto& ref : finding.Mods)
      // A duplicate keeps one entry per file of the same id.
      if (std::none_of(unique.begin(), unique.end(),
                       [&](const auto& u) { return equalsIgnoringCase(u.ID, ref.ID) && u.File == ref.File; }))
        unique.push_back(std::move(ref));
    finding.Mods = std::move(unique);
    crashEvidence evidence{*label_, static_cast<int>(line + 1),
                           std::string(trimmed((*lines_)[line]).substr(0, evidenceTextLimit))};
    for (auto& known : findings_) {
      // Compared after the clean-up above, so that both sides had platform ids and repeats removed
      // in the same way.
      if (known.Kind != finding.Kind || known.Subject != finding.Subject || !sameMods(known, finding))
        continue;
      // Several rules can report the same problem from one line; that line should be listed once.
      bool seen = std::any_of(known.Evidence.begin(), known.Evidence.end(), [&](const auto& e) {
        return e.Log == evidence.Log && e.Line == evidence.Line;
      });
      if (!seen && known.Evidence.size() < maxEvidenceLines) known.Evidence.push_back(std::move(evidence));
      return;
    }
    finding.Evidence.push_back(std::move(evidence));
    findings_.push_back(std::move(finding));
  }

  std::vector<crashFinding> take() {
    // A ticking report seen only in the game's log says less than the crash report's section
    // about the same kind of thing; keep the one that says where.
    auto hasPlace = [&](std::string_view kind) {
      return std::any_of(findings_.begin(), findings_.end(),
                         [&](const auto& f) { return f.Kind == kind && !f.Subject.empty(); });
    };
    std::erase_if(findings_, [&](const crashFinding& f) {
      bool ticking = f.Kind == crashKind::tickingEntity || f.Kind == crashKind::tickingBlockEntity;
      return ticking && f.Subject.empty() && hasPlace(f.Kind);
    });
    // The stable sort keeps findings of equal confidence in the order they were first met, which
    // follows the order of the logs and of the lines in them.
    std::stable_sort(findings_.begin(), findings_.end(), [](const auto& a, const auto& b) {
      return confidenceRank(a.Confidence) < confidenceRank(b.Confidence);
    });
    // Moves the list out, so this is the last call on a sink. It reads neither the label nor the
    // lines, which may be gone by now.
    return std::move(findings_);
  }

 private:
  // The order counts: "a needs b" and "b needs a" are different problems. Files are not compared,
  // so two reports about the same ids merge even when only one of them knew the file names.
  static bool sameMods(const crashFinding& a, const crashFinding& b) {
    if (a.Mods.size() != b.Mods.size()) return false;
    for (std::size_t i = 0; i < a.Mods.size(); ++i)
      if (!equalsIgnoringCase(a.Mods[i].ID, b.Mods[i].ID)) return false;
    return true;
  }

  const std::vector<modJarInfo>& jars_;
  const std::string* label_ = nullptr;
  const logLineList* lines_ = nullptr;
  std::vector<crashFinding> findings_;
};

// A name in a sentence: the display name where there is one, else the id.
std::string shownName(const crashModRef& ref) { return ref.Name.empty() ? ref.ID : ref.Name; }

// Korean picks the object particle by the last sound of the word before it, so names go through
// withParticle instead of having a fixed particle in the sentence. The caller adds the space and
// the verb.
std::string asObject(const crashModRef& ref) { return withParticle(shownName(ref), particle::object); }

crashFinding newFinding(std::string_view kind, std::vector<crashModRef> mods, std::string cause,
                        std::string fix, std::string_view confidence, std::string subject = {}) {
  // The initializer goes by position and has to follow the field order of crashFinding. The empty
  // braces are the evidence, which add fills in because only the sink knows the current log.
  return crashFinding{std::string(kind),      std::move(mods), std::move(subject),
                      std::move(cause),       std::move(fix),  {},
                      std::string(confidence)};
}

// What "any version", "version 1.2 or later" and a Maven range mean to a player is the same
// text the loader wrote; the sentence only says that it is the version askedRange for.
std::string askedRange(std::string_view range) {
  // Starts with a space so that callers can put it straight before the full stop: "[1.0,)" becomes
  // " (요구 버전: [1.0,))". A range that asks for nothing in particular gives an empty string and the
  // sentence reads on without it.
  std::string text(trimmed(range));
  if (text.empty() || text == "any version" || text == "*") return "";
  return " (요구 버전: " + text + ")";
}

// The range appears in the sentence but not in the subject, so the same pair of mods reported once
// with a range and once without is one finding, with the wording of the first. An empty range is
// fine.
void addMissingDependency(findingSink& sink, std::size_t line, const crashModRef& needer,
                          const crashModRef& needed, std::string_view range,
                          std::string_view confidence = "high") {
  std::string cause = shownName(needer) + "에 필요한 " + withParticle(shownName(needed), particle::subject) +
                      " 설치되어 있지 않아요" + askedRange(range) + ".";
  std::string fix = asObject(needed) + " 설치하거나, 필요 없다면 " + asObject(needer) + " 꺼 주세요.";
  sink.add(newFinding(crashKind::missingDependency, {needer, needed}, cause, fix, confidence), line);
}

// Both range and present may be empty, as some loaders' messages give only one of them or neither;
// the sentence then leaves that part out.
void addWrongGameVersion(findingSink& sink, std::size_t line, const crashModRef& mod, std::string_view range,
                         std::string_view present) {
  std::string cause = withParticle(shownName(mod), particle::topic) + " 이 Minecraft 버전용이 아니에요" +
                      askedRange(range) + ".";
  if (!present.empty()) cause += " 지금 버전: " + std::string(present) + ".";
  std::string fix = asObject(mod) + " 지금 Minecraft 버전에 맞는 파일로 바꾸거나 꺼 주세요.";
  sink.add(newFinding(crashKind::wrongGameVersion, {mod}, cause, fix, "high"), line);
}

// Unlike a missing dependency, here the needed mod is installed, so the advice is to change the
// version of either mod and not to install one.
void addWrongDependencyVersion(findingSink& sink, std::size_t line, const crashModRef& needer,
                               const crashModRef& needed, std::string_view range, std::string_view present) {
  std::string cause = withParticle(shownName(needer), particle::topic) + " " + shownName(needed) +
                      "의 다른 버전이 필요해요" + askedRange(range) + ". 지금 버전: " + std::string(present) +
                      ".";
  std::string fix =
      asObject(needed) + " 요구 버전으로 바꾸거나, " + shownName(needer) + "의 다른 버전을 찾아 주세요.";
  sink.add(newFinding(crashKind::wrongDependencyVersion, {needer, needed}, cause, fix, "high"), line);
}

// The versions go into the text as given, so callers first turn class file versions into Java
// releases. The subject is the class that failed to load, or empty when the loader itself stated
// the requirement.
void addJavaVersion(findingSink& sink, std::size_t line, std::vector<crashModRef> mods,
                    std::string_view needed, std::string_view running, std::string subject) {
  std::string cause =
      "Java " + std::string(needed) + " 이상이 필요한데 Java " + std::string(running) + "(으)로 실행됐어요.";
  std::string fix = "프로필의 Java를 " + std::string(needed) +
                    " 이상으로 바꾸거나, 지금 Java에 맞는 모드 버전을 찾아 주세요.";
  sink.add(newFinding(crashKind::javaVersion, std::move(mods), cause, fix, "high", std::move(subject)), line);
}

// Class file versions are the Java release plus 44 (52 is Java 8, 65 is Java 21).
std::string javaOfClassFile(std::string_view major) {
  // Takes digits only, which the \d+ groups of the calling rules ensure. For "65" the loop goes 6,
  // then 6 * 10 + 5 = 65, and 65 - 44 gives "21".
  int value = 0;
  for (char c : major) value = value * 10 + (c - '0');
  return std::to_string(value - 44);
}

// Packages of the game, the JVM and the loaders: a stack frame there says nothing of a mod.
bool platformClass(std::string_view name) {
  // Each prefix ends in a dot so that it covers whole package names: "java." must not take in
  // "javassist.". Names have to be in the dotted form; one written with slashes, as in
  // "java/lang/String", would match nothing here.
  static constexpr std::array prefixes{
      "java.",
      "javax.",
      "jdk.",
      "sun.",
      "com.sun.",
      "net.minecraft.",
      "com.mojang.",
      "net.fabricmc.",
      "org.quiltmc.",
      "net.minecraftforge.",
      "net.neoforged.",
      "cpw.mods.",
      "org.spongepowered.",
      "org.lwjgl.",
      "com.google.",
      "org.apache.",
      "io.netty.",
      "it.unimi.",
      "oshi.",
      "org.objectweb.",
      "com.llamalad7.",
      "org.slf4j.",
      "kotlin.",
      "scala.",
      "net.md_5.",
      "org.bukkit.",
      "mcp.",
      "com.electronwill.",
      "net.optifine.",
      "org.jetbrains.",
  };
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](std::string_view p) { return name.starts_with(p); });
}

// The mod behind the first frame of a stack trace that lies in a mod's JAR.
const modJarInfo* modOfStack(const findingSink& sink, std::size_t from) {
  // Picks the class out of a frame and allows a class loader name before "//". In "at
  // knot//com.foo.Bar.tick(Bar.java:12)" the greedy group runs to the last dot before the bracket
  // and yields "com.foo.Bar". The angle brackets let <init> and <clinit> through as method names.
  static const RE2& frame = *new RE2(R"re(^\s*at (?:[\w.$-]+//)?([\w$.]+)\.[\w$<>]+\()re");
  const logLineList& all = sink.logLines();
  // Starts below the exception's own line and gives up after stackReach lines.
  for (std::size_t i = from + 1; i < all.size() && i <= from + stackReach; ++i) {
    std::string className;
    if (!RE2::PartialMatch(all[i], frame, &className)) {
      // "... 12 more" and "Caused by:" sit in the middle of a trace, so the search goes on into
      // the cause's frames. Another line that is not a frame ends it, or the mod of some later,
      // unrelated trace would be blamed.
      if (trimmed(all[i]).starts_with("...") || trimmed(all[i]).starts_with("Caused by:")) continue;
      break;
    }
    if (platformClass(className)) continue;
    // A class that no indexed JAR owns is passed over like a platform class, and the next frame is
    // tried. Null means that no mod could be named, which callers have to handle.
    if (const auto* jar = modOwningClass(sink.jars(), className)) return jar;
  }
  return nullptr;
}

// Whether a stack trace was logged as a failure: the log line it hangs under says ERROR or FATAL.
// Mods probe for optional companions and log the missing class at DEBUG or WARN; that is no
// crash. A trace with no log line above it is a crash report's, or the game's raw output.
bool loggedAsFailure(const findingSink& sink, std::size_t line) {
  const logLineList& all = sink.logLines();
  for (std::size_t i = line; i-- > 0 && line - i <= 4 * stackReach;) {
    std::string_view above = all[i];
    if (!above.starts_with('[')) continue;
    // The nearest line that starts with a bracket decides, whatever its level; older ones are not
    // looked at. "[main/ERROR]" contains "/ERROR]", while "[main/WARN]" makes the answer false.
    return above.find("/ERROR]") != std::string_view::npos ||
           above.find("/FATAL]") != std::string_view::npos ||
           above.find("has crashed") != std::string_view::npos;
  }
  return true;
}

// One rule: a plain-text needle that every line it reads contains (cheap to test on every line)
// and the pattern that picks the parts out.
struct crashRule {
  // An empty needle means that the pattern is run on every line. A needle that is not part of each
  // line the pattern should accept would silently hide those lines from the rule.
  std::string_view needle;
  // RE2 objects can be neither copied nor moved; behind a pointer the rule can still move when the
  // list grows.
  std::unique_ptr<RE2> pattern;
  // Gets the sink, the index of the matched line and the captures, with the whole match at 0 and
  // the groups from 1. It may look at neighbouring lines through the sink, and it may decide to
  // add nothing.
  std::function<void(findingSink&, std::size_t, const std::vector<std::string>&)> build;
};

// Searches anywhere in the line; patterns that must start at its beginning carry their own "^".
// The result always has one entry more than the pattern has groups.
std::optional<std::vector<std::string>> matchLine(const RE2& pattern, std::string_view line) {
  int count = pattern.NumberOfCapturingGroups();
  std::vector<re2::StringPiece> pieces(static_cast<std::size_t>(count) + 1);
  if (!pattern.Match(line, 0, line.size(), RE2::UNANCHORED, pieces.data(), count + 1)) return std::nullopt;
  std::vector<std::string> captures;
  captures.reserve(pieces.size());
  // A group that took no part in the match has a null pointer and becomes an empty string, which
  // is why rules with optional groups test them with empty().
  for (const auto& piece : pieces) captures.emplace_back(piece.data() ? std::string(piece) : std::string());
  return captures;
}

// The value after "Key: " in the lines just below a crash report's section header.
std::string sectionValue(const logLineList& all, std::size_t header, std::string_view key) {
  // Stops at the next "-- " header, so that a key missing from this section is not answered with
  // the value of the following one.
  for (std::size_t i = header + 1; i < all.size() && i <= header + sectionReach; ++i) {
    std::string_view line = trimmed(all[i]);
    if (line.starts_with("-- ")) break;
    // The ": " right after the key keeps "Name" from matching a longer key that merely begins with
    // it. The first match wins, and a key that is not found gives an empty string.
    if (line.starts_with(key) && line.substr(key.size()).starts_with(": "))
      return std::string(trimmed(line.substr(key.size() + 2)));
  }
  return {};
}

// The namespace of "mod:thing" when it is a mod's.
std::vector<crashModRef> namespaceMod(const findingSink& sink, std::string_view resource) {
  // "create:belt" gives the mod "create"; "minecraft:pig" gives none, as the game is no mod, and
  // neither does text without a colon.
  auto colon = resource.find(':');
  if (colon == std::string_view::npos) return {};
  std::string_view space = resource.substr(0, colon);
  if (space.empty() || isNotAMod(space)) return {};
  return {sink.mod(space)};
}

void addTickingEntity(findingSink& sink, std::size_t line) {
  const logLineList& all = sink.logLines();
  std::string type = sectionValue(all, line, "Entity Type");
  std::string name = sectionValue(all, line, "Entity Name");
  std::string place = sectionValue(all, line, "Entity's Exact location");
  // The type is followed by more text after a space, such as the class name, so only the part
  // before the first space is kept: "minecraft:zombie (...)" becomes "minecraft:zombie". Without a
  // space the whole value is used.
  std::string firstWord = type.substr(0, type.find(' '));
  std::string subject = name.empty() ? firstWord : name + " (" + firstWord + ")";
  // With the place in the subject, the same kind of entity failing at two places gives two
  // findings. A subject that is not empty also makes take prefer this finding over the vaguer one
  // from addTicking.
  if (!place.empty()) subject += ", 위치 " + place;
  std::string cause = "엔티티 " + withParticle(name.empty() ? firstWord : name, particle::object) +
                      " 처리하다가 게임이 멈췄어요.";
  std::string fix =
      "같은 곳에서 다시 멈추면 그 엔티티를 추가한 모드를 업데이트하거나, 월드를 백업한 뒤 그 엔티티를 없애 "
      "주세요.";
  sink.add(newFinding(crashKind::tickingEntity, namespaceMod(sink, firstWord), cause, fix, "high", subject),
           line);
}

void addTickingBlockEntity(findingSink& sink, std::size_t line) {
  const logLineList& all = sink.logLines();
  std::string name = sectionValue(all, line, "Name");
  // As with the entity type, the id ends at the first space.
  name = name.substr(0, name.find(' '));
  static const RE2& world = *new RE2(R"re(World: \((-?\d+, ?-?\d+, ?-?\d+)\))re");
  std::string place;
  // The section may give the position in several forms; only the world coordinates are taken.
  // "World: (12,64,-30)" gives "12,64,-30", and without them place stays empty and is left out of
  // the subject.
  RE2::PartialMatch(sectionValue(all, line, "Block location"), world, &place);
  std::string subject = name;
  if (!place.empty()) subject += (subject.empty() ? "" : ", ") + std::string("위치 ") + place;
  std::string cause = "블록 엔티티 " + withParticle(name.empty() ? "?" : name, particle::object) +
                      " 처리하다가 게임이 멈췄어요.";
  std::string fix = "그 블록을 추가한 모드를 업데이트하거나, 월드를 백업한 뒤 그 블록을 없애 주세요.";
  sink.add(newFinding(crashKind::tickingBlockEntity, namespaceMod(sink, name), cause, fix, "high", subject),
           line);
}

// Handles the exception line, which says what kind of thing failed but not which one or where. The
// finding therefore has no subject and only medium confidence, and the mod comes from the stack
// below, if any frame belongs to one.
void addTicking(findingSink& sink, std::size_t line, std::string_view what) {
  bool block = what.find("block") != std::string_view::npos || what.find("Block") != std::string_view::npos;
  std::vector<crashModRef> mods;
  if (const auto* jar = modOfStack(sink, line)) mods.push_back(sink.modOfJar(*jar));
  std::string cause =
      block ? "블록 엔티티를 처리하다가 게임이 멈췄어요." : "엔티티를 처리하다가 게임이 멈췄어요.";
  std::string fix = "crash-reports 폴더의 보고서에서 위치를 확인하고, 관련 모드를 업데이트해 주세요.";
  sink.add(newFinding(block ? crashKind::tickingBlockEntity : crashKind::tickingEntity, std::move(mods),
                      cause, fix, "medium"),
           line);
}

// The owner, the config and the target may each be empty, as the loaders' messages differ in what
// they name. An owner named by the log is taken first; otherwise the JAR that declares the config
// stands in.
void addMixinFailed(findingSink& sink, std::size_t line, std::string_view ownerID, std::string_view config,
                    std::string_view target) {
  std::vector<crashModRef> mods;
  if (!ownerID.empty())
    mods.push_back(sink.mod(ownerID));
  else if (const auto* jar = modOwningMixinConfig(sink.jars(), config))
    mods.push_back(sink.modOfJar(*jar));
  std::string targetClass(target);
  // Some messages write the class with slashes; the lookup and the subject use the dotted form, so
  // that both spellings of a target compare equal.
  std::replace(targetClass.begin(), targetClass.end(), '/', '.');
  // Finds a JAR only when the mixin changes another mod's code; a target in the game itself gives
  // null and the sentence ends without naming a target.
  const modJarInfo* targetJar = targetClass.empty() ? nullptr : modOwningClass(sink.jars(), targetClass);
  std::string owner = mods.empty() ? std::string(config) : shownName(mods.front());
  std::string cause = (owner.empty() ? std::string("어떤 모드") : owner) + "의 믹스인을 적용하지 못했어요";
  // When no mod could be named, the config already stands in the sentence as the owner and is not
  // repeated in brackets.
  if (!config.empty() && owner != config) cause += " (" + std::string(config) + ")";
  if (targetJar) {
    mods.push_back(sink.modOfJar(*targetJar));
    cause += ". 대상은 " + shownName(mods.back()) + "의 코드예요.";
  } else {
    cause += ".";
  }
  std::string fix =
      mods.size() > 1 ? mods[0].ID + "와(과) " + mods[1].ID + "의 버전이 서로 맞는지 확인하고, 안 되면 " +
                            asObject(mods[0]) + " 꺼 보세요."
      : mods.empty() ? std::string("최근에 추가하거나 바꾼 모드를 하나씩 꺼 보세요.")
                     : asObject(mods[0]) + " 지금 Minecraft 버전에 맞는 버전으로 바꾸거나 꺼 보세요.";
  // Only a failure for which the log named neither owner nor config is of medium confidence. The
  // target is the subject, so one mod failing on two classes gives two findings.
  sink.add(newFinding(crashKind::mixinFailed, std::move(mods), cause, fix,
                      ownerID.empty() && config.empty() ? "medium" : "high", targetClass),
           line);
}

const std::vector<crashRule>& crashRules() {
  using captures = std::vector<std::string>;
  // Compiles the pattern as the rule is made. As the table is built once, no log line pays for
  // compiling it.
  auto rule = [](std::string_view needle, std::string_view pattern, auto build) {
    return crashRule{needle, std::make_unique<RE2>(pattern), std::move(build)};
  };
  // Built on the first call and never freed, so an analysis still running while the program exits
  // does not meet destroyed patterns. The build functions outlive this block too, which is why the
  // shared helpers below are captured by value.
  static const std::vector<crashRule>& rules = *[&] {
    auto* list = new std::vector<crashRule>();
    // Fabric Loader 0.12 and later: "Mod 'Name' (id) 1.0 requires <range> of 'Dep' (dep), which is
    // missing!" or "…, but only the wrong version is present: 1.2!"; Minecraft and Java are
    // dependencies in the same sentence.
    list->push_back(rule(
        " requires ",
        R"re(Mod '([^']+)' \(([^)]+)\) (\S+) requires (.+?) of (?:mod )?(?:'([^']+)' \(([^)]+)\)|([^\s,!]+)), (which is missing|but only the wrong version is present: (.+?))!)re",
        [](findingSink& sink, std::size_t line, const captures& c) {
          // In "Mod 'Foo' (foo) 1.0 requires version 2 or later of 'Bar' (bar), which is missing!"
          // the groups are 1 "Foo", 2 "foo", 4 "version 2 or later", 5 "Bar" and 6 "bar". A
          // dependency written as a bare id fills group 7 instead, and 5 and 6 stay empty.
          crashModRef needer = sink.mod(c[2], c[1]);
          std::string depID = c[6].empty() ? c[7] : c[6];
          crashModRef needed = sink.mod(depID, c[5]);
          if (c[8] == "which is missing") return addMissingDependency(sink, line, needer, needed, c[4]);
          // From here on the dependency is present in a wrong version, so group 9 holds that
          // version. The game and Java are told apart before the general case, whose advice to
          // replace the other mod would make no sense for them.
          if (depID == "minecraft") return addWrongGameVersion(sink, line, needer, c[4], c[9]);
          if (depID == "java") {
            static const RE2& number = *new RE2(R"re((\d+))re");
            std::string need;
            // Takes the first number of the range, so "version 21 or later" gives "21". A range
            // without digits is shown as it stands.
            RE2::PartialMatch(c[4], number, &need);
            return addJavaVersion(sink, line, {needer}, need.empty() ? c[4] : need, c[9], "");
          }
          addWrongDependencyVersion(sink, line, needer, needed, c[4], c[9]);
        }));
    list->push_back(rule(
        "Mod '",
        R"re(Mod '([^']+)' \(([^)]+)\) \S+ (conflicts with|is incompatible with|breaks) .+? of (?:mod )?'([^']+)' \(([^)]+)\))re",
        [](findingSink& sink, std::size_t line, const captures& c) {
          crashModRef a = sink.mod(c[2], c[1]);
          crashModRef b = sink.mod(c[5], c[4]);
          std::string cause = withParticle(shownName(a), particle::with) + " " +
                              withParticle(shownName(b), particle::topic) + " 함께 쓰면 문제가 생겨요.";
          // A mod can be reported against another copy of itself; naming it twice in the usual
          // sentence would read as nonsense.
          if (equalsIgnoringCase(a.ID, b.ID))
            cause = withParticle(shownName(a), particle::topic) + " 같은 모드의 다른 파일과 충돌해요.";
          std::string fix = "둘 중 하나를 꺼 주세요.";
          // A conflict is only a warning that lets the game start; a break stops it.
          sink.add(newFinding(crashKind::incompatible, {a, b}, cause, fix,
                              c[3] == "conflicts with" ? "medium" : "high"),
                   line);
        }));
    // Fabric Loader before 0.12.
    list->push_back(rule("Could not find required mod",
                         R"re(Could not find required mod: (\S+) requires \{(\S+) @ \[(.*?)\]\})re",
                         [](findingSink& sink, std::size_t line, const captures& c) {
                           // In "requires {b @ [>=1.0]}" group 2 is "b" and group 3 is ">=1.0",
                           // without the brackets.
                           addMissingDependency(sink, line, sink.mod(c[1]), sink.mod(c[2]), c[3]);
                         }));
    auto duplicate = [](findingSink& sink, std::size_t line, const std::string& id,
                        const std::vector<std::string>& files) {
      std::vector<crashModRef> mods;
      mods.reserve(files.size());
      // One reference per file with the same id; add keeps them apart because their files differ.
      for (const auto& file : files) mods.push_back(sink.mod(id, "", file));
      // When no file name could be read from the message, the finding still names the mod.
      if (mods.empty()) mods.push_back(sink.mod(id));
      crashFinding found =
          newFinding(crashKind::duplicate, {}, "", "파일 하나만 남기고 나머지는 꺼 주세요.", "high");
      std::string list;
      for (const auto& file : files) list += (list.empty() ? "" : ", ") + file;
      // A copy, since the list it comes from is moved into the finding a few lines below.
      crashModRef first = mods.front();
      found.Cause = "같은 모드 " + withParticle(shownName(first), particle::subject) + " 두 번 들어 있어요" +
                    (list.empty() ? "." : ": " + list + ".");
      found.Mods = std::move(mods);
      sink.add(std::move(found), line);
    };
    list->push_back(rule("Duplicate versions for mod ID",
                         R"re(Duplicate versions for mod ID '([^']+)': \[(.*)\]?)re",
                         [duplicate](findingSink& sink, std::size_t line, const captures& c) {
                           static const RE2& at = *new RE2(R"re( at ([^,\]]+\.jar))re");
                           // FindAndConsume moves this view forward past each match and leaves the
                           // capture itself untouched. "[a 1.0 at /mods/a-1.jar, a 1.1 at
                           // /mods/a-2.jar]" gives "a-1.jar" and then "a-2.jar".
                           re2::StringPiece input(c[2]);
                           std::vector<std::string> files;
                           std::string path;
                           while (RE2::FindAndConsume(&input, at, &path)) files.push_back(fileNameOf(path));
                           duplicate(sink, line, c[1], files);
                         }));
    list->push_back(rule("from mod files", R"re(Mod ID: '([^']+)' from mod files: (.+))re",
                         [duplicate](findingSink& sink, std::size_t line, const captures& c) {
                           duplicate(sink, line, c[1], splitList(c[2], ","));
                         }));
    // Forge 1.12: "MissingModsException: Mod a (A Name) requires [b@[1.0,)]".
    list->push_back(rule("requires [",
                         R"re(MissingModsException: Mod (\S+) \((.+)\) requires \[([^@\]]+)@?(.*)\])re",
                         [](findingSink& sink, std::size_t line, const captures& c) {
                           // For "requires [b@[1.0,)]" the first part stops at the "@" and gives
                           // "b"; the rest runs to the last closing bracket and gives the range
                           // "[1.0,)".
                           addMissingDependency(sink, line, sink.mod(c[1], c[2]), sink.mod(c[3]), c[4]);
                         }));
    // Forge 1.7: "The mod a (A Name) requires mods [b, c] to be available".
    list->push_back(rule("requires mods [",
                         R"re(The mod (\S+) \((.+)\) requires mods \[(.+?)\] to be available)re",
                         [](findingSink& sink, std::size_t line, const captures& c) {
                           // One finding for each needed mod, so that each is merged on its own
                           // when another log names only some of them.
                           for (const auto& needed : splitList(c[3], ","))
                             addMissingDependency(sink, line, sink.mod(c[1], c[2]), sink.mod(needed), "");
                         }));
    list->push_back(
        rule("does not wish to run in Minecraft version",
             R"re(The mod (\S+) does not wish to run in Minecraft version (?:Minecraft )?(\S+?)\.? )re",
             [](findingSink& sink, std::size_t line, const captures& c) {
               // Group 2 is the version that was running, not the one the mod asks for. The
               // pattern leaves out the full stop of the sentence: "version 1.12.2. " gives
               // "1.12.2".
               addWrongGameVersion(sink, line, sink.mod(c[1]), "", c[2]);
             }));
    list->push_back(rule("Wrong Minecraft version for", R"re(Wrong Minecraft version for (\S+))re",
                         [](findingSink& sink, std::size_t line, const captures& c) {
                           addWrongGameVersion(sink, line, sink.mod(c[1]), "", "");
                         }));
    // Forge 1.13 and later, and NeoForge: one line per unmet dependency.
    list->push_back(rule(
        "Requested by:",
        R"re(Mod ID: '([^']+)', Requested by: '([^']+)', Expected range: '([^']*)', Actual version: '([^']*)')re",
        [](findingSink& sink, std::size_t line, const captures& c) {
          // The message names the dependency first and the mod that asks for it second, the other
          // way round from the helpers' parameters.
          crashModRef needer = sink.mod(c[2]);
          if (c[4] == "[MISSING]") return addMissingDependency(sink, line, needer, sink.mod(c[1]), c[3]);
          if (c[1] == "minecraft") return addWrongGameVersion(sink, line, needer, c[3], c[4]);
          addWrongDependencyVersion(sink, line, needer, sink.mod(c[1]), c[3], c[4]);
        }));
    list->push_back(rule(
        "dispatch for modid", R"re(Caught exception during event (.+?) dispatch for modid (\S+))re",
        [](findingSink& sink, std::size_t line, const captures& c) {
          // There is no subject, so a mod that fails in several events gets one finding; its
          // sentence names the event met first and the others appear as evidence.
          crashModRef mod = sink.mod(c[2]);
          std::string cause = shownName(mod) + "의 코드가 " + c[1] + " 처리 중에 예외를 던졌어요.";
          std::string fix =
              asObject(mod) + " 업데이트하거나 꺼 보세요. 서버라면 클라이언트 전용 모드인지 확인해 주세요.";
          sink.add(newFinding(crashKind::modException, {mod}, cause, fix, "high"), line);
        }));
    // Shared by the rules for the different loaders' messages. With the same kind and no subject,
    // their reports about one mod become one finding.
    auto initFailed = [](findingSink& sink, std::size_t line, const crashModRef& mod) {
      std::string cause = withParticle(shownName(mod), particle::subject) + " 시작하는 중에 오류가 났어요.";
      std::string fix = asObject(mod) + " 지금 Minecraft 버전에 맞는 최신 버전으로 바꾸거나 꺼 보세요.";
      sink.add(newFinding(crashKind::modInitFailed, {mod}, cause, fix, "high"), line);
    };
    list->push_back(rule("Failed to create mod instance",
                         R"re(Failed to create mod instance\. ModID: ([^,\s]+))re",
                         [initFailed](findingSink& sink, std::size_t line, const captures& c) {
                           initFailed(sink, line, sink.mod(c[1]));
                         }));
    list->push_back(
        rule("Could not execute entrypoint stage",
             R"re(Could not execute entrypoint stage '[^']+' due to errors, provided by '([^']+)')re",
             [initFailed](findingSink& sink, std::size_t line, const captures& c) {
               initFailed(sink, line, sink.mod(c[1]));
             }));
    list->push_back(rule("Caught exception from", R"re(Caught exception from (.+?) \(([^)\s]+)\))re",
                         [initFailed](findingSink& sink, std::size_t line, const captures& c) {
                           initFailed(sink, line, sink.mod(c[2], c[1]));
                         }));
    // Mixin: "Mixin apply for mod a failed a.mixins.json:Foo from mod a -> net.minecraft.X: …", the
    // same without "for mod", "Mixin [a.mixins.json:Foo] from phase … FAILED during APPLY" and the
    // injection failures that name the config and the target.
    list->push_back(
        rule("Mixin apply",
             R"re(Mixin apply (?:for mod (\S+) )?failed ([^\s:]+):\S+(?: from mod \S+)? -> ([\w.$/]+))re",
             [](findingSink& sink, std::size_t line, const captures& c) {
               addMixinFailed(sink, line, c[1], c[2], c[3]);
             }));
    list->push_back(rule(
        "FAILED during",
        R"re(Mixin \[([^\]:]+):[^\]]+\] from phase \[\w+\] in config \[[^\]]+\] (?:from mod \[?(\S+?)\]? )?FAILED during)re",
        [](findingSink& sink, std::size_t line, const captures& c) {
          // The groups stand in a different order in each of the mixin patterns, so the arguments
          // have to be matched to the pattern whenever one changes. This message names no target,
          // hence the empty string.
          addMixinFailed(sink, line, c[2], c[1], "");
        }));
    list->push_back(
        rule("injection failure",
             R"re(injection failure: .*? in ([\w.$/]+)\..*?-> ([\w.-]+\.json):\S+(?: from mod (\S+?))? ->)re",
             [](findingSink& sink, std::size_t line, const captures& c) {
               addMixinFailed(sink, line, c[3], c[2], c[1]);
             }));
    list->push_back(rule("Mixin transformation of", R"re(Mixin transformation of ([\w.$/]+) failed)re",
                         [](findingSink& sink, std::size_t line, const captures& c) {
                           // The config behind a failed transformation is named further down, where
                           // the cause's message quotes it.
                           static const RE2& config =
                               *new RE2(R"re(([\w.-]+\.json):[\w$.]+(?: from mod (\S+))?)re");
                           const logLineList& all = sink.logLines();
                           std::string name, owner;
                           // Starts at the matched line itself, as the config may be quoted there,
                           // and takes the first one found. Without one, both strings stay empty
                           // and addMixinFailed reports medium confidence.
                           for (std::size_t i = line; i < all.size() && i <= line + stackReach; ++i)
                             if (RE2::PartialMatch(all[i], config, &name, &owner)) break;
                           addMixinFailed(sink, line, owner, name, c[1]);
                         }));
    list->push_back(rule(
        "compiled by a more recent version",
        R"re(UnsupportedClassVersionError: ([\w/.$]+) has been compiled by a more recent version of the Java Runtime \(class file version (\d+)\.\d+\), this version of the Java Runtime only recognizes class file versions up to (\d+)\.\d+)re",
        [](findingSink& sink, std::size_t line, const captures& c) {
          std::vector<crashModRef> mods;
          if (const auto* jar = modOwningClass(sink.jars(), c[1])) mods.push_back(sink.modOfJar(*jar));
          std::string className = c[1];
          std::replace(className.begin(), className.end(), '/', '.');
          // Class file versions 65 and 61 are reported as Java 21 needed and Java 17 running. The
          // class is the subject, so each class that fails to load has its own finding.
          addJavaVersion(sink, line, std::move(mods), javaOfClassFile(c[2]), javaOfClassFile(c[3]),
                         className);
        }));
    list->push_back(
        rule("Unsupported major.minor version",
             R"re(UnsupportedClassVersionError: ([\w/.$]+) : Unsupported major\.minor version (\d+)\.\d+)re",
             [](findingSink& sink, std::size_t line, const captures& c) {
               std::vector<crashModRef> mods;
               if (const auto* jar = modOwningClass(sink.jars(), c[1])) mods.push_back(sink.modOfJar(*jar));
               // This older message does not say which Java was running, so addJavaVersion does
               // not fit and the sentence only calls it lower.
               std::string cause =
                   "Java " + javaOfClassFile(c[2]) + " 이상이 필요한 코드가 더 낮은 Java에서 실행됐어요.";
               std::string fix = "프로필의 Java를 " + javaOfClassFile(c[2]) + " 이상으로 바꿔 주세요.";
               sink.add(newFinding(crashKind::javaVersion, std::move(mods), cause, fix, "high", c[1]), line);
             }));
    // Old Forge and LaunchWrapper expect Java 8's class loader and break on anything newer.
    list->push_back(rule(
        "cannot be cast to class java.net.URLClassLoader",
        R"re(ClassLoaders\$AppClassLoader cannot be cast to class java\.net\.URLClassLoader)re",
        [](findingSink& sink, std::size_t line, const captures&) {
          sink.add(
              newFinding(crashKind::javaVersion, {},
                         "이 버전의 게임이나 로더는 Java 8에서만 실행되는데 더 새로운 Java로 실행됐어요.",
                         "프로필의 Java를 Java 8로 바꿔 주세요.", "high"),
              line);
        }));
    // The findings have no mods and no subject, so however many lines report the shortage, in
    // whichever of the wordings, the player sees one finding.
    auto memory = [](findingSink& sink, std::size_t line, const captures&) {
      sink.add(
          newFinding(
              crashKind::outOfMemory, {}, "게임이 쓸 수 있는 메모리가 부족했어요.",
              "프로필의 메모리(RAM) 설정을 늘리거나, 컴퓨터의 메모리가 모자라면 다른 프로그램을 닫아 주세요.",
              "high"),
          line);
    };
    list->push_back(rule("OutOfMemoryError", R"re(java\.lang\.OutOfMemoryError)re", memory));
    list->push_back(rule("Could not reserve enough space", R"re(Could not reserve enough space)re", memory));
    list->push_back(rule("insufficient memory for the Java Runtime",
                         R"re(insufficient memory for the Java Runtime)re", memory));
    // The JVM's own crash log names the native library the crash happened in; a graphics
    // driver's means the driver, not a mod or the game, stopped the process.
    list->push_back(rule(
        "[", R"re(^#\s+C\s+\[([\w.-]+?)(?:\.dll|\.so[.\d]*)?\+0x)re",
        [](findingSink& sink, std::size_t line, const captures& c) {
          static const RE2& driver = *new RE2(
              R"re((?i)^(atio6axx|atioglxx|atig6pxx|atig6txx|atiumd\w*|amdvlk\w*|amdxc\w*|nvoglv\w*|nvwgf\w*|nvd3dum\w*|ig\w*icd\w*|ig\w*umd\w*|libnvidia-\w+|\w+_dri|libgl\w*|opengl32|libvulkan\w*)$)re");
          // Many crashes happen in native libraries that are no graphics driver; those give no
          // finding. The name comes without its ending, so "[nvoglv64.dll+0x12]" is tested as
          // "nvoglv64" and passes through nvoglv\w*.
          if (!RE2::FullMatch(c[1], driver)) return;
          std::string cause = "그래픽 드라이버(" + c[1] + ") 안에서 게임이 멈췄어요.";
          std::string fix =
              "그래픽 카드 제조사 사이트에서 드라이버를 최신 버전으로 설치하고, 셰이더나 그래픽 모드를 꺼 "
              "보세요.";
          sink.add(newFinding(crashKind::graphicsDriver, {}, cause, fix, "high", c[1]), line);
        }));
    auto noOpenGL = [](findingSink& sink, std::size_t line, const captures&) {
      sink.add(newFinding(crashKind::graphicsDriver, {},
                          "그래픽 드라이버가 게임에 필요한 OpenGL을 제공하지 않아요.",
                          "그래픽 카드 제조사 사이트에서 드라이버를 최신 버전으로 설치해 주세요.", "medium"),
               line);
    };
    list->push_back(rule("Pixel format not accelerated", R"re(Pixel format not accelerated)re", noOpenGL));
    list->push_back(rule("GLFW error 65542", R"re(GLFW error 65542)re", noOpenGL));
    // Shared by patterns with and without a group. The one for ZipException has none, so its
    // captures hold only the whole match and reading c[1] would run past the end; the size is
    // tested first.
    auto broken = [](findingSink& sink, std::size_t line, const captures& c) {
      sink.add(newFinding(crashKind::brokenInstall, {}, "게임 파일이 손상됐거나 빠져 있어요.",
                          "프로필에서 \"파일 확인\"을 실행한 뒤 다시 시작해 주세요.", "high",
                          c.size() > 1 ? c[1] : ""),
               line);
    };
    list->push_back(
        rule("Could not find or load main class", R"re(Could not find or load main class (\S+))re", broken));
    list->push_back(rule("Invalid or corrupt jarfile", R"re(Invalid or corrupt jarfile (\S+))re", broken));
    list->push_back(rule(
        "ZipException",
        R"re(java\.util\.zip\.ZipException: (?:zip END header not found|error in opening zip file|invalid (?:LOC|CEN) header|zip file is empty))re",
        broken));
    // A class another mod needs, missing from every JAR: the mod that needed it is the first
    // mod frame below; which mod should have brought it the log does not say.
    list->push_back(rule(
        "java.lang.",
        R"re(^(?:Caused by: )?java\.lang\.(?:NoClassDefFoundError|ClassNotFoundException): ([\w/.$]+)\s*$)re",
        [](findingSink& sink, std::size_t line, const captures& c) {
          std::string className = c[1];
          std::replace(className.begin(), className.end(), '/', '.');
          // The slashes had to become dots first, as platformClass compares dotted prefixes. A
          // missing class of the game or a loader does not point to a missing companion mod, so it
          // is not reported here.
          if (platformClass(className) || !loggedAsFailure(sink, line)) return;
          std::vector<crashModRef> mods;
          if (const auto* jar = modOfStack(sink, line)) mods.push_back(sink.modOfJar(*jar));
          std::string cause = "필요한 클래스 " + withParticle(className, particle::object) +
                              " 찾지 못했어요. 어떤 모드가 필요로 하는 다른 모드가 없는 것 같아요.";
          std::string fix = mods.empty()
                                ? "최근 추가한 모드의 설명에서 필요한 모드를 확인해 설치해 주세요."
                                : shownName(mods.front()) + "의 설명에서 필요한 모드를 확인해 설치해 주세요.";
          // The confidence is low because the log proves the missing class but not which mod
          // should have brought it. The class is the subject, which keeps this apart from a
          // dependency the loader named itself.
          sink.add(newFinding(crashKind::missingDependency, std::move(mods), cause, fix, "low", className),
                   line);
        }));
    // An exception whose first frames outside the game are a mod's own code.
    list->push_back(rule("", R"re(^(?:Caused by: )?((?:[\w$]+\.)+[\w$]*(?:Exception|Error))(?::|\s*$))re",
                         [](findingSink& sink, std::size_t line, const captures& c) {
                           // With its empty needle this rule tries its pattern on every line, and
                           // it also matches lines that more specific rules handle:
                           // "java.lang.NoClassDefFoundError: com/foo/Bar" can give a finding here
                           // and in the rule above. Without a mod's frame in the stack it adds
                           // nothing.
                           const auto* jar = loggedAsFailure(sink, line) ? modOfStack(sink, line) : nullptr;
                           if (!jar) return;
                           crashModRef mod = sink.modOfJar(*jar);
                           // The pattern demands at least one dot, so there is always a package to
                           // cut off: "java.lang.NullPointerException" becomes
                           // "NullPointerException".
                           std::string exception = c[1].substr(c[1].rfind('.') + 1);
                           std::string cause =
                               shownName(mod) + "의 코드에서 예외(" + exception + ")가 발생했어요.";
                           std::string fix = asObject(mod) + " 최신 버전으로 바꾸거나 꺼 보세요.";
                           // The exception's name is not the subject, so further exceptions from
                           // the same mod join the first finding as evidence. They also join a
                           // finding of the event rule about that mod, which has the same kind.
                           sink.add(newFinding(crashKind::modException, {mod}, cause, fix, "medium"), line);
                         }));
    list->push_back(
        rule("-- Entity being ticked --", R"re(^-- Entity being ticked --)re",
             [](findingSink& sink, std::size_t line, const captures&) { addTickingEntity(sink, line); }));
    list->push_back(rule(
        "-- Block entity being ticked --", R"re(^-- (?:Block entity|Tile entity) being ticked --)re",
        [](findingSink& sink, std::size_t line, const captures&) { addTickingBlockEntity(sink, line); }));
    list->push_back(
        rule("Ticking", R"re(ReportedException: (Ticking (?:block )?entity|Ticking tile entity))re",
             [](findingSink& sink, std::size_t line, const captures& c) { addTicking(sink, line, c[1]); }));
    // What a world remembers of the mods it was saved with.
    auto worldMissing = [](findingSink& sink, std::size_t line, const std::string& id) {
      // Leaving this to add would not do: it would drop the id from the list but keep a finding
      // that tells the player to reinstall it.
      if (isNotAMod(id)) return;
      crashModRef mod = sink.mod(id);
      std::string cause = "이 월드는 " + withParticle(shownName(mod), particle::subject) +
                          " 있을 때 저장됐는데 지금은 없어요.";
      std::string fix = asObject(mod) + " 다시 설치하거나, 월드를 백업한 뒤 열어 주세요.";
      sink.add(newFinding(crashKind::worldModMissing, {mod}, cause, fix, "medium"), line);
    };
    list->push_back(rule("which appears to be missing",
                         R"re(This world was saved with mod (\S+) which appears to be missing)re",
                         [worldMissing](findingSink& sink, std::size_t line, const captures& c) {
                           worldMissing(sink, line, c[1]);
                         }));
    list->push_back(rule("Missing data pack mod:", R"re(Missing data pack mod:(\S+))re",
                         [worldMissing](findingSink& sink, std::size_t line, const captures& c) {
                           worldMissing(sink, line, c[1]);
                         }));
    list->push_back(rule("-> MISSING)", R"re(^(\S+) \(version .+ -> MISSING\))re",
                         [worldMissing](findingSink& sink, std::size_t line, const captures& c) {
                           worldMissing(sink, line, c[1]);
                         }));
    list->push_back(rule(
        "This world was saved with mod",
        R"re(This world was saved with mod (\S+) version (\S+) and it is now at version (\S+?),)re",
        [](findingSink& sink, std::size_t line, const captures& c) {
          // The pattern stops before the comma, so the versions come out clean, as in "1.0 → 1.1".
          std::string versions = c[2] + " → " + c[3];
          std::string fix = "월드를 백업한 뒤 열거나, 월드를 저장했을 때의 버전으로 되돌려 주세요.";
          // The game's and Forge's own entries are no mod to switch off; the world was
          // saved with another version of the game itself.
          if (isNotAMod(c[1])) {
            // With no mod in the list, the id goes into the subject; otherwise two entries with
            // equal version changes would be taken for the same finding.
            sink.add(newFinding(crashKind::worldModVersion, {},
                                "이 월드는 다른 버전의 게임(" + c[1] + " " + versions + ")으로 저장됐어요.",
                                fix, "low", c[1] + " " + versions),
                     line);
            return;
          }
          crashModRef mod = sink.mod(c[1]);
          std::string cause =
              "이 월드는 " + shownName(mod) + "의 다른 버전으로 저장됐어요 (" + versions + ").";
          sink.add(newFinding(crashKind::worldModVersion, {mod}, cause, fix, "medium", versions), line);
        }));
    list->push_back(rule("backup level.dat is being used", R"re(backup level\.dat is being used)re",
                         [](findingSink& sink, std::size_t line, const captures&) {
                           sink.add(newFinding(crashKind::worldBackup, {},
                                               "월드의 level.dat을 읽지 못해 백업본으로 열려고 해요.",
                                               "월드 폴더를 먼저 백업하고, 서버라면 /fml confirm으로 "
                                               "계속하거나 /fml cancel로 멈춰 주세요.",
                                               "medium"),
                                    line);
                         }));
    // Bukkit-style servers: a plugin that needs another plugin.
    list->push_back(
        rule("in folder '", R"re(Could not load '(?:[^']*/)?([^'/]+?)(?:\.jar)?' in folder)re",
             [](findingSink& sink, std::size_t line, const captures& c) {
               // The server gives the reason on the line after the one that names the plugin. Both
               // forms are read: a list in brackets, and a bare name straight after the exception.
               static const RE2& unknown = *new RE2(
                   R"re(UnknownDependencyException: (?:Unknown/missing dependency plugins: \[)?([^\]]+))re");
               const logLineList& all = sink.logLines();
               std::string needed;
               // A plugin can fail to load for other reasons. If the next line is not an unknown
               // dependency, or the log ends here, there is nothing to report.
               if (line + 1 >= all.size() || !RE2::PartialMatch(all[line + 1], unknown, &needed)) return;
               // The pattern strips the folder and ".jar" from the quoted file, so the file is put
               // together again from the name. Plugins are not looked for in the mods' JARs by
               // file, only by id.
               crashModRef plugin = sink.mod(c[1], "", "plugins/" + c[1] + ".jar");
               for (const auto& name : splitList(needed, ","))
                 addMissingDependency(sink, line, plugin, sink.mod(name), "");
             }));
    return list;
  }();
  return rules;
}

}  // namespace

bool isNotAMod(std::string_view id) {
  // Besides platform ids, this holds ordinary words that blamedMods in crash_analysis.cpp can pick
  // up where it expects a mod's name. Entries must be in lower case, as the id is lowered before
  // the lookup.
  static const std::set<std::string, std::less<>> words{
      "minecraft", "java",      "openjdk",      "fabricloader", "fabric-loader", "forge",      "neoforge",
      "fml",       "mcp",       "quilt_loader", "javafml",      "lowcodefml",    "resolution", "loading",
      "list",      "file",      "files",        "id",           "ids",           "version",    "versions",
      "container", "discovery", "the",          "and",          "with",          "from",       "which",
      "is",        "mod",       "mods"};
  return words.contains(lowerASCII(id));
}

std::vector<crashFinding> findCrashCauses(const std::vector<crashLog>& logs,
                                          const std::vector<modJarInfo>& jars) {
  // One sink for all logs, so that a problem seen in both the game's log and its crash report is
  // merged across them.
  findingSink sink(jars);
  for (const auto& log : logs) {
    // RE2 reads its input as UTF-8, and a log's tail may begin inside a character. This string
    // owns the bytes that the line views and the sink point to, so it has to live until the log's
    // last rule has run.
    std::string valid = replaceInvalidUTF8(log.Text);
    logLineList logLines = splitLines(valid);
    sink.startLog(log.Label, logLines);
    for (std::size_t i = 0; i < logLines.size(); ++i)
      for (const auto& rule : crashRules()) {
        // Most lines fail this plain search, which spares them the far dearer pattern match.
        if (!rule.needle.empty() && logLines[i].find(rule.needle) == std::string_view::npos) continue;
        // There is no stop after a match: one line may feed several rules. The order of the rules
        // therefore decides only which of several equally certain findings from one line comes
        // first.
        if (auto captures = matchLine(*rule.pattern, logLines[i])) rule.build(sink, i, *captures);
      }
  }
  return sink.take();
}

// False when in doubt: without a latest.log that shows the game's own "Stopping!" line, including
// when there are no logs at all, the end does not count as normal.
bool endedNormally(const std::vector<crashLog>& logs) {
  // With (?m) the anchors work per line. The message must come from one of the named threads at
  // INFO level, so the same word in a chat line or another mod's output does not count.
  static const RE2& stopping =
      *new RE2(R"re((?m)^\[[^\]]*\] \[(?:Render thread|Client thread|main)/INFO\][^\n]*: Stopping!\s*$)re");
  bool stopped = false;
  for (const auto& log : logs) {
    // A crash mark in any of the logs outweighs a shutdown line already seen, because the game can
    // still log that it is stopping after it crashed.
    if (log.Text.find("---- Minecraft Crash Report ----") != std::string::npos ||
        log.Text.find("Minecraft has crashed!") != std::string::npos)
      return false;
    // The label has to equal latestLogLabel in crash_analysis.cpp; if one changes without the
    // other, no game would be seen as ended normally.
    if (log.Label == "logs/latest.log" && RE2::PartialMatch(replaceInvalidUTF8(log.Text), stopping))
      stopped = true;
  }
  return stopped;
}

}  // namespace kestro
