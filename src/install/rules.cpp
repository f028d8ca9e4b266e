#include "install/rules.h"

#include <re2/re2.h>

#include "base/text.h"

namespace kestro {

namespace {

// The names version metadata uses for a 64-bit x86 machine; any other architecture is one we
// never plan for.
bool archMatches(std::string_view arch, const hostPlatform& platform) {
  if (arch.empty()) return true;
  if (platform.arch != "x86_64") return arch == platform.arch;
  return arch == "x64" || arch == "amd64" || arch == "x86_64";
}

bool versionMatches(const std::string& pattern, std::string_view osVersion) {
  if (pattern.empty()) return true;
  RE2::Options options;
  options.set_log_errors(false);  // a broken pattern in downloaded data is not our error to print
  RE2 compiled(pattern, options);
  if (!compiled.ok()) return false;
  return RE2::PartialMatch(re2::StringPiece(osVersion.data(), osVersion.size()), compiled);
}

bool applies(const rule& candidate, const hostPlatform& platform, std::string_view osVersion) {
  if (!candidate.OS.Name.empty() && candidate.OS.Name != platform.osName) return false;
  if (!archMatches(candidate.OS.Arch, platform)) return false;
  if (!versionMatches(candidate.OS.Version, osVersion)) return false;
  // The launcher offers no optional game features, so a rule that asks for one never applies.
  for (const auto& [name, wanted] : candidate.Features)
    if (wanted) return false;
  return true;
}

}  // namespace

bool rulesAllow(const std::vector<rule>& rules, const hostPlatform& platform, std::string_view osVersion) {
  if (rules.empty()) return true;
  bool allowed = false;
  for (const auto& candidate : rules)
    if (applies(candidate, platform, osVersion)) allowed = candidate.Action == "allow";
  return allowed;
}

result<std::vector<jsonValue>> legacyGameArguments(std::string_view line) {
  static const RE2 token(R"(("[^"]*"|[^\s"]+))");
  std::vector<jsonValue> arguments;
  re2::StringPiece input(line.data(), line.size());
  std::string match;
  while (RE2::FindAndConsume(&input, token, &match)) {
    std::string_view text = match;
    while (!text.empty() && text.front() == '"') text.remove_prefix(1);
    while (!text.empty() && text.back() == '"') text.remove_suffix(1);
    arguments.emplace_back(replaceInvalidUTF8(text));
  }
  if (arguments.empty()) return fail("이전 버전의 실행 인수가 비어 있어요.");
  return arguments;
}

}  // namespace kestro
