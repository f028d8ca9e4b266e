// Plays the runtime's java.exe and javaw.exe for the Windows tests, which cannot start the build
// machine's JVM under wine. It takes the command line the launcher gives Java, reads it the way
// Java reads it (JVM options, then a main class or -jar and an archive), and does what the Java
// stand-ins do on Linux, driven by the same files in the working folder: the game records how it
// was started and ends as the test asks; the Forge installer writes the files its install profile
// names. Beyond what Java could tell, it records what only the Windows side knows in
// standin-process.json: the command line exactly as CreateProcessW handed it over, the arguments
// it was split into, the working folder, the environment and whether a console came with it.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                      nullptr);
  return out;
}

fs::path pathOf(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string textOf(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string fileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& file, std::string_view bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Written beside and renamed into place, so that a test that sees the file never sees half.
void writeWhole(const fs::path& file, std::string_view bytes) {
  const fs::path part = fs::path(file) += L".part";
  writeFile(part, bytes);
  MoveFileExW(part.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING);
}

void say(FILE* stream, std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

int statusIn(const fs::path& file, int otherwise) {
  if (!fs::exists(file)) return otherwise;
  try {
    return std::stoi(fileText(file));
  } catch (const std::exception&) {
    return otherwise;
  }
}

// The command line as Java's launcher reads it: options up to the main class or -jar.
struct javaCommand {
  std::vector<std::string> jvm;  // the options but the class path, as Java reports them
  std::optional<std::string> classPath;
  std::optional<std::string> jar;
  std::string mainClass;
  std::vector<std::string> arguments;
};

javaCommand readCommand(const std::vector<std::string>& argv) {
  // Options whose value is the next argument; the class path is kept apart, as Java does.
  static const std::vector<std::string_view> withValue{
      "-p",          "--module-path", "--upgrade-module-path", "--add-modules",  "--add-exports",
      "--add-opens", "--add-reads",   "--patch-module",        "--limit-modules"};
  javaCommand command;
  std::size_t at = 1;
  for (; at < argv.size() && argv[at].starts_with('-'); ++at) {
    const std::string& option = argv[at];
    if ((option == "-cp" || option == "-classpath" || option == "--class-path") && at + 1 < argv.size()) {
      command.classPath = argv[++at];
    } else if (option.starts_with("--class-path=")) {
      command.classPath = option.substr(13);
    } else if (option == "-jar" && at + 1 < argv.size()) {
      command.jar = argv[++at];
      ++at;
      break;
    } else if (std::ranges::find(withValue, option) != withValue.end() && at + 1 < argv.size()) {
      command.jvm.push_back(option);
      command.jvm.push_back(argv[++at]);
    } else {
      command.jvm.push_back(option);
    }
  }
  if (!command.jar && at < argv.size()) command.mainClass = argv[at++];
  command.arguments.assign(argv.begin() + static_cast<std::ptrdiff_t>(std::min(at, argv.size())), argv.end());
  return command;
}

// What the launcher's entry class would read on its standard input: the header, a count and
// length-prefixed strings (the main class, the game's class path, its arguments).
std::optional<std::vector<std::string>> entryInput() {
  _setmode(_fileno(stdin), _O_BINARY);
  const std::string input(std::istreambuf_iterator<char>(std::cin), {});
  constexpr std::string_view header = "kestro-launch 1\n";
  if (!input.starts_with(header)) return std::nullopt;
  std::size_t at = header.size();
  auto number = [&]() -> std::optional<std::size_t> {
    if (input.size() < at + 4) return std::nullopt;
    std::size_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(input[at++]);
    return value;
  };
  auto count = number();
  if (!count || *count < 2) return std::nullopt;
  std::vector<std::string> strings;
  for (std::size_t i = 0; i < *count; ++i) {
    auto length = number();
    if (!length || input.size() < at + *length) return std::nullopt;
    strings.push_back(input.substr(at, *length));
    at += *length;
  }
  return strings;
}

std::string fileType(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return "none";
  switch (GetFileType(handle)) {
    case FILE_TYPE_DISK: return "file";
    case FILE_TYPE_PIPE: return "pipe";
    case FILE_TYPE_CHAR: return "console";
    default: return "unknown";
  }
}

// What Windows handed the process, for the tests that check how the launcher starts Java.
void recordProcess(const fs::path& folder, const std::vector<std::string>& argv) {
  nlohmann::json record;
  wchar_t module[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(nullptr, module, static_cast<DWORD>(std::size(module)));
  record["program"] = utf8(std::wstring_view(module, length));
  record["commandLine"] = utf8(GetCommandLineW());
  record["argv"] = argv;
  int count = 0;
  nlohmann::json parsed = nlohmann::json::array();
  if (LPWSTR* split = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 0; i < count; ++i) parsed.push_back(utf8(split[i]));
    LocalFree(split);
  }
  record["parsedArgv"] = parsed;
  record["cwd"] = textOf(fs::current_path());
  record["pid"] = GetCurrentProcessId();
  nlohmann::json environment = nlohmann::json::object();
  if (LPWCH block = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
      const std::wstring_view text(entry);
      const auto equals = text.find(L'=', 1);  // "=C:=C:\..." entries start with their sign
      if (equals == std::wstring_view::npos) continue;
      environment[utf8(text.substr(0, equals))] = utf8(text.substr(equals + 1));
    }
    FreeEnvironmentStringsW(block);
  }
  record["environment"] = environment;
  record["console"] = {{"window", GetConsoleWindow() != nullptr},
                       {"stdin", fileType(STD_INPUT_HANDLE)},
                       {"stdout", fileType(STD_OUTPUT_HANDLE)},
                       {"stderr", fileType(STD_ERROR_HANDLE)}};
  writeWhole(folder / "standin-process.json", record.dump(2) + "\n");
}

// A program the game starts of its own: it says it is there and waits to be ended.
int helper(const fs::path& folder, const std::vector<std::string>& arguments) {
  if (!arguments.empty())
    writeWhole(folder / pathOf(arguments[0]), std::to_string(GetCurrentProcessId()) + "\n");
  std::this_thread::sleep_for(300s);
  return 0;
}

// Starts what standin-child.txt names (each line one argument, the program first), with its
// output appended to standin-child.log, as the game's own helpers are started.
void startChild(const fs::path& folder) {
  std::vector<std::wstring> parts;
  std::wstring text;
  {
    const std::string bytes = fileText(folder / "standin-child.txt");
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    text.resize(static_cast<std::size_t>(size));
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), size);
  }
  for (std::size_t at = 0; at < text.size();) {
    auto end = text.find(L'\n', at);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(at, end - at);
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    if (!line.empty()) parts.push_back(line);
    at = end + 1;
  }
  if (parts.empty()) return;
  std::wstring commandLine;
  for (const auto& part : parts) {
    if (!commandLine.empty()) commandLine += L' ';
    commandLine += L'"' + part + L'"';
  }
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE log = CreateFileW((folder / "standin-child.log").c_str(), FILE_APPEND_DATA,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = log;
  startup.hStdError = log;
  startup.hStdInput = nullptr;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(parts[0].c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                     folder.c_str(), &startup, &process)) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    say(stderr, "stand-in: the child would not start: " + std::to_string(GetLastError()));
  }
  if (log != INVALID_HANDLE_VALUE) CloseHandle(log);
}

int game(const fs::path& folder, javaCommand command) {
  static const std::vector<std::string_view> mainClasses{
      "net.minecraft.client.main.Main", "net.fabricmc.loader.impl.launch.knot.KnotClient",
      "net.minecraft.launchwrapper.Launch", "cpw.mods.bootstraplauncher.BootstrapLauncher"};
  if (command.mainClass == "dev.kestro.launch.GameEntry") {
    auto strings = entryInput();
    if (!strings) {
      say(stderr, "stand-in: the entry's input is unreadable");
      return 1;
    }
    command.mainClass = (*strings)[0];
    command.classPath = (*strings)[1];
    command.arguments.assign(strings->begin() + 2, strings->end());
  }
  if (command.mainClass == "kestro.standin.Helper") return helper(folder, command.arguments);
  if (command.mainClass == "kestro.standin.Fails") {
    say(stderr, "Exception in thread \"main\" java.lang.IllegalStateException: stand-in failure with " +
                    std::to_string(command.arguments.size()) + " arguments");
    return 1;
  }
  if (std::ranges::find(mainClasses, command.mainClass) == mainClasses.end()) {
    say(stderr, "Error: Could not find or load main class " + command.mainClass);
    return 1;
  }

  std::string record = "main=" + command.mainClass + "\n";
  record += "cwd=" + textOf(folder) + "\n";
  record += "classpath=" + command.classPath.value_or(".") + "\n";
  std::string javaCommandText = command.mainClass;
  for (const auto& argument : command.arguments) javaCommandText += " " + argument;
  record += "command=" + javaCommandText + "\n";
  record += "pid=" + std::to_string(GetCurrentProcessId()) + "\n";
  for (const auto& option : command.jvm) record += "jvm=" + option + "\n";
  for (const auto& argument : command.arguments) record += "arg=" + argument + "\n";
  std::string exact;
  for (const auto& argument : command.arguments) {
    exact += argument;
    exact += '\0';
  }
  writeFile(folder / "standin-arguments.bin", exact);
  if (fs::exists(folder / "standin-child.txt")) startChild(folder);
  writeWhole(folder / "standin-record.txt", record);

  if (!fs::exists(folder / "standin-quiet.txt")) {
    say(stdout, "stand-in game started");
    say(stderr, "stand-in game error stream");
  }
  if (fs::exists(folder / "standin-log.txt")) {
    fs::create_directories(folder / "logs");
    fs::copy_file(folder / "standin-log.txt", folder / "logs" / "latest.log",
                  fs::copy_options::overwrite_existing);
  }
  // The game's own crash report, named the way the game names it.
  if (fs::exists(folder / "standin-crash-report.txt")) {
    fs::create_directories(folder / "crash-reports");
    fs::copy_file(folder / "standin-crash-report.txt",
                  folder / "crash-reports" / "crash-2026-01-01_00.00.00-client.txt",
                  fs::copy_options::overwrite_existing);
  }
  const bool ticks = fs::exists(folder / "standin-ticks.txt");
  for (long tick = 0; fs::exists(folder / "standin-hold.txt"); ++tick) {
    if (ticks && tick % 5 == 0) say(stdout, "stand-in tick " + std::to_string(tick / 5));
    std::this_thread::sleep_for(20ms);
  }
  return statusIn(folder / "standin-exit.txt", 0);
}

std::string entryOf(zip_t* archive, const char* name) {
  zip_file_t* file = zip_fopen(archive, name, 0);
  if (file == nullptr) throw std::runtime_error(std::string("no ") + name + " in the installer");
  std::string bytes;
  char buffer[8192];
  for (zip_int64_t got; (got = zip_fread(file, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(got));
  zip_fclose(file);
  return bytes;
}

// group:artifact:version[:classifier][@extension] → its repository path.
std::string mavenPath(std::string coordinate) {
  std::string extension = "jar";
  if (auto at = coordinate.find('@'); at != std::string::npos) {
    extension = coordinate.substr(at + 1);
    coordinate.resize(at);
  }
  std::vector<std::string> parts;
  for (std::size_t at = 0;;) {
    auto colon = coordinate.find(':', at);
    parts.push_back(coordinate.substr(at, colon - at));
    if (colon == std::string::npos) break;
    at = colon + 1;
  }
  std::string group = parts[0];
  std::ranges::replace(group, '.', '/');
  std::string file = parts[1];
  for (std::size_t i = 2; i < parts.size(); ++i) file += "-" + parts[i];
  return group + "/" + parts[1] + "/" + parts[2] + "/" + file + "." + extension;
}

const nlohmann::json& artifactOf(const nlohmann::json& library) {
  static const nlohmann::json none = nlohmann::json::object();
  auto downloads = library.find("downloads");
  if (downloads == library.end()) return none;
  auto artifact = downloads->find("artifact");
  return artifact == downloads->end() ? none : *artifact;
}

std::string stringOf(const nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

// The Forge installer, run as the launcher runs the real one:
// java -Djava.awt.headless=true -jar installer.jar --installClient folder.
int installer(const fs::path& folder, const javaCommand& command) {
  std::string record = "cwd=" + textOf(folder) + "\n";
  record += "pid=" + std::to_string(GetCurrentProcessId()) + "\n";
  std::string headless;
  for (const auto& option : command.jvm)
    if (option.starts_with("-Djava.awt.headless=")) headless = option.substr(20);
  record += "headless=" + (headless.empty() ? std::string("null") : headless) + "\n";
  for (const auto& argument : command.arguments) record += "arg=" + argument + "\n";
  writeFile(folder / "standin-installer-record.txt", record);
  say(stdout, "stand-in Forge installer");

  if (command.arguments.size() != 2 || command.arguments[0] != "--installClient") {
    say(stderr, "usage: --installClient <folder>");
    return 2;
  }
  const fs::path root = pathOf(command.arguments[1]);
  if (fs::exists(root / "standin-installer-hang.txt")) {
    say(stdout, "waiting until stopped");
    while (true) std::this_thread::sleep_for(1s);
  }

  nlohmann::json profile;
  nlohmann::json version;
  {
    const std::wstring jar = pathOf(*command.jar).wstring();
    // libzip opens files through the ANSI code page; a name is handed over in UTF-8 through a
    // source of its own.
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_win32w_create(jar.c_str(), 0, -1, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (archive == nullptr) {
      say(stderr, "stand-in: cannot open the installer " + *command.jar);
      if (source) zip_source_free(source);
      return 1;
    }
    try {
      profile = nlohmann::json::parse(entryOf(archive, "install_profile.json"));
      version = nlohmann::json::parse(entryOf(archive, "version.json"));
    } catch (const std::exception& failure) {
      zip_close(archive);
      say(stderr, std::string("stand-in: ") + failure.what());
      return 1;
    }
    zip_close(archive);
  }

  const std::string gameVersion = stringOf(profile, "minecraft");
  std::vector<fs::path> needed{root / "versions" / pathOf(gameVersion) / pathOf(gameVersion + ".json"),
                               root / "versions" / pathOf(gameVersion) / pathOf(gameVersion + ".jar"),
                               root / "launcher_profiles.json"};
  for (const auto& library : profile.value("libraries", nlohmann::json::array())) {
    const auto& artifact = artifactOf(library);
    if (!stringOf(artifact, "url").empty())
      needed.push_back(root / "libraries" / pathOf(stringOf(artifact, "path")));
  }
  for (const auto& file : needed) {
    if (!fs::is_regular_file(file)) {
      say(stderr, "missing " + textOf(file));
      return 3;
    }
  }

  // What the processors would make: relative path under libraries → the coordinate it stands for.
  std::map<std::string, std::string> outputs;
  const nlohmann::json data = profile.value("data", nlohmann::json::object());
  for (const auto& [name, entry] : data.items()) {
    const std::string client = stringOf(entry, "client");
    if (client.size() >= 2 && client.front() == '[' && client.back() == ']') {
      const std::string coordinate = client.substr(1, client.size() - 2);
      outputs[mavenPath(coordinate)] = coordinate;
    }
  }
  for (const auto& library : version.value("libraries", nlohmann::json::array())) {
    const auto& artifact = artifactOf(library);
    if (stringOf(artifact, "url").empty() && !stringOf(artifact, "path").empty())
      outputs[stringOf(artifact, "path")] = stringOf(library, "name");
  }
  const bool wrong = fs::exists(root / "standin-installer-wrong.txt");
  for (const auto& [path, coordinate] : outputs) {
    std::string content = "kestro stand-in output " + coordinate + "\n";
    if (wrong) content.back() ^= 1;
    const fs::path file = root / "libraries" / pathOf(path);
    fs::create_directories(file.parent_path());
    writeFile(file, content);
    say(stdout, "wrote " + path);
  }
  say(stderr, "stand-in Forge installer done");
  return statusIn(root / "standin-installer-exit.txt", 0);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(utf8(argv[i]));
  const fs::path folder = fs::current_path();
  try {
    const javaCommand command = readCommand(arguments);
    // A helper the game starts runs in the game's folder: its start must not overwrite the
    // game's record.
    if (command.mainClass != "kestro.standin.Helper") recordProcess(folder, arguments);
    if (command.jar) return installer(folder, command);
    if (command.mainClass.empty()) {
      say(stderr, "Usage: java [options] <mainclass> [args...]");
      return 1;
    }
    return game(folder, command);
  } catch (const std::exception& failure) {
    say(stderr, std::string("stand-in: ") + failure.what());
    return 1;
  }
}
