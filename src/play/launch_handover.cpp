#include "play/launch_handover.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "base/java_module.h"
#include "base/utf8_path.h"
#include "base/zip_archive.h"

namespace kestro {

namespace {

void appendBigEndian(std::string& out, std::size_t length) {
  const auto value = static_cast<std::uint32_t>(length);
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

// Where an option's value stands among the JVM options: the index of the element and where the
// value begins in it. The option may be written apart ("-cp", "x") or joined ("--class-path=x");
// as Java does, the last one given counts.
struct optionValue {
  std::size_t index;
  std::size_t offset;
};

std::optional<optionValue> findLastOption(const std::vector<std::string>& options,
                                          std::span<const std::string_view> apart, std::string_view joined) {
  std::optional<optionValue> found;
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (std::ranges::find(apart, options[i]) != apart.end()) {
      if (i + 1 < options.size()) found = optionValue{++i, 0};
    } else if (options[i].starts_with(joined)) {
      found = optionValue{i, joined.size()};
    }
  }
  return found;
}

constexpr std::array<std::string_view, 3> classPathOptions{"-cp", "-classpath", "--class-path"};
constexpr std::array<std::string_view, 2> modulePathOptions{"-p", "--module-path"};

// Looks in one module path entry for the main class: nothing when the entry is no readable JAR or
// does not hold the class, else the options its module needs, which are none when it exports the
// class's package.
std::optional<std::vector<std::string>> exportsFrom(const std::filesystem::path& jar,
                                                    const std::string& classFile,
                                                    const std::string& package) {
  constexpr std::uint64_t declarationLimit = 1 << 20;
  std::error_code code;
  if (!std::filesystem::is_regular_file(jar, code)) return std::nullopt;
  auto archive = zipArchive::openFile(jar);
  if (!archive) return std::nullopt;
  auto names = archive->entryNames();
  if (std::ranges::find(names, classFile) == names.end()) return std::nullopt;
  // Without a declaration the JAR is an automatic module, which exports every package. A
  // declaration that cannot be read is for Java to refuse, in its own words.
  if (std::ranges::find(names, "module-info.class") == names.end()) return std::vector<std::string>{};
  auto declaration = archive->readEntry("module-info.class", declarationLimit);
  if (!declaration) return std::vector<std::string>{};
  auto module = readModuleDescriptor(*declaration);
  if (!module || std::ranges::find(module->exported, package) != module->exported.end())
    return std::vector<std::string>{};
  return std::vector<std::string>{"--add-exports=" + module->name + "/" + package + "=ALL-UNNAMED"};
}

}  // namespace

std::vector<std::string> mainClassExports(const gameCommand& command, const std::filesystem::path& gameDir,
                                          const hostPlatform& platform) {
  auto modulePath = findLastOption(command.jvm, modulePathOptions, "--module-path=");
  auto dot = command.mainClass.rfind('.');
  if (!modulePath || dot == std::string::npos) return {};
  const std::string package = command.mainClass.substr(0, dot);
  std::string classFile = command.mainClass + ".class";
  std::replace(classFile.begin(), classFile.end() - 6, '.', '/');

  std::string_view rest = std::string_view(command.jvm[modulePath->index]).substr(modulePath->offset);
  while (true) {
    auto separator = rest.find(platform.classPathSeparator);
    auto entry = pathFromUTF8(rest.substr(0, separator));
    if (!entry.empty()) {
      // The first module that holds the class is the one Java takes it from.
      if (auto options = exportsFrom(entry.is_absolute() ? entry : gameDir / entry, classFile, package))
        return *options;
    }
    if (separator == std::string_view::npos) return {};
    rest.remove_prefix(separator + platform.classPathSeparator.size());
  }
}

result<handedOverStart> handOver(const gameCommand& command, std::string_view entryJar,
                                 const hostPlatform& platform) {
  auto classPath = findLastOption(command.jvm, classPathOptions, "--class-path=");
  if (!classPath) return fail(std::string(noClassPathText));
  handedOverStart start{command.jvm, {}};
  std::string& value = start.arguments[classPath->index];
  const std::string gameClassPath = value.substr(classPath->offset);
  value += platform.classPathSeparator;
  value += entryJar;
  start.arguments.emplace_back(launchEntryClass);
  start.input = launchInput(command.mainClass, gameClassPath, command.game);
  return start;
}

std::string launchInput(std::string_view mainClass, std::string_view classPath,
                        const std::vector<std::string>& arguments) {
  std::string out(launchInputHeader);
  appendBigEndian(out, 2 + arguments.size());
  auto append = [&out](std::string_view text) {
    appendBigEndian(out, text.size());
    out += text;
  };
  append(mainClass);
  append(classPath);
  for (const auto& argument : arguments) append(argument);
  return out;
}

}  // namespace kestro
