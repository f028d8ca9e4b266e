/*
 * Reads the launcher's options from left to right over a copy of the defaults. Each one is split
 * into a name and an optional value, then checked and stored; the first problem or a help request
 * ends the scan with usage text and an exit code. When an option is repeated, the last value
 * stays.
 */
#include "app/command_line.h"

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "base/utf8_path.h"

namespace kestro {

namespace {

// Backslashes are doubled and quotes escaped, so the path C:\games is shown as "C:\\games".
std::string quoteText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string usage(const launchOptions& defaults, const std::string& programName) {
  std::string text = "Usage of " + programName + ":\n";
  text += "  -data-dir string\n    \tlauncher data directory (default " +
          quoteText(utf8Path(defaults.dataDir)) + ")\n";
  text += "  -minecraft-dir string\n    \tofficial Minecraft directory (default " +
          quoteText(utf8Path(defaults.minecraftDir)) + ")\n";
  text += "  -no-browser\n    \tprint the local URL without opening a window (default " +
          std::string(defaults.noBrowser ? "true" : "false") + ")\n";
  text +=
      "  -port int\n    \tloopback port (0 = automatic) (default " + std::to_string(defaults.port) + ")\n";
  return text;
}

std::optional<bool> parseBool(const std::string& text) {
  if (text == "1" || text == "t" || text == "T" || text == "true" || text == "TRUE" || text == "True")
    return true;
  if (text == "0" || text == "f" || text == "F" || text == "false" || text == "FALSE" || text == "False")
    return false;
  return std::nullopt;
}

// Integers take the usual base prefixes (0x, 0o, 0b, a leading 0 for octal) and an optional sign.
std::optional<long> parseInteger(const std::string& text) {
  std::string digits = text;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.erase(0, 1);
  }
  // The prefix is removed here and only the base is passed on: 0x1F is read as 1F in base 16,
  // giving 31, and 017 as 17 in base 8, giving 15. A lone 0 stays decimal because of the size
  // check.
  int base = 10;
  if (digits.size() > 1 && digits[0] == '0') {
    char marker = digits[1];
    if (marker == 'x' || marker == 'X')
      base = 16, digits.erase(0, 2);
    else if (marker == 'o' || marker == 'O')
      base = 8, digits.erase(0, 2);
    else if (marker == 'b' || marker == 'B')
      base = 2, digits.erase(0, 2);
    else
      base = 8, digits.erase(0, 1);
  }
  // Catches a bare prefix such as 0x, and a second sign as in --5, which strtol would otherwise
  // accept.
  if (digits.empty() || digits[0] == '+' || digits[0] == '-') return std::nullopt;
  // strtol leaves errno alone on success, so an old error would make a valid number look out of
  // range.
  errno = 0;
  char* end = nullptr;
  long value = std::strtol(digits.c_str(), &end, base);
  if (errno != 0 || *end != '\0') return std::nullopt;
  return negative ? -value : value;
}

}  // namespace

optionsOutcome parseOptions(const std::vector<std::string>& arguments, const launchOptions& defaults,
                            const std::string& programName) {
  optionsOutcome outcome;
  outcome.options = defaults;
  // Exit code 2 marks a usage error. The usage text shows the defaults passed in, not values
  // already read from earlier arguments.
  auto refuse = [&](const std::string& problem) {
    outcome.proceed = false;
    outcome.exitCode = 2;
    outcome.errorOutput = problem + "\n" + usage(defaults, programName);
    return outcome;
  };

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.size() < 2 || argument[0] != '-') break;  // the first non-option ends parsing
    // One dash or two mean the same, so -port and --port both give the name port.
    std::size_t dashes = argument[1] == '-' ? 2 : 1;
    if (dashes == 2 && argument.size() == 2) break;  // "--"
    std::string name = argument.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') return refuse("bad flag syntax: " + argument);
    std::optional<std::string> value;
    // Only the first equals sign splits, so -data-dir=a=b gives the value a=b.
    if (auto equals = name.find('='); equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.erase(equals);
    }

    if (name == "h" || name == "help") {
      outcome.proceed = false;
      outcome.exitCode = 0;
      outcome.errorOutput = usage(defaults, programName);
      return outcome;
    }
    // A value counts only when joined by an equals sign. In "-no-browser false" the option becomes
    // true, and the separate word false then ends parsing.
    if (name == "no-browser") {
      if (!value) {
        outcome.options.noBrowser = true;
        continue;
      }
      auto parsed = parseBool(*value);
      if (!parsed)
        return refuse("invalid boolean value " + quoteText(*value) + " for -" + name + ": parse error");
      outcome.options.noBrowser = *parsed;
      continue;
    }
    if (name != "data-dir" && name != "minecraft-dir" && name != "port")
      return refuse("flag provided but not defined: -" + name);
    if (!value) {
      if (i + 1 >= arguments.size()) return refuse("flag needs an argument: -" + name);
      // The next argument is taken whatever it looks like, even with a leading dash, and ++i keeps
      // the loop from reading it again as an option.
      value = arguments[++i];
    }
    if (name == "port") {
      auto parsed = parseInteger(*value);
      if (!parsed)
        return refuse("invalid value " + quoteText(*value) + " for flag -" + name + ": parse error");
      outcome.options.port = *parsed;
    } else if (name == "data-dir") {
      outcome.options.dataDir = pathFromUTF8(*value);
    } else {
      outcome.options.minecraftDir = pathFromUTF8(*value);
    }
  }
  // Also reached when the scan stopped early; the arguments left over are not reported.
  outcome.proceed = true;
  return outcome;
}

}  // namespace kestro
