#include "play/crash_analysis.h"

#include <re2/re2.h>

#include <algorithm>
#include <chrono>
#include <span>
#include <utility>

#include "base/file_streams.h"
#include "base/files.h"
#include "base/text.h"
#include "base/utf8_path.h"

namespace kestro {

namespace fs = std::filesystem;

namespace {

// A saved report is a few hundred bytes; anything much larger is not one we wrote.
constexpr std::uint64_t savedReportLimit = 1 << 20;

constexpr std::string_view latestLogLabel = "logs/latest.log";
constexpr std::string_view crashReportsFolder = "crash-reports";

constexpr std::string_view unknownCause = "로그에서 원인을 특정하지 못했어요.";
constexpr std::string_view unknownSuggestion = "게임 폴더에서 원본 로그의 마지막 오류를 확인해 주세요.";

// The mods a log names are worth showing only when the cause points at mods; after an
// out-of-memory error a mixin line names a victim, not a culprit.
enum class crashBlame { nothing, mods };

// A failure signature: any one of its patterns, found as plain text in the lower-cased log.
struct crashSignature {
  std::vector<std::string_view> patterns;
  std::string_view cause;
  std::string_view suggestion;
  crashBlame blames = crashBlame::nothing;
};

// Checked in this order and the first match wins: running out of memory or on the wrong Java
// explains everything that follows it in the log, and a graphics failure stops the game
// before a mod conflict could.
const std::vector<crashSignature>& crashSignatures() {
  static const std::vector<crashSignature> signatures{
      {{"outofmemoryerror", "could not reserve enough space", "insufficient memory"},
       "Java 메모리 부족 가능성이 있어요.",
       "다른 프로그램을 닫거나, RAM 여유가 있다면 설치 화면의 편집에서 프로필의 최대 RAM을 늘려 보세요."},
      {{"unsupportedclassversionerror", "unsupported major.minor version"},
       "Java와 모드의 요구 버전이 맞지 않는 것 같아요.",
       "현재 Minecraft 버전에 맞는 모드인지 확인해 주세요.",
       crashBlame::mods},
      {{"failed to create window", "glfw error", "pixel format not accelerated"},
       "그래픽 초기화 중 오류가 발생했어요.",
       "그래픽 드라이버와 OpenGL 지원을 확인하고, 순정 프로필에서 실행해 보세요."},
      {{"mixinapplyerror", "invalidmixinexception", "injectionerror", "mixin transformation of"},
       "모드 충돌 또는 버전 불일치 가능성이 있어요.",
       "내 모드에서 최근 추가한 모드를 하나씩 꺼 보거나, 같은 Minecraft 버전의 호환 빌드를 찾아보세요.",
       crashBlame::mods},
      {{"incompatible mods", "modresolutionexception", "requires any version", "which is missing",
        "is incompatible"},
       "필수 모드가 없거나 모드 버전이 맞지 않는 것 같아요.",
       "표시된 모드를 기준으로 모드 둘러보기에서 필수 모드와 호환 버전을 확인해 주세요.",
       crashBlame::mods},
  };
  return signatures;
}

// The ways Fabric, Forge and Java name the mod behind a failure: "from mod x", "requires … of
// [mod] x" and "Caused by: … mod x", the id optionally quoted. Built once and never freed, so
// a game job still analysing at exit never meets a destroyed pattern.
const RE2& modMention() {
  static const RE2& pattern = *new RE2(
      R"re((?im)(?:from mod |requires .{0,130}? of (?:mod )?|Caused by:.*? mod )[`'"]?([a-z][a-z0-9_-]{1,63}))re");
  return pattern;
}

// Case-insensitive matching lets the Kelvin sign stand for "k" in a name; lower-casing has to
// turn it into the letter, or the same mod would be listed twice.
std::string lowerModName(std::string_view name) {
  std::string lowered = lowerASCII(name);
  constexpr std::string_view kelvin = "\u212A";
  for (auto at = lowered.find(kelvin); at != std::string::npos; at = lowered.find(kelvin, at + 1))
    lowered.replace(at, kelvin.size(), 1, 'k');
  return lowered;
}

// The Part of the report the three lead-ins give names words that are not mods too ("Mod
// resolution failed", "requires … of 'Minecraft'"); those are left out.
std::vector<std::string> blamedMods(std::string_view text) {
  // Logs are raw bytes and the tail may begin inside a character; RE2 works on valid UTF-8.
  std::string valid = replaceInvalidUTF8(text);
  re2::StringPiece input(valid);
  std::vector<std::string> mods;
  std::string name;
  while (mods.size() < maxCrashMods && RE2::FindAndConsume(&input, modMention(), &name)) {
    std::string lowered = lowerModName(name);
    if (isNotAMod(lowered)) continue;
    if (std::find(mods.begin(), mods.end(), lowered) == mods.end()) mods.push_back(std::move(lowered));
  }
  return mods;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// The crash reports of a game folder that may be read, newest name first. The game names them
// "crash-<date>_<time>-<side>.txt", so the name order is the order they were written in.
std::vector<fs::path> crashReportsNewestFirst(const fs::path& folder) {
  std::vector<std::pair<std::string, fs::path>> named;
  std::error_code code;
  fs::directory_iterator entries(folder, code);
  for (; !code && entries != fs::directory_iterator(); entries.increment(code)) {
    std::string name = utf8Path(entries->path().filename());
    if (name.starts_with("crash-") && name.ends_with(".txt"))
      named.emplace_back(std::move(name), entries->path());
  }
  std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<fs::path> files;
  files.reserve(named.size());
  for (auto& [name, file] : named) files.push_back(std::move(file));
  return files;
}

}  // namespace

std::optional<std::string> readLogTail(const fs::path& file, std::optional<timePoint> earliest) {
  std::error_code code;
  auto status = fs::symlink_status(file, code);
  if (code || !fs::is_regular_file(status)) return std::nullopt;
  if (earliest) {
    auto modified = fs::last_write_time(file, code);
    if (code || std::chrono::file_clock::to_sys(modified) < *earliest) return std::nullopt;
  }
  auto stream = openForReading(file);
  if (!stream) return std::nullopt;
  auto size = fs::file_size(file, code);
  if (code) return std::nullopt;
  if (size > logTailLimit && !seekFile(stream->get(), size - logTailLimit, file)) return std::nullopt;
  std::string text(logTailLimit, '\0');
  std::size_t filled = 0;
  while (filled < text.size()) {
    auto got = readSome(stream->get(), std::span(text).subspan(filled), file);
    if (!got) return std::nullopt;
    if (*got == 0) break;
    filled += *got;
  }
  if (filled == 0) return std::nullopt;
  text.resize(filled);
  return text;
}

namespace {

crashReport signatureReport(std::string_view text, std::string_view source) {
  crashReport report;
  report.Time = std::chrono::system_clock::now();
  report.Source = source;
  report.Cause = unknownCause;
  report.Suggestion = unknownSuggestion;

  std::string lowered = lowerASCII(text);
  for (const auto& signature : crashSignatures()) {
    bool matches =
        std::any_of(signature.patterns.begin(), signature.patterns.end(),
                    [&](std::string_view pattern) { return lowered.find(pattern) != std::string::npos; });
    if (!matches) continue;
    report.Cause = signature.cause;
    report.Suggestion = signature.suggestion;
    if (signature.blames == crashBlame::mods) report.Mods = blamedMods(text);
    break;
  }
  return report;
}

// The newest JVM crash log of the game folder, by modification time.
std::optional<fs::path> newestHsErrLog(const fs::path& game, std::optional<timePoint> earliest) {
  std::optional<fs::path> newest;
  fs::file_time_type newestTime{};
  std::error_code code;
  fs::directory_iterator entries(game, code);
  for (; !code && entries != fs::directory_iterator(); entries.increment(code)) {
    std::string name = utf8Path(entries->path().filename());
    if (!name.starts_with(hsErrLabelPrefix) || !name.ends_with(".log")) continue;
    std::error_code timeCode;
    auto modified = fs::last_write_time(entries->path(), timeCode);
    if (timeCode || (earliest && std::chrono::file_clock::to_sys(modified) < *earliest)) continue;
    if (!newest || modified > newestTime) {
      newest = entries->path();
      newestTime = modified;
    }
  }
  return newest;
}

}  // namespace

crashReport analyzeCrash(std::string_view text, std::string_view source) {
  crashReport report = signatureReport(text, source);
  std::vector<crashLog> logs{{std::string(source), std::string(text)}};
  report.Findings = findCrashCauses(logs, {});
  report.Clean = report.Findings.empty() && report.Cause == unknownCause && endedNormally(logs);
  return report;
}

crashReport analyzeCrashLogs(const std::vector<crashLog>& logs, const std::vector<modJarInfo>& jars) {
  std::vector<std::string> texts;
  std::vector<std::string> labels;
  for (const auto& log : logs) {
    if (log.Label.starts_with(hsErrLabelPrefix)) continue;
    texts.push_back(log.Text);
    labels.push_back(log.Label);
  }
  crashReport report = signatureReport(joined(texts, "\n"), joined(labels, " · "));
  report.Findings = findCrashCauses(logs, jars);
  report.Clean = report.Findings.empty() && report.Cause == unknownCause && endedNormally(logs);
  return report;
}

std::optional<crashReport> diagnose(const dataPaths& paths, std::string_view profileID,
                                    std::optional<timePoint> earliest) {
  fs::path game = paths.gameDir(profileID);
  std::vector<crashLog> logs;
  auto collect = [&](const fs::path& file, std::string_view label) {
    auto tail = readLogTail(file, earliest);
    if (!tail) return false;
    logs.push_back(crashLog{std::string(label), std::move(*tail)});
    return true;
  };
  collect(game / pathFromUTF8(launchLogName), launchLogName);
  collect(game / "logs" / "latest.log", latestLogLabel);
  // One crash report is enough: the newest by name that is not empty and, after a launch, was
  // written since then.
  for (const auto& report : crashReportsNewestFirst(game / pathFromUTF8(crashReportsFolder)))
    if (collect(report, crashReportsFolder)) break;
  bool gameLogs = !logs.empty();
  // When the JVM itself crashes (in a graphics driver, say) its own log is the one that says where.
  if (auto hsErr = newestHsErrLog(game, earliest)) collect(*hsErr, utf8Path(hsErr->filename()));
  if (!gameLogs) return std::nullopt;
  return analyzeCrashLogs(logs, indexModJars(paths.modsDir(profileID)));
}

result<jsonValue> crashReadReply(const dataPaths& paths, std::string_view profileID) {
  // A missing or damaged report is simply no report: the page shows that there is none.
  auto bytes = readFile(paths.crashPath(profileID), savedReportLimit);
  if (!bytes) return jsonValue(nullptr);
  auto value = parseJSON(*bytes);
  // A file holding only null would decode as an empty report; it is no report either.
  if (!value || !value->is_object()) return jsonValue(nullptr);
  crashReport report;
  if (!fromJSON(*value, report)) return jsonValue(nullptr);
  return toJSON(report);
}

result<jsonValue> crashAnalyzeReply(const dataPaths& paths, std::string_view profileID) {
  auto report = diagnose(paths, profileID, std::nullopt);
  if (!report) return fail("분석할 게임 로그가 없어요.");
  return toJSON(*report);
}

result<jsonValue> crashAnalyzeReply(const dataPaths& paths, const profile& p) {
  auto report = diagnose(paths, p.ID, std::nullopt);
  if (!report) return fail("분석할 게임 로그가 없어요.");
  report->Changes = changesSinceGoodLaunch(paths, p, std::nullopt);
  return toJSON(*report);
}

}  // namespace kestro
