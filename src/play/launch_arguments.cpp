#include "play/launch_arguments.h"

#include <algorithm>
#include <optional>

#include "base/program.h"
#include "base/utf8_path.h"
#include "content/performance.h"
#include "content/saved_servers.h"
#include "install/rules.h"
#include "play/host_paths.h"

namespace kestro {

namespace {

// An argument element that is not a plain string.
struct conditionalArgument {
  std::vector<rule> Rules;
  jsonValue Value;  // a string or a list of strings
  static constexpr auto jsonFields() {
    return std::tuple{jsonField("rules", &conditionalArgument::Rules),
                      jsonField("value", &conditionalArgument::Value)};
  }
};

std::string substitute(std::string_view text, const substitutionTable& table) {
  std::string out;
  out.reserve(text.size());
  std::size_t position = 0;
  while (position < text.size()) {
    auto match = std::find_if(table.begin(), table.end(), [&](const auto& entry) {
      return !entry.first.empty() && text.substr(position).starts_with(entry.first);
    });
    if (match == table.end()) {
      out += text[position++];
    } else {
      out += match->second;
      position += match->first.size();
    }
  }
  return out;
}

std::string replaceAll(std::string_view text, std::string_view key, std::string_view replacement) {
  std::string out;
  std::size_t position = 0;
  for (std::size_t found; (found = text.find(key, position)) != std::string_view::npos;
       position = found + key.size()) {
    out.append(text.substr(position, found - position));
    out.append(replacement);
  }
  out.append(text.substr(position));
  return out;
}

// Both client options are written with "/" on Windows, which Java reads there as well, so the
// official launcher's one-line argument field never holds a backslash it might take as an escape.
// Elsewhere a backslash is an ordinary character of a folder name and must stay.
std::string clientOptionPath(const std::filesystem::path& path, const hostPlatform& platform) {
  std::string text = hostPathText(path, platform);
  if (usesWindowsPaths(platform)) std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// A game argument that is not a plain string: one string or a list of them as its value, behind
// rules that only decide when it is passed.
struct conditionalGameArgument {
  jsonValue Value;
  static constexpr auto jsonFields() {
    return std::tuple{jsonField("value", &conditionalGameArgument::Value)};
  }
};

bool elementNames(const jsonValue& element, std::string_view option) {
  if (element.is_string()) return element.get_ref<const std::string&>() == option;
  conditionalGameArgument conditional;
  if (!element.is_object() || !fromJSON(element, conditional)) return false;
  if (conditional.Value.is_string()) return conditional.Value.get_ref<const std::string&>() == option;
  std::vector<std::optional<std::string>> values;
  if (!fromJSON(conditional.Value, values)) return false;
  return std::ranges::find(values, std::optional<std::string>(std::string(option))) != values.end();
}

}  // namespace

bool namesGameOption(const gameArguments& arguments, std::string_view option) {
  return std::ranges::any_of(arguments.Game,
                             [option](const jsonValue& element) { return elementNames(element, option); });
}

serverJoinWay serverJoinWayOf(const gameArguments& arguments) {
  if (namesGameOption(arguments, quickPlayOption)) return serverJoinWay::quickPlay;
  if (namesGameOption(arguments, "--username")) return serverJoinWay::serverOption;
  return serverJoinWay::none;
}

result<std::vector<std::string>> serverJoinArguments(const gameArguments& arguments, std::string_view address,
                                                     const srvResolver& lookUp) {
  switch (serverJoinWayOf(arguments)) {
    case serverJoinWay::quickPlay:
      return std::vector<std::string>{std::string(quickPlayOption), std::string(address), "--quickPlayPath",
                                      "quickPlay/kestro.json"};
    case serverJoinWay::serverOption: {
      auto split = splitServerAddress(address);
      if (!split) return fail("저장된 서버 주소가 잘못됐어요.");
      srvTarget endpoint{split->host, split->port.value_or(defaultGamePort)};
      // An IP address has no SRV record, and a written port is the player's choice.
      if (!split->port && !split->ip) endpoint = serverEndpoint(split->host, lookUp);
      return std::vector<std::string>{"--server", endpoint.host, "--port", std::to_string(endpoint.port)};
    }
    case serverJoinWay::none: break;
  }
  return fail("이 Minecraft 버전은 서버로 바로 접속할 수 없어요. 게임의 멀티플레이 메뉴를 사용해 주세요.");
}

result<std::vector<std::string>> formatArguments(const std::vector<jsonValue>& elements,
                                                 const substitutionTable& table, const hostPlatform& platform,
                                                 std::string_view osVersion) {
  std::vector<std::string> out;
  for (const auto& element : elements) {
    if (element.is_string()) {
      out.push_back(substitute(element.get_ref<const std::string&>(), table));
      continue;
    }
    conditionalArgument conditional;
    if (auto decoded = fromJSON(element, conditional); !decoded) return fail(decoded.error());
    if (!rulesAllow(conditional.Rules, platform, osVersion)) continue;
    // An element that applies must say what it adds: without a value (or with null, and so also
    // a null element) the metadata is broken, and dropping the element would start the game
    // without an argument its version needs.
    if (conditional.Value.is_null())
      return fail(jsonTypeError(conditional.Value, "string or list of strings", "value"));
    if (conditional.Value.is_string()) {
      out.push_back(substitute(conditional.Value.get_ref<const std::string&>(), table));
      continue;
    }
    // A null value or list item adds nothing: an empty argument would shift what Java reads as
    // the main class or what the game reads as an option's value.
    std::vector<std::optional<std::string>> values;
    if (auto decoded = fromJSON(conditional.Value, values); !decoded) return fail(decoded.error());
    for (const auto& value : values)
      if (value) out.push_back(substitute(*value, table));
  }
  return out;
}

std::vector<std::string> gameCommand::commandLine() const {
  std::vector<std::string> out = jvm;
  out.push_back(mainClass);
  out.insert(out.end(), game.begin(), game.end());
  return out;
}

result<gameCommand> gameCommandLine(const gamePlan& plan, const dataPaths& paths,
                                    const hostPlatform& platform, std::string_view osVersion,
                                    const profile& p, const gameAccount& account) {
  const auto gameDir = paths.gameDir(p.ID);

  std::string classpath;
  for (const auto& entry : plan.classpath) {
    if (!classpath.empty()) classpath += platform.classPathSeparator;
    classpath += relativePathText(gameDir, entry, platform);
  }

  const std::string& assetIndex = plan.meta.AssetIndex.ID;
  const std::string assetsRoot = hostPathText(
      plan.virtualAssets ? plan.assetsDir / "virtual" / pathFromUTF8(assetIndex) : plan.assetsDir, platform);
  const std::string versionName = plan.runtimeVersion.empty() ? p.Game : plan.runtimeVersion;
  // Whether the game takes a Mojang-era user type follows the base version alone: a loader layer
  // that brings list-form arguments does not change what the game itself expects.
  const std::string userType = plan.meta.MinecraftArguments.empty() ? "msa" : "mojang";

  const substitutionTable table{
      {"${auth_player_name}", account.Name},
      {"${auth_uuid}", account.PlayerID},
      {"${auth_access_token}", account.Access},
      {"${auth_session}", "token:" + account.Access + ":" + account.PlayerID},
      {"${clientid}", account.ClientID},
      {"${auth_xuid}", account.XUID},
      {"${user_type}", userType},
      {"${user_properties}", "{}"},
      {"${version_name}", versionName},
      {"${version_type}", "release"},
      {"${game_directory}", hostPathText(gameDir, platform)},
      {"${assets_root}", assetsRoot},
      {"${game_assets}", assetsRoot},
      {"${assets_index_name}", assetIndex},
      {"${natives_directory}", hostPathText(plan.nativeDir, platform)},
      {"${launcher_name}", "kestro-launcher"},
      {"${launcher_version}", std::string(programVersion)},
      {"${library_directory}", hostPathText(plan.librariesDir, platform)},
      {"${classpath_separator}", platform.classPathSeparator},
      {"${classpath}", classpath},
  };

  auto jvm = formatArguments(plan.argumentsList.JVM, table, platform, osVersion);
  if (!jvm) return fail(jvm.error());
  auto game = formatArguments(plan.argumentsList.Game, table, platform, osVersion);
  if (!game) return fail(game.error());

  gameCommand out{memoryArguments(paths, platform, p), plan.meta.MainClass, std::move(*game)};
  out.jvm.insert(out.jvm.end(), std::make_move_iterator(jvm->begin()), std::make_move_iterator(jvm->end()));
  if (!plan.loggingPath.empty())
    out.jvm.push_back(
        replaceAll(plan.meta.Logging.Client.Argument, "${path}", hostPathText(plan.loggingPath, platform)));
  return out;
}

result<std::vector<std::string>> arguments(const gamePlan& plan, const dataPaths& paths,
                                           const hostPlatform& platform, std::string_view osVersion,
                                           const profile& p, const gameAccount& account) {
  auto command = gameCommandLine(plan, paths, platform, osVersion, p, account);
  if (!command) return fail(command.error());
  return command->commandLine();
}

std::vector<std::string> memoryArguments(const dataPaths& paths, const hostPlatform& platform,
                                         const profile& p) {
  std::vector<std::string> out{"-Xms1G", "-Xmx" + std::to_string(p.RAM) + "G"};
  if (hasPerformance(p)) {
    out.push_back("-Dfabric.addMods=" + clientOptionPath(paths.clientRuntimeDir(p.ID), platform));
  } else if (auto target = p.clientRuntimeTarget(); !target.empty()) {
    out.push_back("-javaagent:" + clientOptionPath(paths.builtInRuntimePath(p.ID), platform) + "=" + target);
  }
  return out;
}

std::string officialArguments(const dataPaths& paths, const hostPlatform& platform, const profile& p) {
  auto options = memoryArguments(paths, platform, p);
  if (options.size() > 2) options[2] = "\"" + options[2] + "\"";
  std::string line;
  for (const auto& option : options) {
    if (!line.empty()) line += ' ';
    line += option;
  }
  return line;
}

}  // namespace kestro
